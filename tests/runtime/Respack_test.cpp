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
    TestSupport::ChildResult result = TestSupport::runCommand(VL_RESPACK, args);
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
