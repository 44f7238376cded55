#pragma once

#include <array>
#include <optional>

#include "core/error.h"
#include "results/records.h"
#include "sampling/schedule.h"

namespace autoframe {

// How the reframe's analysis spaces its samples: the schedule's step while the subjects move or
// the picture changes, `stillSteps` of its steps while the picture stands still. A still stretch
// needs fewer samples: the plan holds its window there whatever the spacing.
struct FramingPace {
    int stillSteps = 3;
    // Two samples are still when they hold as many faces and as many humans, each box of the later
    // with every edge within `stillShift` (a fraction of the picture) of a box of the same kind in
    // the earlier, and the later's scene score is at most `stillScore`.
    double stillShift = 0.02;
    double stillScore = 0.03;
};

// Whether the picture stands still from `earlier` to `later` (FramingPace).
bool stillBetween(const Sample& earlier, const Sample& later, const FramingPace& pace);

// The times of the reframe's analysis, on the times of a schedule: after a requested time, the
// schedule's next time, or `stillSteps` of them ahead (the last one before the schedule ends)
// when the last two samples seen before that request stand still. The answer for a request
// depends only on the samples of earlier requests, so it is the same whether it is asked before
// or after the request's own sample is seen (the decoding ahead asks before).
class FramingPacer {
public:
    FramingPacer(const Schedule& schedule, const FramingPace& pace)
        : schedule_(schedule), pace_(pace) {}

    const Schedule& schedule() const { return schedule_; }

    // The sample that answered `requested`; requests are seen in time order.
    void saw(double requested, const Sample& sample);

    // The time requested after `requested` (a time this pacer gave, or the schedule's first):
    // none once the schedule ends, an error when the schedule fails.
    Expected<std::optional<double>> after(double requested) const;

private:
    struct Seen {
        double requested;
        Sample sample;
    };
    Schedule schedule_;
    FramingPace pace_;
    std::array<std::optional<Seen>, 3> last_;  // the latest last
};

}  // namespace autoframe
