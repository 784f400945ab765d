// Escaping text for an XML attribute value written between double quotes. The files the build
// library writes have no encoding declaration, so they are read back as UTF-8: the escape keeps
// every file it helps write well-formed whatever bytes a string holds, and the attribute pair
// below keeps the bytes themselves where UTF-8 text cannot.
//
// Plain functions, safe from any thread.
#pragma once

#include "util/String.h"
#include "util/StringPairList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Virtanel {
namespace XML {

// Appends `text` to `out` with "&", "<", ">" and '"' as their entity references and tab, line
// feed and carriage return as character references (a reader would fold them to blanks
// otherwise). Valid UTF-8 is copied as it is; a byte that is not part of a valid sequence is
// written as the character of the same number (as if the text were Latin-1), and the other
// control characters, which XML 1.0 cannot carry at all, are left out.
void appendEscaped(VLUtil::String& out, const VLUtil::String& text);
// The same for writers that build a long text in a std::string. Returns false when the text
// will not read back as the same bytes (it held one of those bytes or control characters).
bool appendEscaped(std::string& out, const char* text, int32_t length);

VLUtil::String escape(const VLUtil::String& text);

// Attributes that keep any bytes. appendAttribute() writes ` name="text"` with the text escaped
// as above; when that text will not read back as the same bytes, the bytes follow in a second
// attribute, name + kBytesSuffix, in a byte form: printable ASCII except "%", "&", "<", ">"
// and '"' as it is, every other byte as "%" and two hex digits ("Caf\xe9" is written
// name="Caf\xc3\xa9" nameBytes="Caf%E9"). Ordinary UTF-8 and ASCII text gets no second
// attribute, so it is written exactly as before, and a reader that knows nothing of the second
// attribute sees the text as before.
inline constexpr char kBytesSuffix[] = "Bytes";
void appendAttribute(std::string& out, std::string_view name, const VLUtil::String& value);
// The same after the caller has written ` name="` itself (writers of many attributes keep that
// lead in one literal): the escaped text, the closing quote and the byte form if needed.
void appendAttributeValue(std::string& out, std::string_view name, const VLUtil::String& value);
// The value of the attribute `name` as appendAttribute() was given it: the bytes of the second
// attribute when it is there, well-formed, and the first still holds the text written from
// those bytes (a text changed since, by hand, wins); otherwise the attribute's text, "" when
// it is absent.
VLUtil::String exactAttribute(const VLUtil::StringPairList& attributes, std::string_view name);

} // namespace XML
} // namespace Virtanel
