#pragma once

// Turns decoded pictures into the encoder's pictures: each view cut out of the stored picture,
// scaled into its rectangle of the output (over a fill where the views leave some uncovered),
// turned upright, 4:2:0 of 8 or 10 bits.

#include <map>
#include <span>
#include <string>
#include <tuple>

#include "core/error.h"
#include "platform/ffmpeg/owners.h"
#include "platform/ffmpeg/render/crop_geometry.h"

namespace autoframe::reframe {

// The colour description the encoder tags its output with; the pixels keep the source's values
// (a YUV source) or are converted with BT.601 into limited range (any other).
struct OutputColour {
    AVColorRange range = AVCOL_RANGE_MPEG;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};
OutputColour outputColourOf(const AVFrame& picture);

// A view as the render cuts it: a rectangle of the stored picture and where it lands in the output
// (output pixels).
struct StoredPlacement {
    PixelRect rect;
    PixelRect output;
};

class CroppedPictures {
public:
    // `encoded`: the encoder's format, AV_PIX_FMT_YUV420P or AV_PIX_FMT_YUV420P10.
    CroppedPictures(std::string name, Size output, Orientation turn,
                    AVPixelFormat encoded = AV_PIX_FMT_YUV420P)
        : name_(std::move(name)), output_(output), turn_(turn), encodedFormat_(encoded) {}

    // The grid a window's corner snaps to in this picture: its chroma subsampling (1 for formats
    // cut after a conversion of the whole picture).
    std::pair<int, int> grid(const AVFrame& picture) const;

    // The encoder's picture for one output frame: the fill, then each view's stored rectangle
    // (inside the picture) scaled into its output rectangle (inside the output, corner and sides
    // even), in order. Fill::blur: the stored rectangle `cover` (the rectangle of the picture, or
    // of a film's picture inside its bars, that covers the output: crop_geometry.h's coverWindow)
    // blurred and darkened (fill_pixels.h);
    // otherwise black. Where one view covers the whole output no fill shows and none is drawn:
    // the picture is a reference into the decoded one when nothing needs scaling, turning or
    // converting. Valid until the next call; its timestamp is the caller's to set.
    Expected<AVFrame*> compose(const AVFrame& picture, std::span<const StoredPlacement> views,
                               Fill fill, const PixelRect& cover);

private:
    Expected<const AVFrame*> cuttable(const AVFrame& picture);
    // The rectangle of a cuttable picture scaled to `size`, upright: a reference into the picture
    // or `into` (by way of `stored` when turning).
    Expected<AVFrame*> cut(const AVFrame& from, const PixelRect& rect, Size size,
                           ffmpeg::FrameOwner& stored, ffmpeg::FrameOwner& into);
    // `black` and `neutral`: luma's black and chroma's neutral value in the output's samples;
    // `brightness256`: the darkening (fill_pixels.h).
    Expected<void> blurredFill(const AVFrame& from, const PixelRect& cover, int black, int neutral,
                               int brightness256);
    // Turns the first three planes of `from` (as stored) upright into `into`.
    void turnPlanes(const AVFrame& from, AVFrame& into) const;
    Expected<void> scale(const AVFrame& picture, const PixelRect& rect, AVFrame& into,
                         int flags = SWS_BICUBIC);
    Expected<void> ensureBuffer(ffmpeg::FrameOwner& frame, int width, int height,
                                AVPixelFormat format = AV_PIX_FMT_YUV420P);
    std::unexpected<Error> cannotConvert(AVPixelFormat from, int width, int height, int toWidth,
                                         int toHeight) const;

    std::string name_;
    Size output_;
    Orientation turn_;
    AVPixelFormat encodedFormat_;

    ffmpeg::FrameOwner reference_;  // the decoded picture, its pointers moved to the window
    ffmpeg::FrameOwner
        whole_;  // the whole picture converted, for formats that cannot be cut in place
    ffmpeg::FrameOwner stored_;        // scaled, still as stored (for turning)
    ffmpeg::FrameOwner encoded_;       // what the encoder gets
    ffmpeg::FrameOwner viewStored_;    // a placed view scaled, still as stored (for turning)
    ffmpeg::FrameOwner view_;          // a placed view, upright
    ffmpeg::FrameOwner smallStored_;   // the fill, small, 4:4:4, as stored
    ffmpeg::FrameOwner smallUpright_;  // the fill, small, 4:4:4, upright (for turning)
    ffmpeg::ScalerOwner wholeScaler_;
    ffmpeg::ScalerOwner fillScaler_;  // the small fill to the output
    // Scalers by cut size, source format, size and format made: a zooming window changes size
    // often and back.
    std::map<std::tuple<int, int, int, int, int, int, int>, ffmpeg::ScalerOwner> scalers_;
};

}  // namespace autoframe::reframe
