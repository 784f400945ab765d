// The objects the resource loader builds from payloads. The image builders convert to the
// window's display format, so the window must be open. Every builder returns a new object the
// caller owns (the resource table, in the loader); a PNG that does not decode is a panic (80004
// image, 80005 sprite, 80006 tile set). Main thread only.
#pragma once

#include "base/ResourceArray.h"
#include "base/Stream.h"

#include <SDL.h>

namespace Base {

SDL_Surface* loadImage(MemStream& stream);
// A surface holding the rectangle (x, y, w, h) of the image, cut to the part that lies on the
// image; a rectangle wholly outside it panics with 80005.
SDL_Surface* makeSprite(SDL_Surface* image, int x, int y, int w, int h);
TileSet* loadTileSet(MemStream& stream, int tileWidth, int tileHeight);
// REQUIRES: the stream holds at least 2 x width x height bytes.
TileMap* makeTileMap(MemStream& stream, int width, int height);
// REQUIRES: the stream holds a 0 byte.
Label* makeLabel(MemStream& stream, int index);

} // namespace Base
