/*
 * Finds each cut between two samples. It decodes the frames shown between them and picks the frame
 * after the largest step in signature.
 */
#include "sampling/cut_frames.h"

#include <algorithm>
#include <optional>

#include "analysis/signature.h"

namespace autoframe {
namespace {

// Frame times and sample times closer than this are the same instant.
constexpr double sameTime = 1e-6;

}  // namespace

std::size_t largestStep(const std::vector<double>& steps) {
    if (steps.empty()) return 0;
    // max_element returns the first of equal maxima, so ties go to the earlier step. The +1 turns
    // the step's index into the index of the picture after it: steps {5, 9, 9} give 2.
    return std::size_t(std::max_element(steps.begin(), steps.end()) - steps.begin()) + 1;
}

Expected<std::vector<double>> cutFrames(const std::vector<CutBetween>& cuts,
                                        const std::vector<double>& frameTimes, FrameSource& source,
                                        const GrayRenderer& gray) {
    std::vector<double> found;
    found.reserve(cuts.size());
    for (const CutBetween& cut : cuts) {
        // The sameTime margin skips a frame at `before` itself, since that picture is the earlier
        // sample's own. `last` ends just past the last frame at or within sameTime of `after`.
        auto first = std::upper_bound(frameTimes.begin(), frameTimes.end(), cut.before + sameTime);
        auto last = std::upper_bound(first, frameTimes.end(), cut.after + sameTime);
        if (last - first < 2) {
            // No frame between the two samples' pictures: the cut is on the later one.
            found.push_back(cut.after);
            continue;
        }
        // times[0] is the earlier sample's picture, so largestStep's result indexes times
        // directly. With frames every 0.04 s and a jump between 0.08 and 0.12, steps[2] is
        // largest, the result is 3, and the cut is 0.12.
        std::vector<double> times{cut.before};
        times.insert(times.end(), first, last);
        std::vector<double> steps;
        std::optional<Signature> previous;
        for (double t : times) {
            auto frame = source.frameAt(t);
            if (!frame) return std::unexpected(std::move(frame.error()));
            Signature current = signature(frame->frame, gray);
            // The first picture has no predecessor, so there are times.size() - 1 steps.
            if (previous) steps.push_back(sceneScore(previous, current));
            previous = std::move(current);
        }
        found.push_back(times[largestStep(steps)]);
    }
    return found;
}

}  // namespace autoframe
