#pragma once

// The source video of a reframe: its input opened through the guarded byte reader, the video
// stream the frame source would choose, decoded whole.

#include <functional>
#include <string>

#include "core/error.h"
#include "platform/ffmpeg/byte_input.h"
#include "platform/ffmpeg/owners.h"
#include "platform/ffmpeg/picture.h"
#include "platform/ffmpeg/picture_decoder.h"
#include "platform/ffmpeg/render/crop_geometry.h"
#include "platform/ffmpeg/video_stream.h"

namespace autoframe::reframe {

struct SourceVideo : ffmpeg::OpenedVideo {
    Orientation orientation;
};

// Opens a regular file and chooses its video stream (never a cover picture); every other stream
// is discarded by the demuxer until the caller takes it back.
Expected<SourceVideo> openSourceVideo(const std::string& path);

// The upright size of pictures of the stored size: pixel shape and display turn applied, at full
// resolution.
Size uprightSizeOf(int storedWidth, int storedHeight, AVRational sampleAspect,
                   Orientation orientation);

// Reads the input to its end: each packet of the video stream goes to the decoder and every
// picture it gives to `picture` (in display order), every other packet not discarded to `other`.
// The decoder is flushed at the end; damaged packets and pictures are passed over
// (PictureDecoder::decode, the frame source's loop).
using PacketSink = std::function<Expected<void>(AVPacket& packet)>;
Expected<void> decodeWholeVideo(SourceVideo& video, ffmpeg::PictureDecoder& decoder,
                                const std::string& name, const ffmpeg::PictureSink& picture,
                                const PacketSink& other);

}  // namespace autoframe::reframe
