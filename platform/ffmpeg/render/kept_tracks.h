#pragma once

// The source's tracks besides its video in the reframed output, in the source's order: every
// audio track (see audio_track.h), and every subtitle track whose codec the container holds, its
// packets copied as they are. A subtitle track the container cannot hold is left out with a line
// saying so; data, attachments and other video streams are left out without one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/reframe_media.h"
#include "platform/ffmpeg/owners.h"
#include "platform/ffmpeg/render/audio_track.h"
#include "platform/ffmpeg/render/track_stream.h"

namespace autoframe::reframe {

// Whether subtitles of the codec go into the container (muxed by `format`) as they are: timed
// text (mov_text) for MP4 and MOV, whatever its muxer holds for Matroska.
bool takesSubtitlesAsItIs(OutputContainer container, const AVOutputFormat& format, AVCodecID codec);

struct TrackNames {
    std::string input;
    std::string output;
};

class KeptTracks {
public:
    // Adds the output's streams for the tracks kept, after the streams already there, and takes
    // them back from the demuxer (the source video discards all but its video stream).
    static Expected<KeptTracks> open(AVFormatContext& input, int videoStream,
                                     AVFormatContext& output, OutputContainer container,
                                     const TrackNames& names, std::int64_t audioBitRatePerChannel);

    bool keeps(int inputStream) const { return tracks_.contains(inputStream); }

    // Writes what a packet of a kept track holds, its times moved back by `shift` seconds (the
    // video's first frame is 0 s in the output).
    Expected<void> take(AVPacket& packet, double shift);
    // Writes what the audio encoders still hold.
    Expected<void> finish();

    // How each audio track went in, in the source's order.
    std::vector<AudioHandling> audio() const;
    // One line for each track left out with a reason to tell, e.g. "subtitle track 2 (subrip) of
    // 'in.mkv' is left out: MP4 cannot hold it".
    const std::vector<std::string>& leftOut() const { return leftOut_; }

private:
    struct Track {
        std::unique_ptr<AudioTrack> audio;  // an audio track
        std::optional<TrackStream> copied;  // else a subtitle track, copied
    };
    std::map<int, Track> tracks_;  // by input stream, in the source's order
    std::vector<std::string> leftOut_;
};

}  // namespace autoframe::reframe
