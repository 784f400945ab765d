// The blocking HTTP/1.0 GET client of the update checks. httpOpen connects to a URL of the form
// host[:port]/path (no scheme), sends the request, reads and checks the response header;
// httpReadBody then reads the announced number of body bytes. Redirections are not followed.
// Every failure is reported on standard output only, one line per cause; callers see the 0
// socket or a short body.
//
// The socket httpOpen returns belongs to the caller, who closes it with httpClose once the body
// is read. Each call blocks its thread, but never longer than `timeoutSeconds` per connect, send
// or receive. No global state: calls on distinct sockets may run on distinct threads.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <cstdint>

namespace Brenn {

constexpr int32_t kDefaultHttpTimeoutSeconds = 30;

// The connected socket with the header read, or 0 on any failure (the socket is then already
// closed). On success `contentLength` is the announced body length, or -1 when the header names
// none. A `timeoutSeconds` of 0 or less means the default.
[[nodiscard]] int32_t httpOpen(const VLUtil::String& url,
                               int32_t& contentLength,
                               int32_t timeoutSeconds = kDefaultHttpTimeoutSeconds);

// With `contentLength` <= 0 reads nothing, empties `body` and returns `contentLength`.
// Otherwise fills `body` with what arrives until `contentLength` bytes are in or the server
// stops sending (closes, fails or times out) and returns the number received; `body.size()` is
// that number and `body[body.size()]` is a 0 byte, so the body can be read as text.
int32_t httpReadBody(VLUtil::Vector<char>& body, int32_t contentLength, int32_t socket);

void httpClose(int32_t socket);

} // namespace Brenn
