/*
 * Finds the frame planned for a shown time: a binary search to the start of the sameTime band,
 * then a scan of that band for the nearest time. last_ lets repeated requests for one time step
 * through the frames planned at it.
 */
#include "timing/planned_windows.h"

#include <algorithm>
#include <cmath>

namespace autoframe {

std::optional<PlannedFrame> PlannedWindows::frameAt(double seconds) {
    // partition_point relies on frames_ never decreasing in time.
    const auto from =
        std::partition_point(frames_.begin(), frames_.end(),
                             [&](const PlannedFrame& f) { return f.time < seconds - sameTime; });
    std::optional<std::size_t> nearest;
    for (auto f = from; f != frames_.end() && f->time <= seconds + sameTime; ++f) {
        const auto i = std::size_t(f - frames_.begin());
        if (!nearest || std::abs(f->time - seconds) < std::abs(frames_[*nearest].time - seconds)) {
            nearest = i;
        }
    }
    if (!nearest) return std::nullopt;
    const double time = frames_[*nearest].time;
    // The first planned at that time, or after the last answer when that was one of them.
    std::size_t chosen = *nearest;
    // With two frames planned at 1.0 s, asking for 1.0 s gives index 0, then 1, then 1 again.
    if (last_ && *last_ >= chosen && frames_[*last_].time == time) {
        const bool another = *last_ + 1 < frames_.size() && frames_[*last_ + 1].time == time;
        chosen = another ? *last_ + 1 : *last_;
    }
    last_ = chosen;
    return frames_[chosen];
}

}  // namespace autoframe
