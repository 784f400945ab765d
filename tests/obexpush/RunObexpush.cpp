#include "RunObexpush.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace TestSupport {

namespace {

[[noreturn]] void execute(const std::vector<std::string>& command, const std::string& directory) {
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        std::_Exit(120);
    std::vector<char*> argv;
    for (const std::string& each : command)
        argv.push_back(const_cast<char*>(each.c_str()));
    argv.push_back(nullptr);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    execv(argv[0], argv.data());
    std::_Exit(121);
}

} // namespace

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(count, '\0');
    for (char& c : out)
        c = static_cast<char>(generator());
    return out;
}

ChildResult
runObexpush(const std::vector<std::string>& arguments, const std::string& directory, int seconds) {
    std::vector<std::string> command{OBEXPUSH_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runInChild([&] { execute(command, directory); }, seconds);
}

ChildResult runObexpushWithStdout(const std::vector<std::string>& arguments,
                                  const std::string& stdoutPath,
                                  long addressSpaceLimit) {
    std::vector<std::string> command{OBEXPUSH_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runInChild(
        [&] {
            dup2(STDOUT_FILENO, STDERR_FILENO);
            int out = open(stdoutPath.c_str(), O_WRONLY);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
                std::_Exit(122);
            close(out);
            if (addressSpaceLimit > 0) {
                rlimit limit{static_cast<rlim_t>(addressSpaceLimit),
                             static_cast<rlim_t>(addressSpaceLimit)};
                setrlimit(RLIMIT_AS, &limit);
            }
            std::vector<char*> argv;
            for (const std::string& each : command)
                argv.push_back(const_cast<char*>(each.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::_Exit(121);
        },
        60);
}

ChildResult runObexpushAgainstObexTcp(const std::vector<std::string>& arguments,
                                      const std::string& storeDirectory,
                                      const std::string& serverLog) {
    std::vector<std::string> command{"/bin/sh",
                                     WITH_OBEX_SERVER_SCRIPT,
                                     storeDirectory,
                                     serverLog,
                                     OBEXPUSH_PATH,
                                     "--tcp",
                                     "127.0.0.1"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runInChild([&] { execute(command, ""); }, 60);
}

} // namespace TestSupport
