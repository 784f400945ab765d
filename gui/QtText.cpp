/*
 * Converts between Qt's text and the library's byte strings, with the choice between UTF-8 and
 * Latin-1 made in bytesToQString().
 */
#include "QtText.h"

#include <QByteArray>
#include <QStringDecoder>

VLUtil::String fromQString(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('\0', '?');
    return VLUtil::String(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

QString toQString(const VLUtil::String& text) {
    return bytesToQString(QByteArrayView(text.c_str(), text.length()));
}

QString bytesToQString(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of input awaiting more bytes,
    // so such text becomes Latin-1 too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(bytes);
}

VLUtil::String fromQStringKeeping(const QString& text, const VLUtil::String& original) {
    return text == toQString(original) ? original : fromQString(text);
}
