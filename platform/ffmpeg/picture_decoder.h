#pragma once

// A video stream's decoder and the one send/receive loop over it: packets in, pictures out, an
// empty packet at the end of the input for the pictures the decoder holds back.

#include <functional>
#include <string>

#include "core/error.h"
#include "platform/ffmpeg/owners.h"

namespace autoframe::ffmpeg {

// The next packet for the decoder, or null at the end of the input. The loop unreferences it
// once sent.
using NextPacket = std::function<Expected<AVPacket*>()>;
// Takes a decoded picture; the loop unreferences it after.
using PictureSink = std::function<Expected<void>(AVFrame& picture)>;

class PictureDecoder {
public:
    PictureDecoder() = default;

    // The opened decoder for the stream, on `threads` threads (0: as many as FFmpeg finds
    // useful); `name` stands for the input in error descriptions.
    static Expected<PictureDecoder> open(const AVStream& stream, int threads,
                                         const std::string& name);

    // Gives the decoder's pictures to `take`, in display order, while `more()` says so and the
    // decoder has pictures left; whenever it wants input it gets the packet `next()` gives (or the
    // end of the input). Damaged packets and pictures are passed over; a picture larger than
    // largestSide on either side is an error.
    Expected<void> decode(const std::function<bool()>& more, const NextPacket& next,
                          const PictureSink& take);

    // The input has ended: the decoder was told to give what it holds back.
    bool inputEnded() const { return inputEnded_; }
    // The decoder has given its last picture.
    bool drained() const { return drained_; }
    // Forgets what the decoder holds and that the input ended: decoding starts afresh at the next
    // packet (after a seek).
    void restart();
    // The codec's settings, such as which frames it may leave out.
    AVCodecContext& codec() { return *codec_; }

private:
    Expected<void> send(AVPacket* packet);

    std::string name_;
    CodecContextOwner codec_;
    FrameOwner picture_;
    bool inputEnded_ = false;
    bool drained_ = false;
};

}  // namespace autoframe::ffmpeg
