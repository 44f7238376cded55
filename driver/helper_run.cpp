#include "driver/helper_run.h"

#include "driver/helper_command_line.h"
#include "results/json.h"
#include "sampling/prefetching_frame_source.h"
#include "sampling/sampling_loop.h"

namespace autoframe {

Expected<void> runAutoFraming(Process& process, Services& services) {
    auto parameters = parseCommandLine(process.arguments());
    if (!parameters) return std::unexpected(std::move(parameters.error()));

    auto source = services.openFrameSource(parameters->video);
    auto detectors = services.makeDetectors();
    auto gray = services.makeGrayRenderer();
    const SamplingRequest request{parameters->from, parameters->to, parameters->fps};
    const Schedule schedule = Schedule::of(request);
    // The next frame is decoded while the detectors look at the current one; every request
    // still gets the answer the source gives for it, in the same order.
    PrefetchingFrameSource ahead(*source, nextOn(schedule));
    auto samples = sampleVideo(request, schedule, ahead, *detectors, *gray);
    if (!samples) return std::unexpected(std::move(samples.error()));

    auto json = encodeSamples(*samples);
    if (!json) return std::unexpected(std::move(json.error()));
    process.writeStandardOutput(*json);
    return {};
}

std::string failureLine(const Error& error) {
    return "Auto framing failed: " + error.description + "\n";
}

int finishRun(const Expected<void>& outcome, Process& process) {
    if (outcome) return 0;
    process.writeStandardError(failureLine(outcome.error()));
    return 1;
}

}  // namespace autoframe
