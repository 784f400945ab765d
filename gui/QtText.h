// Text across the border between the window and the build library: the library's VLUtil::String
// holds bytes, Qt holds UTF-16. Both directions map one byte to one character (Latin-1), as the
// kit's files and tools expect; a character with no Latin-1 form becomes "?" instead of the
// zero byte Qt would give, which would cut the string short in every C-string use.
#pragma once

#include "util/String.h"

#include <QString>

VLUtil::String fromQString(const QString& text);
QString toQString(const VLUtil::String& text);
