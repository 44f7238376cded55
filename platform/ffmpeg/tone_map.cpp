/*
 * Reads a stream's colour description, bit depth and peak brightness, decides whether its pictures
 * need tone mapping, and maps them to BT.709 SDR through a libavfilter graph. `streamColorOf`
 * gives the StreamColor that `toneMapFilters` turns into a zscale and tonemap chain.
 * `ToneMapper::map` calls `prepare`, which rebuilds the graph only when the picture's size or
 * format or the target size changes. It then pushes one picture and pulls one mapped picture into
 * a frame the mapper owns and reuses. The returned pointer stays valid until the next `map` call.
 */
#include "platform/ffmpeg/tone_map.h"

#include "core/error_codes.h"
#include "core/text.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/picture.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace autoframe::ffmpeg {
namespace {

bool isRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

// PQ (SMPTE ST 2084) and HLG (ARIB STD-B67) are the HDR curves this code recognises.
bool isHdrTransfer(int transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// Where the stream leaves something unsaid, what an HDR or BT.2020 stream means by it.
int inputPrimaries(const StreamColor& color) {
    return color.primaries == AVCOL_PRI_UNSPECIFIED ? AVCOL_PRI_BT2020 : color.primaries;
}
int inputTransfer(const StreamColor& color) {
    // An unstated transfer is read as BT.709, so a BT.2020 stream without one gets only its gamut
    // converted.
    return color.transfer == AVCOL_TRC_UNSPECIFIED ? AVCOL_TRC_BT709 : color.transfer;
}
int inputMatrix(const StreamColor& color, AVPixelFormat format) {
    // RGB pictures ignore the stream's matrix, and they are also treated as full range.
    if (isRgb(format)) return AVCOL_SPC_RGB;
    return color.matrix == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : color.matrix;
}

}  // namespace

StreamColor streamColorOf(const AVStream& stream) {
    const AVCodecParameters& parameters = *stream.codecpar;
    StreamColor color;
    color.transfer = known(parameters.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    color.primaries = known(parameters.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    color.matrix = known(parameters.color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    color.range = known(parameters.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(parameters.format));
    // The coded raw-sample bits come first, then the pixel format's first component. With neither,
    // the bit depth keeps StreamColor's default.
    if (parameters.bits_per_raw_sample > 0) {
        color.bitDepth = parameters.bits_per_raw_sample;
    } else if (descriptor) {
        color.bitDepth = descriptor->comp[0].depth;
    }
    // The size check passes over side data shorter than the structure it is read as.
    std::size_t bytes = 0;
    const auto* light = reinterpret_cast<const AVContentLightMetadata*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &bytes));
    // MaxCLL is preferred, and the mastering display's maximum luminance is only the fallback. For
    // example, MaxCLL 0 with a 1000 cd/m² mastering display gives 1000.
    if (light && bytes >= sizeof *light && light->MaxCLL > 0) {
        color.peakNits = light->MaxCLL;
    } else {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(
            av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &bytes));
        if (display && bytes >= sizeof *display && display->has_luminance &&
            av_q2d(display->max_luminance) > 0) {
            color.peakNits = av_q2d(display->max_luminance);
        }
    }
    return color;
}

VideoColor videoColorOf(const StreamColor& color) {
    VideoColor video;
    // Any transfer other than PQ and HLG counts as standard, and only BT.2020 primaries count as
    // wide gamut.
    video.transfer = color.transfer == AVCOL_TRC_SMPTE2084      ? Transfer::pq
                     : color.transfer == AVCOL_TRC_ARIB_STD_B67 ? Transfer::hlg
                                                                : Transfer::standard;
    video.wideGamut = color.primaries == AVCOL_PRI_BT2020;
    video.bitDepth = color.bitDepth;
    return video;
}

bool needsToneMapping(const StreamColor& color) {
    // BT.2020 with a standard curve still needs mapping, for its gamut.
    return isHdrTransfer(color.transfer) || color.primaries == AVCOL_PRI_BT2020;
}

// The chain scales bilinearly to the target size and converts to linear light, where 1.0 is 100
// cd/m². It then uses planar float RGB, converts the primaries to BT.709, and finally encodes with
// the BT.709 curve and matrix. That is why the peak is given divided by 100: 1000 cd/m² becomes
// peak=10.
std::string toneMapFilters(const StreamColor& color, AVPixelFormat format, Size size,
                           MappedPictures into) {
    // The input's description is the stream's, given in H.273 numbers as zscale takes them.
    std::string filters =
        "zscale=w=" + std::to_string(size.width) + ":h=" + std::to_string(size.height) +
        ":f=bilinear" + ":tin=" + std::to_string(inputTransfer(color)) +
        ":pin=" + std::to_string(inputPrimaries(color)) +
        ":min=" + std::to_string(inputMatrix(color, format)) +
        ":rin=" + (color.range == AVCOL_RANGE_JPEG || isRgb(format) ? "full" : "limited") +
        ":t=linear:npl=100,format=gbrpf32le,zscale=p=bt709";
    // Only HDR curves are compressed. A BT.2020 SDR source only has its primaries converted.
    if (isHdrTransfer(color.transfer)) {
        // The curve is the identity up to half of SDR white's light and compresses only what
        // lies above (tonemap's own default starts at 0.3, which dims the faces of the
        // benchmark's HDR versions: 0.5 gave the SDR pictures' detection back within 0.01).
        filters += ",tonemap=mobius:param=0.5:desat=0";
        // Without a peak from the stream, tonemap takes the pictures' own side data, else
        // 1000 cd/m².
        if (color.peakNits > 0) filters += ":peak=" + std::to_string(color.peakNits / 100.0);
    }
    // Pictures for video come out as limited-range yuv420p; the others come out as full-range
    // gbrp.
    if (into == MappedPictures::video) {
        return filters + ",zscale=t=bt709:m=bt709:r=limited,format=yuv420p";
    }
    return filters + ",zscale=t=bt709:m=bt709:r=full,format=gbrp";
}

Expected<const AVFrame*> ToneMapper::map(const AVFrame& picture, Size size) {
    if (auto ready = prepare(picture, size); !ready) return std::unexpected(ready.error());
    // The source takes a reference of its own: the picture stays the caller's.
    int rc = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(&picture),
                                          AV_BUFFERSRC_FLAG_KEEP_REF);
    // The previous mapped picture is released before pulling, so the frame holds one picture at a
    // time. A sink with no picture ready returns an error, which fails like any other.
    if (rc >= 0) {
        av_frame_unref(mapped_.get());
        rc = av_buffersink_get_frame(sink_, mapped_.get());
    }
    if (rc < 0) return cannotMap(picture, size, errorText(rc));
    if (into_ == MappedPictures::video) {
        // What the encoder tags the video with.
        AVFrame& mapped = *mapped_;
        mapped.color_primaries = AVCOL_PRI_BT709;
        mapped.color_trc = AVCOL_TRC_BT709;
        mapped.colorspace = AVCOL_SPC_BT709;
        // Limited range, matching r=limited in the chain.
        mapped.color_range = AVCOL_RANGE_MPEG;
    }
    return mapped_.get();
}

Expected<void> ToneMapper::prepare(const AVFrame& picture, Size size) {
    // The colour description is not part of the key, since it is fixed for the mapper.
    const Key key{picture.width, picture.height, picture.format, size.width, size.height};
    if (graph_ && key == key_) return {};
    graph_.reset(avfilter_graph_alloc());
    // The old filter contexts belonged to the freed graph, so they are cleared.
    source_ = sink_ = nullptr;
    if (!mapped_) mapped_.reset(av_frame_alloc());
    if (!graph_ || !mapped_) return cannotMap(picture, size, errorText(AVERROR(ENOMEM)));
    // On the caller's thread, as the decoding.
    graph_->nb_threads = 1;

    const auto format = withoutRangeInName(AVPixelFormat(picture.format));
    const std::string filters = toneMapFilters(color_, format, size, into_);
    // Only colour and size are converted here, so a time base and pixel aspect of 1/1 are enough
    // for the buffer source.
    const std::string sourceArguments =
        "video_size=" + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
        ":pix_fmt=" + std::to_string(int(format)) + ":time_base=1/1:pixel_aspect=1/1";
    int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          sourceArguments.c_str(), nullptr, graph_.get());
    if (rc >= 0) {
        rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                          nullptr, nullptr, graph_.get());
    }
    if (rc >= 0) {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            rc = AVERROR(ENOMEM);
        } else {
            // The source's open output and the sink's open input are joined to the ends of the
            // parsed chain. The names are duplicated with av_strdup because avfilter_inout_free
            // frees them.
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink_;
            rc =
                avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &inputs, &outputs, nullptr);
        }
        // Both lists are freed whether or not parsing succeeded.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
    }
    if (rc >= 0) rc = avfilter_graph_config(graph_.get(), nullptr);
    // A failed graph is dropped so the next call rebuilds it rather than using a half-built one,
    // since a null graph fails the check in prepare.
    if (rc < 0) {
        graph_.reset();
        return cannotMap(picture, size, errorText(rc));
    }
    key_ = key;
    return {};
}

// The message gives the picture's format and size and the target's, whose format follows the
// chosen output.
std::unexpected<Error> ToneMapper::cannotMap(const AVFrame& picture, Size size,
                                             const std::string& reason) const {
    return fail(
        VideoCode::cannotConvert,
        "cannot tone-map the pictures of " + quoted(videoName_) + " from " +
            describePicture(AVPixelFormat(picture.format), picture.width, picture.height) + " to " +
            describePicture(into_ == MappedPictures::video ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_GBRP,
                            size.width, size.height) +
            ": " + reason);
}

}  // namespace autoframe::ffmpeg
