/*
 * Runs the XML reader on real files and checks three things: the events it delivers, the messages
 * it prints and the result it returns. The fixture writes a document into a temporary folder,
 * parses it with a recording reader and captures standard output, so that most cases come down to
 * comparing two strings. Events add up in a reader over its life, which is why cases with several
 * documents often make a fresh one. Further cases cover paths that are no regular files,
 * unfinished documents and input that is too large when expanded or in one token.
 */
#include "xml/XMLParser.h"

#include "ChildProcess.h"
#include "RecordingParser.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

using TestSupport::captureStdout;
using TestSupport::RecordingParser;

class XMLParserTest : public testing::Test {
protected:
    // Parses `bytes` from a file of that name; returns what was printed.
    std::string parse(const std::string& bytes, const std::string& name = "doc.xml") {
        // The path is what messages begin with, so a test that expects a message builds the same
        // one with dir.file().
        std::string path = dir.write(name, bytes);
        return captureStdout([&] { reader.parseFile(path.c_str()); });
    }

    TestSupport::TempDir dir;
    RecordingParser reader;
};

TEST_F(XMLParserTest, EmptyFileCallsNothingAndPrintsNothing) {
    EXPECT_EQ("", parse(""));
    EXPECT_EQ("", reader.events);
}

TEST_F(XMLParserTest, ElementsAndAttributesInDocumentOrder) {
    // An empty element gives a start and an end event like any other, and the line feed between
    // two elements arrives as character text.
    EXPECT_EQ(
        "",
        parse("<Project version=\"2\" name=\"demo\" a=\"&amp;\"><Folder/>\n<f x=''/></Project>"));
    EXPECT_EQ("<Project version=2 name=demo a=&><Folder></Folder>[\n]<f x=></f></Project>",
              reader.events);
}

TEST_F(XMLParserTest, Windows1252BytesBecomeTheirOwnCodePoints) {
    // 0xE9 is é in both tables; 0x80 is the euro sign in Windows-1252 but stays U+0080 here.
    EXPECT_EQ("",
              parse("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<a n=\"\xE9\">\x80</a>"));
    EXPECT_EQ("<a n=\xC3\xA9>[\xC2\x80]</a>", reader.events);

    // A second reader, because the first still holds the events of the document above.
    RecordingParser lower;
    std::string path =
        dir.write("lower.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><b>\xE9</b>");
    captureStdout([&] { lower.parseFile(path.c_str()); });
    EXPECT_EQ("<b>[\xC3\xA9]</b>", lower.events);
}

TEST_F(XMLParserTest, OtherUnknownEncodingsFailAtLineOne) {
    // Windows-1252 and windows-1252 are accepted above but the spelling in capitals is not, so the
    // name is not compared without regard to case.
    for (const char* encoding : {"KOI8-R", "WINDOWS-1252", "cp1252"}) {
        RecordingParser fresh;
        std::string path = dir.write(
            "enc.xml", std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<a/>");
        std::string printed = captureStdout([&] { fresh.parseFile(path.c_str()); });
        EXPECT_EQ(path + ":1:  unknown encoding\n", printed) << encoding;
        EXPECT_EQ("", fresh.events) << encoding;
    }
}

TEST_F(XMLParserTest, MalformedFileKeepsEarlierEvents) {
    std::string path = dir.file("doc.xml");
    // The events come while the file is being read, so those before the fault have already been
    // delivered. No end events are made up for the elements left open.
    EXPECT_EQ(path + ":3:  mismatched tag\n", parse("<a>\n<b x=\"1\">\n</a>"));
    EXPECT_EQ("<a>[\n]<b x=1>[\n]", reader.events);
}

// What a reader relies on to tell a whole file from one that broke off or never opened.
TEST_F(XMLParserTest, TheResultSaysHowTheReadEnded) {
    using Virtanel::XML::ReadResult;
    struct Case {
        const char* what;
        std::string bytes;
        ReadResult::Kind kind;
        unsigned long line;
        const char* reason;
    };
    const Case cases[] = {
        {"whole", "<a>\n<b/>\n</a>\n", ReadResult::Whole, 0, ""},
        {"empty", "", ReadResult::Whole, 0, ""},
        {"cut short", "<a>\n<b/>\n", ReadResult::Malformed, 3, "no element found"},
        {"cut in a tag", "<a>\n<b x='1", ReadResult::Malformed, 2, "unclosed token"},
        {"a wrong end tag", "<a>\n<b>\n</a>", ReadResult::Malformed, 3, "mismatched tag"},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("doc.xml", c.bytes);
        RecordingParser fresh;
        ReadResult read;
        captureStdout([&] { read = fresh.parseFile(path.c_str()); });
        EXPECT_EQ(read.kind, c.kind) << c.what;
        EXPECT_EQ(read.isWhole(), c.kind == ReadResult::Whole) << c.what;
        EXPECT_EQ(read.line, c.line) << c.what;
        EXPECT_EQ(std::string(read.reason.c_str()), c.reason) << c.what;
    }
    ReadResult cut;
    std::string path = dir.write("doc.xml", "<a>\n<b/>\n");
    // describe() puts one space after the line number, while the message printed during the parse
    // has two.
    captureStdout([&] { cut = reader.parseFile(path.c_str()); });
    EXPECT_EQ(std::string(cut.describe(path.c_str()).c_str()), path + ":3: no element found");

    std::string folder = dir.file("folder.xml");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const auto& [name, reason] : {std::pair<std::string, std::string>{folder, "is a folder"},
                                       {dir.file("missing.xml"), "No such file or directory"}}) {
        ReadResult read;
        captureStdout([&] { read = reader.parseFile(name.c_str()); });
        EXPECT_EQ(read.kind, ReadResult::Unreadable) << name;
        EXPECT_EQ(std::string(read.describe(name.c_str()).c_str()), name + ": " + reason);
    }
}

TEST_F(XMLParserTest, WhatIsNoRegularFileFailsToLoadWithoutWaiting) {
    std::string folder = dir.file("folder.vlp");
    std::string pipe = dir.file("pipe.vlp");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
        // In a child with a time limit: a reader that waits on the pipe, or reads the device
        // for ever, fails here instead of stopping the test.
        TestSupport::ChildResult child = TestSupport::runInChild(
            [&path] {
                RecordingParser fresh;
                fresh.parseFile(path.c_str());
                // The child's memory is not shared with the test, so the events have to come back
                // through its output.
                std::printf("events: [%s]", fresh.events.c_str());
            },
            5);
        EXPECT_EQ(child.signal, 0) << path << ": the reader waited";
        EXPECT_EQ(child.output, "Failed to load XML file " + path + "\nevents: []") << path;
    }
}

TEST_F(XMLParserTest, PercentSignsArePrintedLiterally) {
    // The file is never created; only its name matters. Used as a format string, %s and %n would
    // read and write through arguments that were not passed.
    std::string missing = dir.file("100%s %d%n.xml");
    std::string printed = captureStdout([&] { reader.parseFile(missing.c_str()); });
    EXPECT_EQ("Failed to load XML file " + missing + "\n", printed);
    EXPECT_EQ("", reader.events);

    std::string name = "bad%s%d.xml";
    EXPECT_EQ(dir.file(name) + ":1:  not well-formed (invalid token)\n", parse("<a><<</a>", name));
}

TEST_F(XMLParserTest, UnfinishedDocumentIsAnErrorWhateverItsLength) {
    // One that ends exactly on the reader's piece boundary, and one that does not.
    for (size_t length : {size_t(64 * 1024), size_t(64 * 1024 + 1), size_t(100)}) {
        RecordingParser fresh;
        // The opening tag takes 3 bytes, so the spaces bring the file to exactly the given length.
        std::string bytes = "<a>" + std::string(length - 3, ' ');
        std::string path = dir.write("open.xml", bytes);
        std::string printed = captureStdout([&] { fresh.parseFile(path.c_str()); });
        EXPECT_NE(std::string::npos, printed.find("no element found")) << length << ": " << printed;
    }
}

TEST_F(XMLParserTest, LongTextArrivesInRunsThatAddUp) {
    // The body comes to 488890 bytes, so fewer than 1000 calls means runs of about 489 bytes or
    // more on average. How the text is divided is left open; only the joined text has to match.
    std::string body;
    for (int i = 0; i < 50000; ++i)
        body += "word" + std::to_string(i) + " ";
    EXPECT_EQ("", parse("<t>" + body + "</t>"));
    EXPECT_EQ(body, reader.characterText);
    EXPECT_LT(reader.characterCalls, 1000); // one call per run, not one per byte
}

TEST_F(XMLParserTest, EntityExpansionAttackIsRefused) {
    std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE l [\n<!ENTITY l0 \"lollollollollollol\">\n";
    // Each entity names the one before it ten times, so l12 stands for ten to the twelfth copies
    // of l0 although the file is tiny. The parser has to give up early: the text delivered by then
    // must stay below 64 MiB.
    for (int i = 1; i <= 12; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    doc += "]>\n<l>&l12;</l>";
    std::string printed = parse(doc);
    EXPECT_NE(std::string::npos, printed.find("amplification")) << printed;
    EXPECT_LT(reader.characterText.size(), size_t(64) << 20);
}

TEST_F(XMLParserTest, OversizedTokenIsRefused) {
    // The attribute value is 3 MiB long and never closed. The message must be about the size and
    // not about the missing end, which shows that the parser stopped buffering before the end of
    // the file.
    std::string doc = "<a v=\"" + std::string(3u << 20, 'x');
    std::string printed = parse(doc);
    EXPECT_NE(std::string::npos, printed.find("token too large")) << printed.substr(0, 200);
    EXPECT_EQ("", reader.events);
}

} // namespace
