/*
 * Builds resource files in memory, loads them through Syscall::loadResources() and inspects the
 * resulting table. ResourceWriter numbers its entries from 1 in the order they are written, and
 * the tests fetch them by that number and an expected type. Three outcomes are kept apart: a load
 * that succeeds, a damaged file that makes the load return false with a logged line, and an
 * inconsistent file or misuse of the table that panics. The panics run in a child process, each
 * with its own folder.
 */
#include "RuntimeTestSupport.h"

#include "base/Log.h"
#include "base/ResourceWriter.h"
#include "base/Syscall.h"
#include "sdl/Runtime.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

using Base::ResourceWriter;
using Base::Syscall;
using RuntimeTest::loadInChild;
using RuntimeTest::readLog;
using RuntimeTest::status;
using TestSupport::TempDir;

namespace {

class LoaderTest : public ::testing::Test {
protected:
    TempDir dir;
    RuntimeTest::RuntimeFixture runtime{dir};
    Base::ResourceArray& res() { return runtime.syscall->mRes; }

    bool load(const std::string& bytes) {
        // The file is opened by its bare name, so the fixture's folder must be the current
        // directory. Each call overwrites the file, but the log keeps growing within a test.
        dir.write("resources", bytes);
        Base::FileStream file("resources");
        // The stream dies when this returns; whatever the table still needs from the file must not
        // depend on it.
        return runtime.syscall->loadResources(file);
    }
    std::string log() { return readLog(dir.path()); }
};

// Keeps zero bytes inside the literal, where a plain conversion to std::string would stop at the
// first one; N - 1 drops only the terminator.
template <size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// Needs a surface of four bytes a pixel. The result is 0xRRGGBB whatever the channel order of the
// surface, so images and sprites can be compared with the same constants.
uint32_t pixelAt(SDL_Surface* surface, int x, int y) {
    SDL_LockSurface(surface);
    uint32_t raw = *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                y * surface->pitch + x * 4);
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(raw, surface->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

} // namespace

TEST_F(LoaderTest, TheSystemObjectInstallsThePlatformsExitAndSurfaceRelease) {
    EXPECT_EQ(&Base::RuntimeExit, Base::gExitHook);
    EXPECT_EQ(&SDL_FreeSurface, Base::gFreeSurface);
}

TEST_F(LoaderTest, EmptyHeaderLoadsNoResources) {
    ResourceWriter writer;
    ASSERT_TRUE(load(writer.finish(0, 77)));
    // The count is one above the number of resources, because slot 0 is included though numbering
    // starts at 1. No resources therefore give 1.
    EXPECT_EQ(1u, res().count());
    EXPECT_NE(std::string::npos, log().find("ResLoad complete\n"));
}

TEST_F(LoaderTest, MissingOrEmptyFileIsAnEmptyTable) {
    // A file that cannot be found counts as success, like one of zero length; neither is reported
    // as a broken header.
    Base::FileStream missing("no-such-file");
    EXPECT_TRUE(runtime.syscall->loadResources(missing));
    EXPECT_TRUE(load(""));
    EXPECT_EQ(1u, res().count());
}

TEST_F(LoaderTest, BrokenHeadersFailAtTheirStep) {
    // Each row stops the loader at some step, and the line number in the report shows which. Rows
    // with a zero byte go through bytes(); the others can be plain literals. All must fail by
    // returning false, so the same runtime can go on to the next row.
    struct Case {
        std::string bytes;
        const char* report;
    } cases[] = {
        {bytes("VLRS\x81\x80\x08\x86\x01\x00\x01"), "in Syscall @ line 125\n"},
        {bytes("VLRS\x81\x80\x06\x85\x00"), "in Syscall @ line 64\n"}, // skipped past the end
        {"XLRS\x80\x80", "in Syscall @ line 53\n"},
        {"VLRX\x80\x80", "in Syscall @ line 56\n"},
        {"VL", "in Syscall @ line 55\n"},
        {"VLRS", "in Syscall @ line 58\n"},
        {"VLRS\x81", "in Syscall @ line 59\n"},
        {"VLRS\x81\x80", "in Syscall @ line 64\n"},
        {"VLRS\x81\x80\x04", "in Syscall @ line 70\n"},
        {"VLRS\x81\x80\x04\x85zz", "in Syscall @ line 77\n"},
        {"VLRS\x81\x80\x02\x85zz", "in Syscall @ line 97\n"},
        {"VLRS\x81\x80\x09\x85zz", "in Syscall @ line 134\n"},
        {"VLRS\x81\x80\x03\x8E\x01", "in Syscall @ line 103\n"},
        {"VLRS\x81\x80\x07\x86\x01", "in Syscall @ line 115\n"},
        {"VLRS\x81\x80\x63\x80\x81\x81", "in Syscall @ line 144\n"},
        {"VLRS\x81\x80\x63\x80\x81\x81\x81\x81", "in Syscall @ line 146\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_NE(std::string::npos, log().find(std::string("Failure ") + c.report))
            << testing::PrintToString(c.bytes) << "\n"
            << log();
    }
}

TEST_F(LoaderTest, EveryEntryTypeBecomesItsObject) {
    ResourceWriter writer;
    writer.binary("abc");                                  // 1
    writer.image(RuntimeTest::testPng());                  // 2
    // The arguments are source entry, x, y, width and height: a 2 x 2 cut whose top left corner is
    // pixel (1, 2) of entry 2.
    writer.sprite(2, 1, 2, 2, 2);                          // 3
    writer.ubin("window bytes");                           // 4
    writer.tileSet(2, 2, RuntimeTest::testPng());          // 5
    writer.tileMap(2, 3, {1, -2, 3, 4, 5, 6});             // 6
    writer.label("abc");                                   // 7
    writer.placeholder();                                  // 8
    writer.raw(6, "0123456789");                           // 9
    writer.numbers({1, 2, 300}, {-1, 100, 0, 5, -63, 64}); // 10
    writer.binary("");                                     // 11
    ASSERT_TRUE(load(writer.finish()));

    Base::Stream* data = static_cast<Base::Stream*>(res().get(1, Base::RT_BINARY));
    ASSERT_EQ(0, std::memcmp("abc", data->constData(), 3));

    SDL_Surface* image = static_cast<SDL_Surface*>(res().get(2, Base::RT_IMAGE));
    ASSERT_TRUE(image);
    EXPECT_EQ(4, image->w);
    EXPECT_EQ(0x102080u, pixelAt(image, 1, 2));
    SDL_Surface* sprite = static_cast<SDL_Surface*>(res().get(3, Base::RT_IMAGE));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(2, sprite->w);
    EXPECT_EQ(2, sprite->h);
    // The test picture encodes position as colour, 0x10 * x in red and 0x10 * y in green. Sprite
    // pixel (0, 0) is picture pixel (1, 2), hence 0x102080, and sprite pixel (1, 1) is picture
    // pixel (2, 3), hence 0x203080.
    EXPECT_EQ(0x102080u, pixelAt(sprite, 0, 0));
    EXPECT_EQ(0x203080u, pixelAt(sprite, 1, 1));

    auto* tileSet = static_cast<Base::TileSet*>(res().get(5, Base::RT_TILESET));
    EXPECT_EQ(2, tileSet->tileWidth);
    EXPECT_EQ(4, tileSet->surface->h);
    auto* tileMap = static_cast<Base::TileMap*>(res().get(6, Base::RT_TILEMAP));
    EXPECT_EQ(6, tileMap->count);
    // A negative entry shows that the map's values are read as signed.
    EXPECT_EQ(-2, tileMap->entries[1]);
    EXPECT_EQ(6, tileMap->entries[5]);
    auto* label = static_cast<Base::Label*>(res().get(7, Base::RT_LABEL));
    EXPECT_STREQ("abc", label->text);
    // A label carries its own entry number.
    EXPECT_EQ(7, label->index);
    EXPECT_EQ(nullptr, res().get(8, Base::RT_PLACEHOLDER));
    // An entry that is skipped still uses up its number; otherwise entries 10 and 11 would move
    // down by one.
    EXPECT_EQ(nullptr, res().get(9, Base::RT_PLACEHOLDER)); // type 6 skipped, slot empty
    EXPECT_EQ(nullptr, res().get(10, Base::RT_PLACEHOLDER));
    // Nine numbers in 12 bytes: 300, 100 and 64 take two bytes each, the other six one each.
    EXPECT_NE(std::string::npos,
              log().find("Type 99, size 12\nu 1\nu 2\nu 300\ns -1\ns 100\ns 0\ns 5\ns -63\ns 64\n"))
        << log();
    int length;
    // An empty binary is still a real stream with length 0, unlike the null of a placeholder.
    ASSERT_TRUE(static_cast<Base::Stream*>(res().get(11, Base::RT_BINARY))->length(length));
    EXPECT_EQ(0, length);
}

TEST_F(LoaderTest, SpritesAreCutToTheirSourceImage) {
    ResourceWriter writer;
    writer.image(RuntimeTest::testPng());
    // Starting at (2, 1) in a 4 x 4 picture, only 4 - 2 = 2 columns and 4 - 1 = 3 rows are left,
    // so the requested 60000 is cut down to that.
    writer.sprite(1, 2, 1, 60000, 60000);
    ASSERT_TRUE(load(writer.finish()));
    SDL_Surface* sprite = static_cast<SDL_Surface*>(res().get(2, Base::RT_IMAGE));
    EXPECT_EQ(2, sprite->w);
    EXPECT_EQ(3, sprite->h);
    EXPECT_EQ(0x201080u, pixelAt(sprite, 0, 0));
}

TEST_F(LoaderTest, UbinStaysReadableAfterTheLoaderStreamIsGone) {
    ResourceWriter writer;
    writer.binary("xy");
    writer.ubin("the payload");
    writer.label("z");
    ASSERT_TRUE(load(writer.finish()));
    auto* window = static_cast<Base::Stream*>(res().get(2, Base::RT_BINARY));
    int length;
    ASSERT_TRUE(window->length(length));
    EXPECT_EQ(11, length);
    char text[12] = {};
    ASSERT_TRUE(window->read(text, 11));
    EXPECT_STREQ("the payload", text);
    // The file goes on with the label's entry, but the window ends after its 11 bytes and must
    // refuse to read further.
    EXPECT_FALSE(window->read(text, 1));
    EXPECT_STREQ("z", static_cast<Base::Label*>(res().get(3, Base::RT_LABEL))->text);
}

TEST_F(LoaderTest, PlaceholderSizeIsReadAsTheNextEntries) {
    // The size is not skipped: its three bytes 0x01 0x80 0x00 read as entry 2 (a placeholder of
    // size 0) and the terminator.
    std::string file = "VLRS\x82\x80\x01\x83\x01\x80";
    // Added separately, since a zero inside the literal would end the string there.
    file += '\0';
    ASSERT_TRUE(load(file));
    EXPECT_NE(std::string::npos, log().find("Type 1, size 3\nType 1, size 0\nResLoad complete\n"));
}

TEST_F(LoaderTest, PayloadsTooShortForTheirTypeFailTheLoad) {
    // rawSized() states a size independent of the bytes that follow it. The first map needs 2 * 2
    // = 4 entries, but after the two dimensions only 4 bytes, or 2 entries, remain. The last row
    // claims 1 << 27 = 134217728 bytes with four present. These failures return false; they do not
    // panic.
    struct Case {
        std::function<void(ResourceWriter&)> entry;
        const char* report;
    } cases[] = {
        {[](ResourceWriter& w) {
             w.rawSized(8, 8, std::string("\x02\x00\x02\x00\x01\x00\x02\x00", 8));
         },
         "line 127"}, // 2 x 2 map with only 2 entries
        {[](ResourceWriter& w) { w.rawSized(8, 2, std::string("\x01\x00\x01\x00", 4)); },
         "line 127"},
        {[](ResourceWriter& w) { w.rawSized(7, 3, std::string("\x01\x00\x01\x00", 4)); },
         "line 118"},
        {[](ResourceWriter& w) { w.raw(9, "no zero"); }, "line 134"},
        {[](ResourceWriter& w) { w.rawSized(4, 1 << 27, "tiny"); }, "line 77"},
    };
    for (const Case& c : cases) {
        ResourceWriter writer;
        c.entry(writer);
        EXPECT_FALSE(load(writer.finish())) << c.report;
        EXPECT_NE(std::string::npos, log().find(c.report)) << log();
    }
}

TEST(LoaderPanics, InconsistentFilesAndWrongTypesPanic) {
    ResourceWriter one;
    one.binary("a");
    ResourceWriter three;
    three.binary("a");
    three.binary("b");
    three.binary("c");
    // Entry 1 is plain data, so the sprite asks for a source image in a slot of another type.
    ResourceWriter spriteOfData;
    spriteOfData.binary("a");
    spriteOfData.sprite(1, 0, 0, 1, 1);
    ResourceWriter badPng;
    badPng.image("not a png");
    ResourceWriter badTiles;
    badTiles.tileSet(1, 1, "not a png");
    ResourceWriter spriteOutside;
    spriteOutside.image(RuntimeTest::testPng());
    // x = 4 is just past the last column of the 4 x 4 picture. Cutting leaves no width at all, and
    // this panics where a merely oversized sprite is trimmed.
    spriteOutside.sprite(1, 4, 0, 1, 1);
    // A 4 x 4 picture whose header claims 60000 x 60000 pixels.
    std::string huge = RuntimeTest::testPng();
    // In a PNG, width and height are two big-endian 32-bit numbers at offset 16, after the 8-byte
    // signature and the first chunk's length and type. 0xEA60 is 60000. The explicit length 8
    // keeps the zero bytes.
    huge.replace(16, 8, std::string("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8));
    ResourceWriter hugeImage;
    hugeImage.image(huge);
    ResourceWriter hugeTiles;
    hugeTiles.tileSet(8, 8, huge);
    ResourceWriter numbers;
    numbers.numbers({1, 2, 3}, {1, 2, 3, 4, 5, 6});
    // finish(n) declares n resources whatever was written: one entry with 2 declared ends too
    // early, and three with 2 declared run past the table. The optional last field runs after a
    // successful load, to misuse the table.
    struct Case {
        std::string file;
        int code;
        const char* log;
        std::function<void(Syscall&)> after;
    } cases[] = {
        {one.finish(2), 40007, "rI 2, nR 2\nBFE in Syscall @ line 159\nErrorExit 40007\n", {}},
        {three.finish(2), 40003, "BFE in ResourceArray", {}},
        // A count no file of this size can meet is refused before room is made for it.
        {bytes("VLRS\x7F\x7F\x7F\x80\x80"),
         40007,
         "nR 2097151, file size 9\nBFE in Syscall @ line 58\nErrorExit 40007\n",
         {}},
        {spriteOfData.finish(), 40001, "ErrorExit 40001", {}},
        {badPng.finish(), 80004, "Assert failure surf in SyscallImpl", {}},
        {badTiles.finish(), 80006, "Assert failure surf in SyscallImpl", {}},
        {spriteOutside.finish(), 80005, "Assert failure surf in SyscallImpl", {}},
        {hugeImage.finish(), 80004, "Assert failure surf in SyscallImpl", {}},
        {hugeTiles.finish(), 80006, "more pixels than its data can hold", {}},
        {numbers.finish(),
         40001,
         "ErrorExit 40001",
         [](Syscall& s) { s.mRes.get(1, Base::RT_BINARY); }},
        {one.finish(),
         40003,
         "ErrorExit 40003",
         [](Syscall& s) { s.mRes.get(1 | Base::ResourceArray::kDynamicBit, Base::RT_BINARY); }},
        {one.finish(), 40003, "ErrorExit 40003", [](Syscall& s) { s.mRes.get(0, 1); }},
        {one.finish(),
         40004,
         "ErrorExit 40004",
         [](Syscall& s) { s.mRes.addBinary(1, new Base::MemStream(1)); }},
        {one.finish(),
         1,
         "ErrorExit 1\n",
         [](Syscall& s) { s.mRes.add(1, Base::RT_IMAGE, nullptr); }},
        {one.finish(),
         40002,
         "Assert failure types[index] != 127",
         [](Syscall& s) {
             // Marking an occupied slot as RT_FLUX is accepted, but destroy() refuses a slot in
             // that state; dropFlux() is what clears it, as the last row shows.
             s.mRes.add(1, Base::RT_FLUX, nullptr);
             s.mRes.destroy(1);
         }},
        {one.finish(), 40001, "ErrorExit 40001", [](Syscall& s) { s.mRes.dropFlux(1); }},
        {one.finish(),
         0,
         "ResLoad complete",
         [](Syscall& s) {
             // The permitted order: mark, drop, then add to the slot that is now free. Adding to
             // slot 1 while it is still occupied is the 40004 case above.
             s.mRes.add(1, Base::RT_FLUX, nullptr);
             s.mRes.dropFlux(1);
             s.mRes.addBinary(1, new Base::MemStream(2));
             // Another init() must keep what slot 1 holds and give 5 + 1 = 6 slots; status 99
             // reports that it did not.
             s.mRes.init(5);
             if (s.mRes.count() != 6 || !s.mRes.get(1, Base::RT_BINARY))
                 std::_Exit(99);
         }},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps the logs apart, so a text found there belongs to this case
        // alone.
        TempDir dir;
        // The status holds only the low 8 bits, 40007 becoming 71 and 80006 becoming 134, so the
        // log text is checked as well.
        EXPECT_EQ(status(c.code), loadInChild(dir, c.file, c.after)) << c.log;
        EXPECT_NE(std::string::npos, readLog(dir.path()).find(c.log)) << readLog(dir.path());
    }
}
