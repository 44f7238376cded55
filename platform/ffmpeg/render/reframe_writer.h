#pragma once

// Renders the reframed videos: every frame of the source, decoded once, cut to each output's
// crop window, scaled to that output's size (or into a placement inside it, over a fill), encoded
// with the source's timestamps (in the codec chosen, 8 or 10 bits as the source; without a choice
// 8-bit video as H.264, HDR and 10-bit video as 10-bit HEVC) and
// muxed into MP4, MOV or Matroska with the source's audio and subtitle tracks
// (platform/ffmpeg/render/kept_tracks.h), into files the caller opened.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/reframe_media.h"
#include "platform/ffmpeg/render/audio_track.h"
#include "platform/ffmpeg/render/crop_geometry.h"
#include "platform/ffmpeg/render/frame_times.h"

namespace autoframe::reframe {

// How the output is encoded.
struct EncodeSettings {
    // The codec, its crf and preset; what is not chosen is the codec's default
    // (core/video_codec.h), and without a codec 8-bit video is written as H.264, HDR and 10-bit
    // video as HEVC.
    EncodeChoice choice;
    // Audio that the container cannot hold as it is is encoded as AAC at this rate per channel.
    std::int64_t audioBitRatePerChannel = 96000;
};

struct RenderProgress {
    std::size_t framesDone = 0;
    std::size_t framesTotal = 0;  // 0: not known
    double secondsDone = 0.0;     // where the frames done end in the source
    double secondsTotal = 0.0;    // the source's duration; 0: not known
};

// A view of the source in an output frame: the window, in upright source pixels, and where it
// lands in the output, in output pixels: 0 x 0 for the whole output, else a rectangle inside it
// (corners moved out to even pixels).
struct ViewInOutput {
    SourceWindow window;
    PixelRect placement;
};

// What one output frame shows: the first view (`window` at `placement`: 0 x 0 for the whole
// output, a plain crop) and the others in `more`, drawn after it; the rest of the output the
// request's fill, a blurred one made from `fillFrom` (upright source pixels; 0 x 0 for the whole
// picture) scaled to cover the output.
struct FrameView {
    FrameView() = default;
    FrameView(SourceWindow window, PixelRect placement, std::vector<ViewInOutput> more = {},
              PixelRect fillFrom = {})
        : window(window), placement(placement), more(std::move(more)), fillFrom(fillFrom) {}
    SourceWindow window;
    PixelRect placement;
    std::vector<ViewInOutput> more;
    PixelRect fillFrom;
    bool wholeOutput() const { return more.empty() && placement.empty(); }
};

// The view of the source frame shown at `seconds` (the helper's clock, as frameTimes gives it).
// An error ends the render with that error.
using WindowForFrame = std::function<Expected<FrameView>(double seconds)>;
using ProgressReport = std::function<void(const RenderProgress&)>;

// One output of a render: its file, container, size and windows.
struct OutputRequest {
    std::string output;  // the output's name, for messages
    // The file that receives the whole output: open for writing, seekable, empty. The render
    // writes into it and neither closes it nor creates, renames or removes any file.
    int descriptor = -1;
    OutputContainer container = OutputContainer::mp4;
    Size size;  // even sides, never larger than the windows
    WindowForFrame window;
    Fill fill = Fill::none;  // around views placed inside the output
};

// The source decoded once, each picture cut, encoded and muxed into every output in turn.
struct RenderRequest {
    std::string input;
    std::vector<OutputRequest> outputs;  // at least one
    // An HLG or PQ source tone-mapped to 8-bit BT.709 SDR (platform/ffmpeg/tone_map.h); else an
    // HDR or 10-bit source is written in 10 bits with its colour description, mastering display
    // and content light level.
    bool sdr = false;
    ProgressReport progress;             // called after every frame; may be empty
    std::size_t expectedFrames = 0;  // frameTimes' count, for the progress (else the container's)
    EncodeSettings encode;
};

// What went into one output besides its video.
struct OutputSummary {
    std::vector<AudioHandling> audio;  // each audio track's, in the source's order
    std::vector<std::string> leftOut;  // a line for each track left out with a reason to tell
};

struct RenderSummary {
    std::size_t frames = 0;              // rendered into every output
    std::vector<OutputSummary> outputs;  // in the request's order
};

// Windows reaching past the picture's edges are moved inside it, larger ones shrink to it; the
// window's corner is rounded to whole pixels on the chroma grid of the source (2 for 4:2:0), its
// size to whole pixels. On failure each file holds what was written into it until then.
Expected<RenderSummary> renderReframe(const RenderRequest& request);

}  // namespace autoframe::reframe
