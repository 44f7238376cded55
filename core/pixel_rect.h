#pragma once

// A window of whole pixels, and the window planned for one frame: the one rectangle of pixels
// the planner, the crop path, the review page and the render pass between them, with where it
// lands in the output picture.

namespace autoframe {

// A rectangle of whole pixels, origin at the picture's top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What fills the output picture around a view that does not cover all of it.
enum class Fill {
    none,  // every view covers the whole output (a plain crop)
    blur,  // the whole source picture, scaled to cover the output, blurred and darkened
};

// The crop window (the view) planned for the frame shown at `time` (seconds on the helper's
// clock), in pixels of the upright source, and where it lands in the output picture: 0 x 0 for
// the whole output (a plain crop), else a rectangle inside it (the rest is the plan's fill).
struct PlannedFrame {
    PlannedFrame() = default;
    PlannedFrame(double time, PixelRect window, PixelRect placement = {})
        : time(time), window(window), placement(placement) {}
    double time = 0;
    PixelRect window;
    PixelRect placement;
    bool wholeOutput() const { return placement.width <= 0 || placement.height <= 0; }
    friend bool operator==(const PlannedFrame&, const PlannedFrame&) = default;
};

}  // namespace autoframe
