/*
 * Gives tests three ways to exercise the runtime: as a separate program watched through its log
 * and standard error, in a child process that loads given resource bytes, or inside the test
 * process. These paths share the process environment, which useDummyDrivers sets before the
 * runtime starts. In-process use also touches globals in Base, so RuntimeFixture puts them back
 * when it goes. An XServer is a process of its own, tied to the lifetime of its object.
 */
#include "RuntimeTestSupport.h"

#include "ChildProcess.h"
#include "sdl/Display.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace RuntimeTest {

// A missing font is recorded as a failure but does not stop the test: the kit is still written and
// its path returned.
std::string makeKit(const TestSupport::TempDir& dir) {
    std::string font = TestSupport::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    EXPECT_FALSE(font.empty()) << "fonts-dejavu-core is missing";
    dir.write("kit/bin/vlspec.fon", font);
    return dir.file("kit");
}

void useDummyDrivers(const std::string& kit, const char* audio) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    // An empty kit removes the variable, so a value inherited from the caller's shell cannot reach
    // the runtime.
    if (kit.empty())
        unsetenv("VELORADIR");
    else
        setenv("VELORADIR", kit.c_str(), 1);
}

// Forks, then polls the child about every 10 ms: 15 seconds is 1500 ticks. Time spent reading the
// log or in closeDelayMs is not counted, so the real limit can be longer. On a timeout the status
// stays -1.
ProgramRun runProgram(const std::string& folder,
                      const std::string& kit,
                      const std::string& until,
                      int seconds,
                      const std::vector<std::string>& extraEnv,
                      const std::vector<std::string>& command,
                      int closeDelayMs) {
    ProgramRun run;
    std::string errorFile = folder + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        useDummyDrivers(kit);
        // Applied after useDummyDrivers so that an entry can replace a dummy driver. putenv keeps
        // the pointer it is given, hence the copy.
        for (const std::string& assignment : extraEnv)
            putenv(strdup(assignment.c_str()));
        if (command.empty())
            execl(VL_RUNTIMEHOST, "runtimehost", static_cast<char*>(nullptr));
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(strdup(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    int state = 0;
    bool signalled = false;
    for (int tick = 0; tick < seconds * 100; ++tick) {
        pid_t done = waitpid(pid, &state, WNOHANG);
        if (done == pid) {
            run.status = WIFEXITED(state) ? WEXITSTATUS(state) : -1;
            run.log = readLog(folder);
            run.errors = TestSupport::readFile(errorFile);
            return run;
        }
        // SIGTERM is sent once; polling then continues, so the program's own exit status is still
        // collected.
        if (!until.empty() && !signalled && readLog(folder).find(until) != std::string::npos) {
            usleep(static_cast<useconds_t>(closeDelayMs) * 1000);
            kill(pid, SIGTERM);
            signalled = true;
        }
        usleep(10000);
    }
    // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &state, 0);
    run.timedOut = true;
    run.log = readLog(folder);
    run.errors = TestSupport::readFile(errorFile);
    return run;
}

XServer::XServer(int depth) {
    int ready[2];
    if (pipe(ready) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(ready[1]);
        std::string screen = "800x600x" + std::to_string(depth);
        // -noreset: a server that resets when its last client leaves refuses clients meanwhile.
        execlp("Xvfb",
               "Xvfb",
               "-displayfd",
               fd.c_str(),
               "-noreset",
               "-screen",
               "0",
               screen.c_str(),
               "-nolisten",
               "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its copy of the write end, or a server that dies early would never show
    // as end of file.
    close(ready[1]);
    pid_ = pid;
    // Xvfb writes its display number once it accepts clients.
    pollfd wait = {ready[0], POLLIN, 0};
    std::string number;
    char c;
    // A newline, end of file or 10 seconds without data ends the loop; "99" and a newline give
    // ":99".
    while (poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        display_ = ":" + number;
}

XServer::~XServer() {
    // With pid_ at -1, kill would signal every process this user may signal.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

// A failed ASSERT leaves only this function; the calling test carries on.
void openTestDisplay() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER));
    Base::gScreenWidth = 176;
    Base::gScreenHeight = 208;
    ASSERT_TRUE(Base::openDisplay());
}

} // namespace RuntimeTest

#include "base/Log.h"
#include "base/ResourceWriter.h"
#include "base/Stream.h"
#include "base/Syscall.h"
#include "sdl/Events.h"
#include "sdl/Net.h"
#include "sdl/Runtime.h"

#include <SDL_sound.h>
#include <SDL_ttf.h>

namespace RuntimeTest {

RuntimeFixture::RuntimeFixture(const TestSupport::TempDir& dir) : here_(dir.path()) {
    kit = makeKit(dir);
    useDummyDrivers(kit);
    syscall = new Base::Syscall;
    EXPECT_TRUE(syscall->initialised()) << readLog(dir.path());
}

RuntimeFixture::~RuntimeFixture() {
    // The system object goes first, while SDL and the libraries on it are still up; SDL_Quit comes
    // after their shutdown.
    delete syscall;
    Base::closeAllConnections();
    Base::networkStop();
    SDL_CloseAudio();
    Sound_Quit();
    Base::FE_Quit();
    if (Base::gTimerMutex)
        SDL_DestroyMutex(Base::gTimerMutex);
    Base::gTimerMutex = nullptr;
    TTF_Quit();
    SDL_Quit();
    // These globals outlive the fixture, so leftover events or keys would reach the next test in
    // this process.
    Base::gEventFifo.clear();
    Base::gClosing = Base::gKeyIgnore = false;
    Base::gKeyState = 0;
    Base::gScreenScale = 1;
}

int loadInChild(const TestSupport::TempDir& folder,
                const std::string& bytes,
                const std::function<void(Base::Syscall&)>& after) {
    folder.write("resources", bytes);
    std::string kit = makeKit(folder);
    return runChild(folder.path(), [&] {
        useDummyDrivers(kit);
        Base::Syscall* syscall = new Base::Syscall;
        bool loaded;
        {
            Base::FileStream file("resources");
            loaded = syscall->loadResources(file);
        }
        // The inner block has already closed the file, so `after` runs without that stream.
        if (loaded && after)
            after(*syscall);
        // Status 100 marks a refused load, as distinct from 0 for success.
        Base::RuntimeExit(loaded ? 0 : 100);
    });
}

std::string testPng() {
    std::vector<uint32_t> pixels;
    // Rows are filled from the top, x running fastest: pixel (3, 2) is 0x302080FF.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back((uint32_t(16 * x) << 24) | (uint32_t(16 * y) << 16) | 0x80FF);
    return Base::makePng(4, 4, pixels);
}

} // namespace RuntimeTest
