// The phone chooser against BlueZ as Qt Bluetooth meets it over D-Bus: python3-dbusmock's BlueZ
// template on a private bus that this test starts and makes the system bus (mock_bluez.py), with
// one adapter. A phone is found and listed; it goes; the next search removes it. Its own program,
// so that nothing has reached the real system bus before the address is set.
#include "GuiTestSupport.h"
#include "PhoneChooserDialog.h"
#include "ServiceTestSupport.h"

#include <QBluetoothLocalDevice>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using GuiTest::child;

// mock_bluez.py as a child, spoken to line by line; every answer waited for at most 10 s.
class MockBluez {
public:
    MockBluez() {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> args = {"/usr/bin/python3", VL_MOCK_BLUEZ};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toMock_ = input[1];
        fromMock_ = output[0];
        std::string banner = line();
        if (banner.rfind("bus ", 0) == 0)
            address_ = banner.substr(4);
        else
            firstLine_ = banner;
    }
    ~MockBluez() {
        if (toMock_ >= 0)
            close(toMock_); // the helper ends with its input
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(100 * 1000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (fromMock_ >= 0)
            close(fromMock_);
    }
    MockBluez(const MockBluez&) = delete;
    MockBluez& operator=(const MockBluez&) = delete;

    // The private bus's address; "" when the mock did not come up (firstLine() says why).
    const std::string& address() const { return address_; }
    const std::string& firstLine() const { return firstLine_; }

    // Sends one command; its answer line.
    std::string command(const std::string& text) {
        std::string sent = text + "\n";
        if (write(toMock_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
            return "error: the mock is gone";
        return line();
    }

private:
    std::string line() {
        while (buffered_.find('\n') == std::string::npos) {
            pollfd wanted{fromMock_, POLLIN, 0};
            char bytes[256];
            ssize_t count = 0;
            if (poll(&wanted, 1, 10000) <= 0 || (count = read(fromMock_, bytes, sizeof bytes)) <= 0)
                return "error: no answer from the mock";
            buffered_.append(bytes, static_cast<size_t>(count));
        }
        size_t end = buffered_.find('\n');
        std::string first = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return first;
    }

    pid_t pid_ = -1;
    int toMock_ = -1;
    int fromMock_ = -1;
    std::string buffered_;
    std::string address_;
    std::string firstLine_;
};

TEST(PhoneChooserOnBlueZ, APhoneIsFoundListedGoneAndRemoved) {
    MockBluez bluez;
    ASSERT_FALSE(bluez.address().empty())
        << "the mock BlueZ did not start (dbus-daemon, python3-dbusmock): " << bluez.firstLine();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bluez.address().c_str(), 1);
    GuiTest::application();
    ASSERT_EQ(QBluetoothLocalDevice::allDevices().size(), 1)
        << "Qt Bluetooth does not see the mock's adapter";

    ASSERT_EQ(bluez.command("add 01:02:03:04:05:06 Handset"), "ok");
    PhoneChooserDialog chooser;
    // Each search ends after 1.5 s, as BlueZ ends an inquiry after about ten.
    chooser.setSearchMilliseconds(1500);
    auto* list = child<QListWidget>(chooser, "deviceList");
    auto* status = child<QLabel>(chooser, "statusLabel");
    chooser.startDiscovery();
    EXPECT_EQ(chooser.failure(), 0) << status->text().toStdString();
    // Found and listed.
    EXPECT_TRUE(GuiTest::spinUntil([&] { return list->count() == 1; }));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Handset\n01:02:03:04:05:06");
    EXPECT_TRUE(GuiTest::spinUntil(
        [&] { return status->text() == "Choose the phone to send to."; }, 10000))
        << status->text().toStdString();

    // Gone: BlueZ drops the device; the list still shows it until a search has not found it.
    ASSERT_EQ(bluez.command("remove 01:02:03:04:05:06"), "ok");
    GuiTest::spinFor(200);
    EXPECT_EQ(list->count(), 1);
    child<QPushButton>(chooser, "searchButton")->click();
    // Removed.
    EXPECT_TRUE(GuiTest::spinUntil([&] { return list->count() == 0; }, 10000));
    EXPECT_TRUE(GuiTest::spinUntil(
        [&] { return status->text().startsWith("No Bluetooth devices were found"); }, 10000))
        << status->text().toStdString();
}

} // namespace
