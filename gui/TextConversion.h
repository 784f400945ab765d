// Text between the build library's byte strings and Qt. The library's strings hold UTF-8 (the
// encoding of the files it reads and writes, and of Linux file names), so text goes out as
// UTF-8. A string that is not valid UTF-8 is shown byte by byte as Latin-1 characters, the
// rule the XML writer applies to such bytes, so nothing read is shown as replacement marks.
#pragma once

#include "util/String.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

inline VLUtil::String fromQString(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return VLUtil::String(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

inline QString toQString(const VLUtil::String& text) {
    QByteArrayView bytes(text.c_str(), text.length());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : decoded;
}
