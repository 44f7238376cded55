#pragma once

// HDR and wide-gamut pictures as the analysis sees them: BT.709 standard dynamic range, made by
// FFmpeg's own filters (zscale to linear light, tonemap, zscale back), scaled on the way.

#include <string>

#include "core/error.h"
#include "core/frame.h"
#include "platform/ffmpeg/owners.h"

namespace autoframe::ffmpeg {

// The colour description of a video stream, read once with the stream.
struct StreamColor {
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    int bitDepth = 8;
    // The brightest the content gets in cd/m², from its content light level, else its mastering
    // display; 0: not given.
    double peakNits = 0.0;
};

// The stream's colour description (its parameters and side data).
StreamColor streamColorOf(const AVStream& stream);

// The same in the vocabulary the frames carry.
VideoColor videoColorOf(const StreamColor& color);

// The stream's pictures must be tone-mapped or brought into BT.709's gamut before the analysis:
// an HLG or PQ transfer, or BT.2020 primaries.
bool needsToneMapping(const StreamColor& color);

// What the tone-mapped pictures are made into: full-range planar RGB (gbrp) for the analysis,
// or limited-range 8-bit 4:2:0 with the BT.709 matrix (yuv420p) for an SDR video.
enum class MappedPictures { analysis, video };

// The filters that make a picture of the stream's description (in `format`) into BT.709 SDR of
// `size`: linear light at 100 cd/m² for SDR white, tonemap's Möbius curve from half of SDR
// white's light up, without desaturation (the stream's peak where it gives one), BT.709 again,
// in the pictures `into` asks for.
std::string toneMapFilters(const StreamColor& color, AVPixelFormat format, Size size,
                           MappedPictures into = MappedPictures::analysis);

// Runs toneMapFilters over one picture at a time; the graph is made again whenever the size or
// the format of the pictures change.
class ToneMapper {
public:
    ToneMapper(std::string videoName, const StreamColor& color,
               MappedPictures into = MappedPictures::analysis)
        : videoName_(std::move(videoName)), color_(color), into_(into) {}

    // The picture in BT.709 SDR at `size`, as the mapper's MappedPictures says (for a video,
    // tagged BT.709 limited range); valid until the next call.
    Expected<const AVFrame*> map(const AVFrame& picture, Size size);

private:
    struct Key {
        int width = 0, height = 0, format = -1, outWidth = 0, outHeight = 0;
        bool operator==(const Key&) const = default;
    };
    Expected<void> prepare(const AVFrame& picture, Size size);
    std::unexpected<Error> cannotMap(const AVFrame& picture, Size size,
                                     const std::string& reason) const;

    std::string videoName_;
    StreamColor color_;
    MappedPictures into_;
    Key key_;
    FilterGraphOwner graph_;
    AVFilterContext* source_ = nullptr;  // owned by the graph
    AVFilterContext* sink_ = nullptr;    // owned by the graph
    FrameOwner mapped_;
};

}  // namespace autoframe::ffmpeg
