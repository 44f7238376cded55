#pragma once

// A window of whole pixels, and the window planned for one frame: the one rectangle of pixels
// the planner, the crop path, the review page and the render pass between them.

namespace autoframe {

// A rectangle of whole pixels, origin at the picture's top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The crop window planned for the frame shown at `time` (seconds on the helper's clock), in
// pixels of the upright source.
struct PlannedFrame {
    double time = 0;
    PixelRect window;
    friend bool operator==(const PlannedFrame&, const PlannedFrame&) = default;
};

}  // namespace autoframe
