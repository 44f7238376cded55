/*
 * Turns decoded video pictures into upright BGR frames. PictureConverter::convert works out the
 * upright size from the sample aspect, orientation and side limit, tone-maps the picture first
 * when a tone mapper is set, then scales and converts it to packed BGR24 at the stored, unturned
 * size through a cached swscale context, and finally turns the pixels upright. orientationOf
 * reduces a display matrix to a quarter-turn orientation, and the helpers choose the range and
 * coefficients for the scaler and the luma matrix recorded in the frame. The scaler is rebuilt
 * only when its key changes, and scratch_ is reused between calls.
 */
#include "platform/ffmpeg/picture.h"
#include "core/error_codes.h"
#include "core/turn_pixels.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace autoframe::ffmpeg {
namespace {

// Rounds an entry scaled into [-1, 1] to -1, 0 or 1; e.g. 0.7 gives 1 and 0.3 gives 0.
int snap(double value) { return value > 0.5 ? 1 : value < -0.5 ? -1 : 0; }

// Either only the diagonal or only the anti-diagonal is non-zero: a quarter turn, possibly
// mirrored.
bool isQuarterTurn(const Orientation& o) {
    const bool straight = o.a != 0 && o.d != 0 && o.b == 0 && o.c == 0;
    const bool turned = o.a == 0 && o.d == 0 && o.b != 0 && o.c != 0;
    return straight || turned;
}

bool isFullRange(const AVFrame& picture) {
    const auto format = AVPixelFormat(picture.format);
    // Formats with J in their name are full range whatever the frame says.
    if (withoutRangeInName(format) != format) return true;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // YUV needs no RGB flag and at least three components, so gray formats count as not YUV.
    const bool yuv =
        descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
    const int range = storedNumber(picture.color_range);
    if (!yuv) return range != AVCOL_RANGE_MPEG;  // gray and RGB: full unless told
    // YUV is limited range unless full range is stated.
    return range == AVCOL_RANGE_JPEG;
}

// The scaler's coefficient set for the picture's colour space; unspecified ones are taken as
// BT.709 for HD sizes and BT.601 below, as players do.
int scalerColorspace(const AVFrame& picture) {
    // E.g. an unspecified colour space at 1920x1080 gets BT.709 coefficients, at 640x480 BT.601.
    switch (storedNumber(picture.colorspace)) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return picture.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The nearer of the two luma weightings the frame can carry.
ColorMatrix matrixOf(int scalerColorspace) {
    // BT.709, BT.2020 and SMPTE 240M map to bt709; every other set, FCC included, maps to bt601.
    return scalerColorspace == SWS_CS_ITU709 || scalerColorspace == SWS_CS_BT2020 ||
                   scalerColorspace == SWS_CS_SMPTE240M
               ? ColorMatrix::bt709
               : ColorMatrix::bt601;
}

}  // namespace

std::string describePicture(AVPixelFormat format, int width, int height) {
    // av_get_pix_fmt_name returns null for formats it does not know, AV_PIX_FMT_NONE included.
    const char* name = av_get_pix_fmt_name(format);
    return std::string(name ? name : "unknown format") + " " + std::to_string(width) + "x" +
           std::to_string(height);
}

std::unexpected<Error> cannotConvertPictures(const std::string& name, AVPixelFormat from, int width,
                                             int height, AVPixelFormat to, int toWidth,
                                             int toHeight) {
    return fail(VideoCode::cannotConvert, "cannot convert the pictures of '" + name + "' from " +
                                              describePicture(from, width, height) + " to " +
                                              describePicture(to, toWidth, toHeight));
}

// The scaler is given the plain format; the range the J name implied is passed separately by
// prepareScaler through isFullRange.
AVPixelFormat withoutRangeInName(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: return format;
    }
}

Orientation orientationOf(const std::int32_t* m) {
    if (!m) return {};
    // Entries 0, 1, 3 and 4 form the 2x2 turning part of the 3x3 display matrix; dividing by the
    // largest of them removes any scale.
    const double scale = std::max({std::abs(double(m[0])), std::abs(double(m[1])),
                                   std::abs(double(m[3])), std::abs(double(m[4]))});
    if (!(scale > 0)) return {};
    // A matrix of a quarter turn, e.g. 90°, gives entries 0, ±1, ±1, 0 and is used as it stands.
    Orientation o{snap(m[0] / scale), snap(m[1] / scale), snap(m[3] / scale), snap(m[4] / scale)};
    if (isQuarterTurn(o)) return o;
    // Some other angle: the nearest quarter turn, without mirroring.
    const double angle = av_display_rotation_get(m);
    if (!std::isfinite(angle)) return {};
    std::int32_t turned[9];
    // E.g. 30° rounds to 0° and 60° to 90°; the rebuilt matrix has no mirroring.
    av_display_rotation_set(turned, 90.0 * std::round(angle / 90.0));
    // av_display_rotation_set writes 16.16 fixed point, hence the division by 65536.
    return Orientation{snap(turned[0] / 65536.0), snap(turned[1] / 65536.0),
                       snap(turned[3] / 65536.0), snap(turned[4] / 65536.0)};
}

Size uprightSize(int storedWidth, int storedHeight, AVRational sampleAspect,
                 Orientation orientation, int maxSide) {
    double width = storedWidth;
    const double height = storedHeight;
    // The stored width is stretched by the sample aspect; e.g. 720x576 at 16:11 becomes about
    // 1047x576 before turning and fitting within maxSide.
    if (sampleAspect.num > 0 && sampleAspect.den > 0)
        width = width * sampleAspect.num / sampleAspect.den;
    const double uprightWidth = orientation.swapsSides() ? height : width;
    const double uprightHeight = orientation.swapsSides() ? width : height;
    return fittedWithin(uprightWidth, uprightHeight, maxSide);
}

Expected<Frame> PictureConverter::convert(const AVFrame& picture, AVRational sampleAspect) {
    if (picture.width <= 0 || picture.height <= 0 ||
        AVPixelFormat(picture.format) == AV_PIX_FMT_NONE) {
        return fail(VideoCode::cannotConvert,
                    "cannot convert a picture of '" + videoName_ + "': it has no size or format");
    }
    const Size upright =
        uprightSize(picture.width, picture.height, sampleAspect, orientation_, maxSide_);
    // Scaling happens before turning, so the target has the upright sides swapped back when the
    // orientation swaps them.
    const Size stored = orientation_.swapsSides() ? Size{upright.height, upright.width} : upright;
    // An HDR picture is tone-mapped at the stored size; the scaler then only packs it as BGR.
    const AVFrame* sdr = &picture;
    if (toneMapper_) {
        auto mapped = toneMapper_->map(picture, stored);
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        sdr = *mapped;
    }
    // Taken from the tone-mapped picture when there is one, so its own colour space decides.
    const int colorspace = scalerColorspace(*sdr);
    if (auto ready = prepareScaler(*sdr, stored, colorspace); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    auto lineBytes = scale(*sdr, stored);
    if (!lineBytes) return std::unexpected(std::move(lineBytes.error()));

    Frame frame;
    frame.width = upright.width;
    frame.height = upright.height;
    // Tone-mapped pictures are BT.709 whatever the stream's matrix.
    frame.matrix = toneMapper_ ? ColorMatrix::bt709 : matrixOf(colorspace);
    frame.source = color_;
    frame.bgr = uprightPixels(*lineBytes, stored);
    return frame;
}

Expected<void> PictureConverter::prepareScaler(const AVFrame& picture, Size stored,
                                               int colorspace) {
    const bool fullRange = isFullRange(picture);
    const Key key{picture.width, picture.height, picture.format, colorspace,
                  fullRange,     stored.width,   stored.height};
    // Rebuilding the scaler is costly, so it is kept while size, format, colour space, range and
    // target size stay the same.
    if (scaler_ && key == key_) return {};
    const AVPixelFormat source = withoutRangeInName(AVPixelFormat(picture.format));
    scaler_.reset(sws_getContext(picture.width, picture.height, source, stored.width, stored.height,
                                 AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return cannotConvertPictures(videoName_, source, picture.width, picture.height,
                                     AV_PIX_FMT_BGR24, stored.width, stored.height);
    }
    // Output full range; the coefficients only matter for YUV sources.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(colorspace), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // Stored only after success; a failed build leaves scaler_ null, so the next call builds
    // again.
    key_ = key;
    return {};
}

Expected<std::size_t> PictureConverter::scale(const AVFrame& picture, Size stored) {
    // The scaler may write a little past the last pixel of a row: rows get room to spare.
    const std::size_t lineBytes = (std::size_t(stored.width) * 3 + 63) / 64 * 64 + 64;
    scratch_.resize(lineBytes * std::size_t(stored.height));
    std::uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
    int lineSizes[4] = {int(lineBytes), 0, 0, 0};
    // Converts the whole picture in one slice; the result is the number of rows written, which
    // must equal the target height.
    const int rows = sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height,
                               planes, lineSizes);
    if (rows != stored.height) {
        return fail(
            VideoCode::cannotConvert,
            "cannot convert a picture of '" + videoName_ + "' from " +
                describePicture(AVPixelFormat(picture.format), picture.width, picture.height) +
                " to " + describePicture(AV_PIX_FMT_BGR24, stored.width, stored.height));
    }
    return lineBytes;
}

std::vector<std::uint8_t> PictureConverter::uprightPixels(std::size_t lineBytes,
                                                          Size stored) const {
    const int uprightWidth = orientation_.swapsSides() ? stored.height : stored.width;
    // Turning only swaps the sides, so the upright frame has as many pixels as the stored one; its
    // row stride is the upright width times 3.
    std::vector<std::uint8_t> bgr(std::size_t(stored.width) * std::size_t(stored.height) * 3);
    turnPixels<3>(scratch_.data(), std::ptrdiff_t(lineBytes), stored.width, stored.height,
                  orientation_, bgr.data(), std::ptrdiff_t(uprightWidth) * 3);
    return bgr;
}

}  // namespace autoframe::ffmpeg
