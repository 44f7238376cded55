#pragma once

// A track of the source (audio, subtitles) and its stream in the reframed output.

#include <string>

#include "core/error.h"
#include "platform/ffmpeg/owners.h"

namespace autoframe::reframe {

class TrackStream {
public:
    // Adds the output stream for the input stream `in`, with its language and disposition (the
    // default track stays the default); with `copied`, its codec parameters too, the muxer
    // choosing its own tag for the codec.
    static Expected<TrackStream> add(AVStream& in, AVFormatContext& output, bool copied,
                                     const std::string& outputName);

    AVStream& in() const { return *in_; }
    AVStream& out() const { return *out_; }
    const AVOutputFormat& muxer() const { return *output_->oformat; }

    // Writes a packet of the input stream as it is, its times moved back by `shift` seconds (the
    // video's first frame is 0 s in the output).
    Expected<void> copy(AVPacket& packet, double shift);
    // Writes a packet already on the output stream's time base.
    Expected<void> write(AVPacket& packet);

private:
    TrackStream(AVFormatContext& output, AVStream& in, AVStream& out, std::string outputName)
        : output_(&output), in_(&in), out_(&out), outputName_(std::move(outputName)) {}

    AVFormatContext* output_;
    AVStream* in_;
    AVStream* out_;
    std::string outputName_;
};

}  // namespace autoframe::reframe
