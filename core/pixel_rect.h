#pragma once

#include <vector>

// A window of whole pixels, and what is planned for one frame: the views of the source the
// planner, the crop path, the review page and the render pass between them, each with where it
// lands in the output picture.

namespace autoframe {

// A rectangle of whole pixels, origin at the picture's top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // No pixels: what a rectangle left unset (0 x 0) says, "none" or "the whole".
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What fills the output picture around the views, and how the planner lays views out.
enum class Fill {
    none,   // every view covers the whole output (a plain crop)
    blur,   // the source picture (inside its bars), scaled to cover the output, blurred, darkened
    split,  // two subjects apart get a panel each (the output cut in two); black behind
};

// One view of the source scaled into a rectangle of the output: `view` in pixels of the upright
// source, `output` in output pixels, 0 x 0 for the whole output.
struct Placement {
    PixelRect view;
    PixelRect output;
    bool wholeOutput() const { return output.empty(); }
    friend bool operator==(const Placement&, const Placement&) = default;
};

// What the frame shown at `time` (seconds on the helper's clock) is made of: views of the upright
// source, each scaled into its rectangle of the output, over the plan's fill. The first view is
// `window` landing at `placement` (0 x 0 for the whole output: a plain crop, else a rectangle
// inside it); `more` holds the others, drawn after it (the panels of a split frame after the
// first). A blurred fill is made from `fillFrom`, a rectangle of the upright source (a film's
// picture inside its bars), scaled to cover the output; 0 x 0 for the whole source.
struct PlannedFrame {
    PlannedFrame() = default;
    PlannedFrame(double time, PixelRect window, PixelRect placement = {})
        : time(time), window(window), placement(placement) {}
    explicit PlannedFrame(double time, const std::vector<Placement>& views) : time(time) {
        if (views.empty()) return;
        window = views.front().view;
        placement = views.front().output;
        more.assign(views.begin() + 1, views.end());
    }
    double time = 0;
    PixelRect window;
    PixelRect placement;
    std::vector<Placement> more;
    PixelRect fillFrom;
    // Every view, in drawing order.
    std::vector<Placement> views() const {
        std::vector<Placement> all{{window, placement}};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // One view covering the whole output.
    bool wholeOutput() const { return more.empty() && placement.empty(); }
    friend bool operator==(const PlannedFrame&, const PlannedFrame&) = default;
};

}  // namespace autoframe
