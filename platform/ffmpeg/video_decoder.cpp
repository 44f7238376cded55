#include "platform/ffmpeg/video_decoder.h"

#include <limits>

#include "core/error_codes.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::ffmpeg {

Expected<void> VideoDecoder::open() {
    auto reader = openReader_();
    if (!reader) return std::unexpected(std::move(reader.error()));
    auto video = openVideo(std::move(*reader), name_);
    if (!video) return std::unexpected(std::move(video.error()));
    input_ = std::move(video->input);
    stream_ = video->stream;
    clock_ = PictureClock(video->clock, video->frameInterval);
    if (auto decoding = openDecoding(); !decoding) return decoding;

    // The first picture fixes 0 s (timing/picture_clock.h).
    const double never = -std::numeric_limits<double>::infinity();
    if (auto first = decodeUntil(RequestWindow{never, 0.0}); !first) return first;
    if (held_.empty())
        return cannotDecode(VideoCode::unsupported, name_, "its video stream has no pictures");
    return {};
}

// Starts the seeking at the stream's first keyframe and opens its decoder.
Expected<void> VideoDecoder::openDecoding() {
    const auto firstIndexed = StreamIndex(*stream_).firstEntry();
    seek_.start(firstIndexed.value_or(clock_.stream().origin), firstIndexed.has_value());

    auto decoder = PictureDecoder::open(*stream_, settings_.decoderThreads, name_);
    if (!decoder) return std::unexpected(std::move(decoder.error()));
    decoder_ = std::move(*decoder);
    packet_.reset(av_packet_alloc());
    if (!packet_) return cannotDecode(VideoCode::unsupported, name_, errorText(AVERROR(ENOMEM)));
    return {};
}

AVRational VideoDecoder::sampleAspect(const AVFrame& picture) const {
    return av_guess_sample_aspect_ratio(input_.format.get(), stream_,
                                        const_cast<AVFrame*>(&picture));
}

Expected<void> VideoDecoder::decodeFor(const RequestWindow& request) {
    held_.prune(request);
    if (!held_.needsMore(request.seconds)) return {};
    if (settings_.seekForward && !decoder_.inputEnded() &&
        seek_.shouldSeek(clock_.stream(), request.seconds, StreamIndex(*stream_))) {
        seek_.seekingForRequest();
        seekTo(request.seconds);
    }
    return decodeUntil(request);
}

// Moves the demuxer to the keyframe at or before `seconds` and starts decoding afresh there.
bool VideoDecoder::seekTo(double seconds) {
    const bool fromStart = seconds <= 0.0;
    int rc = av_seek_frame(input_.format.get(), stream_->index,
                           clock_.stream().timestampOf(seconds), AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && fromStart) rc = av_seek_frame(input_.format.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) return false;  // decoding on from where the demuxer stands still finds the frame
    decoder_.restart();
    held_.clear();
    seek_.landed(fromStart);
    needless_.forget();
    return true;
}

// After a landing that cannot serve the window: further back, or the start if that fails.
bool VideoDecoder::seekFurtherBack(const RequestWindow& request) {
    return seekTo(seek_.furtherBack(request.earliest())) || seekTo(0.0);
}

Expected<void> VideoDecoder::decodeUntil(const RequestWindow& request) {
    return decoder_.decode([&] { return held_.needsMore(request.seconds); },
                           [&] { return nextPacket(request); },
                           [&](AVFrame& picture) { return hold(picture, request); });
}

// The next packet of the video stream to decode, or null at the end of the input.
Expected<AVPacket*> VideoDecoder::nextPacket(const RequestWindow& request) {
    AVPacket* packet = packet_.get();
    while (true) {
        auto read = readPacket(*input_.format, *packet, name_);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) {
            if (seek_.landedAfterTheLastKeyframe() && seekFurtherBack(request)) continue;
            return nullptr;
        }
        if (packet->stream_index == stream_->index && takesPacket(*packet, request)) {
            leaveOutIfNeedless(*packet, request);
            return packet;
        }
        av_packet_unref(packet);
    }
}

bool VideoDecoder::takesPacket(const AVPacket& packet, const RequestWindow& request) {
    const bool keyframe = packet.flags & AV_PKT_FLAG_KEY;
    switch (seek_.read(clock_.stream(), packet.dts, packet.pts, keyframe, request.seconds)) {
        case SeekPolicy::Verdict::decode: return true;
        case SeekPolicy::Verdict::passOver: return false;
        case SeekPolicy::Verdict::landedTooLate:
            if (seekFurtherBack(request)) return false;
            seek_.takeWhatThereIs();  // cannot go back: take what there is
            return true;
    }
    return true;
}

// Needless frames are left out only when nothing refers to them. Leaving out needless reference
// B-frames as well (B-pyramid) would decode a fifth less at one request a second on the benchmark
// clip, but it changes pictures: there the P-frames stay the same and the B-frames do not, as the
// H.264 decoder fills the gap in frame numbers with a stand-in that enters their reference lists.
void VideoDecoder::leaveOutIfNeedless(const AVPacket& packet, const RequestWindow& request) {
    const bool needless = settings_.skipNonReference && packet.pts != AV_NOPTS_VALUE &&
                          needless_.canLeaveOut(clock_.stream(), packet.pts, request.seconds);
    decoder_.codec().skip_frame = needless ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

// Keeps the picture just decoded if it may answer the request, with its time.
Expected<void> VideoDecoder::hold(AVFrame& picture, const RequestWindow& request) {
    const double at = clock_.place(presentationTimestamp(picture), picture.pkt_duration).seconds;
    if (!held_.wants(at)) return {};
    FrameOwner taken(av_frame_alloc());
    if (!taken) return cannotDecode(VideoCode::cannotDecode, name_, errorText(AVERROR(ENOMEM)));
    av_frame_move_ref(taken.get(), &picture);
    held_.add(std::move(taken), at, request);
    return {};
}

}  // namespace autoframe::ffmpeg
