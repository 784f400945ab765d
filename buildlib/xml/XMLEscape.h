// Escaping text for an XML attribute value written between double quotes. The files the build
// library writes have no encoding declaration, so they are read back as UTF-8: the escape keeps
// every file it helps write well-formed whatever bytes a string holds.
//
// Plain functions, safe from any thread.
#pragma once

#include "util/String.h"

#include <cstdint>
#include <string>

namespace Virtanel {
namespace XML {

// Appends `text` to `out` with "&", "<", ">" and '"' as their entity references and tab, line
// feed and carriage return as character references (a reader would fold them to blanks
// otherwise). Valid UTF-8 is copied as it is; a byte that is not part of a valid sequence is
// written as the character of the same number (as if the text were Latin-1), and the other
// control characters, which XML 1.0 cannot carry at all, are left out.
void appendEscaped(VLUtil::String& out, const VLUtil::String& text);
// The same for writers that build a long text in a std::string.
void appendEscaped(std::string& out, const char* text, int32_t length);

VLUtil::String escape(const VLUtil::String& text);

} // namespace XML
} // namespace Virtanel
