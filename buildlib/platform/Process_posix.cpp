#include "platform/Process.h"
#include "platform/ProcessSpawn_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace Platform {

namespace {

constexpr int kPipeSize = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string executableFolder() {
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

int retryClose(int fd) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    int result = close(fd);
    return result == 0 || errno == EINTR ? 0 : -1;
}

// The argument vector for exec, pointing into `arguments`.
std::vector<char*> argumentPointers(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

const SystemCalls kRealCalls = {pipe2, posix_spawn, read, waitpid};
std::atomic<const SystemCalls*> currentCalls{&kRealCalls};
SystemCalls replacedCalls;

} // namespace

const SystemCalls& systemCalls() { return *currentCalls.load(); }
const SystemCalls& realSystemCalls() { return kRealCalls; }

void setSystemCalls(const SystemCalls& calls) {
    if (&calls == &kRealCalls) {
        currentCalls = &kRealCalls;
        return;
    }
    replacedCalls = calls;
    currentCalls = &replacedCalls;
}

int exitCodeOf(int status) {
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int closeDescriptor(int fd) { return retryClose(fd); }

int spawnTool(const std::string& program,
              std::vector<std::string>& arguments,
              const int input[2],
              const int output[2],
              bool showOutput,
              bool ownGroup,
              pid_t* child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (showOutput)
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> argv = argumentPointers(arguments);
    int error =
        systemCalls().spawn(child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

std::vector<CommandArgument> splitCommandLineInPlace(const std::string& commandLine) {
    std::vector<CommandArgument> arguments;
    CommandArgument current;
    bool inArgument = false;
    bool inQuotes = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        char c = commandLine[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < commandLine.size() &&
                       (commandLine[i + 1] == '"' || commandLine[i + 1] == '\\')) {
                current.value += commandLine[++i];
            } else {
                current.value += c;
            }
        } else if (isBlank(c)) {
            if (inArgument) {
                current.end = i;
                arguments.push_back(current);
            }
            current = CommandArgument();
            inArgument = false;
        } else {
            if (!inArgument)
                current.begin = i;
            inArgument = true;
            if (c == '"')
                inQuotes = true;
            else
                current.value += c;
        }
    }
    if (inArgument) {
        current.end = commandLine.size();
        arguments.push_back(current);
    }
    return arguments;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> values;
    for (CommandArgument& argument : splitCommandLineInPlace(commandLine))
        values.push_back(std::move(argument.value));
    return values;
}

std::string quoteArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string quoteArgumentIfNeeded(const std::string& text) {
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && !isBlank(c) && c != '"';
    return plain ? text : quoteArgument(text);
}

std::string findProgram(const std::string& program) {
    if (program.empty())
        return std::string();
    if (program.find('/') != std::string::npos)
        return program;
    std::vector<std::string> folders;
    folders.push_back(executableFolder());
    const char* kit = std::getenv("VELORADIR");
    if (kit != nullptr && *kit != '\0')
        folders.push_back(std::string(kit) + "/bin");
    // With PATH unset the system folders are searched, as execvp does; a PATH set to "" names
    // only the current folder, which is never searched.
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& folder : folders) {
        // An empty or relative entry would mean the current folder, which is never searched.
        if (folder.empty() || folder[0] != '/')
            continue;
        std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::string();
}

namespace {

// Reads the pipe to its end; returns 0, or the errno of a failed read.
using Drain = std::function<int(int pipe)>;

void writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the console is gone; the tool's output still has to be drained
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

std::vector<char>& readBuffer() {
    // One buffer per thread for the life of the process: memory stays flat however much a tool
    // writes and however many tools run.
    static thread_local std::vector<char> buffer(kPipeSize);
    return buffer;
}

int drainToSink(int pipe, const OutputSink& sink) {
    std::vector<char>& buffer = readBuffer();
    for (;;) {
        ssize_t count = systemCalls().readPipe(pipe, buffer.data(), buffer.size());
        if (count > 0) {
            if (sink)
                sink(buffer.data(), static_cast<size_t>(count));
        } else if (count == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

int drainToDescriptor(int pipe, int target, const OutputSink& lastBytes) {
    bool canSplice = true;
    std::vector<char>& buffer = readBuffer();
    for (;;) {
        int available = 0;
        if (canSplice) {
            struct pollfd wait = {pipe, POLLIN, 0};
            if (poll(&wait, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (ioctl(pipe, FIONREAD, &available) != 0)
                return errno;
        }
        if (available > 1) {
            // All but the last byte go straight through; that one is read to see how the
            // piece ends.
            ssize_t moved =
                splice(pipe, nullptr, target, nullptr, static_cast<size_t>(available - 1), 0);
            if (moved < 0 && errno != EINTR)
                canSplice = false;
            if (moved <= 0)
                continue;
            char last;
            ssize_t count = read(pipe, &last, 1);
            if (count == 1) {
                writeAll(target, &last, 1);
                if (lastBytes)
                    lastBytes(&last, 1);
            } else if (count < 0 && errno != EINTR) {
                return errno;
            }
            continue;
        }
        ssize_t count = systemCalls().readPipe(pipe, buffer.data(), canSplice ? 1 : buffer.size());
        if (count > 0) {
            writeAll(target, buffer.data(), static_cast<size_t>(count));
            if (lastBytes)
                lastBytes(buffer.data() + count - 1, 1);
        } else if (count == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

ProcessResult runWith(const std::string& commandLine, bool showOutput, const Drain& drain) {
    ProcessResult result;
    auto fail = [&result](ProcessStep step, int error) {
        result.failedStep = step;
        result.code = error != 0 ? error : EIO;
        return result;
    };

    std::vector<std::string> arguments = splitCommandLine(commandLine);
    std::string program = arguments.empty() ? std::string() : findProgram(arguments[0]);
    int output[2];
    if (systemCalls().makePipe(output, O_CLOEXEC) != 0)
        return fail(kStepOutputPipe, errno);
    // A larger pipe lets a talkative tool run on with fewer switches between it and us; the
    // kernel may refuse, and the default size works too.
    fcntl(output[0], F_SETPIPE_SZ, kPipeSize);
    int input[2];
    if (systemCalls().makePipe(input, O_CLOEXEC) != 0) {
        int error = errno;
        close(output[0]);
        close(output[1]);
        return fail(kStepInputPipe, error);
    }

    int spawnError = ENOENT;
    pid_t child = -1;
    if (!program.empty())
        spawnError = spawnTool(program, arguments, input, output, showOutput, false, &child);
    if (spawnError != 0) {
        close(output[0]);
        close(output[1]);
        close(input[0]);
        close(input[1]);
        return fail(kStepStart, spawnError);
    }

    // Holding no write end ourselves, the read below ends when the child and everything it
    // started have let go of the pipe; closing the input pipe gives the child end-of-input.
    ProcessStep closeStep = kStepNone;
    int closeError = 0;
    if (retryClose(output[1]) != 0) {
        closeStep = kStepCloseOutputWrite;
        closeError = errno;
    }
    if (retryClose(input[0]) != 0 && closeStep == kStepNone) {
        closeStep = kStepCloseInputRead;
        closeError = errno;
    }
    if (retryClose(input[1]) != 0 && closeStep == kStepNone) {
        closeStep = kStepCloseInputWrite;
        closeError = errno;
    }

    ProcessStep readStep = kStepNone;
    int readError = 0;
    if (closeStep == kStepNone) {
        readError = drain(output[0]);
        if (readError != 0)
            readStep = kStepRead;
    }

    // Our read end goes before the wait: after a failed step nobody drains the pipe, and a child
    // still writing then ends on a broken pipe instead of blocking the wait for ever. After a
    // complete read every write end is already closed, so nothing is lost.
    bool closedRead = retryClose(output[0]) == 0;
    int closeReadError = errno;

    // The child is always reaped, even after a failed step, so that none is left a zombie.
    int status = 0;
    pid_t waited;
    do {
        waited = systemCalls().waitChild(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    int waitError = waited < 0 ? errno : 0;

    if (closeStep != kStepNone)
        return fail(closeStep, closeError);
    if (readStep != kStepNone)
        return fail(readStep, readError);
    if (waited < 0)
        return fail(kStepWait, waitError);
    if (!closedRead)
        return fail(kStepCloseOutputRead, closeReadError);
    result.code = exitCodeOf(status);
    return result;
}

} // namespace

ProcessResult runProcess(const std::string& commandLine, bool showOutput, const OutputSink& sink) {
    return runWith(commandLine, showOutput, [&sink](int pipe) { return drainToSink(pipe, sink); });
}

ProcessResult runProcessTo(const std::string& commandLine,
                           bool showOutput,
                           int target,
                           const OutputSink& lastBytes) {
    return runWith(commandLine, showOutput, [target, &lastBytes](int pipe) {
        return drainToDescriptor(pipe, target, lastBytes);
    });
}

int startDetachedProcess(const std::string& commandLine) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    std::string program = arguments.empty() ? std::string() : findProgram(arguments[0]);
    if (program.empty())
        return ENOENT;
    std::vector<char*> argv = argumentPointers(arguments);

    // The middle process ends at once and is reaped here; the program itself is then a child
    // of init, which reaps it. The pipe carries an exec failure's errno back; a successful
    // exec closes it empty.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    pid_t middle = fork();
    if (middle < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (middle == 0) {
        close(report[0]);
        setsid();
        pid_t program_pid = fork();
        if (program_pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) {
                dup2(null, 0);
                if (null != 0)
                    close(null);
            }
            execve(program.c_str(), argv.data(), environ);
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        if (program_pid < 0) {
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t count;
    do {
        count = read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    close(report[0]);
    if (count == static_cast<ssize_t>(sizeof error))
        return error != 0 ? error : EIO;
    return 0;
}

} // namespace Platform
