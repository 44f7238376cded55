/*
 * Opens an input's video for decoding and reads facts about it through FFmpeg. openVideo opens the
 * byte input, probes its streams under a pixel cap, keeps one video stream and has the demuxer
 * discard the rest, then derives that stream's clock and nominal frame interval. openDecoder
 * builds a decoder for the chosen stream under the same cap. The remaining functions read packets,
 * picture times, durations and orientation. StreamIndex serves the demuxer's current keyframe
 * index through the KeyframeIndex interface.
 */
#include "platform/ffmpeg/video_stream.h"

#include <vector>

#include "core/error_codes.h"
#include "core/text.h"
#include "platform/ffmpeg/errors.h"

namespace autoframe::ffmpeg {

// The timing code's noTimestamp and FFmpeg's AV_NOPTS_VALUE must be the same value, so timestamps
// pass between them unconverted.
static_assert(AV_NOPTS_VALUE == noTimestamp);

Expected<void> readStreamInfo(AVFormatContext& input, const std::string& name) {
    // avformat_find_stream_info takes one options dictionary per stream, indexed like
    // input.streams.
    std::vector<AVDictionary*> probeOptions(input.nb_streams, nullptr);
    // The limit is a pixel count, largestSide squared; it is computed in 64 bits so the product
    // cannot overflow int.
    const std::string pixelLimit = std::to_string(std::int64_t(largestSide) * largestSide);
    for (auto& options : probeOptions) av_dict_set(&options, "max_pixels", pixelLimit.c_str(), 0);
    // With no streams the vector is empty, and null is passed instead of its data pointer.
    const int rc =
        avformat_find_stream_info(&input, probeOptions.empty() ? nullptr : probeOptions.data());
    // The dictionaries are freed whether or not probing succeeded.
    for (auto& options : probeOptions) av_dict_free(&options);
    if (rc < 0) {
        return videoError(VideoCode::cannotReadStreams,
                          "cannot read the streams of " + quoted(name) + ": " + errorText(rc));
    }
    return {};
}

Expected<AVStream*> chooseVideoStream(AVFormatContext& input, const std::string& name) {
    int chosen = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const auto isPicture = [&](unsigned i) {
        return input.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC;
    };
    // A negative result from av_find_best_stream means no video stream was found; it skips this
    // search and fails below.
    if (chosen >= 0 && isPicture(unsigned(chosen))) {
        // A cover picture is not the video: take the largest other video stream, if any.
        chosen = -1;
        // Starting below zero lets even a 0x0 stream be chosen; the strict comparison keeps the
        // earliest of equally large streams.
        std::int64_t largest = -1;
        for (unsigned i = 0; i < input.nb_streams; ++i) {
            const AVCodecParameters* p = input.streams[i]->codecpar;
            if (p->codec_type != AVMEDIA_TYPE_VIDEO || isPicture(i)) continue;
            if (std::int64_t(p->width) * p->height > largest) {
                largest = std::int64_t(p->width) * p->height;
                chosen = int(i);
            }
        }
    }
    if (chosen < 0)
        return videoError(VideoCode::noVideoStream, quoted(name) + " has no video stream");
    // Discarded streams are skipped by av_read_frame, so readPacket mostly returns packets of the
    // chosen stream.
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        input.streams[i]->discard = int(i) == chosen ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return input.streams[chosen];
}

Expected<StreamClock> clockOf(const AVFormatContext& input, const AVStream& stream,
                              const std::string& name) {
    const AVRational timeBase = stream.time_base;
    if (timeBase.num <= 0 || timeBase.den <= 0) {
        return videoError(VideoCode::noVideoStream,
                          quoted(name) + " has a video stream without a time base");
    }
    // Origin stays 0 when neither the stream nor the container states a start.
    StreamClock clock{timeBase.num, timeBase.den, 0};
    if (stream.start_time != AV_NOPTS_VALUE) {
        clock.origin = stream.start_time;
    } else if (input.start_time != AV_NOPTS_VALUE) {
        // The container's start is in AV_TIME_BASE units (microseconds); for example, 1.5 s at a
        // time base of 1/90000 becomes 135000.
        clock.origin = av_rescale_q(input.start_time, AV_TIME_BASE_Q, timeBase);
    }
    return clock;
}

Expected<OpenedVideo> openVideo(std::unique_ptr<ByteReader> reader, const std::string& name) {
    auto input = openByteInput(std::move(reader), name);
    if (!input) return std::unexpected(std::move(input.error()));
    OpenedVideo video;
    video.input = std::move(*input);
    AVFormatContext& format = *video.input.format;
    if (auto info = readStreamInfo(format, name); !info)
        return std::unexpected(std::move(info.error()));
    auto stream = chooseVideoStream(format, name);
    if (!stream) return std::unexpected(std::move(stream.error()));
    video.stream = *stream;
    auto clock = clockOf(format, *video.stream, name);
    if (!clock) return std::unexpected(std::move(clock.error()));
    video.clock = *clock;
    video.frameInterval = nominalFrameInterval(*video.stream);
    return video;
}

Expected<bool> readPacket(AVFormatContext& input, AVPacket& packet, const std::string& name) {
    const int rc = av_read_frame(&input, &packet);
    if (rc >= 0) return true;
    // A failed read counts as the end, not an error, when it is EOF or the byte stream has reached
    // its end.
    if (rc != AVERROR_EOF && !avio_feof(input.pb)) {
        return videoError(VideoCode::cannotDecode,
                          "cannot read " + quoted(name) + ": " + errorText(rc));
    }
    return false;
}

std::int64_t presentationTimestamp(const AVFrame& frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

std::optional<double> statedDuration(const AVFormatContext& input, const AVStream& stream) {
    // A zero or negative duration counts as not stated, as does AV_NOPTS_VALUE.
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        return double(stream.duration) * av_q2d(stream.time_base);
    }
    if (input.duration != AV_NOPTS_VALUE && input.duration > 0) {
        return double(input.duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

double nominalFrameInterval(const AVStream& stream) {
    // The average rate is preferred; for example, 30000/1001 gives an interval of 1001/30000,
    // about 0.0334 s.
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? double(rate.den) / rate.num : 0.0;
}

Expected<CodecContextOwner> openDecoder(const AVStream& stream, int threads,
                                        const std::string& name) {
    const AVCodecParameters* parameters = stream.codecpar;
    // Oversized streams are refused before any decoder is allocated.
    if (parameters->width > largestSide || parameters->height > largestSide) {
        return tooLarge(name, parameters->width, parameters->height);
    }
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        return cannotDecode(
            VideoCode::unsupported, name,
            "no decoder for " + std::string(avcodec_get_name(parameters->codec_id)) + " video");
    }
    CodecContextOwner decoder(avcodec_alloc_context3(codec));
    if (!decoder) return cannotDecode(VideoCode::unsupported, name, errorText(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(decoder.get(), parameters);
    // The settings are applied only when copying the parameters succeeded; a failure from either
    // step reaches the same error through rc.
    if (rc >= 0) {
        decoder->pkt_timebase = stream.time_base;
        decoder->thread_count = threads;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        decoder->max_pixels = std::int64_t(largestSide) * largestSide;
        rc = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (rc < 0) {
        return videoError(VideoCode::unsupported, "cannot open the " + std::string(codec->name) +
                                                      " decoder for " + quoted(name) + ": " +
                                                      errorText(rc));
    }
    return decoder;
}

Orientation displayOrientation(const AVStream& stream) {
    std::size_t matrixSize = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
    // A display matrix is 3x3 int32; shorter side data is ignored and orientationOf gets null.
    return orientationOf(matrixSize >= 9 * sizeof(std::int32_t) ? matrix : nullptr);
}

std::optional<std::int64_t> StreamIndex::keyframeAtOrBefore(std::int64_t timestamp) const {
    const AVIndexEntry* keyframe =
        avformat_index_get_entry_from_timestamp(&stream_, timestamp, AVSEEK_FLAG_BACKWARD);
    if (!keyframe) return std::nullopt;
    return keyframe->timestamp;
}

std::optional<std::int64_t> StreamIndex::lastEntry() const {
    const int entries = avformat_index_get_entries_count(&stream_);
    if (entries <= 0) return std::nullopt;
    // The last entry's timestamp is read, relying on the demuxer's index being in timestamp order.
    return avformat_index_get_entry(&stream_, entries - 1)->timestamp;
}

std::optional<std::int64_t> StreamIndex::firstEntry() const {
    if (avformat_index_get_entries_count(&stream_) <= 0) return std::nullopt;
    return avformat_index_get_entry(&stream_, 0)->timestamp;
}

}  // namespace autoframe::ffmpeg
