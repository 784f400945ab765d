/*
 * Checks the display from two sides: drawing into the 176 x 208 back buffer, and copying that
 * buffer, enlarged by gScreenScale, to the window surface. The fixture tests compare raw pixels of
 * the two surfaces, which are globals that exist only while the runtime is up. The DisplayStart
 * tests take no fixture; they start the display in a child process, because a panic ends the
 * process, and judge it by exit status and log.
 */
#include "RuntimeTestSupport.h"

#include "base/Syscall.h"
#include "sdl/Display.h"
#include "sdl/Events.h"

#include <gtest/gtest.h>

using TestSupport::TempDir;

namespace {

class DisplayTest : public ::testing::Test {
protected:
    // Declared before the runtime, which is built from it; members go in reverse order, so the
    // folder outlives the runtime.
    TempDir dir;
    RuntimeTest::RuntimeFixture runtime{dir};

    // Steps by pitch rather than by width, because SDL may pad the rows. The factor 4 holds only
    // for surfaces of four bytes a pixel, and the caller keeps x and y inside the surface.
    static uint32_t& backPixel(int x, int y) {
        return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(Base::gBackBuffer->pixels) +
                                            y * Base::gBackBuffer->pitch + x * 4);
    }
    static uint32_t screenPixel(int x, int y) {
        return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(Base::gScreen->pixels) +
                                            y * Base::gScreen->pitch + x * 4);
    }
    static void paintPattern() {
        // x stays below 1000, so no two pixels share a value and a shifted or swapped copy shows
        // up: (5, 5) holds 5005, the last pixel 207175.
        for (int y = 0; y < 208; ++y)
            for (int x = 0; x < 176; ++x)
                backPixel(x, y) = static_cast<uint32_t>(y * 1000 + x);
    }
};

} // namespace

TEST_F(DisplayTest, WindowAndBackBufferHaveTheLogicalSize) {
    // Stops the test here when a surface is null, since the next lines read through both pointers.
    ASSERT_TRUE(Base::gScreen && Base::gBackBuffer);
    EXPECT_EQ(176, Base::gScreen->w);
    EXPECT_EQ(208, Base::gScreen->h);
    EXPECT_EQ(4, Base::gBackBuffer->format->BytesPerPixel);
    EXPECT_EQ(Base::gBackBuffer, Base::gDrawSurface);
    EXPECT_TRUE(Base::gFont);
    char* caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    EXPECT_STREQ("Velora", caption);
}

TEST_F(DisplayTest, FillingTheScreenWithColourZeroTurnsItBlack) {
    paintPattern();
    Base::setColor(0x123456);
    Base::fillRect(10, 10, 1, 1);
    Uint8 r, g, b;
    // Reading back through the surface's format keeps the check free of the channel order:
    // 0x123456 must give red 0x12, green 0x34 and blue 0x56.
    SDL_GetRGB(backPixel(10, 10), Base::gBackBuffer->format, &r, &g, &b);
    EXPECT_EQ(0x12, r);
    EXPECT_EQ(0x34, g);
    EXPECT_EQ(0x56, b);
    Base::setColor(0);
    Base::fillRect(0, 0, 176, 208);
    // The mask leaves the top byte of the pixel out of the comparison. ASSERT ends the test at the
    // first wrong pixel instead of reporting up to 36608 of them.
    for (int y = 0; y < 208; ++y)
        for (int x = 0; x < 176; ++x)
            ASSERT_EQ(0u, backPixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(DisplayTest, PresentingAtScaleThreeShowsThreeByThreeBlocks) {
    Base::gScreenScale = 3;
    // The window takes its size from the scale here: 3 * 176 = 528 by 3 * 208 = 624.
    Base::reopenWindow();
    ASSERT_EQ(528, Base::gScreen->w);
    ASSERT_EQ(624, Base::gScreen->h);
    paintPattern();
    Base::presentBackBuffer();
    // Integer division leads back to the source pixel: window pixel (527, 623) shows back buffer
    // pixel (175, 207), so it must hold 207175.
    for (int y = 0; y < 624; ++y)
        for (int x = 0; x < 528; ++x)
            ASSERT_EQ(static_cast<uint32_t>((y / 3) * 1000 + x / 3), screenPixel(x, y))
                << x << "," << y;
}

TEST_F(DisplayTest, ClosingStopsUpdatesButNotExposes) {
    paintPattern();
    Base::presentBackBuffer();
    Base::requestClose();
    // Changed after the close request, so the window still has 5005 here. updateScreen() must
    // leave that alone, while the expose event handled by pumpEvents() must bring the 77 across.
    backPixel(5, 5) = 77;
    Base::updateScreen();
    EXPECT_NE(77u, screenPixel(5, 5));
    SDL_Event expose = {};
    expose.type = SDL_VIDEOEXPOSE;
    SDL_PushEvent(&expose);
    Base::pumpEvents();
    EXPECT_EQ(77u, screenPixel(5, 5));
}

TEST_F(DisplayTest, ScaleCopyMatchesPlainCopyAtScaleOne) {
    // Eight pixels of four bytes make the row stride of 32 bytes passed for both buffers.
    std::vector<uint32_t> src(8 * 3), dst(8 * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint32_t>(i * 7);
    Base::scaleCopy(reinterpret_cast<uint8_t*>(src.data()),
                    32,
                    reinterpret_cast<uint8_t*>(dst.data()),
                    32,
                    8,
                    3,
                    1);
    EXPECT_EQ(src, dst);
}

TEST(DisplayStart, WithoutVeloradirThePanicIs80003) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [] {
        RuntimeTest::useDummyDrivers("");
        new Base::Syscall;
    });
    EXPECT_EQ(RuntimeTest::status(80003), result);
    std::string log = RuntimeTest::readLog(dir.path());
    EXPECT_NE(std::string::npos, log.find("VELORADIR could not be foundBFE in SyscallImpl")) << log;
    EXPECT_NE(std::string::npos,
              log.find("The SDL subsystem reports: \"Environment variable "
                       "VELORADIR could not be found\""));
}

TEST(DisplayStart, MissingFontFailsTheInitialisation) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [&] {
        RuntimeTest::useDummyDrivers(dir.file("empty-kit"));
        Base::Syscall* syscall = new Base::Syscall;
        // Two distinct codes tell a constructor that returned uninitialised (20) from one that
        // succeeded (10); a panic would show as yet another status.
        std::_Exit(syscall->initialised() ? 10 : 20);
    });
    EXPECT_EQ(20, result);
    EXPECT_NE(std::string::npos,
              RuntimeTest::readLog(dir.path()).find("Failure in SyscallImpl @ line"));
}

TEST(DisplayStart, AWindowWithoutFourBytesAPixelIsPanic80007) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [] {
        RuntimeTest::openTestDisplay();
        // Puts a 16-bit surface in place of the window, in the child only. Its two bytes a pixel
        // are the number the log must name; status 99 would mean that presenting returned instead
        // of panicking.
        Base::gScreen = SDL_CreateRGBSurface(SDL_SWSURFACE, 176, 208, 16, 0xF800, 0x07E0, 0x1F, 0);
        Base::presentBackBuffer();
        std::_Exit(99);
    });
    EXPECT_EQ(RuntimeTest::status(80007), result);
    EXPECT_NE(std::string::npos,
              RuntimeTest::readLog(dir.path())
                  .find("Failure, not 4: gScreen->format->BytesPerPixel = 2\nin SyscallImpl @ "
                        "line"))
        << RuntimeTest::readLog(dir.path());
}
