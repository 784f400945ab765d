// Whole-text reading of the decimal numbers on obexpush's command line. A number that is read
// only as far as it looks like one, or that wraps around, would send the file to a channel or
// with a packet size nobody asked for.
#pragma once

namespace ObexPush {

// True, with `value` set, when `text` is one or more decimal digits and nothing else (no sign,
// no spaces) and the number lies in `minimum` to `maximum`. False, with `value` unchanged,
// otherwise.
bool parseDecimal(const char* text, int minimum, int maximum, int& value);

} // namespace ObexPush
