/*
 * Decides how far ahead the reframe's analysis requests its next sample. FramingPacer::saw keeps
 * the last three requests with their samples. FramingPacer::after looks at the two latest of those
 * that came before the request. When stillBetween finds them still (scene score and box
 * positions), it moves several schedule steps at once; otherwise it moves one.
 */
#include "sampling/framing_pace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace autoframe {
namespace {

// All four edges (left, top, right, bottom) must be within `shift`. With shift 0.02, x values of
// 0.10 and 0.115 still match.
bool sameBox(const Observation& a, const Observation& b, double shift) {
    return std::abs(a.x() - b.x()) <= shift && std::abs(a.y() - b.y()) <= shift &&
           std::abs(a.x() + a.width() - b.x() - b.width()) <= shift &&
           std::abs(a.y() + a.height() - b.y() - b.height()) <= shift;
}

// Each box of `later` near one of `earlier`, as many of each.
bool sameBoxes(const std::vector<Observation>& earlier, const std::vector<Observation>& later,
               double shift) {
    // Boxes are not paired one to one: a single earlier box may match several later boxes.
    if (earlier.size() != later.size()) return false;
    return std::ranges::all_of(later, [&](const Observation& box) {
        return std::ranges::any_of(earlier,
                                   [&](const Observation& was) { return sameBox(was, box, shift); });
    });
}

}  // namespace

bool stillBetween(const Sample& earlier, const Sample& later, const FramingPace& pace) {
    return later.sceneScore() <= pace.stillScore &&
           sameBoxes(earlier.faces(), later.faces(), pace.stillShift) &&
           sameBoxes(earlier.humans(), later.humans(), pace.stillShift);
}

void FramingPacer::saw(double requested, const Sample& sample) {
    // Drops the oldest entry so that last_ stays in request order, with the newest at the back.
    std::shift_left(last_.begin(), last_.end(), 1);
    last_.back() = Seen{requested, sample};
}

Expected<std::optional<double>> FramingPacer::after(double requested) const {
    // The last two samples of requests before this one.
    const Seen* before[2] = {nullptr, nullptr};
    for (const auto& seen : last_) {
        // Only requests strictly before `requested` count, so seeing the sample of `requested`
        // itself never changes the answer. before[1] ends as the latest of them and before[0] as
        // the one before it.
        if (!seen || !(seen->requested < requested)) continue;
        before[0] = before[1];
        before[1] = &*seen;
    }
    const bool still = before[0] && stillBetween(before[0]->sample, before[1]->sample, pace_);
    // A stillSteps of 0 or below still advances one step.
    const int steps = still ? std::max(pace_.stillSteps, 1) : 1;

    std::optional<double> next;
    double at = requested;
    for (int i = 0; i < steps; ++i) {
        auto further = schedule_.after(at);
        if (!further) return std::unexpected(std::move(further.error()));
        // When the schedule ends part-way, `next` keeps the last time reached, or stays empty if
        // the very first step ended it.
        if (!*further) break;
        next = at = **further;
    }
    return next;
}

}  // namespace autoframe
