/*
 * Builds the Error values for failures in reading and writing video; each description quotes the
 * file name and adds a reason, with av_strerror supplying FFmpeg's text for its codes.
 */
#include "platform/ffmpeg/errors.h"
#include "core/error_codes.h"

extern "C" {
#include <libavutil/error.h>
}

namespace autoframe::ffmpeg {

std::string errorText(int code) {
    // Zeroed so that the text is terminated even if nothing is written.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);  // writes a generic text for unknown codes
    return text;
}

std::unexpected<Error> videoError(VideoCode code, std::string description) {
    return fail(code, std::move(description));
}

std::unexpected<Error> cannotOpen(const std::string& name, const std::string& reason) {
    return videoError(VideoCode::cannotOpen, "cannot open " + quoted(name) + ": " + reason);
}

std::unexpected<Error> cannotDecode(VideoCode code, const std::string& name,
                                    const std::string& reason) {
    return videoError(code, "cannot decode " + quoted(name) + ": " + reason);
}

// E.g. "'clip.mp4' has pictures of 20000x1080 pixels; at most 16384x16384 are supported".
std::unexpected<Error> tooLarge(const std::string& name, int width, int height) {
    return videoError(VideoCode::unsupported, quoted(name) + " has pictures of " +
                                                  std::to_string(width) + "x" +
                                                  std::to_string(height) + " pixels; at most " +
                                                  std::to_string(largestSide) + "x" +
                                                  std::to_string(largestSide) + " are supported");
}

std::unexpected<Error> cannotWrite(const std::string& target, const std::string& reason) {
    // Write failures carry a ReframeCode rather than a VideoCode.
    return fail(ReframeCode::cannotWriteVideo, "cannot write " + quoted(target) + ": " + reason);
}

}  // namespace autoframe::ffmpeg
