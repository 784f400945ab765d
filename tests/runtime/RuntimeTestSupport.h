// Fixtures for the runtimehost tests: a kit folder with the font, running the real program in a
// folder with the dummy SDL drivers, an X server of the test's own, and the system object brought
// up for real. The log and child-process helpers are in BaseTestSupport.h.
#pragma once

#include "BaseTestSupport.h"
#include "TempDir.h"

#include <functional>
#include <string>
#include <vector>

namespace RuntimeTest {

// A kit folder in `dir` holding bin/vlspec.fon; returns its path.
std::string makeKit(const TestSupport::TempDir& dir);

// Sets the dummy drivers (SDL_AUDIODRIVER = `audio`) and VELORADIR for this process.
void useDummyDrivers(const std::string& kit, const char* audio = "dummy");

struct ProgramRun {
    int status = -1; // exit status, -1 when a signal or the time limit ended it
    bool timedOut = false;
    std::string log;    // log.txt after the run
    std::string errors; // standard error
};

// Runs runtimehost in `folder` with the dummy drivers and VELORADIR = kit (none when empty).
// When `until` is not empty, sends SIGTERM (a window close) closeDelayMs after the log holds it.
ProgramRun runProgram(const std::string& folder,
                      const std::string& kit,
                      const std::string& until = "",
                      int seconds = 15,
                      const std::vector<std::string>& extraEnv = {},
                      const std::vector<std::string>& command = {},
                      int closeDelayMs = 0);

// An X server of the test's own (Xvfb) whose screen has `depth` bits a pixel, for runs with SDL's
// real video driver; killed when the object goes. display() is ":N", empty when it did not start.
class XServer {
public:
    explicit XServer(int depth);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// Opens the dummy window of the runtime (176 x 208 at the current scale) for in-process tests.
void openTestDisplay();

} // namespace RuntimeTest

namespace Base {
class Syscall;
}

namespace RuntimeTest {

// The system object brought up for real in this process (dummy drivers, a kit with the font),
// and everything it started taken down again afterwards.
class RuntimeFixture {
public:
    explicit RuntimeFixture(const TestSupport::TempDir& dir);
    ~RuntimeFixture();
    Base::Syscall* syscall = nullptr;
    std::string kit;

private:
    TestSupport::ScopedCurrentDirectory here_;
};

// Builds the system object in a child process in `folder`, loads `bytes` as "resources" and runs
// `after` (if any); returns the child's exit status (0 when nothing panicked).
int loadInChild(const TestSupport::TempDir& folder,
                const std::string& bytes,
                const std::function<void(Base::Syscall&)>& after = {});

// A 4 x 4 PNG whose pixel (x, y) is 0xRRGGBBAA with red = 16x, green = 16y, blue 0x80, opaque.
std::string testPng();

} // namespace RuntimeTest
