#include "platform/ffmpeg/render/ffmpeg_reframe_media.h"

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
    request.output = job.output;
    request.descriptor = job.descriptor;
    request.container = job.container;
    request.size = {job.outputSize.width, job.outputSize.height};
    request.expectedFrames = job.frames.size();
    // Each frame decoded finds the window planned for its time: the renderer's clock is the one
    // frameTimes listed the frames by.
    PlannedWindows planned(job.frames);
    request.window = [&planned](double seconds) -> Expected<FrameView> {
        const auto f = planned.frameAt(seconds);
        if (!f) {
            return fail(ReframeCode::badWindow, "the video has a frame at " +
                                                    numberText(seconds, 3) +
                                                    " s that no window was planned for");
        }
        const PixelRect& w = f->window;
        return FrameView{SourceWindow{double(w.x), double(w.y), double(w.width), double(w.height)},
                         f->placement};
    };
    request.fill = job.fill;
    request.sdr = job.sdr;
    if (job.progress) {
        request.progress = [&job](const RenderProgress& progress) {
            job.progress(progress.framesDone);
        };
    }
    auto rendered = renderReframe(request);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    // Every planned window was rendered: the video has the frames the plan was made for.
    if (rendered->frames != job.frames.size()) {
        return fail(ReframeCode::badWindow,
                    "the video has " + std::to_string(rendered->frames) + " frames where " +
                        std::to_string(job.frames.size()) + " were planned for");
    }
    return std::move(rendered->leftOut);
}

}  // namespace autoframe::reframe
