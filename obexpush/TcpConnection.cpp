#include "TcpConnection.h"

#include "Decimal.h"
#include "Report.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

namespace ObexPush {

bool parseTcpTarget(const std::string& text, std::string& host, int& port) {
    std::string name = text;
    std::string portText;
    if (!name.empty() && name[0] == '[') {
        std::size_t close = name.find(']');
        if (close == std::string::npos)
            return false;
        std::string rest = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.substr(1);
            if (portText.empty())
                return false;
        }
    } else {
        std::size_t colon = name.find(':');
        if (colon != std::string::npos) {
            if (name.find(':', colon + 1) != std::string::npos)
                return false; // a bare IPv6 address needs its brackets
            portText = name.substr(colon + 1);
            name = name.substr(0, colon);
            if (portText.empty())
                return false;
        }
    }
    if (name.empty())
        return false;
    int number = kObexTcpPort;
    if (!portText.empty()) {
        if (!parseDecimal(portText.c_str(), 1, 65535, number))
            return false;
    }
    host = std::move(name);
    port = number;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// One name lookup on the resolver's own thread. A lookup that is still running when its time is
// up cannot be called back: it is left to finish on its own, which is why its strings live here
// and not with the caller.
struct PendingLookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};
    PendingLookup* next = nullptr;
};

// Lookups given up on. Kept reachable until the program ends, for the resolver still uses them.
PendingLookup* gAbandonedLookups = nullptr;

constexpr int kLookupTimedOut = 1; // beside the resolver's own (negative) EAI_ codes

// Waits for a started lookup until `deadline`: 0 with `found` set, kLookupTimedOut, or the
// resolver's code.
int awaitLookup(PendingLookup& lookup, Clock::time_point deadline, addrinfo*& found) {
    gaicb* list[] = {&lookup.request};
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left <= 0)
            return kLookupTimedOut;
        timespec wait{left / 1000, (left % 1000) * 1000000L};
        const int waited = gai_suspend(list, 1, &wait);
        if (waited == EAI_INTR)
            continue;
        if (waited == EAI_AGAIN)
            return kLookupTimedOut;
        const int error = gai_error(&lookup.request);
        if (error == EAI_INPROGRESS)
            continue;
        if (error == 0)
            found = lookup.request.ar_result;
        return error;
    }
}

// Gives up on a lookup whose time is up. One that the resolver has begun cannot be called back
// and is left to finish on its own; one that finished meanwhile has its addresses freed.
void abandon(std::unique_ptr<PendingLookup> lookup) {
    const int cancelled = gai_cancel(&lookup->request);
    if (cancelled == EAI_ALLDONE && gai_error(&lookup->request) == 0)
        freeaddrinfo(lookup->request.ar_result);
    if (cancelled == EAI_NOTCANCELED) {
        lookup->next = gAbandonedLookups;
        gAbandonedLookups = lookup.release();
    }
}

// Looks `host` up for a TCP connection to `port`, finishing by `deadline`: 0 with `found` set
// (for freeaddrinfo), kLookupTimedOut, or the resolver's code. A numeric address needs no
// resolver and is taken at once.
int lookUp(const std::string& host, int port, Clock::time_point deadline, addrinfo*& found) {
    auto lookup = std::make_unique<PendingLookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICHOST;
    int result = getaddrinfo(host.c_str(), lookup->service.c_str(), &lookup->hints, &found);
    if (result != EAI_NONAME)
        return result;
    lookup->hints.ai_flags = 0;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    result = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    if (result == 0)
        result = awaitLookup(*lookup, deadline, found);
    if (result == kLookupTimedOut)
        abandon(std::move(lookup));
    return result;
}

} // namespace

TcpConnection::TcpConnection(std::string host, int port, int timeoutSeconds)
    : SocketConnection(timeoutSeconds), mHost(std::move(host)), mPort(port) {}

int TcpConnection::connect() {
    // The name lookup is part of the connect and shares its time limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs());
    addrinfo* found = nullptr;
    const int lookup = lookUp(mHost, mPort, deadline, found);
    if (lookup == kLookupTimedOut) {
        say("name lookup of \"%s\" timed out after %i s\n", mHost.c_str(), timeoutSeconds());
        return kConnectionTimedOut;
    }
    if (lookup != 0) {
        say("cannot look up \"%s\": %s\n", mHost.c_str(), gai_strerror(lookup));
        return kConnectionSocketFailed;
    }
    bool madeSocket = false;
    int socketError = 0;
    int result = kConnectionSocketFailed;
    for (addrinfo* each = found; each != nullptr && result != kConnectionTimedOut;
         each = each->ai_next) {
        int fd = ::socket(each->ai_family, each->ai_socktype, each->ai_protocol);
        if (fd < 0) {
            socketError = errno;
            continue;
        }
        madeSocket = true;
        result = connectWithin(fd, each->ai_addr, each->ai_addrlen, millisecondsLeft(deadline));
        if (result > 0) {
            // Every packet waits for its answer, so a packet held back for coalescing only
            // costs time.
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            mSocket = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    if (mSocket >= 0)
        return 1;
    if (!madeSocket && socketError != 0)
        say("socket failed, code %i\n", socketError);
    return result == kConnectionTimedOut ? kConnectionTimedOut : kConnectionSocketFailed;
}

} // namespace ObexPush
