// Every top-level window VeloraBuild can show carries the application's icon, also when it is
// made with the projects folder current (as start-up leaves it), where the forms' relative icon
// names find nothing.
#include "GuiTestSupport.h"

#include "ConfigDialog.h"
#include "ConstantDialog.h"
#include "CriteriaDialog.h"
#include "FeatureDialog.h"
#include "FeedbackDialog.h"
#include "InviteDialog.h"
#include "PhoneChoice.h"
#include "VendorDeviceDialog.h"

#include "ChildProcess.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The icon as a picture, for telling one icon from another.
QImage pictureOf(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

class WindowIcons : public testing::Test {
protected:
    void SetUp() override {
        GuiTest::application();
        TestSupport::captureStdout([&] { window = kit.window(); });
        kitIcon = pictureOf(QIcon(QString::fromStdString(kit.kit() + "/bin/gfx/ikon16x16.png")));
        ASSERT_FALSE(kitIcon.isNull());
        fs::current_path(kit.kit() + "/projects");
    }

    void expectApplicationIcon(QWidget& widget) {
        const QIcon icon = widget.windowIcon();
        EXPECT_FALSE(icon.availableSizes().isEmpty())
            << widget.metaObject()->className() << " has no icon";
        EXPECT_EQ(pictureOf(icon), kitIcon) << widget.metaObject()->className();
    }

    GuiTest::GuiKit kit;
    std::unique_ptr<Buildtool> window;
    QImage kitIcon;
};

TEST_F(WindowIcons, TheWindowAndEveryDialogShowTheApplicationsIcon) {
    expectApplicationIcon(*window);
    const Brenn::ProfileDatabase& database = window->projectManager().getProfileDatabase();
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CriteriaDialog>());
    dialogs.push_back(std::make_unique<FeatureDialog>(database));
    dialogs.push_back(std::make_unique<ConstantDialog>(database));
    dialogs.push_back(std::make_unique<VendorDeviceDialog>(database));
    dialogs.push_back(std::make_unique<ConfigDialog>(window->projectManager().getConfig()));
    dialogs.push_back(std::make_unique<FeedbackDialog>());
    dialogs.push_back(std::make_unique<InviteDialog>("www.example.org"));
    QString why;
    std::unique_ptr<Gui::PhoneSearch> phone = Gui::newPhoneSearch(&why);
    ASSERT_NE(phone, nullptr) << why.toStdString();
    // The dialog is the search itself; the list deletes it as the dialog.
    dialogs.emplace_back(&phone.release()->dialog());
    for (const auto& dialog : dialogs)
        expectApplicationIcon(*dialog);

    // One form per window: a window's form added later must be added here too. A form whose
    // top widget is a plain widget (the build panel) is part of a window, not one of its own.
    const char* source = std::getenv("VL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    size_t windows = 0;
    for (const auto& entry : fs::directory_iterator(std::string(source) + "/gui/forms")) {
        if (entry.path().extension() != ".ui")
            continue;
        std::ifstream form(entry.path());
        std::string line;
        while (std::getline(form, line) && line.find("<widget class=") == std::string::npos) {
        }
        if (line.find("\"QDialog\"") != std::string::npos ||
            line.find("\"QMainWindow\"") != std::string::npos)
            ++windows;
    }
    EXPECT_EQ(windows, dialogs.size() + 1);
}

// The boxes and file dialogs of the real seams have no parent: they take the application's icon.
TEST_F(WindowIcons, BoxesAndFileDialogsShowTheApplicationsIcon) {
    Gui::Seams real = Gui::realDialogs();
    const std::vector<std::function<void()>> shows = {
        [&] { real.boxes->warning("Warning", "text"); },
        [&] { real.boxes->information("Information", "text"); },
        [&] { real.boxes->question("Question", "text"); },
        [&] { real.boxes->richText("About", "<b>text</b>"); },
    };
    for (const auto& show : shows) {
        bool seen = false;
        GuiTest::whenModal([&](QWidget* box) {
            seen = true;
            expectApplicationIcon(*box);
            box->close();
        });
        show();
        EXPECT_TRUE(seen);
    }
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    expectApplicationIcon(files);
}

} // namespace
