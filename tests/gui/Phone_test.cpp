// "Select phone" and "Send to phone" in the window: the device choice through the manager's
// PhoneChooser seam and through the window's own device dialog (with the service search fed by
// the test, as this machine has no Bluetooth adapter), the dialog on this machine without an
// adapter, and the send through obexpush: a stand-in that records its arguments, the real
// program's usage failure, and the real program over OBEX/TCP to obex_tcp.
#include "GuiTestSupport.h"
#include "OutputView.h"
#include "PhoneChooserDialog.h"
#include "ServiceTestSupport.h"

#include "ChildProcess.h"
#include "FeedServiceLookup.h"

#include <QAction>
#include <QBluetoothLocalDevice>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;
using GuiTest::child;
using GuiTest::GuiKit;

std::unique_ptr<Buildtool> quietWindow(GuiKit& kit, const std::string& project = "") {
    return kit.quietWindow(project);
}

std::string configText(GuiKit& kit) {
    return TestSupport::readFile(kit.dir().file("kit/bin/config.xml"));
}

// The service search of every test here reads the test's feed; BlueZ is back afterwards.
struct FedSearch {
    std::shared_ptr<TestSupport::Feed> feed = std::make_shared<TestSupport::Feed>();
    FedSearch() { TestSupport::useFeed(feed); }
    ~FedSearch() { Brenn::setServiceLookupFactory({}); }
};

// ---- Select phone -----------------------------------------------------------------------------

TEST(SelectPhone, TheChoiceDecidesBetweenStoredNothingAndTheFailureBox) {
    struct Case {
        const char* row;
        int answer;
        int services; // OBEX Object Push records of the device
        bool failureBox;
        const char* console;
    } cases[] = {
        {"chosen", 1, 2, false, "Search done"},
        {"cancelled", Brenn::kPhoneChoiceCancelled, 1, false, ""},
        {"dialog error", -5, 1, true, "BluetoothSelectDevices error 5\n"},
        {"two devices", 2, 1, true, "2 devices selected!\n"},
        {"no service", 1, 0, true, "No service found!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        FedSearch search;
        for (int i = 0; i < c.services; ++i)
            search.feed->results.push_back(TestSupport::pushService(9 + i));
        auto window = quietWindow(kit);
        TestSupport::FixedChooser chooser(c.answer);
        window->projectManager().setPhoneChooser(&chooser);
        const std::string before = configText(kit);
        std::string printed = TestSupport::captureStdout(
            [&] { child<QAction>(*window, "actionSelect_phone")->trigger(); });
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_NE(printed.find(c.console), std::string::npos) << printed;
        if (c.failureBox) {
            ASSERT_EQ(kit.boxes.shown.size(), 1u);
            EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
            EXPECT_EQ(kit.boxes.shown[0].title, "Bluetooth");
            EXPECT_EQ(kit.boxes.shown[0].text, "Failed selecting phone");
        } else {
            EXPECT_TRUE(kit.boxes.shown.empty());
        }
        if (c.answer == 1 && c.services > 0) {
            EXPECT_NE(configText(kit).find("name=\"PhoneAddress\" value=\"010203040506\""),
                      std::string::npos)
                << configText(kit);
            EXPECT_NE(configText(kit).find("name=\"PhonePort\" value=\"9\""), std::string::npos);
        } else {
            EXPECT_EQ(configText(kit), before) << "the stored phone changed";
        }
    }
}

// A device found by the dialog's search, as the agent reports one.
QBluetoothDeviceInfo phone(const char* address, const char* name) {
    return QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0x5a020c);
}

TEST(SelectPhone, TheWindowsOwnDialogHandsTheChosenDeviceToTheSearch) {
    GuiKit kit;
    FedSearch search;
    search.feed->results = {TestSupport::pushService(4)};
    auto window = quietWindow(kit);
    kit.dialogs.answer = [](QDialog& dialog) {
        auto& chooser = dynamic_cast<PhoneChooserDialog&>(dialog);
        QPushButton* ok =
            child<QDialogButtonBox>(chooser, "buttonBox")->button(QDialogButtonBox::Ok);
        chooser.addDevice(phone("AA:BB:CC:00:11:22", "Other"));
        chooser.addDevice(phone("01:02:03:04:05:06", "Handset"));
        // The same device again updates its row rather than adding one.
        chooser.addDevice(phone("01:02:03:04:05:06", "Handset renamed"));
        auto* list = child<QListWidget>(chooser, "deviceList");
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), "Handset renamed\n01:02:03:04:05:06");
        list->clearSelection();
        EXPECT_FALSE(ok->isEnabled()) << "OK before a device is chosen";
        list->item(1)->setSelected(true);
        EXPECT_TRUE(ok->isEnabled());
        return QDialog::Accepted;
    };
    TestSupport::captureStdout([&] { window->phoneSelect(); });
    EXPECT_EQ(kit.dialogs.shown, std::vector<QString>{"PhoneChooserDialog"});
    EXPECT_TRUE(kit.boxes.shown.empty());
    const unsigned char searched[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(0, memcmp(search.feed->address, searched, 6));
    EXPECT_NE(configText(kit).find("name=\"PhoneAddress\" value=\"010203040506\""),
              std::string::npos);
    EXPECT_NE(configText(kit).find("name=\"PhonePort\" value=\"4\""), std::string::npos);
}

// Qt's discovery reports no removals: a search that ends drops what it did not find again,
// and keeps what it did, the choice with it.
TEST(SelectPhone, ASearchDropsTheDevicesItNoLongerFinds) {
    GuiTest::application();
    PhoneChooserDialog chooser;
    auto* list = child<QListWidget>(chooser, "deviceList");
    QPushButton* ok = child<QDialogButtonBox>(chooser, "buttonBox")->button(QDialogButtonBox::Ok);
    auto addresses = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < list->count(); ++row)
            shown.push_back(list->item(row)->text().section('\n', 1).toStdString());
        return shown;
    };
    const char kKept[] = "01:02:03:04:05:06";
    const char kGone[] = "AA:BB:CC:00:11:22";
    chooser.searchBegun();
    chooser.addDevice(phone(kKept, "Handset"));
    chooser.addDevice(phone(kGone, "Other"));
    chooser.searchEnded();
    EXPECT_EQ(addresses(), (std::vector<std::string>{kKept, kGone}));

    struct Case {
        const char* row;
        const char* selected;
        std::vector<const char*> foundAgain;
        std::vector<std::string> left;
        bool okAfter;
    };
    const Case cases[] = {
        {"the chosen one stays", kKept, {kKept}, {kKept}, true},
        {"the chosen one goes", kKept, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        chooser.searchBegun();
        chooser.addDevice(phone(kKept, "Handset"));
        chooser.addDevice(phone(kGone, "Other"));
        chooser.searchEnded();
        list->clearSelection();
        list->item(0)->setSelected(true);
        ASSERT_EQ(chooser.chosenAddress().toString().toStdString(), c.selected);
        chooser.searchBegun();
        for (const char* address : c.foundAgain)
            chooser.addDevice(phone(address, "again"));
        // Until the search ends, a device not yet found again stays on show.
        EXPECT_EQ(list->count(), 2);
        chooser.searchEnded();
        EXPECT_EQ(addresses(), c.left);
        EXPECT_EQ(ok->isEnabled(), c.okAfter);
        EXPECT_EQ(!chooser.chosenAddress().isNull(), c.okAfter);
    }
    EXPECT_TRUE(child<QLabel>(chooser, "statusLabel")->text().startsWith("No Bluetooth devices"));
}

TEST(SelectPhone, ClosingTheDialogIsACancelAndStoresNothing) {
    GuiKit kit;
    FedSearch search;
    auto window = quietWindow(kit);
    const std::string before = configText(kit);
    kit.dialogs.answer = [](QDialog& dialog) {
        dynamic_cast<PhoneChooserDialog&>(dialog).addDevice(phone("01:02:03:04:05:06", "P"));
        return QDialog::Rejected;
    };
    TestSupport::captureStdout([&] { window->phoneSelect(); });
    EXPECT_TRUE(kit.boxes.shown.empty());
    EXPECT_EQ(configText(kit), before);
}

TEST(SelectPhone, WithoutAnAdapterTheDialogSaysSoAtOnceAndTheSelectionFails) {
    GuiTest::application();
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    GuiKit kit;
    // The real modal dialog, answered from the event loop.
    Gui::Seams seams = kit.seams();
    seams.dialogs = Gui::realDialogs().dialogs;
    std::unique_ptr<Buildtool> window;
    TestSupport::captureStdout([&] { window = std::make_unique<Buildtool>("", seams); });
    QString status;
    bool progressShown = true, okEnabled = true;
    GuiTest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PhoneChooserDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(GuiTest::spinUntil([&] { return dialog->failure() != 0; }));
        EXPECT_EQ(dialog->failure(), ENODEV);
        status = child<QLabel>(*dialog, "statusLabel")->text();
        progressShown = child<QProgressBar>(*dialog, "progressBar")->isVisible();
        auto* buttons = child<QDialogButtonBox>(*dialog, "buttonBox");
        okEnabled = buttons->button(QDialogButtonBox::Ok)->isEnabled();
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    std::string printed = TestSupport::captureStdout([&] { window->phoneSelect(); });
    EXPECT_TRUE(status.startsWith("No Bluetooth adapter was found")) << status.toStdString();
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(okEnabled);
    EXPECT_NE(printed.find("BluetoothSelectDevices error 19\n"), std::string::npos) << printed;
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].text, "Failed selecting phone");
}

// ---- Send to phone ----------------------------------------------------------------------------

void storePhone(GuiKit& kit, const char* address, int port) {
    kit.dir().write("kit/bin/config.xml",
                    std::string("<Config version=\"1\">\n") +
                        "\t<Property name=\"autoUpdates\" value=\"false\"/>\n"
                        "\t<Property name=\"PhoneAddress\" value=\"" +
                        address + "\"/>\n\t<Property name=\"PhonePort\" value=\"" +
                        std::to_string(port) + "\"/>\n</Config>");
}

std::string writeScript(GuiKit& kit, const std::string& name, const std::string& text) {
    std::string path = kit.dir().write(name, "#!/bin/sh\n" + text);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

// A stand-in obexpush in the kit's bin folder that writes each argument on a line of its own.
void recordingObexpush(GuiKit& kit, int exitCode) {
    writeScript(kit,
                "kit/bin/obexpush",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"" +
                    kit.dir().file("arguments") + "\"\nexit " + std::to_string(exitCode) + "\n");
}

TEST(SendToPhone, RunsObexpushWithThePackageOfTheTargetsRuntimeAndTheStoredPhone) {
    struct Case {
        const char* row;
        bool target;  // the project names a target device, whose runtime is tag 3
        int exitCode; // of the stand-in
        bool failureBox;
    } cases[] = {
        {"no target", false, 0, false},
        {"target", true, 0, false},
        {"failed", false, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        storePhone(kit, "0123456789ab", 9);
        recordingObexpush(kit, c.exitCode);
        kit.dir().write("kit/profiles/vendors/Halcyon/Aria/runtime.txt", "profiles\\runtimes\\3");
        // A folder with a blank: the package path must stay one argument.
        std::string project = kit.copyDemo("My Demo");
        if (c.target)
            kit.dir().write("My Demo/Demo.vlp",
                            "<Project name=\"Demo\"><Configuration>"
                            "<Property name=\"targetVendor\" value=\"Halcyon\"/>"
                            "<Property name=\"targetDevice\" value=\"Aria\"/>"
                            "</Configuration></Project>");
        auto window = quietWindow(kit, project);
        ASSERT_EQ(window->getTargetDevice() != nullptr, c.target);
        std::string printed = TestSupport::captureStdout(
            [&] { child<QAction>(*window, "actionSend_to_phone")->trigger(); });
        const std::string tag = c.target ? "3" : "1";
        EXPECT_NE(printed.find("Should use runtime profiles\\runtimes\\" + tag + "\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(TestSupport::readFile(kit.dir().file("arguments")),
                  kit.dir().file("My Demo/Output/" + tag + "/Demo.jar") + "\n0123456789ab\n9\n");
        QString output = child<Gui::OutputView>(*window, "outputBox")->toPlainText();
        EXPECT_TRUE(output.contains("Running: obexpush \"")) << output.toStdString();
        if (c.failureBox) {
            ASSERT_EQ(kit.boxes.shown.size(), 1u);
            EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
            EXPECT_EQ(kit.boxes.shown[0].title, "Bluetooth");
            EXPECT_EQ(kit.boxes.shown[0].text, "Sending to phone failed!");
        } else {
            EXPECT_TRUE(kit.boxes.shown.empty());
        }
    }
}

TEST(SendToPhone, TheBuildPutsObexpushBesideVeloraBuild) {
    // Where the program lookup looks first for a program named without a folder.
    const fs::path beside = fs::path(VELORABUILD).parent_path() / "obexpush";
    ASSERT_TRUE(fs::exists(beside)) << beside;
    EXPECT_TRUE(TestSupport::readFile(beside.string()) == TestSupport::readFile(OBEXPUSH_PATH));
    EXPECT_NE(fs::status(beside).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Without an address and a channel there is nothing to send to: obexpush would only print its
// usage, so nothing runs and the box says what to do.
TEST(SendToPhone, WithNoPhoneChosenNothingRunsAndTheBoxSaysToChooseOne) {
    struct Case {
        const char* row;
        const char* address;
        int port;
        bool stored; // false: the kit's config.xml names no phone at all
    } cases[] = {
        {"nothing stored", "", -1, false},
        {"no address", "", 9, true},
        {"no channel", "0123456789ab", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        if (c.stored)
            storePhone(kit, c.address, c.port);
        recordingObexpush(kit, 0);
        auto window = quietWindow(kit, kit.copyDemo());
        TestSupport::captureStdout(
            [&] { child<QAction>(*window, "actionSend_to_phone")->trigger(); });
        EXPECT_FALSE(fs::exists(kit.dir().file("arguments")));
        QString output = child<Gui::OutputView>(*window, "outputBox")->toPlainText();
        EXPECT_FALSE(output.contains("obexpush")) << output.toStdString();
        ASSERT_EQ(kit.boxes.shown.size(), 1u);
        EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(kit.boxes.shown[0].title, "Bluetooth");
        EXPECT_EQ(kit.boxes.shown[0].text,
                  "No phone is chosen. Choose one with Select phone first.");
    }
}

std::string randomBytes(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// The real obexpush, given the window's command line unchanged with --tcp 127.0.0.1 put in front
// (the one option that takes the transfer off Bluetooth), inside a network namespace beside
// obex_tcp. Only the stored bytes prove the transfer.
TEST(SendToPhone, ThePackageReachesARealObexServerOverTcp) {
    GuiKit kit;
    storePhone(kit, "0123456789ab", 9);
    fs::create_directories(kit.dir().file("store"));
    writeScript(kit,
                "kit/bin/obexpush",
                std::string("exec sh \"") + WITH_OBEX_SERVER_SCRIPT + "\" \"" +
                    kit.dir().file("store") + "\" \"" + kit.dir().file("server.log") + "\" \"" +
                    OBEXPUSH_PATH + "\" --tcp 127.0.0.1 \"$@\"\n");
    std::string project = kit.copyDemo("My Demo");
    const std::string package = randomBytes(20000);
    kit.dir().write("My Demo/Output/1/Demo.jar", package);
    auto window = quietWindow(kit, project);
    TestSupport::captureStdout([&] { window->phoneSend(); });
    QString output = child<Gui::OutputView>(*window, "outputBox")->toPlainText();
    EXPECT_TRUE(output.contains("File sent successfully."))
        << output.toStdString() << TestSupport::readFile(kit.dir().file("server.log"));
    EXPECT_TRUE(TestSupport::readFile(kit.dir().file("store/Demo.jar")) == package)
        << "the stored bytes differ";
    EXPECT_TRUE(kit.boxes.shown.empty());
}

} // namespace
