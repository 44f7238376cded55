/*
 * Carries one source audio stream into the output. open decides, by container and codec, whether
 * packets are copied through TrackStream or whether a decoder, resampler, sample FIFO and AAC
 * encoder are set up. When encoding, take feeds the decoder, encodeDecoded resamples each decoded
 * frame into the queue, and encodeQueued cuts the queue into encoder-sized frames stamped with a
 * running sample count. sendToEncoder then writes every packet the encoder returns. finish must
 * come last: it flushes the decoder, the resampler, the short last frame and the encoder, in that
 * order.
 */
#include "platform/ffmpeg/render/audio_track.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdlib>

#include "core/error_codes.h"
#include "core/text.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::reframe {
namespace {

using ffmpeg::errorText;

// The encoder's rate: the source's when the encoder takes it, else the nearest it takes.
int encodedRate(const AVCodec& codec, int sourceRate) {
    // A null list means the encoder names no limit, so the source rate is kept.
    if (!codec.supported_samplerates) return sourceRate;
    int best = 0;
    // The list ends at 0. An exact match returns at once; otherwise the smallest distance wins,
    // with the earlier rate taken on ties. For example, a 22050 Hz source against 24000 and 16000
    // gives 24000, since 1950 is less than 6050.
    for (const int* rate = codec.supported_samplerates; *rate; ++rate) {
        if (*rate == sourceRate) return sourceRate;
        if (!best || std::abs(*rate - sourceRate) < std::abs(best - sourceRate)) best = *rate;
    }
    // best stays 0 only when the list is empty.
    return best ? best : sourceRate;
}

// The encoder's channels: the source's layout when the encoder takes it, else stereo (mono for
// one channel).
AVChannelLayout encodedLayout(const AVCodec& codec, const AVChannelLayout& source) {
    AVChannelLayout layout{};
    // Unspecified and custom orders cannot match the encoder's entries, so they become the default
    // layout for the same channel count.
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || source.order == AV_CHANNEL_ORDER_CUSTOM) {
        av_channel_layout_default(&layout, source.nb_channels);
    } else {
        av_channel_layout_copy(&layout, &source);
    }
    // An encoder without a layout list takes any layout; the list ends at an entry with zero
    // channels.
    bool taken = !codec.ch_layouts;
    for (const AVChannelLayout* l = codec.ch_layouts; l && l->nb_channels; ++l) {
        taken = taken || av_channel_layout_compare(l, &layout) == 0;
    }
    if (!taken) {
        // Any count other than 1 falls back to stereo, so a 6-channel layout the encoder does not
        // list becomes 2 channels.
        const int channels = source.nb_channels == 1 ? 1 : 2;
        // The copy may have given the layout memory of its own, so it is released before the
        // layout is filled again.
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
    return layout;
}

// The codecs whose packets go into MP4 as they are.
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

// The codecs that the muxer lists for MOV but writes into MP4 only (it fails on the header).
bool onlyInMp4(AVCodecID codec) {
    return codec == AV_CODEC_ID_FLAC || codec == AV_CODEC_ID_OPUS || codec == AV_CODEC_ID_TRUEHD;
}

}  // namespace

bool takesAudioAsItIs(OutputContainer container, const AVOutputFormat& format, AVCodecID codec) {
    // The container rules run first, because the muxer query alone accepts codecs these containers
    // are refused. The query must answer exactly 1, so an unknown (negative) answer counts as no.
    if (container == OutputContainer::mp4 && !mp4TakesAsItIs(codec)) return false;
    if (container == OutputContainer::mov && onlyInMp4(codec)) return false;
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) == 1;
}

Expected<std::unique_ptr<AudioTrack>> AudioTrack::open(AVStream& in, AVFormatContext& output,
                                                       OutputContainer container,
                                                       const std::string& inputName,
                                                       const std::string& outputName,
                                                       std::int64_t bitRatePerChannel) {
    // The choice is made once and fixes the track: a copied track has no encoder, and that is how
    // handling() and take tell the two kinds apart.
    const bool copied = takesAudioAsItIs(container, *output.oformat, in.codecpar->codec_id);
    auto stream = TrackStream::add(in, output, copied, outputName);
    if (!stream) return std::unexpected(std::move(stream.error()));
    // new is used because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<AudioTrack> track(new AudioTrack(std::move(*stream)));
    track->inputName_ = inputName;
    track->bitRatePerChannel_ = bitRatePerChannel;
    if (!copied) {
        if (auto opened = track->openEncoding(); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
    }
    return track;
}

std::string AudioTrack::named() const {
    return "audio track " + std::to_string(stream_.in().index) + " of " + quoted(inputName_);
}

std::unexpected<Error> AudioTrack::cannotEncode(const std::string& reason) const {
    return fail(ReframeCode::cannotEncode, "cannot encode " + named() + " as AAC: " + reason);
}

std::unexpected<Error> AudioTrack::cannotDecode(const std::string& reason) const {
    return ffmpeg::videoError(VideoCode::cannotDecode, "cannot decode " + named() + ": " + reason);
}

Expected<void> AudioTrack::openEncoding() {
    const AVCodecParameters& parameters = *stream_.in().codecpar;
    const AVCodec* decoderCodec = avcodec_find_decoder(parameters.codec_id);
    if (!decoderCodec) {
        return ffmpeg::videoError(VideoCode::unsupported,
                                  "cannot decode " + named() + ": no decoder for " +
                                      avcodec_get_name(parameters.codec_id) + " audio");
    }
    decoder_.reset(avcodec_alloc_context3(decoderCodec));
    if (!decoder_) return cannotEncode(errorText(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(decoder_.get(), &parameters);
    if (rc >= 0) {
        // With the packet time base set, decoded timestamps are in the stream's units, which
        // encodeDecoded converts with that same time base.
        decoder_->pkt_timebase = stream_.in().time_base;
        rc = avcodec_open2(decoder_.get(), decoderCodec, nullptr);
    }
    if (rc < 0) {
        return ffmpeg::videoError(VideoCode::unsupported,
                                  "cannot open the " + std::string(decoderCodec->name) +
                                      " decoder for " + named() + ": " + errorText(rc));
    }

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) return cannotEncode("this FFmpeg has no aac encoder");
    encoder_.reset(avcodec_alloc_context3(aac));
    if (!encoder_) return cannotEncode(errorText(AVERROR(ENOMEM)));
    // AAC is fed planar float. Rate and layout are the nearest the encoder takes to the decoder's,
    // and the time base is one sample, so pts in encodeQueued are sample counts.
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = encodedRate(*aac, decoder_->sample_rate);
    encoder_->ch_layout = encodedLayout(*aac, decoder_->ch_layout);
    // Bit rate scales with the channels; for example, 64000 per channel gives 128000 for stereo.
    encoder_->bit_rate = bitRatePerChannel_ * encoder_->ch_layout.nb_channels;
    encoder_->time_base = AVRational{1, encoder_->sample_rate};
    if (stream_.muxer().flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(encoder_.get(), aac, nullptr);
    if (rc < 0) return cannotEncode(errorText(rc));
    // The output stream copies the opened encoder's parameters, including any extradata, so this
    // must follow avcodec_open2.
    rc = avcodec_parameters_from_context(stream_.out().codecpar, encoder_.get());
    if (rc < 0) return cannotEncode(errorText(rc));
    stream_.out().time_base = encoder_->time_base;

    // With 1024-sample frames the FIFO starts with room for 4096 samples; writes beyond that make
    // it grow.
    queue_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                     std::max(encoder_->frame_size, 1024) * 4));
    decoded_.reset(av_frame_alloc());
    resampled_.reset(av_frame_alloc());
    encoded_.reset(av_packet_alloc());
    if (!queue_ || !decoded_ || !resampled_ || !encoded_)
        return cannotEncode(errorText(AVERROR(ENOMEM)));
    return {};
}

Expected<void> AudioTrack::take(AVPacket& packet, double shift) {
    // A copied track hands the packet to TrackStream unchanged apart from the shift.
    if (!encoder_) return stream_.copy(packet, shift);
    const int rc = avcodec_send_packet(decoder_.get(), &packet);
    if (rc < 0 && rc != AVERROR_INVALIDDATA) {  // a damaged packet is passed over
        return cannotDecode(errorText(rc));
    }
    // The shift is kept for encodeDecoded, which reads it only when it fixes the first sample's
    // time.
    shift_ = shift;
    return encodeDecoded();
}

// Resamples what the decoder gives into the queue and encodes every whole frame there.
Expected<void> AudioTrack::encodeDecoded() {
    while (true) {
        int rc = avcodec_receive_frame(decoder_.get(), decoded_.get());
        // EAGAIN means the decoder wants another packet, and EOF means it was flushed and is
        // empty; either ends this round without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc == AVERROR_INVALIDDATA) continue;
        if (rc < 0) return cannotDecode(errorText(rc));
        AVFrame& decoded = *decoded_;
        if (nextSample_ == AV_NOPTS_VALUE) {
            // The first sample's time fixes the rest: samples follow on without gaps.
            const std::int64_t at = ffmpeg::presentationTimestamp(decoded);
            // A missing timestamp starts the track at 0. For example, a first frame at 0.52 s with
            // a 0.5 s shift at 48000 Hz gives nextSample_ 960.
            const double seconds =
                at == AV_NOPTS_VALUE ? 0.0 : double(at) * av_q2d(stream_.in().time_base) - shift_;
            nextSample_ = std::llround(seconds * encoder_->sample_rate);
        }
        // The resampler is made once, from the first decoded frame's format, rate and layout, and
        // kept for every later frame.
        if (!resampler_) {
            AVChannelLayout from{};
            if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&from, decoded.ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&from, &decoded.ch_layout);
            }
            SwrContext* made = nullptr;
            rc = swr_alloc_set_opts2(&made, &encoder_->ch_layout, encoder_->sample_fmt,
                                     encoder_->sample_rate, &from, AVSampleFormat(decoded.format),
                                     decoded.sample_rate, 0, nullptr);
            resampler_.reset(made);
            av_channel_layout_uninit(&from);
            if (rc >= 0) rc = swr_init(resampler_.get());
            if (rc < 0) {
                // The decoded frame is emptied before the error returns, so the decoder's frame is
                // left clean.
                av_frame_unref(&decoded);
                return cannotEncode("cannot convert its samples: " + errorText(rc));
            }
        }
        // The cast only adds const for swr_convert; extended_data reaches every plane even when
        // channels outnumber data's slots.
        auto queued =
            resample(const_cast<const std::uint8_t**>(decoded.extended_data), decoded.nb_samples);
        av_frame_unref(&decoded);
        if (!queued) return queued;
        // After each decoded frame, every whole encoder frame in the queue is sent; any remainder
        // waits for the next round.
        if (auto encoded = encodeQueued(false); !encoded) return encoded;
    }
}

// Converts samples in the decoder's format into the queue (none: what the resampler holds).
Expected<void> AudioTrack::resample(const std::uint8_t** samples, int count) {
    // The bound covers count new samples plus what the resampler buffers. With count 0 at the end,
    // this is the buffered rest, and 0 means nothing is left to drain.
    const int room = swr_get_out_samples(resampler_.get(), count);
    if (room <= 0) return {};
    av_frame_unref(resampled_.get());
    resampled_->nb_samples = room;
    resampled_->format = encoder_->sample_fmt;
    resampled_->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&resampled_->ch_layout, &encoder_->ch_layout);
    int rc = av_frame_get_buffer(resampled_.get(), 0);
    if (rc < 0) return cannotEncode(errorText(rc));
    // rc is the number of samples actually produced, which may be below room; only those go into
    // the queue.
    rc = swr_convert(resampler_.get(), resampled_->extended_data, room, samples, count);
    if (rc < 0) return cannotEncode("cannot convert its samples: " + errorText(rc));
    if (av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(resampled_->extended_data), rc) <
        rc) {
        return cannotEncode(errorText(AVERROR(ENOMEM)));
    }
    return {};
}

// Encodes the queued samples in frames of the encoder's size; `all` sends the rest as well.
Expected<void> AudioTrack::encodeQueued(bool all) {
    // A frame_size of 0 means the encoder states no frame size, so 1024 is used.
    const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    // Without all, a remainder below one frame stays queued; with all it goes out as a short last
    // frame. For example, 2500 queued samples give 1024, 1024, then 452 at finish.
    while (av_audio_fifo_size(queue_.get()) >= frameSize ||
           (all && av_audio_fifo_size(queue_.get()) > 0)) {
        ffmpeg::FrameOwner frame(av_frame_alloc());
        if (!frame) return cannotEncode(errorText(AVERROR(ENOMEM)));
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(queue_.get()));
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0) return cannotEncode(errorText(rc));
        if (av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(frame->data),
                               frame->nb_samples) < frame->nb_samples) {
            return cannotEncode(errorText(AVERROR(EIO)));
        }
        // Frames follow on without gaps: each pts is the previous one plus its sample count.
        frame->pts = nextSample_;
        nextSample_ += frame->nb_samples;
        if (auto sent = sendToEncoder(frame.get()); !sent) return sent;
    }
    return {};
}

Expected<void> AudioTrack::sendToEncoder(AVFrame* frame) {
    int rc = avcodec_send_frame(encoder_.get(), frame);
    // A null frame flushes the encoder; EOF in answer to a repeated flush is not an error.
    if (rc < 0 && !(rc == AVERROR_EOF && !frame)) return cannotEncode(errorText(rc));
    while (true) {
        rc = avcodec_receive_packet(encoder_.get(), encoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return cannotEncode(errorText(rc));
        // The muxer may change the stream's time base when it writes the header, so packets are
        // rescaled rather than taken as already matching.
        av_packet_rescale_ts(encoded_.get(), encoder_->time_base, stream_.out().time_base);
        encoded_->stream_index = stream_.out().index;
        if (auto written = stream_.write(*encoded_); !written) return written;
    }
}

Expected<void> AudioTrack::finish() {
    // A copied track holds nothing back.
    if (!encoder_) return {};
    // The null packet makes the decoder give what it holds; EOF means it was already flushed.
    int rc = avcodec_send_packet(decoder_.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) return cannotDecode(errorText(rc));
    if (auto decoded = encodeDecoded(); !decoded) return decoded;
    // The resampler exists only if at least one frame was decoded.
    if (resampler_) {
        // What the resampler still holds.
        if (auto queued = resample(nullptr, 0); !queued) return queued;
    }
    // The short last frame goes out first, then the null frame flushes the encoder and writes its
    // remaining packets.
    if (auto queued = encodeQueued(true); !queued) return queued;
    return sendToEncoder(nullptr);
}

}  // namespace autoframe::reframe
