// Text across the border between the window and the build library: the library's VLUtil::String
// holds bytes, Qt holds UTF-16. File names and the kit's texts on this system are UTF-8, so that
// is the encoding both ways. Bytes that are not UTF-8 (a profile folder named on a Latin-1 file
// system) are shown as Latin-1 characters, one to a byte, so they stay readable; whoever must
// give such bytes back unchanged keeps the original next to the shown text (a database name in
// an item's data, a setting whose text was not edited) instead of converting the text back.
#pragma once

#include "util/String.h"

#include <QByteArrayView>
#include <QString>

// UTF-8. A zero character becomes "?": it would cut the string short in every C-string use.
VLUtil::String fromQString(const QString& text);
// UTF-8 when the bytes are UTF-8, Latin-1 otherwise.
QString toQString(const VLUtil::String& text);
QString bytesToQString(QByteArrayView bytes);
// `original` when `text` is what toQString(original) shows, so a field left as it was keeps
// its bytes; fromQString(text) otherwise.
VLUtil::String fromQStringKeeping(const QString& text, const VLUtil::String& original);
