/*
 * Keeps the picture in a back buffer of the logical size and shows it magnified in the window.
 * openDisplay must succeed first, because setColor and the copy to the window read their formats
 * from these surfaces. setColor stores a colour already converted for the back buffer, fillRect
 * paints with it, and nothing is visible until presentBackBuffer copies the picture across. To
 * change the scale, the event pump sets gScreenScale and calls reopenWindow, which replaces only
 * the window, so the drawn picture survives.
 */
#include "sdl/Display.h"

#include "base/Log.h"
#include "sdl/Events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define VL_SOURCE "SyscallImpl"

namespace Base {

// The constructor of the system object sets the logical size before anything reads it.
int gScreenWidth = 240;
int gScreenHeight = 320;
int gScreenScale = 1;
SDL_Surface* gScreen = nullptr;
SDL_Surface* gBackBuffer = nullptr;
// Where fillRect paints. It points at the back buffer itself and is not a second surface to free.
SDL_Surface* gDrawSurface = nullptr;
int gCurrentColor = 0;
uint32_t gCurrentConvertedColor = 0;
TTF_Font* gFont = nullptr;

namespace {

// SDL_ANYFORMAT lets SDL hand back the display's own depth instead of emulating 32 bits, so
// callers must read the format from the surface they get.
SDL_Surface* setMode(int scale) {
    return SDL_SetVideoMode(gScreenWidth * scale, gScreenHeight * scale, 32, SDL_ANYFORMAT);
}

} // namespace

bool openDisplay() {
    gScreen = setMode(gScreenScale);
    if (!gScreen) {
        VL_FAIL();
        return false;
    }
    SDL_PixelFormat* fmt = gScreen->format;
    logWrite("%s %i\n", "fmt->BitsPerPixel", fmt->BitsPerPixel);
    // Taking the window's depth and masks lets presentBackBuffer copy pixels without converting
    // them.
    gBackBuffer = SDL_CreateRGBSurface(SDL_SWSURFACE,
                                       gScreenWidth,
                                       gScreenHeight,
                                       fmt->BitsPerPixel,
                                       fmt->Rmask,
                                       fmt->Gmask,
                                       fmt->Bmask,
                                       fmt->Amask);
    if (!gBackBuffer) {
        VL_FAIL();
        return false;
    }
    gDrawSurface = gBackBuffer;
    SDL_WM_SetCaption("Velora", nullptr);
    return true;
}

bool openFont() {
    const char* kit = std::getenv("VELORADIR");
    if (!kit) {
        logWrite("VELORADIR could not be found");
        VL_BFE(80003);
    }
    char path[256];
    int length = std::snprintf(path, sizeof path, "%s/bin/vlspec.fon", kit);
    // snprintf returns the length the whole path needs without its final zero: 255 still fits the
    // 256 bytes, 256 would be cut short.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        logWrite("VELORADIR is too long for the font path\n");
        VL_FAIL();
        return false;
    }
    gFont = TTF_OpenFont(path, 8);
    if (!gFont) {
        VL_FAIL();
        return false;
    }
    return true;
}

void reopenWindow() {
    // The scale to fall back to when SDL refuses a new one: the last that worked here, at first
    // the start-up value 1.
    static int sShownScale = 1;
    SDL_Surface* screen = setMode(gScreenScale);
    if (!screen) {
        VL_FAIL();
        gScreenScale = sShownScale;
        screen = setMode(gScreenScale);
    }
    // Null is stored too when both attempts fail, so that presentBackBuffer reports it rather than
    // drawing to a replaced surface.
    gScreen = screen;
    if (!screen)
        return;
    sShownScale = gScreenScale;
    // The new window starts empty and nothing else may draw for a long time.
    presentBackBuffer();
}

void setColor(int color) {
    gCurrentColor = color;
    // The colour is 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0.
    gCurrentConvertedColor = SDL_MapRGBA(
        gBackBuffer->format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, 0);
}

void fillRect(int x, int y, int width, int height) {
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(x);
    rect.y = static_cast<Sint16>(y);
    rect.w = static_cast<Uint16>(width);
    rect.h = static_cast<Uint16>(height);
    VL_EXPECT(0,
              SDL_FillRect(gDrawSurface, &rect, gCurrentConvertedColor),
              "SDL_FillRect(gDrawSurface, &rect, gCurrentConvertedColor)",
              1);
}

void scaleCopy(const uint8_t* src,
               int srcPitch,
               uint8_t* dst,
               int dstPitch,
               int width,
               int height,
               int scale) {
    // Bytes in one magnified row, without pitch padding: width 176 at scale 2 gives 176 x 2 x 4 =
    // 1408. Source row 3 then fills destination rows 6 and 7, the first pixel by pixel, the second
    // by memcpy.
    const size_t rowBytes = static_cast<size_t>(width) * scale * 4;
    for (int y = 0; y < height; ++y) {
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcPitch);
        uint8_t* first = dst + static_cast<size_t>(y) * scale * dstPitch;
        uint32_t* out = reinterpret_cast<uint32_t*>(first);
        if (scale == 1) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = in[x];
            for (int i = 0; i < scale; ++i)
                *out++ = pixel;
        }
        // The other rows of the block are the same bytes.
        for (int i = 1; i < scale; ++i)
            std::memcpy(first + static_cast<size_t>(i) * dstPitch, first, rowBytes);
    }
}

void presentBackBuffer() {
    if (!gScreen || !gBackBuffer) {
        VL_FAIL();
        return;
    }
    VL_EXPECT(0, SDL_LockSurface(gScreen), "SDL_LockSurface(gScreen)", 1);
    VL_EXPECT(0, SDL_LockSurface(gBackBuffer), "SDL_LockSurface(gBackBuffer)", 1);
    // The window first: the back buffer is made in the window's format, so on a display without
    // 4 bytes a pixel both fail, and the display's own panic is the one that says why.
    VL_EXPECT(4, gScreen->format->BytesPerPixel, "gScreen->format->BytesPerPixel", 80007);
    VL_EXPECT(4, gBackBuffer->format->BytesPerPixel, "gBackBuffer->format->BytesPerPixel", 1);
    int scale = gScreenScale;
    // A window smaller than the scaled back buffer (a refused mode change) takes what fits.
    int width = gScreenWidth, height = gScreenHeight;
    // For 176 x 208 at scale 2 the window must be 352 x 416. If it is only 320 x 416, the picture
    // is copied at scale 1 into the top left corner, and the two checks below cut it further only
    // if even that does not fit.
    if (gScreen->w < width * scale || gScreen->h < height * scale)
        scale = 1;
    if (gScreen->w < width)
        width = gScreen->w;
    if (gScreen->h < height)
        height = gScreen->h;
    scaleCopy(static_cast<const uint8_t*>(gBackBuffer->pixels),
              gBackBuffer->pitch,
              static_cast<uint8_t*>(gScreen->pixels),
              gScreen->pitch,
              width,
              height,
              scale);
    SDL_UnlockSurface(gBackBuffer);
    SDL_UnlockSurface(gScreen);
    // Four zeros make SDL update the whole window.
    SDL_UpdateRect(gScreen, 0, 0, 0, 0);
}

void updateScreen() {
    if (gClosing)
        return;
    presentBackBuffer();
    pumpEvents();
}

} // namespace Base
