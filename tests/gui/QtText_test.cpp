// Text across the border between Qt and the build library.
#include "QtText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytesOf(const VLUtil::String& text) {
    return std::string(text.c_str(), size_t(text.length()));
}

// What a user types or picks (a file in a folder with an accented name) reaches the library
// as the UTF-8 bytes the file system holds, and comes back as the same text.
TEST(QtText, UnicodeTextTravelsAsUtf8BothWays) {
    struct Case {
        QString qt;
        std::string bytes;
    };
    const Case cases[] = {
        {QString(), ""},
        {"main.c", "main.c"},
        {QString::fromUtf8("/home/zo\xC3\xAB/Donn\xC3\xA9"
                           "es/main.c"),
         "/home/zo\xC3\xAB/Donn\xC3\xA9"
         "es/main.c"},
        {QString::fromUtf8("\xE2\x82\xAC ;$`\\\""), "\xE2\x82\xAC ;$`\\\""},
    };
    for (const Case& c : cases) {
        VLUtil::String converted = fromQString(c.qt);
        EXPECT_EQ(bytesOf(converted), c.bytes) << c.bytes;
        EXPECT_EQ(toQString(converted), c.qt) << c.bytes;
    }
}

// A name from a Latin-1 file system is not UTF-8: it is shown one character a byte instead
// of as replacement marks.
TEST(QtText, BytesThatAreNotUtf8AreShownAsLatin1) {
    EXPECT_EQ(toQString("Caf\xE9"), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(toQString("\xFF\x80"), QString::fromLatin1("\xFF\x80"));
}

// A zero character would end every C string the text is used as: the rest of a path or a
// name would silently go.
TEST(QtText, AZeroCharacterBecomesAQuestionMarkAndTheRestStays) {
    VLUtil::String converted = fromQString(QString("ab") + QChar(0) + "c");
    EXPECT_EQ(bytesOf(converted), "ab?c");
}

TEST(QtText, EmbeddedBytesSurviveTheWayBack) {
    VLUtil::String bytes("x\0y", 3);
    EXPECT_EQ(toQString(bytes).size(), 3);
}

} // namespace
