// Text across the border between Qt and the build library: one byte to one character.
#include "QtText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QtText, BytesAndCharactersMapOneToOne) {
    struct Case {
        QString qt;
        std::string bytes;
    };
    const Case cases[] = {
        {QString(), ""},
        {"main.c", "main.c"},
        {QString::fromLatin1("Donn\xE9"
                             "es"),
         "Donn\xE9"
         "es"},
        {QString::fromLatin1("\xFF\x80 ;$`\\\""), "\xFF\x80 ;$`\\\""},
    };
    for (const Case& c : cases) {
        VLUtil::String converted = fromQString(c.qt);
        EXPECT_EQ(std::string(converted.c_str(), size_t(converted.length())), c.bytes) << c.bytes;
        EXPECT_EQ(toQString(converted), c.qt) << c.bytes;
    }
}

// A character without an 8-bit form would otherwise be a zero byte, which ends every C string
// the text is used as: the rest of a path or a name would silently go.
TEST(QtText, ACharacterWithoutAByteBecomesAQuestionMarkAndTheRestStays) {
    VLUtil::String converted = fromQString(QString::fromUtf8("a\xE2\x82\xAC"
                                                             "b") +
                                           QChar(0) + "c");
    EXPECT_EQ(converted.length(), 5);
    EXPECT_STREQ(converted.c_str(), "a?b?c");
}

TEST(QtText, EmbeddedBytesSurviveTheWayBack) {
    VLUtil::String bytes("x\0y", 3);
    EXPECT_EQ(toQString(bytes).size(), 3);
}

} // namespace
