#pragma once

// The time of every picture of a video on the helper's clock. Plain arithmetic on timestamps: no
// FFmpeg here.

#include <cstdint>
#include <optional>

#include "timing/stream_clock.h"

namespace autoframe {

// Gives the pictures of one stream their times, in the order they come (decoded, or listed in
// display order): the first picture's own timestamp is 0 s (a first picture without one leaves
// 0 s where the stream's clock starts); a picture without a timestamp follows right after the
// pictures before it (0 s for the first).
class PictureClock {
public:
    PictureClock() = default;
    // `stream`: the stream's time base, its origin where the container starts the stream (the
    // first picture fixes it for good); `frameInterval`: the seconds a picture lasts when it does
    // not say (the nominal frame interval; 0 if unknown).
    PictureClock(StreamClock stream, double frameInterval)
        : stream_(stream), frameInterval_(frameInterval) {}

    struct Placed {
        double seconds = 0.0;  // on the helper's clock
        // The time on the stream's time base, origin not taken off: the picture's own timestamp,
        // or for a picture without one the nearest to its time.
        std::int64_t timestamp = 0;
        double duration = 0.0;  // how long it is shown, in seconds
    };
    // The next picture: its presentation timestamp (noTimestamp for none) and how long it says it
    // lasts, in units of the time base (0 or less: it does not say).
    Placed place(std::int64_t timestamp, std::int64_t durationUnits);

    // Seconds a picture lasts that says it lasts `units` of the time base; the nominal frame
    // interval when it does not say (0 or less).
    double durationOf(std::int64_t units) const;

    // Where the pictures placed so far end (the latest end of any), once one is placed.
    std::optional<double> end() const { return end_; }
    // The stream's clock: its origin is the first picture's timestamp once that is placed.
    const StreamClock& stream() const { return stream_; }

private:
    StreamClock stream_;
    double frameInterval_ = 0.0;
    bool originFixed_ = false;
    std::optional<double> end_;
};

}  // namespace autoframe
