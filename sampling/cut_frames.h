#pragma once

#include <vector>

#include "core/error.h"
#include "core/frame_source.h"
#include "core/gray.h"

namespace autoframe {

// Two samples on either side of a cut, by the times of their pictures.
struct CutBetween {
    double before = 0;
    double after = 0;
};

// Where a cut lies between the pictures of its two samples: the step between consecutive
// pictures from `before` to `after` that is the largest (steps[i] from picture i to picture i + 1,
// as sceneScore measures them). The index of the picture after that step (1 to steps.size());
// the first of equal steps wins; 0 without steps.
std::size_t largestStep(const std::vector<double>& steps);

// The time of the first frame of each new shot: every frame of `frameTimes` (in time order)
// shown after `before` up to `after` is decoded from `source` with the picture at `before`, each
// is rendered to its signature as the samples' are, and the cut is the frame after the largest
// step (largestStep); `after` when no frame lies between. The first error of the source ends the
// search.
Expected<std::vector<double>> cutFrames(const std::vector<CutBetween>& cuts,
                                        const std::vector<double>& frameTimes, FrameSource& source,
                                        const GrayRenderer& gray);

}  // namespace autoframe
