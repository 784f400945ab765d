// vlrespack run from outside, and the writer's limit on what one entry can hold. Links the
// runtime base alone: no SDL.
#include "ChildProcess.h"
#include "TempDir.h"

#include "base/ResourceWriter.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using Base::ResourceWriter;
using TestSupport::TempDir;

namespace {

const int kMax = ResourceWriter::kMaxEntrySize;

struct PackRun {
    int status = -1;
    std::string errors;
};

PackRun respack(const std::vector<std::string>& args) {
    TestSupport::ChildResult result = TestSupport::runCommand(VL_RESPACK, args, 10);
    return {result.signal ? -1 : result.exitCode, result.output};
}

// A file of `size` zero bytes that takes no room on disk.
std::string sparseFile(const TempDir& dir, const std::string& name, off_t size) {
    std::string path = dir.write(name, "");
    EXPECT_EQ(0, truncate(path.c_str(), size)) << path;
    return path;
}

} // namespace

TEST(ResourceWriter, AnEntryHoldsAtMostTwoToThe28MinusOneBytes) {
    ResourceWriter writer;
    EXPECT_TRUE(writer.rawSized(4, kMax, ""));
    EXPECT_FALSE(writer.rawSized(4, kMax + 1, ""));
    EXPECT_FALSE(writer.rawSized(4, -1, ""));
    EXPECT_EQ(1, writer.entries());
    std::string file = writer.finish();
    // The largest size takes all four bytes of the number: 28 bits set.
    EXPECT_EQ(std::string("VLRS\x81\x80\x04\x7F\x7F\x7F\xFF\x00", 12), file);
    Base::MemStreamC stream(file.data() + 7, 4);
    int size = 0;
    ASSERT_TRUE(Base::readUnsignedVarint(stream, size));
    EXPECT_EQ(kMax, size);
}

TEST(Respack, EntriesTheFormatCannotDescribeAreRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string big = sparseFile(dir, "big.bin", off_t(1) << 28);
    // With its MIME type and 0 byte, this sound's entry is one byte too large.
    const std::string sound = sparseFile(dir, "sound.wav", (off_t(1) << 28) - 12);
    const std::vector<std::string> cases = {
        "binary:" + big, "image:" + big, "ubin:" + big, "sound:audio/x-wav:" + sound};
    for (const std::string& entry : cases) {
        const std::string output = dir.write("resources", "kept");
        PackRun run = respack({output, "label:first", entry});
        EXPECT_EQ(2, run.status) << entry;
        EXPECT_NE(std::string::npos, run.errors.find("vlrespack: ")) << entry << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("an entry holds at most")) << run.errors;
        // Compared by size: a wrongly written file would be hundreds of megabytes to print.
        struct stat written;
        ASSERT_EQ(0, stat(output.c_str(), &written));
        EXPECT_EQ(4, written.st_size) << entry;
    }
}

TEST(Respack, EntriesWithinTheLimitAreWrittenInOrder) {
    TempDir dir;
    const std::string data = dir.write("data.bin", "abc");
    const std::string output = dir.file("resources");
    PackRun run = respack({output, "binary:" + data, "placeholder", "label:hi"});
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(std::string("VLRS\x83\x80"
                          "\x04\x83"
                          "abc"
                          "\x01\x80"
                          "\x09\x83"
                          "hi\0"
                          "\0",
                          19),
              TestSupport::readFile(output));
}

// Inputs that are not files of bytes: a folder, a named pipe (which nobody writes: opening it
// would wait for ever), and a file whose read fails (the process's own memory, read from address
// 0). Each is refused with its path and status 2, and the output file keeps what it had.
TEST(Respack, InputsThatCannotBeReadWholeAreRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string folder = dir.file("folder");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    const std::string failing = "/proc/self/mem";
    for (const std::string& input : {folder, pipe, failing}) {
        for (const char* kind : {"binary:", "image:", "ubin:", "sound:audio/x-wav:"}) {
            const std::string entry = std::string(kind) + input;
            const std::string output = dir.write("resources", "kept");
            PackRun run = respack({output, "label:first", entry});
            EXPECT_EQ(2, run.status) << entry << "\n" << run.errors;
            EXPECT_NE(std::string::npos, run.errors.find("vlrespack: ")) << entry;
            EXPECT_NE(std::string::npos, run.errors.find(input)) << entry << "\n" << run.errors;
            EXPECT_EQ("kept", TestSupport::readFile(output)) << entry;
        }
    }
}

// A tone's length is a plain decimal number of milliseconds from 1 to 60000; anything else,
// including numbers that would wrap or stop at a letter, is refused.
TEST(Respack, ToneLengthsAreReadStrictly) {
    struct Case {
        const char* length;
        bool accepted;
    } cases[] = {
        {"1", true},
        {"500", true},
        {"60000", true},
        {"0", false},
        {"60001", false},
        {"4294967297", false},
        {"4294967796", false},
        {"5abc", false},
        {"abc", false},
        {"", false},
        {"-5", false},
        {"+5", false},
        {" 5", false},
        {"5 ", false},
        {"5.0", false},
        {"0x10", false},
        {"99999999999999999999", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string output = dir.write("resources", "kept");
        PackRun run = respack({output, std::string("tone:") + c.length});
        const std::string file = TestSupport::readFile(output);
        if (c.accepted) {
            EXPECT_EQ(0, run.status) << c.length << "\n" << run.errors;
            EXPECT_EQ(0u, file.rfind("VLRS", 0)) << c.length;
        } else {
            EXPECT_EQ(2, run.status) << c.length;
            EXPECT_NE(std::string::npos, run.errors.find("bad tone length")) << c.length;
            EXPECT_EQ("kept", file) << c.length;
        }
    }
    // The length is what the sound holds: 44100 frames a second, 4 bytes a frame.
    const std::string output = dir.file("resources");
    ASSERT_EQ(0, respack({output, "tone:500"}).status);
    const std::string file = TestSupport::readFile(output);
    EXPECT_NE(std::string::npos, file.find(std::string("data\x88\x58\x01\x00", 8)));
}
