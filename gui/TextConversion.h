// Text between the build library's byte strings and Qt: one byte is one character (Latin-1)
// both ways, so every byte a file held comes back unchanged, and a character outside Latin-1
// becomes "?".
#pragma once

#include "util/String.h"

#include <QString>

inline VLUtil::String fromQString(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return VLUtil::String(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

inline QString toQString(const VLUtil::String& text) {
    return QString::fromLatin1(text.c_str(), text.length());
}
