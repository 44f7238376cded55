/*
 * Drives one FFmpeg decoder through its send/receive cycle. open makes the codec context and the
 * one reusable picture. decode receives pictures and fetches a packet only when the decoder
 * answers EAGAIN, and send feeds that packet, a null packet marking the end of input. Two flags
 * carry state across calls: inputEnded_ once the null packet has gone in, and drained_ once the
 * decoder has nothing more. restart flushes the decoder and clears both flags, so decode can run
 * again after a seek.
 */
#include "platform/ffmpeg/picture_decoder.h"

#include "core/error_codes.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::ffmpeg {

Expected<PictureDecoder> PictureDecoder::open(const AVStream& stream, int threads,
                                              const std::string& name) {
    auto codec = openDecoder(stream, threads, name);
    if (!codec) return std::unexpected(std::move(codec.error()));
    PictureDecoder decoder;
    decoder.name_ = name;
    decoder.codec_ = std::move(*codec);
    // One frame is allocated here and reused for every picture; each picture is unreferenced after
    // use, so the next receive finds the frame empty.
    decoder.picture_.reset(av_frame_alloc());
    if (!decoder.picture_)
        return cannotDecode(VideoCode::unsupported, name, errorText(AVERROR(ENOMEM)));
    return decoder;
}

Expected<void> PictureDecoder::decode(const std::function<bool()>& more, const NextPacket& next,
                                      const PictureSink& take) {
    // Each turn receives before it feeds, so pictures the decoder already holds are given before
    // more input is read.
    while (more() && !drained_) {
        AVFrame& picture = *picture_;
        const int rc = avcodec_receive_frame(codec_.get(), &picture);
        if (rc == 0) {
            if (picture.width > largestSide || picture.height > largestSide) {
                auto refused = tooLarge(name_, picture.width, picture.height);
                // The frame is emptied before the error returns, keeping it ready for a later
                // receive.
                av_frame_unref(&picture);
                return refused;
            }
            auto taken = take(picture);
            av_frame_unref(&picture);
            if (!taken) return taken;
        } else if (rc == AVERROR(EAGAIN) && !inputEnded_) {
            auto packet = next();
            if (!packet) return std::unexpected(std::move(packet.error()));
            if (auto sent = send(*packet); !sent) return sent;
        } else if (rc == AVERROR_EOF || rc == AVERROR(EAGAIN)) {
            drained_ = true;
        } else if (rc != AVERROR_INVALIDDATA) {  // a damaged picture is passed over
            return cannotDecode(VideoCode::cannotDecode, name_, errorText(rc));
        }
    }
    return {};
}

// A packet, or null: the input has ended and the decoder is to give what it holds.
Expected<void> PictureDecoder::send(AVPacket* packet) {
    const int rc = avcodec_send_packet(codec_.get(), packet);
    if (packet) {
        av_packet_unref(packet);
        if (rc < 0 && rc != AVERROR_INVALIDDATA) {  // a damaged packet is passed over
            return cannotDecode(VideoCode::cannotDecode, name_, errorText(rc));
        }
        return {};
    }
    inputEnded_ = true;
    if (rc < 0 && rc != AVERROR_EOF)
        return cannotDecode(VideoCode::cannotDecode, name_, errorText(rc));
    return {};
}

void PictureDecoder::restart() {
    avcodec_flush_buffers(codec_.get());
    inputEnded_ = false;
    drained_ = false;
}

}  // namespace autoframe::ffmpeg
