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

// The part of the upright picture (uprightWidth x uprightHeight) that shows in an output of
// `output` when the picture is scaled to cover it (centred, its shape kept, what overflows cut
// off): the picture's whole height for an output narrower than it, its whole width for a wider
// one.
SourceWindow coverWindow(int uprightWidth, int uprightHeight, Size output);

// True when the placement (a rectangle of output pixels) lies inside an output of `output` with
// both sides positive.
bool liesInside(const PixelRect& placement, Size output);

// The placement on the chroma grid of a 4:2:0 picture: its corners moved out to even pixels (so
// that the rectangle never shrinks), at most to the output's edges (whose sides are even).
PixelRect onEvenPixels(const PixelRect& placement, Size output);

}  // namespace autoframe::reframe
