/*
 * Walks a schedule into samples. For each requested time sampleVideo asks the source for a frame,
 * detects faces and humans, and scores the frame's signature against the previous one. Times are
 * clamped into the requested span. When consecutive requests are answered by the same decoded
 * picture, the last sample's boxes and signature are reused instead of analysing the picture
 * again.
 */
#include "sampling/sampling_loop.h"

#include <optional>
#include <string>
#include <utility>

#include "analysis/detection.h"
#include "analysis/signature.h"
#include "core/error_codes.h"
#include "core/number_text.h"

namespace autoframe {

double clampTime(double actual, double from, double to) {
    // Comparisons with NaN are false, so a NaN actual time gives upper = `to`. Examples: actual
    // 5.2 in [0, 5] gives 5, and -0.01 gives 0.
    const double upper = actual < to ? actual : to;
    return from <= upper ? upper : from;
}

Expected<std::vector<Sample>> sampleVideo(const SamplingRequest& request, const Schedule& schedule,
                                          FrameSource& source, Detectors& detectors,
                                          const GrayRenderer& gray) {
    if (schedule.isEmpty()) return std::vector<Sample>{};
    // The test is negated so that a NaN count is refused as well as one that is too large.
    if (!(schedule.estimatedCount() <= maximumScheduledFrames)) {
        return fail(ScheduleCode::tooManyFrames,
                    "the span from " + numberText(request.from) + " s to " +
                        numberText(request.to) + " s at " + numberText(request.rate) +
                        " frames per second asks for more than " +
                        numberText(maximumScheduledFrames, 0) + " frames");
    }

    std::vector<Sample> samples;
    std::optional<Signature> previous;
    // The picture of the last sample: each decoded picture is analysed once, however many
    // requests in a row it answers; the last sample holds what was found in it, `previous` its
    // signature.
    std::uint64_t previousPicture = 0;
    double requested = schedule.from;
    while (true) {
        auto frame = source.frameAt(requested);
        if (!frame) return std::unexpected(std::move(frame.error()));

        // Picture 0 carries no identity and is never taken as a repeat.
        const bool samePicture = frame->picture != 0 && frame->picture == previousPicture;
        auto found = samePicture ? Expected<FrameObservations>(FrameObservations{
                                       samples.back().faces(), samples.back().humans()})
                                 : detectRectangles(frame->frame, detectors);
        if (!found) return std::unexpected(std::move(found.error()));
        previousPicture = frame->picture;

        // On a repeat, previousPicture was set in an earlier pass that also filled `previous` and
        // added a sample. That makes both *previous and samples.back() valid here.
        Signature current = samePicture ? *previous : signature(frame->frame, gray);
        const double timeSeconds = clampTime(frame->seconds, request.from, request.to);
        const double score = sceneScore(previous, current);
        samples.emplace_back(timeSeconds, score, std::move(found->faces), std::move(found->humans));

        // The next time is stepped from the requested time, not the frame's actual time, so the
        // requests stay on the schedule's grid however the decoder rounds.
        auto next = schedule.after(requested);
        if (!next) return std::unexpected(std::move(next.error()));
        previous = std::move(current);
        if (!*next) break;
        requested = **next;
    }
    return samples;
}

}  // namespace autoframe
