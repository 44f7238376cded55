#pragma once

// What reframing needs from the platform besides the helper's analysis: every frame's time and
// the rendering of the cropped video.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/frame.h"
#include "core/pixel_rect.h"
#include "core/video_codec.h"

namespace autoframe::reframe {

// The container of the reframed video (reframe/output_container.h chooses it by the name).
enum class OutputContainer { mp4, mov, matroska };

// The container as messages name it: "MP4", "MOV", "Matroska".
constexpr std::string_view containerName(OutputContainer container) {
    switch (container) {
        case OutputContainer::mp4: return "MP4";
        case OutputContainer::mov: return "MOV";
        case OutputContainer::matroska: return "Matroska";
    }
    return "?";
}

struct SourceFrames {
    // Every frame of the video stream the helper reads, in display order, on the helper's clock
    // (0 s at the first frame).
    std::vector<double> seconds;
    // The upright picture at full resolution (display turn and pixel shape applied): the space
    // of the crop windows.
    Size upright;
    // Where the last frame ends.
    double endSeconds = 0.0;
};

// One output of a render: a shape of the source, with its own file, container and windows.
struct RenderOutput {
    std::string output;  // the name the user gave, for messages
    // An open, empty, seekable file, open for writing, that receives the whole output; the
    // render neither closes it nor creates, renames or removes any file.
    int descriptor = -1;
    OutputContainer container = OutputContainer::mp4;
    // Even sides: the plan's (never larger than the windows) or the size asked for, the plan's
    // placements scaled to it (reframe/output_size.h).
    Size outputSize;
    // The window planned for each source frame with the frame's time (as sourceFrames gave it),
    // in time order: each frame rendered takes the window planned for its time.
    std::vector<PlannedFrame> frames;
    // What fills the output around a placement that does not cover it.
    Fill fill = Fill::none;
};

// The source decoded once, each picture rendered into every output.
struct RenderJob {
    std::string input;
    std::vector<RenderOutput> outputs;  // at least one
    // An HDR source (HLG or PQ) written as 8-bit BT.709 SDR; else it stays HDR, in 10 bits.
    bool sdr = false;
    EncodeChoice encode;  // the same for every output
    // Called as frames are done in every output (may be empty).
    std::function<void(std::size_t framesDone)> progress;
};

class ReframeMedia {
public:
    virtual ~ReframeMedia() = default;
    virtual Expected<SourceFrames> sourceFrames(const std::string& video) = 0;
    // Writes every output into its file. Tracks of the input that an output leaves out come back
    // as one line each (no line feed), for standard error; a line that several outputs would
    // give (the same container) comes once.
    virtual Expected<std::vector<std::string>> render(const RenderJob& job) = 0;
};

}  // namespace autoframe::reframe
