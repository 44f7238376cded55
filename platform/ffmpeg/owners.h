#pragma once

// Owners for FFmpeg's handles: one deleter per kind, each null-safe, so that everything is
// released in one place, in reverse order of declaration.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace autoframe::ffmpeg {

// An opened input is closed (which also frees it), not just freed.
struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
// An output is freed; the byte writer it writes through is its own owner's to release.
struct OutputFreer {
    void operator()(AVFormatContext* output) const { avformat_free_context(output); }
};
// A caller-supplied byte reader: its buffer may have been replaced by FFmpeg, so the one it
// holds now is the one to free.
struct IoContextFreer {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct FilterGraphFreer {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct ResamplerFreer {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct SampleQueueFreer {
    void operator()(AVAudioFifo* queue) const { av_audio_fifo_free(queue); }
};

using InputOwner = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputOwner = std::unique_ptr<AVFormatContext, OutputFreer>;
using IoContextOwner = std::unique_ptr<AVIOContext, IoContextFreer>;
using CodecContextOwner = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameOwner = std::unique_ptr<AVFrame, FrameFreer>;
using PacketOwner = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerFreer>;
using FilterGraphOwner = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;
using ResamplerOwner = std::unique_ptr<SwrContext, ResamplerFreer>;
using SampleQueueOwner = std::unique_ptr<AVAudioFifo, SampleQueueFreer>;

}  // namespace autoframe::ffmpeg
