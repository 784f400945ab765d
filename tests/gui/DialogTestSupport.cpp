/*
 * Runs modal dialogs without a user. exec() blocks its caller, so a ModalAnswer set up beforehand
 * polls from a timer inside the dialog's event loop and acts once the expected widget is the
 * active modal one; execWith wraps this for a single dialog. The code also registers the
 * environment that owns the QApplication, loads the shared profile database on first use, and
 * measures whether texts fit their widgets.
 */
#include "DialogTestSupport.h"

#include "profiles/ProfileDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace GuiTest {

namespace {

// The QApplication lives from the first test to the last; tests run on the GUI thread.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform is read when the QApplication is constructed, so it must be set first. A
        // value from the caller wins, for instance to watch the tests on a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
    }

private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // members and not locals of SetUp.
    int argc = 1;
    char name[16] = "gui_test";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr int kPollMs = 10;
// 500 polls of 10 ms give the limit of 5 s.
constexpr int kMaxPolls = 500;

QPushButton* boxButton(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(which) : nullptr;
}

} // namespace

std::string kitDir() {
    const char* source = std::getenv("VL_SOURCE_DIR");
    return std::string(source ? source : VL_SOURCE_DIR_DEFAULT) + "/kit";
}

const Brenn::ProfileDatabase& kitDatabase() {
    // Loaded on the first call and never deleted, so the reference stays valid until the program
    // ends. A failed load counts against the test that called first; later tests get the same
    // database without a new report.
    static Brenn::ProfileDatabase* database = [] {
        auto* loaded = new Brenn::ProfileDatabase;
        std::string root = kitDir() + "/profiles/vendors";
        EXPECT_TRUE(loaded->load(root.c_str())) << loaded->loadError().c_str();
        return loaded;
    }();
    return *database;
}

ModalAnswer::ModalAnswer(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act)
    : matches(std::move(matches)), act(std::move(act)) {
    timer.setInterval(kPollMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start();
}

void ModalAnswer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && matches(modal)) {
        // Stopped before acting, because the action may open a box with its own event loop; a
        // timer still running would poll there and could act a second time.
        timer.stop();
        done = true;
        act(modal);
        return;
    }
    if (++polls < kMaxPolls)
        return;
    timer.stop();
    // The cast gives null when no modal widget is up or it is no dialog, and then nothing is
    // rejected. As done stays false, answered() tells the caller about the timeout.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

int execWith(QDialog& dialog, const std::function<void(QDialog&)>& steps) {
    // Matches this very dialog, not just any modal one, so a box lying on top of it does not start
    // the steps.
    ModalAnswer answer([&dialog](QWidget* modal) { return modal == &dialog; },
                       [&steps, &dialog](QWidget*) {
                           steps(dialog);
                           // Without this, steps that forget to close the dialog would leave
                           // exec() running for good, as the timer has already stopped.
                           if (dialog.isVisible()) {
                               ADD_FAILURE() << "the steps left the dialog open";
                               dialog.reject();
                           }
                       });
    int result = dialog.exec();
    EXPECT_TRUE(answer.answered()) << "the dialog never became the active modal widget";
    return result;
}

void expectTextsFit(QWidget& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        QString name = label->objectName();
        // A wrapped label is measured by the height its text needs at the current width, any other
        // label by its width alone.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name.toStdString();
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width()) << name.toStdString();
        }
    }
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(button))
            continue; // the button box lays its buttons out itself
        EXPECT_LE(button->sizeHint().width(), button->width())
            << button->objectName().toStdString();
    }
    for (QGroupBox* group : form.findChildren<QGroupBox*>()) {
        QFontMetrics metrics(group->font());
        // The title needs 16 pixels to spare: one 100 pixels wide asks for a group box of at least
        // 116.
        EXPECT_LE(metrics.horizontalAdvance(group->title()) + 16, group->width())
            << group->objectName().toStdString();
    }
}

void clickOk(QDialog& dialog) {
    QPushButton* ok = boxButton(dialog, QDialogButtonBox::Ok);
    // A failed assertion leaves only this function. The steps go on, and execWith then rejects the
    // dialog if it is still open.
    ASSERT_NE(ok, nullptr);
    ok->click();
}

void clickCancel(QDialog& dialog) {
    QPushButton* cancel = boxButton(dialog, QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
}

} // namespace GuiTest
