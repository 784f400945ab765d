/*
 * Builds command lines for obexpush and runs each in a child process under a time limit in
 * seconds. The callback given to runInChild() sets up descriptors, limits or namespaces and then
 * calls execv(), so the test process keeps its own settings. A failed step ends the child with a
 * status from 90 to 95 for the resolver set-up, or from 120 to 122 for starting the program.
 */
#include "RunObexpush.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace TestSupport {

namespace {

// execv() does no PATH search, so command[0] must be a path, and a relative one is resolved after
// the chdir(). It returns only on failure, which gives status 121; a failed chdir() gives 120.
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

// Must directly follow the failing call, while errno still holds the cause. std::_Exit() need not
// flush stdio, so without the fflush() the message could be lost.
[[noreturn]] void setupFailed(const char* what, int status) {
    std::printf("cannot %s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    std::_Exit(status);
}

void bindOver(const std::string& source, const char* target, int status) {
    if (mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        setupFailed(target, status);
}

// A new network namespace starts with its loopback interface down. The flags are read first so
// that IFF_UP is added to them instead of replacing them.
void bringLoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        setupFailed("read the loopback's flags", 94);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        setupFailed("bring up loopback", 94);
    close(fd);
}

// Left open across the exec and never read: the queries queue up unanswered.
void listenWithoutAnswering() {
    // With no socket bound to the port, the kernel would refuse a query at once and the sender
    // would see an error instead of silence.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        setupFailed("listen on 127.0.0.1:53", 95);
}

} // namespace

// The C++ standard fixes the sequence of std::mt19937, so a seed gives the same bytes on every
// run. The cast keeps the low eight bits of each number.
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
            // The order matters: stderr takes over the child's first stdout before stdout is
            // pointed at stdoutPath. Calling execute() here would send both to stdoutPath.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            // Without O_CREAT the path must already exist; otherwise the child ends with 122.
            int out = open(stdoutPath.c_str(), O_WRONLY);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
                std::_Exit(122);
            close(out);
            // Zero or less sets no limit. A limit survives execv() and so applies to obexpush.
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

ChildResult runObexpushWithLocalResolver(const std::vector<std::string>& arguments,
                                         const std::string& directory,
                                         bool serverListens,
                                         int seconds) {
    const std::string resolvConf = directory + "/resolv.conf";
    const std::string nsswitchConf = directory + "/nsswitch.conf";
    // The longest wait glibc allows for one query, so that only the sender's own limit ends it.
    std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
    // Leaves /etc/hosts out of host lookups, so they go to the nameserver above. The temporary
    // stream closes at the end of the statement, so the file is complete before the child starts.
    std::ofstream(nsswitchConf) << "hosts: dns\n";
    std::vector<std::string> command{OBEXPUSH_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runInChild(
        [&] {
            // Needs CAP_SYS_ADMIN, as no user namespace is made. The separate network also keeps
            // port 53 clear of a resolver running on the host.
            if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
                setupFailed("make the namespaces", 90);
            // Without this the bind mounts below would show through to the rest of the system.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                setupFailed("make the mounts private", 91);
            bindOver(resolvConf, "/etc/resolv.conf", 92);
            bindOver(nsswitchConf, "/etc/nsswitch.conf", 93);
            bringLoopbackUp();
            if (serverListens)
                listenWithoutAnswering();
            execute(command, directory);
        },
        seconds);
}

} // namespace TestSupport
