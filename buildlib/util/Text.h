// Splitting, joining and case helpers over VLUtil::String.
//
// fromQString, the conversion from Qt text, lives with the user interface (gui/), since the
// build library does not depend on Qt.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <string>

namespace VLUtil {

// Appends to `output` every piece of `text` between occurrences of `separator`, empty pieces
// and the piece after the last separator included ("" gives one empty piece). An empty
// separator gives the whole text as one piece. Prints its trace lines. `text` and `separator`
// may be elements of `output`.
void stringsplit(const String& text, const String& separator, Vector<String>& output);

// The items with `separator` between them; "" for no items.
String joinStrings(const Vector<String>& items, const String& separator);

// Byte-wise tolower.
String toLowerCase(const String& text);

// `text` (UTF-8) cut to take at most `columns` columns of a terminal, ending in "..." when it
// was cut, never inside a character. East Asian wide characters take two columns, others one
// (a byte that starts no character counts as one).
std::string fitToColumns(const std::string& text, int columns);

// Reads `text` as plain decimal digits (no sign, blank or other character) naming a number
// from `low` to `high`; false for anything else, `*value` then untouched. Leading zeros are
// allowed; a number too large for any integer is out of range, not wrapped.
bool readBoundedDecimal(const String& text, int32_t low, int32_t high, int32_t* value);

} // namespace VLUtil
