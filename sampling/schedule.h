#pragma once

#include <optional>

#include "core/error.h"

namespace autoframe {

// A run may request at most this many frames; longer schedules are refused before the first.
inline constexpr double maximumScheduledFrames = 1'000'000;

// What to sample: the span from `from` to `to` of the video's timeline, in seconds, at `rate`
// requested frames a second.
struct SamplingRequest {
    double from = 0.0;
    double to = 0.0;
    double rate = 0.0;
};

// The requested times: from, then each time plus 1/rate, while below to - 0.001.
struct Schedule {
    double from;
    double step;
    double endBound;

    static Schedule of(const SamplingRequest& request);
    bool isEmpty() const { return !(from < endBound); }
    double estimatedCount() const { return (endBound - from) / step; }

    // The time requested after `requested` (itself a time of the schedule): none once the
    // schedule ends, an error when the step no longer advances the time.
    Expected<std::optional<double>> after(double requested) const;
};

}  // namespace autoframe
