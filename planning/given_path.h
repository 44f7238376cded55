#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/frame.h"
#include "planning/crop_plan.h"

namespace autoframe {

// A crop path given to render as it is (a path a run wrote, edited by hand), checked against the
// video before anything is decoded: `frameTimes` are every frame's time (in display order, as the
// plan's frame times), `endSeconds` where the last ends, `upright` the picture the windows lie on.
// The path must have exactly one entry per frame, each within half a frame of its frame's time
// (less than half the time to the nearer neighbour); every window inside the picture, with even
// sides (a side may be odd only where it spans the picture's whole odd side, as the planner leaves
// it), every view of a frame of several alike; every window that fills the output whole of the
// output's size (its sides rounded down to even numbers, as planCrop's: the path's "output" where
// given, else that of the first such window); every view placed inside the output on even pixels
// and inside it; every frame's part of the source its fill is made from inside the picture; and
// its "source", when given, the upright size. Gives the output size, or the
// first fault as one line naming the file and the entry: "'p.json' frame 12 (0.4 s): the window
// 610 x 1080 at (1400, 0) reaches past the 1920 x 1080 picture".
Expected<Size> checkGivenPath(const CropPlan& path, const std::string& file,
                              const std::vector<double>& frameTimes, double endSeconds,
                              Size upright, const std::string& video);

// The path's windows on the video's own frame times (a path that checkGivenPath accepted): the
// frame rendered at each time takes its own entry's window.
std::vector<PlannedFrame> onFrameTimes(const CropPlan& path, const std::vector<double>& frameTimes);

}  // namespace autoframe
