/*
 * Carries the input's audio into the output beside the reframed video. AudioTrack::open picks the
 * audio stream that av_find_best_stream relates to the video stream. When mp4TakesAsItIs lists the
 * codec and the output format accepts it, the packets are copied as they are; otherwise the track
 * decodes, resamples and encodes to AAC. Per packet, take either shifts, rescales and writes a
 * copied packet, or feeds the decoder, whose frames pass through the resampler into a sample FIFO
 * that is encoded in whole encoder-size frames. finish, called once at the end, drains the
 * decoder, resampler, FIFO and encoder in that order.
 */
#include "platform/ffmpeg/audio_track.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdlib>

#include "core/error_codes.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::reframe {
namespace {

using ffmpeg::errorText;

// The encoder's rate: the source's when the encoder takes it, else the nearest it takes.
int encodedRate(const AVCodec& codec, int sourceRate) {
    // Without a list the encoder is taken to accept any rate, so the source's is kept.
    if (!codec.supported_samplerates) return sourceRate;
    int best = 0;
    // The list ends at a zero entry. The strict < keeps the earlier of two equally near rates;
    // e.g. source 50000 against a list holding 48000 and 44100 gives 48000.
    for (const int* rate = codec.supported_samplerates; *rate; ++rate) {
        if (*rate == sourceRate) return sourceRate;
        if (!best || std::abs(*rate - sourceRate) < std::abs(best - sourceRate)) best = *rate;
    }
    // An empty list (first entry zero) leaves best at 0, so the source rate is kept.
    return best ? best : sourceRate;
}

// The encoder's channels: the source's layout when the encoder takes it, else stereo (mono for
// one channel).
AVChannelLayout encodedLayout(const AVCodec& codec, const AVChannelLayout& source) {
    AVChannelLayout layout{};
    // Unspecified and custom orders cannot be compared with the encoder's native layouts, so they
    // become the default native layout for the same channel count.
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || source.order == AV_CHANNEL_ORDER_CUSTOM) {
        av_channel_layout_default(&layout, source.nb_channels);
    } else {
        av_channel_layout_copy(&layout, &source);
    }
    // No list means any layout is taken.
    bool taken = !codec.ch_layouts;
    // The list ends at an entry with zero channels.
    for (const AVChannelLayout* l = codec.ch_layouts; l && l->nb_channels; ++l) {
        taken = taken || av_channel_layout_compare(l, &layout) == 0;
    }
    // E.g. a 6-channel source whose layout is not listed falls back to default stereo; a 1-channel
    // source falls back to mono.
    if (!taken) {
        const int channels = source.nb_channels == 1 ? 1 : 2;
        // Releases whatever the copy allocated before the layout is rebuilt.
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
    return layout;
}

}  // namespace

// Codecs whose packets are copied without re-encoding; open also requires the output format to
// report them as storable.
bool mp4TakesAsItIs(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_ALAC:
        case AV_CODEC_ID_OPUS:
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3: return true;
        default: return false;
    }
}

Expected<std::unique_ptr<AudioTrack>> AudioTrack::open(AVFormatContext& input, int videoStream,
                                                       AVFormatContext& output,
                                                       const std::string& inputName,
                                                       const std::string& outputName,
                                                       std::int64_t bitRatePerChannel) {
    // Passing videoStream as the related stream prefers an audio stream of the same program as the
    // video.
    const int index = av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
    // No audio stream is not an error: a null track means the output has no audio.
    if (index < 0) return nullptr;
    std::unique_ptr<AudioTrack> track(new AudioTrack);
    track->output_ = &output;
    track->outputName_ = outputName;
    track->inputName_ = inputName;
    track->inputIndex_ = index;
    track->bitRatePerChannel_ = bitRatePerChannel;
    track->in_ = input.streams[index];
    // AVDISCARD_DEFAULT makes the demuxer deliver this stream's packets, whatever discard level it
    // had before.
    track->in_->discard = AVDISCARD_DEFAULT;
    track->out_ = avformat_new_stream(&output, nullptr);
    if (!track->out_) return ffmpeg::cannotWrite(outputName, errorText(AVERROR(ENOMEM)));
    // Only the language tag is carried over from the stream metadata.
    if (const AVDictionaryEntry* language =
            av_dict_get(track->in_->metadata, "language", nullptr, 0)) {
        av_dict_set(&track->out_->metadata, "language", language->value, 0);
    }

    const AVCodecID codec = track->in_->codecpar->codec_id;
    // avformat_query_codec returns 1 only when the muxer can store the codec; 0 and negative
    // results fall through to re-encoding.
    if (mp4TakesAsItIs(codec) &&
        avformat_query_codec(output.oformat, codec, FF_COMPLIANCE_NORMAL) == 1) {
        const int rc = avcodec_parameters_copy(track->out_->codecpar, track->in_->codecpar);
        if (rc < 0) return ffmpeg::cannotWrite(outputName, errorText(rc));
        track->out_->codecpar->codec_tag = 0;  // the muxer's own tag for the codec
        // Only a request: the muxer may settle on another time base when the header is written,
        // which is why take rescales to out_->time_base per packet.
        track->out_->time_base = track->in_->time_base;
        return track;
    }
    // On failure the unique_ptr frees the track, and its destructor releases whatever openEncoding
    // had already allocated.
    if (auto opened = track->openEncoding(inputName); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return track;
}

AudioTrack::~AudioTrack() {
    // swr_free accepts a null resampler, so copy-only tracks need no check.
    swr_free(&resampler_);
    if (queue_) av_audio_fifo_free(queue_);
}

std::unexpected<Error> AudioTrack::cannotEncode(const std::string& reason) const {
    return fail(ReframeCode::cannotEncode,
                "cannot encode the audio of " + quoted(inputName_) + " as AAC: " + reason);
}

Expected<void> AudioTrack::openEncoding(const std::string& inputName) {
    const AVCodecParameters& parameters = *in_->codecpar;
    // A codec with no decoder in this FFmpeg is reported as unsupported video, not as an encoding
    // failure.
    const AVCodec* decoderCodec = avcodec_find_decoder(parameters.codec_id);
    if (!decoderCodec) {
        return ffmpeg::cannotDecode(
            VideoCode::unsupported, inputName,
            "no decoder for " + std::string(avcodec_get_name(parameters.codec_id)) + " audio");
    }
    decoder_.reset(avcodec_alloc_context3(decoderCodec));
    if (!decoder_) return cannotEncode(errorText(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(decoder_.get(), &parameters);
    if (rc >= 0) {
        // Decoded frames then carry timestamps in the stream's time base, which encodeDecoded
        // relies on to turn the first one into seconds.
        decoder_->pkt_timebase = in_->time_base;
        rc = avcodec_open2(decoder_.get(), decoderCodec, nullptr);
    }
    if (rc < 0) {
        return ffmpeg::videoError(VideoCode::unsupported,
                                  "cannot open the " + std::string(decoderCodec->name) +
                                      " decoder for the audio of " + quoted(inputName) + ": " +
                                      errorText(rc));
    }

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) return cannotEncode("this FFmpeg has no aac encoder");
    encoder_.reset(avcodec_alloc_context3(aac));
    if (!encoder_) return cannotEncode(errorText(AVERROR(ENOMEM)));
    // The resampler converts every decoded format to this planar float format.
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = encodedRate(*aac, decoder_->sample_rate);
    encoder_->ch_layout = encodedLayout(*aac, decoder_->ch_layout);
    // E.g. 64000 per channel with a stereo layout gives 128000.
    encoder_->bit_rate = bitRatePerChannel_ * encoder_->ch_layout.nb_channels;
    // A time base of one sample makes frame timestamps plain sample counts, which is what
    // nextSample_ holds.
    encoder_->time_base = AVRational{1, encoder_->sample_rate};
    // Containers that need global headers take the codec's extradata from the parameters, so the
    // flag must be set before avcodec_open2.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(encoder_.get(), aac, nullptr);
    if (rc < 0) return cannotEncode(errorText(rc));
    // Copied after opening so that the parameters include the extradata the encoder produced.
    rc = avcodec_parameters_from_context(out_->codecpar, encoder_.get());
    if (rc < 0) return cannotEncode(errorText(rc));
    out_->time_base = encoder_->time_base;

    // Starts with room for four frames (4096 samples when frame_size is 0 or 1024);
    // av_audio_fifo_write grows the queue when more arrive.
    queue_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                 std::max(encoder_->frame_size, 1024) * 4);
    decoded_.reset(av_frame_alloc());
    resampled_.reset(av_frame_alloc());
    encoded_.reset(av_packet_alloc());
    if (!queue_ || !decoded_ || !resampled_ || !encoded_)
        return cannotEncode(errorText(AVERROR(ENOMEM)));
    return {};
}

Expected<void> AudioTrack::take(AVPacket& packet, double shift) {
    if (!encoder_) {
        // The shift in stream ticks; e.g. 1.5 s with a time base of 1/48000 subtracts 72000 from
        // pts and dts.
        const std::int64_t ticks = std::llround(shift * in_->time_base.den / in_->time_base.num);
        if (packet.pts != AV_NOPTS_VALUE) packet.pts -= ticks;
        if (packet.dts != AV_NOPTS_VALUE) packet.dts -= ticks;
        av_packet_rescale_ts(&packet, in_->time_base, out_->time_base);
        packet.stream_index = out_->index;
        // The packet's byte position in the input means nothing in the output.
        packet.pos = -1;
        return write(packet);
    }
    const int rc = avcodec_send_packet(decoder_.get(), &packet);
    if (rc < 0 && rc != AVERROR_INVALIDDATA) {  // a damaged packet is passed over
        return ffmpeg::cannotDecode(VideoCode::cannotDecode, inputName_,
                                    "its audio: " + errorText(rc));
    }
    // nextSample_ is fixed only once, so only the shift passed when the first frame is decoded
    // takes effect.
    shift_ = shift;
    return encodeDecoded();
}

// Resamples what the decoder gives into the queue and encodes every whole frame there.
Expected<void> AudioTrack::encodeDecoded() {
    // Loops until the decoder needs more input (EAGAIN) or has been drained (EOF).
    while (true) {
        int rc = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        // A damaged frame is skipped.
        if (rc == AVERROR_INVALIDDATA) continue;
        if (rc < 0)
            return ffmpeg::cannotDecode(VideoCode::cannotDecode, inputName_,
                                        "its audio: " + errorText(rc));
        AVFrame& decoded = *decoded_;
        if (nextSample_ == AV_NOPTS_VALUE) {
            // The first sample's time fixes the rest: samples follow on without gaps.
            const std::int64_t at = ffmpeg::presentationTimestamp(decoded);
            // E.g. pts 96000 in 1/48000 is 2.0 s; with a shift of 0.5 and an encoder rate of 44100
            // the first sample is 66150. A frame without a timestamp starts at 0 and ignores the
            // shift.
            const double seconds =
                at == AV_NOPTS_VALUE ? 0.0 : double(at) * av_q2d(in_->time_base) - shift_;
            nextSample_ = std::llround(seconds * encoder_->sample_rate);
        }
        // The resampler is built from the first decoded frame's format, rate and layout and then
        // kept for every later frame.
        if (!resampler_) {
            AVChannelLayout from{};
            if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&from, decoded.ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&from, &decoded.ch_layout);
            }
            rc = swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, encoder_->sample_fmt,
                                     encoder_->sample_rate, &from, AVSampleFormat(decoded.format),
                                     decoded.sample_rate, 0, nullptr);
            // from is only needed for this call and is released on success and on failure alike.
            av_channel_layout_uninit(&from);
            if (rc >= 0) rc = swr_init(resampler_);
            if (rc < 0) {
                // The frame is emptied before returning so that it holds no data on the error
                // path.
                av_frame_unref(&decoded);
                return cannotEncode("cannot convert its samples: " + errorText(rc));
            }
        }
        // extended_data has one pointer per plane, including for more planes than data can hold.
        auto queued =
            resample(const_cast<const std::uint8_t**>(decoded.extended_data), decoded.nb_samples);
        // Emptied before the result is checked, so the next avcodec_receive_frame gets an empty
        // frame either way.
        av_frame_unref(&decoded);
        if (!queued) return queued;
        // Encoding after every decoded frame keeps the queue to less than one frame between calls.
        if (auto encoded = encodeQueued(false); !encoded) return encoded;
    }
}

// Converts samples in the decoder's format into the queue (none: what the resampler holds).
Expected<void> AudioTrack::resample(const std::uint8_t** samples, int count) {
    // An upper bound on the output for count input samples plus what the resampler buffers; a null
    // input with count 0 asks for the buffered rest.
    const int room = swr_get_out_samples(resampler_, count);
    if (room <= 0) return {};
    // av_frame_get_buffer needs a frame without buffers, so the previous one is released and a
    // fresh buffer is taken each call.
    av_frame_unref(resampled_.get());
    resampled_->nb_samples = room;
    resampled_->format = encoder_->sample_fmt;
    resampled_->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&resampled_->ch_layout, &encoder_->ch_layout);
    int rc = av_frame_get_buffer(resampled_.get(), 0);
    if (rc < 0) return cannotEncode(errorText(rc));
    // rc is the number of samples actually produced, which can be less than room.
    rc = swr_convert(resampler_, resampled_->extended_data, room, samples, count);
    if (rc < 0) return cannotEncode("cannot convert its samples: " + errorText(rc));
    // Fewer samples written than produced means the queue could not grow.
    if (av_audio_fifo_write(queue_, reinterpret_cast<void**>(resampled_->extended_data), rc) < rc) {
        return cannotEncode(errorText(AVERROR(ENOMEM)));
    }
    return {};
}

// Encodes the queued samples in frames of the encoder's size; `all` sends the rest as well.
Expected<void> AudioTrack::encodeQueued(bool all) {
    // An encoder reporting frame size 0 takes frames of any size; 1024 is used then.
    const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    // E.g. with 1024 per frame and 2500 queued, two full frames are sent and 452 samples wait for
    // more input; with all set, they go as a third, short frame.
    while (av_audio_fifo_size(queue_) >= frameSize || (all && av_audio_fifo_size(queue_) > 0)) {
        ffmpeg::FrameOwner frame(av_frame_alloc());
        if (!frame) return cannotEncode(errorText(AVERROR(ENOMEM)));
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(queue_));
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0) return cannotEncode(errorText(rc));
        if (av_audio_fifo_read(queue_, reinterpret_cast<void**>(frame->data), frame->nb_samples) <
            frame->nb_samples) {
            return cannotEncode(errorText(AVERROR(EIO)));
        }
        // Consecutive frames get consecutive sample counts, so the encoded audio has no gaps in
        // its timestamps.
        frame->pts = nextSample_;
        nextSample_ += frame->nb_samples;
        if (auto sent = sendToEncoder(frame.get()); !sent) return sent;
    }
    return {};
}

// A null frame flushes the encoder.
Expected<void> AudioTrack::sendToEncoder(AVFrame* frame) {
    int rc = avcodec_send_frame(encoder_.get(), frame);
    // EOF is tolerated only for a flush, when the encoder has already been flushed.
    if (rc < 0 && !(rc == AVERROR_EOF && !frame)) return cannotEncode(errorText(rc));
    while (true) {
        rc = avcodec_receive_packet(encoder_.get(), encoded_.get());
        // EAGAIN: the encoder needs more frames; EOF: the flush has emptied it.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return cannotEncode(errorText(rc));
        // From sample counts to the output stream's time base, which the muxer may have changed.
        av_packet_rescale_ts(encoded_.get(), encoder_->time_base, out_->time_base);
        encoded_->stream_index = out_->index;
        if (auto written = write(*encoded_); !written) return written;
    }
}

Expected<void> AudioTrack::finish() {
    // Copied tracks buffer nothing, so there is nothing to drain.
    if (!encoder_) return {};
    // A null packet starts draining the decoder; EOF means it was already draining.
    int rc = avcodec_send_packet(decoder_.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        return ffmpeg::cannotDecode(VideoCode::cannotDecode, inputName_,
                                    "its audio: " + errorText(rc));
    // The drain runs stage by stage, each stage's leftovers going into the next: decoder,
    // resampler, queue, encoder.
    if (auto decoded = encodeDecoded(); !decoded) return decoded;
    // The resampler is still null when no frame was ever decoded.
    if (resampler_) {
        // What the resampler still holds.
        if (auto queued = resample(nullptr, 0); !queued) return queued;
    }
    if (auto queued = encodeQueued(true); !queued) return queued;
    return sendToEncoder(nullptr);
}

Expected<void> AudioTrack::write(AVPacket& packet) {
    // av_interleaved_write_frame buffers packets and orders them by dts across all the output's
    // streams; it takes over the packet's data and leaves the packet blank.
    const int rc = av_interleaved_write_frame(output_, &packet);
    if (rc < 0) return ffmpeg::cannotWrite(outputName_, errorText(rc));
    return {};
}

}  // namespace autoframe::reframe
