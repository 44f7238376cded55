#pragma once

// The output's size when --size asks for one: its shape against the window's, and the plan's
// placements scaled from the plan's output to it (the render scales every view to where it lands).

#include <vector>

#include "core/frame.h"
#include "core/pixel_rect.h"

namespace autoframe::reframe {

// Whether `pixels` has the shape `shape` (W:H) within the rounding of sides to even numbers:
// either side, computed from the other through the shape, lies within 2 pixels of it.
bool hasShape(Size pixels, Size shape);

// `shape` at the width `width`, the height rounded to the nearest even number (at least 2).
Size withShape(int width, Size shape);

// The shape of a size in lowest terms: 1080x1920 is 9:16.
Size shapeOf(Size size);

// The frames of a plan made for an output of `planned` pixels, for an output of `size` pixels:
// each view placed inside the output scaled with it, its edges on the nearest even pixels inside
// the output; a plain crop (placement 0 x 0) still fills the whole output. Unchanged when the
// sizes are equal.
std::vector<PlannedFrame> scaledToSize(std::vector<PlannedFrame> frames, Size planned, Size size);

}  // namespace autoframe::reframe
