#include "QtText.h"

VLUtil::String fromQString(const QString& text) {
    VLUtil::String result;
    for (QChar c : text)
        result += c.unicode() > 0 && c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?';
    return result;
}

QString toQString(const VLUtil::String& text) {
    return QString::fromLatin1(text.c_str(), text.length());
}
