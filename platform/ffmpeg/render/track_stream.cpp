/*
 * Adds an output stream that mirrors a source audio or subtitle stream, then writes that stream's
 * packets with their times moved so the video's first frame is 0 s. `add` carries over language
 * and disposition, and copies codec parameters only for copied tracks. `copy` shifts and rescales
 * a packet before handing it to `write`, which passes it to the interleaving muxer.
 */
#include "platform/ffmpeg/render/track_stream.h"

#include <cmath>

#include "platform/ffmpeg/errors.h"

namespace autoframe::reframe {

using ffmpeg::cannotWrite;
using ffmpeg::errorText;

Expected<TrackStream> TrackStream::add(AVStream& in, AVFormatContext& output, bool copied,
                                       const std::string& outputName) {
    AVStream* out = avformat_new_stream(&output, nullptr);
    if (!out) return cannotWrite(outputName, errorText(AVERROR(ENOMEM)));
    if (const AVDictionaryEntry* language = av_dict_get(in.metadata, "language", nullptr, 0)) {
        av_dict_set(&out->metadata, "language", language->value, 0);
    }
    out->disposition = in.disposition;
    if (copied) {
        const int rc = avcodec_parameters_copy(out->codecpar, in.codecpar);
        if (rc < 0) return cannotWrite(outputName, errorText(rc));
        // The source container's tag may not be valid in the output container, so it is cleared
        // and the muxer picks its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in.time_base;
    }
    return TrackStream(output, in, *out, outputName);
}

Expected<void> TrackStream::copy(AVPacket& packet, double shift) {
    const AVRational base = in_->time_base;
    // The shift becomes ticks of the input base before rescaling, so the packet keeps the input's
    // precision. For example, 1.5 s on a 1/48000 base subtracts 72000 ticks.
    const std::int64_t ticks = std::llround(shift * base.den / base.num);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts -= ticks;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts -= ticks;
    // The output time base is read at each call, so this still holds if the muxer changed the base
    // when writing its header.
    av_packet_rescale_ts(&packet, base, out_->time_base);
    packet.stream_index = out_->index;
    // A byte position in the source file means nothing in the output.
    packet.pos = -1;
    return write(packet);
}

Expected<void> TrackStream::write(AVPacket& packet) {
    const int rc = av_interleaved_write_frame(output_, &packet);
    if (rc < 0) return cannotWrite(outputName_, errorText(rc));
    return {};
}

}  // namespace autoframe::reframe
