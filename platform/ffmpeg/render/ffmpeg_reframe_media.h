#pragma once

#include "core/reframe_media.h"

namespace autoframe::reframe {

// Frame times and rendering with FFmpeg's libraries (platform/ffmpeg/render/frame_times.h,
// platform/ffmpeg/render/reframe_writer.h).
class FfmpegReframeMedia final : public ReframeMedia {
public:
    Expected<SourceFrames> sourceFrames(const std::string& video) override;
    Expected<std::vector<std::string>> render(const RenderJob& job) override;
};

}  // namespace autoframe::reframe
