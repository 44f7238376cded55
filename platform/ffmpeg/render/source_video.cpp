/*
 * Opens the source through a regular-file reader, picks its video stream and keeps its display
 * turn beside it. It also gives upright sizes without any shrinking limit, and drives a picture
 * decoder over the whole input: a packet-pulling callback hands video packets to the decoder and
 * passes every other packet to an optional sink.
 */
#include "platform/ffmpeg/render/source_video.h"

#include "core/error_codes.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::reframe {

using namespace ffmpeg;

Expected<SourceVideo> openSourceVideo(const std::string& path) {
    auto reader = openRegularFile(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    auto opened = openVideo(std::move(*reader), path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const Orientation orientation = displayOrientation(*opened->stream);
    return SourceVideo{std::move(*opened), orientation};
}

Size uprightSizeOf(int storedWidth, int storedHeight, AVRational sampleAspect,
                   Orientation orientation) {
    // No shrinking: the largest side that wide pixels can reach.
    return uprightSize(storedWidth, storedHeight, sampleAspect, orientation, 64 * largestSide);
}

Expected<void> decodeWholeVideo(SourceVideo& video, PictureDecoder& decoder,
                                const std::string& name, const PictureSink& picture,
                                const PacketSink& other) {
    // One packet is reused for every read. A packet of another stream is released right after the
    // sink sees it, so a sink that keeps its data must take its own reference.
    PacketOwner packet(av_packet_alloc());
    if (!packet) return cannotDecode(VideoCode::unsupported, name, errorText(AVERROR(ENOMEM)));
    AVFormatContext& format = *video.input.format;
    // Each call skips past other streams' packets and returns the next video packet, null at the
    // end of the input, or the read's error.
    const auto next = [&]() -> Expected<AVPacket*> {
        while (true) {
            auto read = readPacket(format, *packet, name);
            if (!read) return std::unexpected(std::move(read.error()));
            if (!*read) return nullptr;
            if (packet->stream_index == video.stream->index) return packet.get();
            // Without a sink, other packets are simply dropped. A sink's failure ends decoding
            // with its error, after the packet is released.
            auto taken = other ? other(*packet) : Expected<void>{};
            av_packet_unref(packet.get());
            if (!taken) return std::unexpected(std::move(taken.error()));
        }
    };
    return decoder.decode([] { return true; }, next, picture);
}

}  // namespace autoframe::reframe
