#pragma once

// The decoding half of the frame source: the chosen stream of one input decoded on demand, with
// the pictures that may still answer a request held on the stream's own timeline.

#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/error_codes.h"
#include "platform/ffmpeg/byte_input.h"
#include "platform/ffmpeg/decode_settings.h"
#include "platform/ffmpeg/owners.h"
#include "platform/ffmpeg/picture.h"
#include "platform/ffmpeg/picture_decoder.h"
#include "platform/ffmpeg/tone_map.h"
#include "platform/ffmpeg/video_stream.h"
#include "timing/held_frames.h"
#include "timing/picture_clock.h"
#include "timing/seek_policy.h"

namespace autoframe::ffmpeg {

// Opens at the first use, seeks forward when that skips decoding, and keeps the decoded pictures
// that may still answer a request.
class VideoDecoder {
public:
    using OpenReader = std::function<Expected<std::unique_ptr<ByteReader>>()>;
    using Held = HeldFrames<FrameOwner>;

    VideoDecoder(std::string name, OpenReader openReader, const DecodeSettings& settings)
        : name_(std::move(name)), openReader_(std::move(openReader)), settings_(settings) {}

    // Opens the input and its stream and decodes the first picture, which fixes 0 s.
    Expected<void> open();
    // Decodes until the held pictures can answer the request (or the stream has ended).
    Expected<void> decodeFor(const RequestWindow& request);

    const Held& held() const { return held_; }
    // The decoder has given its last picture: nothing follows what is held.
    bool drained() const { return decoder_.drained(); }
    // Where the video ends (the end of the latest picture decoded), once nothing follows what is
    // held.
    std::optional<double> videoEnd() const {
        return decoder_.drained() ? clock_.end() : std::nullopt;
    }
    // How the stream's pictures are turned for display.
    Orientation orientation() const { return displayOrientation(*stream_); }
    // The stream's colour description.
    StreamColor color() const { return streamColorOf(*stream_); }
    // How long the stream lasts as the container states it (else the whole input), in seconds.
    std::optional<double> statedDuration() const {
        return ffmpeg::statedDuration(*input_.format, *stream_);
    }
    // The shape of the picture's pixels, from the picture, the stream or the container.
    AVRational sampleAspect(const AVFrame& picture) const;

private:
    Expected<void> openDecoding();
    bool seekTo(double seconds);
    bool seekFurtherBack(const RequestWindow& request);
    Expected<void> decodeUntil(const RequestWindow& request);
    Expected<AVPacket*> nextPacket(const RequestWindow& request);
    bool takesPacket(const AVPacket& packet, const RequestWindow& request);
    void leaveOutIfNeedless(const AVPacket& packet, const RequestWindow& request);
    Expected<void> hold(AVFrame& picture, const RequestWindow& request);

    std::string name_;
    OpenReader openReader_;
    DecodeSettings settings_;

    // Released in reverse: the decoder before the input it decodes.
    ByteInput input_;
    PictureDecoder decoder_;
    PacketOwner packet_;

    AVStream* stream_ = nullptr;
    PictureClock clock_;  // the pictures' times: 0 s at the first

    Held held_;
    SeekPolicy seek_;
    NeedlessFrames needless_;
};

}  // namespace autoframe::ffmpeg
