/*
 * Builds the encoder's 4:2:0 picture for each output frame. compose first makes the decoded
 * picture cuttable: cuttable converts any format whose planes can't be cut by moving pointers into
 * whole_. It then either hands a single full-output view to cut, or fills encoded_ (black, or the
 * blurred cover from blurredFill) and copies each view cut into it row by row. cut either returns
 * reference_, which is the decoded picture with its plane pointers moved, or scales the rectangle
 * with scale, turning it through turnPlanes when needed. Buffers and scalers are kept across calls
 * and made again only when size or format changes.
 */
#include "platform/ffmpeg/render/cropped_pictures.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/error_codes.h"
#include "core/turn_pixels.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/picture.h"
#include "platform/ffmpeg/render/fill_pixels.h"

namespace autoframe::reframe {
namespace {

using ffmpeg::errorText;
using ffmpeg::FrameOwner;
using ffmpeg::known;
using ffmpeg::ScalerOwner;
using ffmpeg::storedNumber;

// Scalers kept for a window that changes size; more are made again when needed.
constexpr std::size_t keptScalers = 8;

// RGB and palette formats: outputColourOf tags them as converted by the scaler, and cuttable
// converts them to planar RGB rather than YUV 4:4:4.
bool isColourFormat(const AVPixFmtDescriptor& d) {
    return (d.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

// Planes can be cut by moving their pointers: not a palette, not bits, not chroma shared between
// neighbours of one packed plane.
bool cutsInPlace(const AVPixFmtDescriptor& d) {
    // Hardware, bitstream and palette formats are refused, because their data can't be addressed
    // as samples at pixel offsets.
    if (d.flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) {
        return false;
    }
    // An unsubsampled format cuts at any pixel. A subsampled one cuts only when planar: a packed
    // 4:2:2 plane such as YUYV shares each chroma pair between two neighbouring pixels.
    const bool subsampled = d.log2_chroma_w || d.log2_chroma_h;
    return !subsampled || (d.flags & AV_PIX_FMT_FLAG_PLANAR);
}

// Bytes a sample of the format takes: 1 for 8 bits, 2 for more.
int sampleBytes(AVPixelFormat format) {
    // Only the first component's depth decides: anything above 8 bits is stored in two bytes. An
    // unknown format counts as one byte.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && d->comp[0].depth > 8 ? 2 : 1;
}

// Sets `rows` rows of a plane to `value` (a sample of `bytes` bytes).
void fillRows(std::uint8_t* plane, int stride, int rows, int value, int bytes) {
    // A 16-bit sample needs the loop because memset writes single bytes (10-bit black 64 is two
    // different bytes). In both cases whole strides are written, padding included, and stride / 2
    // gives the samples per row.
    if (bytes == 1) {
        std::memset(plane, value, std::size_t(stride) * rows);
        return;
    }
    for (int row = 0; row < rows; ++row) {
        auto* samples = reinterpret_cast<std::uint16_t*>(plane + std::ptrdiff_t(row) * stride);
        std::fill_n(samples, stride / 2, std::uint16_t(value));
    }
}

}  // namespace

// Primaries and transfer pass through for every format when they are known values. Space and range
// depend on what the pixels become: RGB and palette are converted by the scaler, gray gets neutral
// chroma added, and any other YUV keeps its values.
OutputColour outputColourOf(const AVFrame& picture) {
    const auto format = AVPixelFormat(picture.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    OutputColour colour;
    colour.primaries = known(picture.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    colour.transfer = known(picture.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    const int range = storedNumber(picture.color_range);
    if (d && isColourFormat(*d)) {
        // The scaler's conversion of RGB: BT.601, limited range.
        colour.space = AVCOL_SPC_SMPTE170M;
        colour.range = AVCOL_RANGE_MPEG;
    } else if (d && d->nb_components < 3) {
        // Gray is full range unless told otherwise; the chroma added is neutral.
        colour.range = range == AVCOL_RANGE_MPEG ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
    } else {
        colour.space = known(picture.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
        // A format that withoutRangeInName changes counts as full range, as does a picture tagged
        // with JPEG range; everything else is limited.
        const bool full = ffmpeg::withoutRangeInName(format) != format || range == AVCOL_RANGE_JPEG;
        colour.range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    return colour;
}

// Formats cut in place snap to their chroma subsampling, for example {2, 2} for 4:2:0 and {2, 1}
// for planar 4:2:2. Every other format is converted whole to 4:4:4 or GBRP by cuttable and can be
// cut at any pixel.
std::pair<int, int> CroppedPictures::grid(const AVFrame& picture) const {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    if (!d || !cutsInPlace(*d)) return {1, 1};
    return {1 << d->log2_chroma_w, 1 << d->log2_chroma_h};
}

Expected<AVFrame*> CroppedPictures::cut(const AVFrame& from, const PixelRect& rect, Size size,
                                        FrameOwner& stored, FrameOwner& into) {
    const auto format = ffmpeg::withoutRangeInName(AVPixelFormat(from.format));

    // The fast path needs no turn, a source already in the encoder's format once the range is
    // dropped from its name, and no scaling. Then no pixel is copied.
    if (turn_.isIdentity() && format == encodedFormat_ && rect.width == size.width &&
        rect.height == size.height) {
        // The window at the wanted size: the decoded picture itself, its planes' pointers moved
        // to the window's corner (which lies on the chroma grid).
        if (!reference_) reference_.reset(av_frame_alloc());
        if (!reference_)
            return cannotConvert(format, rect.width, rect.height, rect.width, rect.height);
        // av_frame_ref expects an empty frame, so the previous call's reference is dropped first;
        // reference_ never holds two pictures.
        av_frame_unref(reference_.get());
        const int rc = av_frame_ref(reference_.get(), &from);
        if (rc < 0)
            return fail(VideoCode::cannotConvert,
                        "cannot crop a picture of '" + name_ + "': " + errorText(rc));
        AVFrame& cut = *reference_;
        const int bytes = sampleBytes(format);
        // Luma moves by rect.y rows and rect.x samples, and the 4:2:0 chroma planes move by half
        // of each. This is exact because the corner lies on the 2x2 grid: a corner at (100, 60) at
        // 8 bits moves chroma by 30 rows and 50 bytes.
        cut.data[0] += std::ptrdiff_t(rect.y) * cut.linesize[0] + rect.x * bytes;
        for (int plane : {1, 2}) {
            cut.data[plane] +=
                std::ptrdiff_t(rect.y / 2) * cut.linesize[plane] + rect.x / 2 * bytes;
        }
        cut.width = rect.width;
        cut.height = rect.height;
        // Tagged with the encoder's format, so a source whose format name carries the range passes
        // on as its plain equivalent.
        cut.format = encodedFormat_;
        return &cut;
    }

    const bool turning = !turn_.isIdentity();
    // Scaling happens in stored orientation, so a turn that swaps sides scales to the output's
    // sides swapped. For example, a 1080x1920 output is scaled to 1920x1080 first and then turned
    // upright.
    const int scaledWidth = turn_.swapsSides() ? size.height : size.width;
    const int scaledHeight = turn_.swapsSides() ? size.width : size.height;
    // Without a turn, the scale writes straight into `into`; with one, it goes to `stored` and is
    // then turned into `into`.
    FrameOwner& scaled = turning ? stored : into;
    if (auto ready = ensureBuffer(scaled, scaledWidth, scaledHeight, encodedFormat_); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    if (auto done = scale(from, rect, *scaled); !done)
        return std::unexpected(std::move(done.error()));
    if (!turning) return into.get();

    if (auto ready = ensureBuffer(into, size.width, size.height, encodedFormat_); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    turnPlanes(*stored, *into);
    return into.get();
}

// Each of the three planes is turned at its own size: chroma width and height are shifted by the
// subsampling, and samples take 2 bytes above 8 bits. The same code serves the encoder's 4:2:0 and
// the fill's 4:4:4.
void CroppedPictures::turnPlanes(const AVFrame& from, AVFrame& into) const {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(from.format));
    for (int plane = 0; plane < 3; ++plane) {
        const int shiftX = plane == 0 ? 0 : d->log2_chroma_w;
        const int shiftY = plane == 0 ? 0 : d->log2_chroma_h;
        if (d->comp[0].depth > 8) {
            turnPixels<2>(from.data[plane], from.linesize[plane], from.width >> shiftX,
                          from.height >> shiftY, turn_, into.data[plane], into.linesize[plane]);
        } else {
            turnPixels<1>(from.data[plane], from.linesize[plane], from.width >> shiftX,
                          from.height >> shiftY, turn_, into.data[plane], into.linesize[plane]);
        }
    }
}

Expected<AVFrame*> CroppedPictures::compose(const AVFrame& picture,
                                            std::span<const StoredPlacement> views, Fill fill,
                                            const PixelRect& cover) {
    // Every later cut moves pointers, so a format that can't be cut that way is converted as a
    // whole picture first.
    auto source = cuttable(picture);
    if (!source) return std::unexpected(std::move(source.error()));
    const AVFrame& from = **source;
    const PixelRect whole{0, 0, output_.width, output_.height};
    if (views.size() == 1 && views.front().output == whole) {
        // Nothing of the fill shows: the view alone is the picture.
        return cut(from, views.front().rect, output_, stored_, encoded_);
    }
    // Sized to the whole output and made writable, because fill and views are drawn into it.
    if (auto ready = ensureBuffer(encoded_, output_.width, output_.height, encodedFormat_);
        !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    // Luma's black and chroma's neutral value, in the output's range and bits.
    const int bytes = sampleBytes(encodedFormat_);
    // 10-bit samples are the 8-bit values times 4. Limited-range black 16 becomes 64, and neutral
    // 128 becomes 512.
    const int shift = bytes == 2 ? 2 : 0;
    const OutputColour colour = outputColourOf(picture);
    const int black = (colour.range == AVCOL_RANGE_JPEG ? 0 : 16) << shift;
    const int neutral = 128 << shift;
    if (fill == Fill::blur) {
        // A PQ (SMPTE 2084) transfer selects a separate brightness constant from fill_pixels.h.
        const int brightness =
            colour.transfer == AVCOL_TRC_SMPTE2084 ? pqFillBrightness256 : fillBrightness256;
        if (auto done = blurredFill(from, cover, black, neutral, brightness); !done) {
            return std::unexpected(std::move(done.error()));
        }
    } else {
        // Black fill: luma black and both chroma planes neutral. Chroma has half as many rows in
        // 4:2:0.
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? output_.height : output_.height / 2;
            fillRows(encoded_->data[plane], encoded_->linesize[plane], rows,
                     plane == 0 ? black : neutral, bytes);
        }
    }

    // Views are drawn in order, so where they overlap a later one covers an earlier one. Each is
    // cut at its output size into view_ (by way of viewStored_ when turning), then copied plane by
    // plane.
    for (const StoredPlacement& placed : views) {
        const PixelRect& at = placed.output;
        auto view = cut(from, placed.rect, Size{at.width, at.height}, viewStored_, view_);
        if (!view) return std::unexpected(std::move(view.error()));
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma uses half the coordinates and sizes, which is exact because the placement's
            // corner and sides are even. For example, a view at (200, 100) of 640x360 lands in
            // chroma at (100, 50), 320x180.
            const int half = plane == 0 ? 0 : 1;
            const AVFrame& v = **view;
            std::uint8_t* to = encoded_->data[plane] +
                               std::ptrdiff_t(at.y >> half) * encoded_->linesize[plane] +
                               (at.x >> half) * bytes;
            for (int row = 0; row < at.height >> half; ++row) {
                std::memcpy(to + std::ptrdiff_t(row) * encoded_->linesize[plane],
                            v.data[plane] + std::ptrdiff_t(row) * v.linesize[plane],
                            std::size_t(at.width >> half) * std::size_t(bytes));
            }
        }
    }
    return encoded_.get();
}

// The cover rectangle of the picture, small, blurred and darkened, upright, scaled up into the
// whole of encoded_.
Expected<void> CroppedPictures::blurredFill(const AVFrame& from, const PixelRect& cover, int black,
                                            int neutral, int brightness256) {
    // Blurring and darkening work on a small picture fitted within blurredSide, so they touch few
    // pixels; only the final scale reaches output size.
    const Size small = fittedWithin(output_.width, output_.height, blurredSide);
    const bool swaps = turn_.swapsSides();
    const bool wide = sampleBytes(encodedFormat_) == 2;
    // The fill at the output's bits: 4:4:4, 8 or 10 bits a sample.
    const AVPixelFormat smallFormat = wide ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P;
    // The small buffer is in stored orientation, so its sides swap for a quarter turn, as in cut.
    if (auto ready = ensureBuffer(smallStored_, swaps ? small.height : small.width,
                                  swaps ? small.width : small.height, smallFormat);
        !ready) {
        return ready;
    }
    // Many source pixels to one: each small pixel the mean of its area (no aliasing to flicker).
    if (auto done = scale(from, cover, *smallStored_, SWS_AREA); !done) return done;
    // Each 4:4:4 plane has the full small size. Darkening pulls every sample toward `zero`, which
    // is black for luma and neutral for chroma, so colour fades out as brightness drops.
    for (int plane = 0; plane < 3; ++plane) {
        std::uint8_t* data = smallStored_->data[plane];
        const int stride = smallStored_->linesize[plane];
        const int width = smallStored_->width, height = smallStored_->height;
        const int zero = plane == 0 ? black : neutral;
        if (wide) {
            auto* samples = reinterpret_cast<std::uint16_t*>(data);
            // Strides are in bytes, so they are halved for pointers to 16-bit samples.
            blurPlane(samples, stride / 2, width, height, blurRadius, blurPasses);
            darkenPlane(samples, stride / 2, width, height, zero, brightness256);
        } else {
            blurPlane(data, stride, width, height, blurRadius, blurPasses);
            darkenPlane(data, stride, width, height, zero, brightness256);
        }
    }
    const AVFrame* upright = smallStored_.get();
    // Only the small, already blurred picture is turned upright.
    if (!turn_.isIdentity()) {
        if (auto ready = ensureBuffer(smallUpright_, small.width, small.height, smallFormat);
            !ready) {
            return ready;
        }
        turnPlanes(*smallStored_, *smallUpright_);
        upright = smallUpright_.get();
    }
    // sws_getCachedContext takes the old context and reuses or frees it, so release hands
    // ownership over and reset takes back whatever comes out.
    SwsContext* scaler = sws_getCachedContext(
        fillScaler_.release(), small.width, small.height, smallFormat, output_.width,
        output_.height, encodedFormat_, SWS_BILINEAR, nullptr, nullptr, nullptr);
    fillScaler_.reset(scaler);
    // sws_scale returns the rows written; any count other than the output's height counts as a
    // failure.
    if (!scaler || sws_scale(scaler, upright->data, upright->linesize, 0, small.height,
                             encoded_->data, encoded_->linesize) != output_.height) {
        return cannotConvert(smallFormat, small.width, small.height, output_.width, output_.height);
    }
    return {};
}

// The picture if its planes can be cut in place, else the whole picture converted to a planar
// format without subsampling that can.
Expected<const AVFrame*> CroppedPictures::cuttable(const AVFrame& picture) {
    const auto format = AVPixelFormat(picture.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d)
        return cannotConvert(format, picture.width, picture.height, output_.width, output_.height);
    if (cutsInPlace(*d)) return &picture;

    // RGB and palette formats become planar RGB, and the rest become YUV 4:4:4. Either way the
    // depth is 10 bits when the encoder's samples take two bytes.
    const bool wide = sampleBytes(encodedFormat_) == 2;
    const AVPixelFormat planar = isColourFormat(*d)
                                     ? (wide ? AV_PIX_FMT_GBRP10 : AV_PIX_FMT_GBRP)
                                     : (wide ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P);
    // whole_ is reused while the picture's size and the target format stay the same.
    if (!whole_ || whole_->width != picture.width || whole_->height != picture.height ||
        whole_->format != planar) {
        whole_.reset(av_frame_alloc());
        if (!whole_)
            return cannotConvert(format, picture.width, picture.height, picture.width,
                                 picture.height);
        whole_->width = picture.width;
        whole_->height = picture.height;
        whole_->format = planar;
        if (av_frame_get_buffer(whole_.get(), 0) < 0) {
            // A frame without a buffer is dropped, so the next call allocates again instead of
            // matching it on size alone.
            whole_.reset();
            return cannotConvert(format, picture.width, picture.height, picture.width,
                                 picture.height);
        }
    }
    SwsContext* scaler = sws_getCachedContext(wholeScaler_.release(), picture.width, picture.height,
                                              format, picture.width, picture.height, planar,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr);
    wholeScaler_.reset(scaler);
    if (!scaler || sws_scale(scaler, picture.data, picture.linesize, 0, picture.height,
                             whole_->data, whole_->linesize) != picture.height) {
        return cannotConvert(format, picture.width, picture.height, picture.width, picture.height);
    }
    // The converted picture keeps the source's range and colour space tags.
    whole_->color_range = picture.color_range;
    whole_->colorspace = picture.colorspace;
    return whole_.get();
}

Expected<void> CroppedPictures::scale(const AVFrame& from, const PixelRect& rect, AVFrame& into,
                                      int flags) {
    const auto format = ffmpeg::withoutRangeInName(AVPixelFormat(from.format));
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // av_image_fill_max_pixsteps gives each plane's bytes per pixel step: 1 for 8-bit planar, 2
    // for 10-bit, 3 for the plane of packed RGB24.
    int maxStep[4] = {};
    av_image_fill_max_pixsteps(maxStep, nullptr, d);
    const std::uint8_t* planes[4] = {};
    for (int plane = 0; plane < 4 && from.data[plane]; ++plane) {
        // Planes 1 and 2 are subsampled chroma only for YUV; in planar RGB they are full-size. For
        // example, rect.x 100 in 10-bit 4:2:0 moves chroma by (100 * 2) >> 1 = 100 bytes, which is
        // 50 samples.
        const bool chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int x =
            chroma ? (rect.x * maxStep[plane]) >> d->log2_chroma_w : rect.x * maxStep[plane];
        const int y = chroma ? rect.y >> d->log2_chroma_h : rect.y;
        planes[plane] = from.data[plane] + std::ptrdiff_t(y) * from.linesize[plane] + x;
    }

    const auto intoFormat = AVPixelFormat(into.format);
    // A scaler is fixed to its source size and format, target size and format, and flags, so all
    // seven make the key.
    const auto key = std::tuple{rect.width,  rect.height,     int(format), into.width,
                                into.height, int(intoFormat), flags};
    auto found = scalers_.find(key);
    if (found == scalers_.end()) {
        // Past keptScalers entries the whole map is emptied, and any scaler needed again is
        // rebuilt with sws_getContext.
        if (scalers_.size() >= keptScalers) scalers_.clear();
        ScalerOwner scaler(sws_getContext(rect.width, rect.height, format, into.width, into.height,
                                          intoFormat, flags, nullptr, nullptr, nullptr));
        if (!scaler) return cannotConvert(format, rect.width, rect.height, into.width, into.height);
        found = scalers_.emplace(key, std::move(scaler)).first;
    }
    // Only rect.height rows are fed from the moved pointers, with the source's own strides, so
    // only the rectangle is read.
    const int rows = sws_scale(found->second.get(), planes, from.linesize, 0, rect.height,
                               into.data, into.linesize);
    if (rows != into.height)
        return cannotConvert(format, rect.width, rect.height, into.width, into.height);
    return {};
}

Expected<void> CroppedPictures::ensureBuffer(FrameOwner& frame, int width, int height,
                                             AVPixelFormat format) {
    // A frame of the same size and format is kept; any other frame is released and a new one
    // allocated.
    if (frame && frame->width == width && frame->height == height && frame->format == format) {
        // The encoder may still hold the last picture: then this one gets a buffer of its own.
        const int rc = av_frame_make_writable(frame.get());
        if (rc < 0)
            return fail(VideoCode::cannotConvert,
                        "cannot crop a picture of '" + name_ + "': " + errorText(rc));
        return {};
    }
    frame.reset(av_frame_alloc());
    if (!frame)
        return fail(VideoCode::cannotConvert,
                    "cannot crop a picture of '" + name_ + "': " + errorText(AVERROR(ENOMEM)));
    frame->width = width;
    frame->height = height;
    frame->format = format;
    const int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) {
        // Dropping the bufferless frame keeps the next call from reusing it.
        frame.reset();
        return fail(VideoCode::cannotConvert,
                    "cannot crop a picture of '" + name_ + "': " + errorText(rc));
    }
    return {};
}

// Every failure is reported as a conversion to the encoder's format at the sizes given.
std::unexpected<Error> CroppedPictures::cannotConvert(AVPixelFormat from, int width, int height,
                                                      int toWidth, int toHeight) const {
    return ffmpeg::cannotConvertPictures(name_, from, width, height, encodedFormat_, toWidth,
                                         toHeight);
}

}  // namespace autoframe::reframe
