/*
 * Connects the ReframeMedia interface to the FFmpeg renderer. sourceFrames lists a video's frame
 * times and upright size via frameTimes. render builds one RenderRequest for all of a job's
 * outputs and gives each a callback that looks up the window planned for a decoded frame's time.
 * After renderReframe, the rendered frame count is checked against every output's plan, and the
 * outputs' left-out lines are merged without duplicates.
 */
#include "platform/ffmpeg/render/ffmpeg_reframe_media.h"

#include <algorithm>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "platform/ffmpeg/render/frame_times.h"
#include "platform/ffmpeg/render/reframe_writer.h"
#include "timing/planned_windows.h"

namespace autoframe::reframe {

Expected<SourceFrames> FfmpegReframeMedia::sourceFrames(const std::string& video) {
    auto times = frameTimes(video);
    if (!times) return std::unexpected(std::move(times.error()));
    return SourceFrames{std::move(times->seconds), Size{times->uprightWidth, times->uprightHeight},
                        times->endSeconds};
}

Expected<std::vector<std::string>> FfmpegReframeMedia::render(const RenderJob& job) {
    RenderRequest request;
    request.input = job.input;
    // The most frames planned for an output: each must have them all (checked below).
    for (const RenderOutput& output : job.outputs) {
        request.expectedFrames = std::max(request.expectedFrames, output.frames.size());
    }
    // Each frame decoded finds the window planned for its time: the renderer's clock is the one
    // frameTimes listed the frames by.
    std::vector<PlannedWindows> planned;
    // The reserve is required: each window callback holds a reference to its element of `planned`,
    // and growing the vector would move the elements and leave earlier references dangling.
    planned.reserve(job.outputs.size());
    for (const RenderOutput& output : job.outputs) {
        planned.emplace_back(output.frames);
        OutputRequest& out = request.outputs.emplace_back();
        out.output = output.output;
        out.descriptor = output.descriptor;
        out.container = output.container;
        out.size = {output.outputSize.width, output.outputSize.height};
        out.fill = output.fill;
        // Converts a planned frame's integer rectangles to SourceWindow doubles, and extra views
        // keep their output placement. A time with no planned frame fails with badWindow, quoting
        // the time to three decimals, for example 12.345 s.
        out.window = [&windows = planned.back()](double seconds) -> Expected<FrameView> {
            const auto f = windows.frameAt(seconds);
            if (!f) {
                return fail(ReframeCode::badWindow, "the video has a frame at " +
                                                        numberText(seconds, 3) +
                                                        " s that no window was planned for");
            }
            const auto source = [](const PixelRect& w) {
                return SourceWindow{double(w.x), double(w.y), double(w.width), double(w.height)};
            };
            std::vector<ViewInOutput> more;
            for (const Placement& p : f->more) more.push_back({source(p.view), p.output});
            return FrameView{source(f->window), f->placement, std::move(more), f->fillFrom};
        };
    }
    request.sdr = job.sdr;
    request.encode.choice = job.encode;
    if (job.progress) {
        // Only the count of frames done is passed on; job is captured by reference.
        request.progress = [&job](const RenderProgress& progress) {
            job.progress(progress.framesDone);
        };
    }
    auto rendered = renderReframe(request);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    // Every planned window was rendered: the video has the frames the plan was made for.
    std::vector<std::string> leftOut;
    for (std::size_t i = 0; i < job.outputs.size(); ++i) {
        // One frame count for the whole render is compared with each output's plan. For example,
        // 300 frames rendered against a plan of 299 frames fails.
        if (rendered->frames != job.outputs[i].frames.size()) {
            return fail(ReframeCode::badWindow,
                        "the video has " + std::to_string(rendered->frames) + " frames where " +
                            std::to_string(job.outputs[i].frames.size()) + " were planned for");
        }
        // A line left out by several outputs is reported once, in first-seen order; lines are
        // moved out of the result.
        for (std::string& line : rendered->outputs[i].leftOut) {
            if (std::ranges::find(leftOut, line) == leftOut.end()) {
                leftOut.push_back(std::move(line));
            }
        }
    }
    return leftOut;
}

}  // namespace autoframe::reframe
