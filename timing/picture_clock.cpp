#include "timing/picture_clock.h"

#include <algorithm>
#include <cmath>

namespace autoframe {

PictureClock::Placed PictureClock::place(std::int64_t timestamp, std::int64_t durationUnits) {
    const bool timed = timestamp != noTimestamp;
    // Containers start their clocks in many places (MPEG-TS at 1.4 s), and in some the first
    // picture's time is known only once it is decoded: the first picture is 0 s.
    if (!originFixed_) {
        if (timed) stream_.origin = timestamp;
        originFixed_ = true;
    }
    Placed placed;
    placed.duration = durationOf(durationUnits);
    if (timed) {
        placed.seconds = stream_.secondsOf(timestamp);
        placed.timestamp = timestamp;
    } else {
        placed.seconds = end_.value_or(0.0);
        placed.timestamp =
            stream_.origin + std::llround(placed.seconds * stream_.den / stream_.num);
    }
    end_ = std::max(end_.value_or(placed.seconds), placed.seconds + placed.duration);
    return placed;
}

double PictureClock::durationOf(std::int64_t units) const {
    return units > 0 ? stream_.lengthOf(units) : frameInterval_;
}

}  // namespace autoframe
