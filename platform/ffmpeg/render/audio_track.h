#pragma once

// An audio track of the source in the reframed output: its packets copied unchanged when the
// output's container holds its codec, else decoded and encoded again as AAC.

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/reframe_media.h"
#include "platform/ffmpeg/owners.h"
#include "platform/ffmpeg/render/track_stream.h"

namespace autoframe::reframe {

enum class AudioHandling { copied, encodedAsAac };

// Whether audio of the codec goes into the container (muxed by `format`) as it is: for MP4 the
// codecs players take there (AAC, MP3, MP2, ALAC, Opus, AC-3, E-AC-3), for MOV and Matroska
// whatever their muxer holds (for MOV, less FLAC, Opus and TrueHD, which it writes into MP4 only).
bool takesAudioAsItIs(OutputContainer container, const AVOutputFormat& format, AVCodecID codec);

class AudioTrack {
public:
    // Adds the output stream for the input's audio stream `in` (the caller takes it back from
    // the demuxer). `bitRatePerChannel` is for encoding as AAC.
    static Expected<std::unique_ptr<AudioTrack>> open(AVStream& in, AVFormatContext& output,
                                                      OutputContainer container,
                                                      const std::string& inputName,
                                                      const std::string& outputName,
                                                      std::int64_t bitRatePerChannel);

    AudioHandling handling() const {
        return encoder_ ? AudioHandling::encodedAsAac : AudioHandling::copied;
    }

    // Writes what the packet holds, its times moved back by `shift` seconds (the video's first
    // frame is 0 s in the output).
    Expected<void> take(AVPacket& packet, double shift);
    // Writes what the encoder still holds.
    Expected<void> finish();

private:
    explicit AudioTrack(TrackStream stream) : stream_(std::move(stream)) {}
    Expected<void> openEncoding();
    Expected<void> encodeDecoded();
    Expected<void> resample(const std::uint8_t** samples, int count);
    Expected<void> encodeQueued(bool all);
    Expected<void> sendToEncoder(AVFrame* frame);
    std::unexpected<Error> cannotEncode(const std::string& reason) const;
    std::unexpected<Error> cannotDecode(const std::string& reason) const;
    // "audio track N of 'input'"
    std::string named() const;

    TrackStream stream_;
    std::string inputName_;
    std::int64_t bitRatePerChannel_ = 0;

    // Encoding only: decoder, resampler to the encoder's format, queue of whole encoder frames.
    ffmpeg::CodecContextOwner decoder_;
    ffmpeg::CodecContextOwner encoder_;
    ffmpeg::ResamplerOwner resampler_;
    ffmpeg::SampleQueueOwner queue_;
    ffmpeg::FrameOwner decoded_;
    ffmpeg::FrameOwner resampled_;
    ffmpeg::PacketOwner encoded_;
    double shift_ = 0.0;                        // seconds taken off the source's times
    std::int64_t nextSample_ = AV_NOPTS_VALUE;  // the time of the next queued sample, in samples
};

}  // namespace autoframe::reframe
