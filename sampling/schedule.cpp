/*
 * Builds the requested times of a span and steps through them one by one.
 */
#include "sampling/schedule.h"

#include "core/error_codes.h"
#include "core/number_text.h"

namespace autoframe {

Schedule Schedule::of(const SamplingRequest& request) {
    // The end lies 1 ms before `to`. With from 0, to 1 and rate 4, the times are 0, 0.25, 0.5 and
    // 0.75; 1.0 is not below 0.999.
    return Schedule{request.from, 1.0 / request.rate, request.to + (-0.001)};
}

Expected<std::optional<double>> Schedule::after(double requested) const {
    const double next = step + requested;
    // Catches a zero, negative or NaN step. It also catches a step too small to change a large
    // time in floating point.
    if (!(next > requested)) {
        return fail(ScheduleCode::stepTooSmall, "the sampling step " + numberText(step) +
                                                    " s no longer advances the requested time at " +
                                                    numberText(requested) + " s");
    }
    if (!(next < endBound)) return std::nullopt;
    return next;
}

}  // namespace autoframe
