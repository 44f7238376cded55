/*
 * Builds, from the source's streams taken in index order, a map from input stream to the output
 * track that stands for it, then routes each demuxed packet by its stream index to that track.
 * Audio streams get an AudioTrack that re-encodes them, and subtitle streams the container holds
 * get a TrackStream that copies their packets. open must run before take, and finish after the
 * last packet, so that the audio encoders give up what they still hold.
 */
#include "platform/ffmpeg/render/kept_tracks.h"

#include "core/text.h"

namespace autoframe::reframe {

bool takesSubtitlesAsItIs(OutputContainer container, const AVOutputFormat& format,
                          AVCodecID codec) {
    // For MP4 and MOV only mov_text passes, whatever the muxer would report.
    if (container != OutputContainer::matroska) return codec == AV_CODEC_ID_MOV_TEXT;
    // avformat_query_codec gives 1 only for a codec the muxer holds; 0 or a negative (unknown)
    // counts as not held.
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) == 1;
}

Expected<KeptTracks> KeptTracks::open(AVFormatContext& input, int videoStream,
                                      AVFormatContext& output, OutputContainer container,
                                      const TrackNames& names,
                                      std::int64_t audioBitRatePerChannel) {
    KeptTracks kept;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        AVStream& in = *input.streams[i];
        if (int(i) == videoStream) continue;
        const AVCodecID codec = in.codecpar->codec_id;
        Track track;
        if (in.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            auto audio = AudioTrack::open(in, output, container, names.input, names.output,
                                          audioBitRatePerChannel);
            if (!audio) return std::unexpected(std::move(audio.error()));
            track.audio = std::move(*audio);
        } else if (in.codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            if (!takesSubtitlesAsItIs(container, *output.oformat, codec)) {
                kept.leftOut_.push_back("subtitle track " + std::to_string(i) + " (" +
                                        avcodec_get_name(codec) + ") of " + quoted(names.input) +
                                        " is left out: " + std::string(containerName(container)) +
                                        " cannot hold it");
                continue;
            }
            auto copied = TrackStream::add(in, output, true, names.output);
            if (!copied) return std::unexpected(std::move(copied.error()));
            track.copied.emplace(std::move(*copied));
        } else {
            continue;
        }
        // Undoes the source video's discarding of this stream, so the demuxer hands its packets on
        // to take.
        in.discard = AVDISCARD_DEFAULT;
        kept.tracks_.emplace(int(i), std::move(track));
    }
    return kept;
}

Expected<void> KeptTracks::take(AVPacket& packet, double shift) {
    const auto found = tracks_.find(packet.stream_index);
    // A packet of a stream not kept is dropped without an error.
    if (found == tracks_.end()) return {};
    Track& track = found->second;
    return track.audio ? track.audio->take(packet, shift) : track.copied->copy(packet, shift);
}

Expected<void> KeptTracks::finish() {
    for (auto& [index, track] : tracks_) {
        if (!track.audio) continue;
        // Stops at the first audio track that fails, leaving later ones unflushed.
        if (auto finished = track.audio->finish(); !finished) return finished;
    }
    return {};
}

std::vector<AudioHandling> KeptTracks::audio() const {
    std::vector<AudioHandling> handling;
    for (const auto& [index, track] : tracks_) {
        if (track.audio) handling.push_back(track.audio->handling());
    }
    return handling;
}

}  // namespace autoframe::reframe
