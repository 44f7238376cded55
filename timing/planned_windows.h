#pragma once

// The planned crop windows looked up by the time of the frame they were planned for. Plain
// arithmetic: no FFmpeg here.

#include <cstddef>
#include <optional>
#include <span>

#include "core/pixel_rect.h"

namespace autoframe {

class PlannedWindows {
public:
    // Planned frame times this close are one time: both are the frame-time listing's times, so
    // that a frame finds its own exactly.
    static constexpr double sameTime = 1e-6;

    // `frames` in time order (never decreasing); they must outlive the lookup.
    explicit PlannedWindows(std::span<const PlannedFrame> frames) : frames_(frames) {}

    // The frame planned for the frame shown at `seconds` (its window and placement): that of the
    // planned time nearest to it (the earlier of two equally near), if one lies within sameTime.
    // A video may show two frames at one time: asked again for that time, the next frame planned
    // for it comes, in order (the last once all are taken).
    std::optional<PlannedFrame> frameAt(double seconds);

private:
    std::span<const PlannedFrame> frames_;
    std::optional<std::size_t> last_;  // the planned frame that gave the last answer
};

}  // namespace autoframe
