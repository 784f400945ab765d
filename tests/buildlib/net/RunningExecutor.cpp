/*
 * Runs a command as a child process and collects its standard output and standard error through
 * one pipe, in the order written. RunningExecutor records the command line, splits it and hands it
 * to runProgram(), whose output it appends to what earlier commands left.
 */
#include "RunningExecutor.h"

#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace NetTest {

int runProgram(const std::vector<std::string>& argv,
               std::string& output,
               const std::string& directory,
               const std::string& input) {
    if (argv.empty())
        return 127;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        // Opened before chdir(), so a relative input path counts from the caller's directory, not
        // from `directory`.
        int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The read below reports the end only when no write end is left open, this one included.
    close(pipeEnds[1]);
    char buffer[4096];
    pollfd readable{pipeEnds[0], POLLIN, 0};
    bool ended = false;
    // The 20 s start anew with each chunk of output, so they limit silence, not the whole run.
    while (poll(&readable, 1, 20000) > 0) {
        ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count <= 0) {
            ended = true;
            break;
        }
        output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed for its silence gives 128 + 9 = 137, as a shell would report it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int32_t RunningExecutor::execute(const VLUtil::String& commandLine,
                                 bool,
                                 const Brenn::RunOptions& options) {
    commands.emplace_back(commandLine.c_str());
    return runProgram(
        Platform::splitCommandLine(commandLine.c_str()), output, options.folder.c_str());
}

} // namespace NetTest
