// The screen: a back buffer of the logical size (176 x 208) that all drawing goes to, shown in
// the window magnified by an integer scale of 1 to 4 (PageUp, PageDown). Also the font opened at
// start-up. Main thread only; the surfaces live until the process ends.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>

namespace Base {

extern int gScreenWidth;
extern int gScreenHeight;
extern int gScreenScale;
extern SDL_Surface* gScreen;
extern SDL_Surface* gBackBuffer;
extern SDL_Surface* gDrawSurface;
extern int gCurrentColor;
extern uint32_t gCurrentConvertedColor;
extern TTF_Font* gFont;

// Start-up step 10: window, back buffer, draw surface, caption. False after a failure report.
bool openDisplay();
// Start-up step 11: the font under VELORADIR (unset: panic 80003). False after a failure report.
bool openFont();
// Opens the window again at the current scale and shows the back buffer in it; when SDL refuses,
// the previous scale is restored.
void reopenWindow();
void setColor(int color);
void fillRect(int x, int y, int width, int height);
void presentBackBuffer();
// Presents and pumps unless the program is closing.
void updateScreen();

// The block copy behind presentBackBuffer: every pixel of `src` (width x height, 32-bit,
// srcPitch bytes a row) becomes a scale x scale block of `dst` (dstPitch bytes a row).
void scaleCopy(
    const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height, int scale);

} // namespace Base
