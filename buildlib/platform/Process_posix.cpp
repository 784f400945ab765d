/*
 * Starts tools and detached programs as child processes on Linux, and moves tool output. spawnTool
 * starts a tool on pipes its caller made, moveToDescriptor drains such a pipe piece by piece, and
 * resultOfStatus turns a wait status into a result. Detached programs take another path:
 * startDetached splits the command line, finds the program and forks twice, then learns through a
 * pipe whether the exec worked. The table behind systemCalls() is shared by all threads of the
 * process. A watch handed out by startWatchedDetachedProcess stays a child of this process until
 * waitForDetachedWatch reaps it.
 */
#include "platform/File.h"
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
#include <ctime>
#include <cstring>
#include <utility>

extern char** environ;

namespace Platform {

namespace {

constexpr int kPipeSize = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The regular-file test matters because access() with X_OK also succeeds for a folder that may be
// searched. stat follows links, so a link to a program counts.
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
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The argument vector for exec, pointing into `arguments`.
std::vector<char*> argumentPointers(std::vector<std::string>& arguments) {
    // The strings are not copied: `arguments` must stay alive and unchanged for as long as the
    // result is used. The closing null is what tells exec where the list ends.
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with `extra` over it: an entry of `extra` replaces the variable
// of the same name. Points into `extra` and environ, which must outlive the result.
std::vector<char*> environmentWith(const std::vector<std::string>& extra) {
    std::vector<char*> pointers;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // An entry without '=' gets length 0, matches nothing in `extra` and is therefore kept.
        size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - *entry) : 0;
        bool replaced = false;
        for (const std::string& added : extra) {
            // The '=' must sit right after the name, so that a longer name with the same start
            // does not match. For the entry "PATH=/bin" the length is 4: "PATH=/x" replaces it,
            // while "PATHS=/x" has 'S' at index 4 and does not.
            if (nameLength > 0 && added.size() > nameLength && added[nameLength] == '=' &&
                added.compare(0, nameLength, *entry, nameLength) == 0)
                replaced = true;
        }
        if (!replaced)
            pointers.push_back(*entry);
    }
    for (const std::string& added : extra)
        pointers.push_back(const_cast<char*>(added.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Filled by position, so the order here must follow the order of the fields in SystemCalls.
const SystemCalls kRealCalls = {pipe2, posix_spawn, read, waitpid};
std::atomic<const SystemCalls*> currentCalls{&kRealCalls};
SystemCalls replacedCalls;

} // namespace

const SystemCalls& systemCalls() { return *currentCalls.load(); }
const SystemCalls& realSystemCalls() { return kRealCalls; }

// The table is copied before the pointer is switched to it, so the caller's object need not
// outlive the call. realSystemCalls() is recognised by its address and switches back to the
// constant table.
void setSystemCalls(const SystemCalls& calls) {
    if (&calls == &kRealCalls) {
        currentCalls = &kRealCalls;
        return;
    }
    replacedCalls = calls;
    currentCalls = &replacedCalls;
}

// WEXITSTATUS means something only for a normal exit, so the signal case is tested first. A tool
// ended by SIGKILL (9) gives 137; one that exits with 3 gives 3.
int exitCodeOf(int status) {
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

ProcessResult resultOfStatus(int status) {
    ProcessResult result{exitCodeOf(status), kStepNone};
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

int closeDescriptor(int fd) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    int result = close(fd);
    return result == 0 || errno == EINTR ? 0 : -1;
}

int spawnTool(const std::string& program,
              std::vector<std::string>& arguments,
              const int input[2],
              const int output[2],
              bool showOutput,
              const std::string& folder,
              const std::vector<std::string>& environment,
              pid_t* child) {
    // File actions run in the child in the order they are added. The copies dup2 makes lack the
    // close-on-exec flag, so the tool keeps its standard streams even when the pipe's own
    // descriptors close on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (showOutput)
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // Changing folder as a file action moves only the child; the current folder of this process,
    // which all its threads share, stays as it is.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, and the signal mask is inherited too. Without
    // these two resets a tool could start out deaf to SIGPIPE or SIGTERM because this process is.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGQUIT);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 means a new group numbered as the child's own pid, so one kill on the negated pid
    // reaches the tool together with the children that stay in its group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv = argumentPointers(arguments);
    char** envp = environ;
    // Declared outside the block because `envp` points into it until the spawn call has returned.
    std::vector<char*> extended;
    if (!environment.empty()) {
        extended = environmentWith(environment);
        envp = extended.data();
    }
    int error =
        systemCalls().spawn(child, program.c_str(), &actions, &attributes, argv.data(), envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Splits at spaces and tabs outside double quotes, keeping for each argument both its unquoted
// value and its raw range [begin, end), quotes included. For `cc "a b" ""` the values are `cc`, `a
// b` and an empty one, with ranges [0, 2), [3, 8) and [9, 11). A quote that is never closed runs
// to the end of the line.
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
            // Set before the quote is looked at, so that "" counts as an argument although it adds
            // nothing to the value.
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

// Escapes exactly the two characters that splitCommandLineInPlace unescapes inside quotes, so
// splitting gives the text back: `a\b` becomes `"a\\b"` and splits to `a\b` again.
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
    // Empty text needs quotes or it would vanish when the line is split. A backslash alone needs
    // none, since the splitter leaves it as it is outside quotes.
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && !isBlank(c) && c != '"';
    return plain ? text : quoteArgument(text);
}

// The first match wins: the folder of the running executable, then the `bin` folder under
// VELORADIR, then the entries of PATH in order. A name with a slash is returned unchecked, so a
// missing file shows only when it is started. An empty result means nothing was found.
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
    // `<=` lets the text after the last colon through, even when it is empty. For "/a:/b" the
    // entries start at 0 and 3, and the next start, 6, is past the size of 5 and ends the loop.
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

std::vector<char>& readBuffer() {
    // One buffer per thread for the life of the process: memory stays flat however much a tool
    // writes and however many tools run.
    static thread_local std::vector<char> buffer(kPipeSize);
    return buffer;
}

// Moves bytes inside the kernel with splice where it can, and through the thread's buffer
// otherwise. With 100 bytes waiting, 99 are spliced and 1 is read, which returns 100; if splice
// moves only 60, the byte read is the 61st and the result is 61. With one byte or none waiting,
// the plain read does the work and also finds the end of the pipe.
ssize_t moveToDescriptor(int pipe, int target, bool* canSplice, const OutputSink& lastBytes) {
    int available = 0;
    if (*canSplice && ioctl(pipe, FIONREAD, &available) != 0)
        available = 0;
    if (*canSplice && available > 1) {
        // All but the last byte go straight through; that one is read to see how the piece
        // ends.
        ssize_t moved =
            splice(pipe, nullptr, target, nullptr, static_cast<size_t>(available - 1), 0);
        // A refusal is remembered for later calls, and this call goes on to the plain read below,
        // so nothing is lost.
        if (moved < 0 && errno != EINTR && errno != EAGAIN)
            *canSplice = false;
        if (moved > 0) {
            char last;
            ssize_t count = read(pipe, &last, 1);
            if (count < 0)
                return errno == EINTR || errno == EAGAIN ? moved : -1;
            if (count == 1) {
                writeAll(target, &last, 1); // a console gone: the rest is still drained
                if (lastBytes)
                    lastBytes(&last, 1);
            }
            return moved + count;
        }
        // 0 would read as the end of the output and -1 as a failure, so the caller gets a positive
        // count and simply calls again.
        if (moved < 0 && *canSplice)
            return 1; // interrupted: nothing moved, nothing ended
    }
    std::vector<char>& buffer = readBuffer();
    ssize_t count = systemCalls().readPipe(pipe, buffer.data(), buffer.size());
    if (count > 0) {
        writeAll(target, buffer.data(), static_cast<size_t>(count));
        if (lastBytes)
            lastBytes(buffer.data() + count - 1, 1);
    }
    return count;
}

ProcessResult runProcess(const std::string& commandLine, bool showOutput, const OutputSink& sink) {
    ToolStart tool;
    tool.commandLine = commandLine;
    tool.showOutput = showOutput;
    // An empty sink is replaced by one that drops its bytes, so the sink passed on can always be
    // called.
    tool.sink = sink ? sink : [](const char*, size_t) {};
    return runToolToEnd(tool, nullptr);
}

ProcessResult runProcessTo(const std::string& commandLine,
                           bool showOutput,
                           int target,
                           const OutputSink& lastBytes) {
    ToolStart tool;
    tool.commandLine = commandLine;
    tool.showOutput = showOutput;
    tool.target = target;
    tool.sink = lastBytes;
    return runToolToEnd(tool, nullptr);
}

namespace {

long monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// In the middle process: waits (only with async-signal-safe calls) up to `milliseconds` for
// `program`, and is the exit code of the watch.
[[noreturn]] void watchProgram(pid_t program, int milliseconds) {
    const long deadline = monotonicMilliseconds() + milliseconds;
    while (monotonicMilliseconds() < deadline) {
        int status = 0;
        pid_t ended = waitpid(program, &status, WNOHANG);
        if (ended == program)
            _exit(exitCodeOf(status));
        if (ended < 0 && errno != EINTR)
            break;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    _exit(0);
}

// startDetachedProcess, in `folder` when one is named, with the middle process watching the
// program for `watchMilliseconds` when `watch` is given (and then left for the caller to reap).
int startDetached(const std::string& commandLine,
                  const std::string& folder,
                  int watchMilliseconds,
                  int* watch) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    std::string program = arguments.empty() ? std::string() : findProgram(arguments[0]);
    if (program.empty())
        return ENOENT;
    // Everything that allocates memory is done before the fork: in a process with several threads,
    // the child may find the allocator's lock held by a thread it does not have.
    std::vector<char*> argv = argumentPointers(arguments);

    // The middle process ends at once (or after its watch) and is reaped by the caller; the
    // program itself is then a child of init, which reaps it. The pipe carries an exec
    // failure's errno back; a successful exec closes it empty.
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
        // The new session cuts the program off from the caller's terminal. The middle process
        // leads that session, not the program, so the program cannot gain a controlling terminal
        // just by opening one.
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
            // A folder that cannot be entered skips the exec, and its errno goes back through the
            // same pipe.
            if (folder.empty() || chdir(folder.c_str()) == 0)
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
            _exit(0);
        }
        // The caller reads until every write end is closed. Left open here, this copy would hold
        // the caller up for the whole watch.
        close(report[1]);
        if (watch != nullptr)
            watchProgram(program_pid, watchMilliseconds);
        _exit(0);
    }
    close(report[1]);
    auto reap = [middle] {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    };
    // Without a watch the middle process exits right after its fork, so this wait is short. With
    // one, waiting here would last as long as the watch.
    if (watch == nullptr)
        reap();
    int error = 0;
    ssize_t count;
    do {
        count = read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    close(report[0]);
    // A whole errno in the pipe means the program never started. The middle process is then reaped
    // here and `*watch` is left untouched; a zero errno becomes EIO, so that a failure never reads
    // as success.
    if (count == static_cast<ssize_t>(sizeof error)) {
        if (watch != nullptr)
            reap();
        return error != 0 ? error : EIO;
    }
    if (watch != nullptr)
        *watch = middle;
    return 0;
}

} // namespace

int startDetachedProcess(const std::string& commandLine) {
    return startDetached(commandLine, std::string(), 0, nullptr);
}

int startWatchedDetachedProcess(const std::string& commandLine,
                                const std::string& folder,
                                int watchMilliseconds,
                                int* watch) {
    return startDetached(commandLine, folder, watchMilliseconds, watch);
}

// Blocks until the watch ends, and reaps it. The result is the program's exit code if it ended in
// time and 0 otherwise, also when there is no such child to wait for.
int waitForDetachedWatch(int watch) {
    int status = 0;
    while (waitpid(watch, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return exitCodeOf(status);
}

// Ends only the middle process; the program runs on. Call it before waitForDetachedWatch, which is
// still needed to reap the watch and then gives 137 if the signal ended it: once reaped, the
// number may belong to another process.
void endDetachedWatch(int watch) { kill(watch, SIGKILL); }

} // namespace Platform
