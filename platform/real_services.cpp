/*
 * Binds the Services interface to the FFmpeg frame source, the ONNX detectors and the OpenCV gray
 * renderer, each call returning a fresh object the caller owns; silenceLibraries turns off both
 * libraries' logging.
 */
#include "platform/real_services.h"

extern "C" {
#include <libavutil/log.h>
}
#include <opencv2/core/utils/logger.hpp>

#include "platform/ffmpeg/ffmpeg_frame_source.h"
#include "platform/onnx/onnx_detectors.h"
#include "platform/opencv/opencv_gray.h"

namespace autoframe {

std::unique_ptr<FrameSource> RealServices::openFrameSource(const std::string& path) {
    // Qualified so the call reaches the namespace's free function; unqualified, the name would
    // find this member and call itself.
    return autoframe::openFrameSource(path);
}

std::unique_ptr<Detectors> RealServices::makeDetectors() { return makeOnnxDetectors(); }

std::unique_ptr<GrayRenderer> RealServices::makeGrayRenderer() {
    return std::make_unique<OpenCvGrayRenderer>();
}

void silenceLibraries() {
    av_log_set_level(AV_LOG_QUIET);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

}  // namespace autoframe
