#pragma once

// Where a crop window of the upright picture lies in the stored one, how it snaps to whole
// pixels (core/turn_pixels.h turns the pixels upright): the render's geometry. Plain arithmetic:
// no FFmpeg here.

#include "core/frame.h"
#include "core/orientation.h"
#include "core/pixel_rect.h"

namespace autoframe::reframe {

// A window on the upright picture, in its pixels (square ones): what the planner chooses.
struct SourceWindow {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A rectangle as fractions of the picture's width and height.
struct FractionRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// True when every value is finite and the size is positive.
bool isWindow(const SourceWindow& window);

// The window (upright pixels of an upright picture of uprightWidth x uprightHeight) as fractions
// of the stored picture. Fractions carry the pixel shape along: a stored picture of wide pixels is
// narrower in stored pixels than upright, and the same fraction of it.
FractionRect storedFractions(const SourceWindow& window, int uprightWidth, int uprightHeight,
                             Orientation turn);

// The fractions as whole pixels of a stored picture of width x height: the size rounded to the
// nearest pixel (at least 1, at most the picture), the corner rounded to the nearest multiple of
// the grid (the chroma subsampling: 2 for 4:2:0) and moved inside the picture. A window reaching
// past an edge is moved in, one larger than the picture shrinks to it.
PixelRect snapToPixels(const FractionRect& fractions, int width, int height, int gridX, int gridY);

}  // namespace autoframe::reframe
