#include "platform/ffmpeg/render/reframe_writer.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "core/video_codec.h"
#include "platform/ffmpeg/byte_input.h"
#include "platform/ffmpeg/errors.h"
#include "platform/ffmpeg/render/cropped_pictures.h"
#include "platform/ffmpeg/render/kept_tracks.h"
#include "platform/ffmpeg/render/source_video.h"
#include "platform/ffmpeg/tone_map.h"
#include "platform/ffmpeg/video_stream.h"
#include "timing/picture_clock.h"

namespace autoframe::reframe {
namespace {

using namespace ffmpeg;

int writeBytes(void* opaque, std::uint8_t* bytes, int size) {
    const int descriptor = *static_cast<int*>(opaque);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(descriptor, bytes + written, std::size_t(size - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        written += int(n);
    }
    return written;
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
    return ffmpeg::seekDescriptor(*static_cast<int*>(opaque), offset, whence);
}

// The file given for the output takes writes and seeks (the muxers go back to fill in sizes and
// indexes).
Expected<void> checkWritable(int descriptor, const std::string& name) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) return cannotWrite(name, std::strerror(errno));
    if ((flags & O_ACCMODE) == O_RDONLY) return cannotWrite(name, std::strerror(EBADF));
    if (::lseek(descriptor, 0, SEEK_CUR) < 0) return cannotWrite(name, std::strerror(errno));
    return {};
}

const char* muxerName(OutputContainer container) {
    switch (container) {
        case OutputContainer::mp4: return "mp4";
        case OutputContainer::mov: return "mov";
        case OutputContainer::matroska: return "matroska";
    }
    return "mp4";
}

std::string windowText(const SourceWindow& w) {
    return numberText(w.x) + ", " + numberText(w.y) + ", " + numberText(w.width) + " x " +
           numberText(w.height);
}

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// The stream's side data of `type` if it holds at least `size` bytes, else the picture's.
const std::uint8_t* sideData(const AVStream& stream, const AVFrame& picture,
                             AVPacketSideDataType type, AVFrameSideDataType pictureType,
                             std::size_t size) {
    std::size_t bytes = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, type, &bytes);
    if (data && bytes >= size) return data;
    const AVFrameSideData* own = av_frame_get_side_data(&picture, pictureType);
    return own && own->size >= size ? own->data : nullptr;
}

// Colour coordinates in the 1/50000 steps and luminance in the 1/10000 cd/m² steps libx265's
// master-display takes.
std::string steps(AVRational value, int perUnit) {
    return std::to_string(std::llround(av_q2d(value) * perUnit));
}

std::string masterDisplayText(const AVMasteringDisplayMetadata& m) {
    const auto point = [](const AVRational* xy) {
        return "(" + steps(xy[0], 50000) + "," + steps(xy[1], 50000) + ")";
    };
    // Green, blue, red: the order of the SEI message; FFmpeg keeps red, green, blue.
    return "G" + point(m.display_primaries[1]) + "B" + point(m.display_primaries[2]) + "R" +
           point(m.display_primaries[0]) + "WP" + point(m.white_point) + "L(" +
           steps(m.max_luminance, 10000) + "," + steps(m.min_luminance, 10000) + ")";
}

// The same in SVT-AV1's form: chromaticities and cd/m² as decimal numbers.
std::string decimalMasterDisplayText(const AVMasteringDisplayMetadata& m) {
    const auto number = [](AVRational value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.5f", av_q2d(value));
        return std::string(text);
    };
    const auto point = [&](const AVRational* xy) {
        return "(" + number(xy[0]) + "," + number(xy[1]) + ")";
    };
    return "G" + point(m.display_primaries[1]) + "B" + point(m.display_primaries[2]) + "R" +
           point(m.display_primaries[0]) + "WP" + point(m.white_point) + "L(" +
           number(m.max_luminance) + "," + number(m.min_luminance) + ")";
}

// The encoder's own parameters (its "x264-params", "x265-params" or "svtav1-params") that put the
// mastering display and the content light level into the stream, in each encoder's words.
std::string hdrParameterText(VideoCodec codec, const AVMasteringDisplayMetadata* display,
                             const AVContentLightMetadata* light) {
    std::vector<std::string> parameters;
    const std::string lightText =
        light ? std::to_string(light->MaxCLL) + "," + std::to_string(light->MaxFALL) : "";
    switch (codec) {
        case VideoCodec::h264:
            if (display) parameters.push_back("mastering-display=" + masterDisplayText(*display));
            if (light) parameters.push_back("cll=" + lightText);
            break;
        case VideoCodec::hevc:
            if (display) parameters.push_back("master-display=" + masterDisplayText(*display));
            if (light) parameters.push_back("max-cll=" + lightText);
            break;
        case VideoCodec::av1:
            if (display) {
                parameters.push_back("mastering-display=" + decimalMasterDisplayText(*display));
            }
            if (light) parameters.push_back("content-light=" + lightText);
            break;
    }
    std::string text;
    for (const std::string& p : parameters) text += (text.empty() ? "" : ":") + p;
    return text;
}

// One output: its muxer writing into the caller's file, its encoder, its cropper and the source's
// other tracks kept in it.
class OutputWriter {
public:
    OutputWriter(const OutputRequest& request, const RenderRequest& render)
        : request_(request), render_(render) {}
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;
    ~OutputWriter();

    Expected<void> open(SourceVideo& video);
    // Opens the encoder for the first picture (as it is cut: tone-mapped with --sdr), in 10 bits
    // where `tenBits`, in the codec chosen (without a choice: HEVC in 10 bits, else H.264).
    Expected<void> start(const AVFrame& firstPicture, const SourceVideo& video, bool tenBits);
    bool keeps(int inputStream) const { return tracks_->keeps(inputStream); }
    Expected<void> takeOtherPacket(AVPacket& packet, double shift) {
        return tracks_->take(packet, shift);
    }
    // Cuts `pixels` (the decoded picture, or it tone-mapped at its own size), whose upright size
    // is `upright`, to the output's window for `seconds` and encodes it at `pts` (the source's
    // time base, 0 at the first picture), lasting `duration`.
    Expected<void> takePicture(const AVFrame& pixels, Size upright, const SourceVideo& video,
                               double seconds, std::size_t index, std::int64_t pts,
                               std::int64_t duration);
    Expected<void> finish();
    // `leftOut`: the render's own lines first (a part of the video stream left out).
    OutputSummary summary(const std::vector<std::string>& leftOut) const {
        std::vector<std::string> lines = leftOut;
        for (const std::string& line : tracks_->leftOut()) lines.push_back(line);
        return {tracks_->audio(), std::move(lines)};
    }

private:
    Expected<void> encode(AVFrame* picture);
    // The encoder's parameters for the source's mastering display and content light level, which
    // the output stream carries too.
    Expected<std::string> hdrParameters(VideoCodec codec, const AVFrame& first,
                                        const SourceVideo& video);
    std::unexpected<Error> writeError(int code) const {
        return cannotWrite(request_.output, errorText(code));
    }

    const OutputRequest& request_;
    const RenderRequest& render_;
    // Released in reverse: the muxer, then its byte writer (the file is the caller's).
    int descriptor_ = -1;
    IoContextOwner io_;
    OutputOwner output_;
    CodecContextOwner encoder_;
    std::optional<KeptTracks> tracks_;
    std::optional<CroppedPictures> cropper_;
    PacketOwner encoded_;
    AVStream* videoOut_ = nullptr;
    std::map<std::int64_t, std::int64_t> durations_;  // encoder pts -> duration, until written
    bool flushed_ = false;                            // the encoder has been told the end
    std::size_t picturesSent_ = 0;                    // to the encoder
};

// A render that fails half-way still ends two of the encoders as they need: SVT-AV1 waits for
// ever in its close when it was not told the end of the stream, and for ever for a packet when
// told the end before any picture; libavcodec's libx265 wrapper frees what it keeps with each
// picture only as that picture's packet comes out, so the pictures still in the lookahead would
// be lost. Each is told the end (SVT-AV1 given a picture first if it had none) and what it gives
// back is dropped.
OutputWriter::~OutputWriter() {
    if (!encoder_ || flushed_ || !avcodec_is_open(encoder_.get()) || !encoded_) return;
    const AVCodecID codec = encoder_->codec_id;
    if (codec != AV_CODEC_ID_AV1 && codec != AV_CODEC_ID_HEVC) return;
    if (codec == AV_CODEC_ID_AV1 && !picturesSent_) {
        FrameOwner blank(av_frame_alloc());
        if (!blank) return;
        blank->width = encoder_->width;
        blank->height = encoder_->height;
        blank->format = encoder_->pix_fmt;
        if (av_frame_get_buffer(blank.get(), 0) < 0) return;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? blank->height : blank->height / 2;
            std::memset(blank->data[plane], 0, std::size_t(blank->linesize[plane]) * rows);
        }
        blank->pts = 0;
        if (avcodec_send_frame(encoder_.get(), blank.get()) < 0) return;
    }
    if (avcodec_send_frame(encoder_.get(), nullptr) < 0) return;
    while (avcodec_receive_packet(encoder_.get(), encoded_.get()) >= 0) {
        av_packet_unref(encoded_.get());
    }
}

// The source read once; each picture and each packet of a kept track goes to every output.
class Render {
public:
    explicit Render(const RenderRequest& request) : request_(request) {}
    Expected<RenderSummary> run();

private:
    Expected<void> takePicture(AVFrame& picture);
    Expected<void> takeOtherPacket(AVPacket& packet);
    Expected<void> start(const AVFrame& firstPicture);
    std::unexpected<Error> writeError(const OutputRequest& output, int code) const {
        return cannotWrite(output.output, errorText(code));
    }

    const RenderRequest& request_;
    SourceVideo video_;
    PictureDecoder decoder_;
    std::optional<ToneMapper> toneMapper_;                // with --sdr, for an HLG or PQ source
    bool tenBits_ = false;                                // HDR or 10-bit video, written in 10 bits
    std::vector<std::string> leftOut_;                    // parts of the video stream left out
    std::vector<std::unique_ptr<OutputWriter>> outputs_;  // the request's, in its order
    PacketOwner copy_;  // a packet for every output but the last, which takes the source's

    PictureClock clock_;  // the source pictures' times, as frameTimes gives them
    bool started_ = false;
    std::int64_t lastPts_ = AV_NOPTS_VALUE;
    std::deque<PacketOwner> early_;  // the kept tracks' packets until the first picture fixes 0 s
    std::size_t frames_ = 0;
};

Expected<RenderSummary> Render::run() {
    if (request_.outputs.empty()) {
        return fail(ReframeCode::cannotWriteVideo,
                    "cannot render " + quoted(request_.input) + ": no output asked for");
    }
    for (const OutputRequest& output : request_.outputs) {
        const Size size = output.size;
        if (size.width < 2 || size.height < 2 || size.width % 2 || size.height % 2 ||
            size.width > largestSide || size.height > largestSide) {
            return fail(ReframeCode::cannotWriteVideo,
                        "cannot write " + quoted(output.output) + ": the output size " +
                            std::to_string(size.width) + "x" + std::to_string(size.height) +
                            " is not two even numbers between 2 and " +
                            std::to_string(largestSide));
        }
        if (auto writable = checkWritable(output.descriptor, output.output); !writable) {
            return std::unexpected(std::move(writable.error()));
        }
    }
    auto video = openSourceVideo(request_.input);
    if (!video) return std::unexpected(std::move(video.error()));
    video_ = std::move(*video);
    clock_ = PictureClock(video_.clock, video_.frameInterval);
    const StreamColor colour = streamColorOf(*video_.stream);
    const bool hdr = isHdrTransfer(colour.transfer);
    if (hdr && request_.sdr) {
        toneMapper_.emplace(request_.input, colour, MappedPictures::video);
    } else {
        tenBits_ = hdr || colour.bitDepth > 8;
    }
    if (av_stream_get_side_data(video_.stream, AV_PKT_DATA_DOVI_CONF, nullptr)) {
        leftOut_.push_back("the Dolby Vision layer of " + quoted(request_.input) +
                           " is left out: the output keeps its base layer");
    }
    auto decoder = PictureDecoder::open(*video_.stream, 0, request_.input);
    if (!decoder) return std::unexpected(std::move(decoder.error()));
    decoder_ = std::move(*decoder);
    copy_.reset(av_packet_alloc());
    if (!copy_) return writeError(request_.outputs.front(), AVERROR(ENOMEM));
    for (const OutputRequest& output : request_.outputs) {
        outputs_.push_back(std::make_unique<OutputWriter>(output, request_));
        if (auto opened = outputs_.back()->open(video_); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
    }

    auto decoded = decodeWholeVideo(
        video_, decoder_, request_.input, [this](AVFrame& p) { return takePicture(p); },
        [this](AVPacket& p) { return takeOtherPacket(p); });
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (!started_)
        return cannotDecode(VideoCode::unsupported, request_.input,
                            "its video stream has no pictures");
    RenderSummary summary{frames_, {}};
    for (auto& output : outputs_) {
        if (auto finished = output->finish(); !finished) {
            return std::unexpected(std::move(finished.error()));
        }
        summary.outputs.push_back(output->summary(leftOut_));
    }
    return summary;
}

// The muxer writing into the given file, and the output's streams: video first (its parameters
// come with the first picture), then the other tracks kept.
Expected<void> OutputWriter::open(SourceVideo& video) {
    descriptor_ = request_.descriptor;
    AVFormatContext* output = nullptr;
    int rc = avformat_alloc_output_context2(&output, nullptr, muxerName(request_.container),
                                            request_.output.c_str());
    if (rc < 0) return writeError(rc);
    output_.reset(output);
    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferSize));
    if (!buffer) return writeError(AVERROR(ENOMEM));
    io_.reset(
        avio_alloc_context(buffer, bufferSize, 1, &descriptor_, nullptr, &writeBytes, &seekBytes));
    if (!io_) {
        av_free(buffer);
        return writeError(AVERROR(ENOMEM));
    }
    output_->pb = io_.get();
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;

    videoOut_ = avformat_new_stream(output_.get(), nullptr);
    encoded_.reset(av_packet_alloc());
    if (!videoOut_ || !encoded_) return writeError(AVERROR(ENOMEM));
    auto tracks =
        KeptTracks::open(*video.input.format, video.stream->index, *output_, request_.container,
                         {render_.input, request_.output}, render_.encode.audioBitRatePerChannel);
    if (!tracks) return std::unexpected(std::move(tracks.error()));
    tracks_.emplace(std::move(*tracks));
    return {};
}

// Opens the encoder for the first picture's colours and writes the header.
Expected<void> OutputWriter::start(const AVFrame& first, const SourceVideo& video, bool tenBits) {
    const EncodeChoice& choice = render_.encode.choice;
    const VideoCodecInfo& info =
        codecInfo(choice.codec.value_or(tenBits ? VideoCodec::hevc : VideoCodec::h264));
    const std::string encoderName(info.encoder);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.c_str());
    if (!codec)
        return fail(ReframeCode::cannotEncode, "cannot encode " + quoted(request_.output) +
                                                   ": this FFmpeg has no " + encoderName +
                                                   " encoder");
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) return writeError(AVERROR(ENOMEM));
    AVCodecContext& e = *encoder_;
    e.width = request_.size.width;
    e.height = request_.size.height;
    e.pix_fmt = tenBits ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
    e.sample_aspect_ratio = AVRational{1, 1};
    e.time_base = video.stream->time_base;  // the source's timestamps, unchanged
    const AVRational rate = video.stream->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) e.framerate = rate;
    const OutputColour colour = outputColourOf(first);
    e.color_range = colour.range;
    e.colorspace = colour.space;
    e.color_primaries = colour.primaries;
    e.color_trc = colour.transfer;
    e.thread_count = 0;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // The encoder's own parameters: quiet, HDR's metadata (in 10 bits), and what each needs.
    std::vector<std::string> parameters;
    if (tenBits) {
        auto hdr = hdrParameters(info.codec, first, video);
        if (!hdr) return std::unexpected(std::move(hdr.error()));
        if (!hdr->empty()) parameters.push_back(std::move(*hdr));
    }
    const char* parametersOption = "x264-params";
    switch (info.codec) {
        case VideoCodec::h264:
            // libx264's AVX-512 routines let bytes of memory it never wrote into the pictures it
            // codes: two renders of one plan differed in a few frames, with what was last in the
            // freed memory (MALLOC_PERTURB_ changed the frames; on one thread too), and the same
            // with our pictures copied into buffers cleared to 0. Up to AVX2 it codes the same
            // bytes every time.
            if (av_get_cpu_flags() & AV_CPU_FLAG_AVX512)
                parameters.insert(parameters.begin(), "asm=AVX2");
            break;
        case VideoCodec::hevc:
            parametersOption = "x265-params";
            parameters.insert(parameters.begin(), "log-level=none");
            // libx265 (3.5) writes past the end of a buffer of its lookahead's cutree for
            // pictures up to 48 pixels wide (fewer than four of its 16-pixel columns); without
            // cutree it does not.
            if (request_.size.width < 64) parameters.insert(parameters.begin() + 1, "cutree=0");
            // HEVC in MP4 and MOV as Apple's players want it: parameter sets in the samples'
            // entry.
            if (request_.container != OutputContainer::matroska)
                e.codec_tag = MKTAG('h', 'v', 'c', '1');
            break;
        case VideoCodec::av1:
            parametersOption = "svtav1-params";
            // SVT-AV1 writes its settings to standard error unless its log level says otherwise
            // (read once, from the environment); stderr is the failure line's. A level the user
            // set is kept.
            ::setenv("SVT_LOG", "0", 0);
            break;
    }
    std::string parameterText;
    for (const std::string& p : parameters) parameterText += (parameterText.empty() ? "" : ":") + p;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", choice.preset.value_or(std::string(info.defaultPreset)).c_str(),
                0);
    av_dict_set(&options, "crf", std::to_string(choice.crf.value_or(info.defaultCrf)).c_str(), 0);
    if (!parameterText.empty()) av_dict_set(&options, parametersOption, parameterText.c_str(), 0);
    int rc = avcodec_open2(&e, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return fail(ReframeCode::cannotEncode, "cannot open the " + encoderName + " encoder for " +
                                                   quoted(request_.output) + ": " + errorText(rc));
    }
    rc = avcodec_parameters_from_context(videoOut_->codecpar, &e);
    if (rc < 0) return writeError(rc);
    videoOut_->time_base = e.time_base;
    videoOut_->avg_frame_rate = video.stream->avg_frame_rate;

    rc = avformat_write_header(output_.get(), nullptr);
    if (rc < 0) return writeError(rc);
    cropper_.emplace(render_.input, request_.size, video.orientation,
                     tenBits ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P);
    return {};
}

Expected<std::string> OutputWriter::hdrParameters(VideoCodec codec, const AVFrame& first,
                                                  const SourceVideo& video) {
    const AVStream& in = *video.stream;
    const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(
        sideData(in, first, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                 AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    if (display && !(display->has_primaries && display->has_luminance)) display = nullptr;
    if (display) {
        auto* copy = av_stream_new_side_data(videoOut_, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                             sizeof *display);
        if (!copy) return writeError(AVERROR(ENOMEM));
        std::memcpy(copy, display, sizeof *display);
    }
    const auto* light = reinterpret_cast<const AVContentLightMetadata*>(
        sideData(in, first, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL,
                 sizeof(AVContentLightMetadata)));
    if (light) {
        auto* copy =
            av_stream_new_side_data(videoOut_, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof *light);
        if (!copy) return writeError(AVERROR(ENOMEM));
        std::memcpy(copy, light, sizeof *light);
    }
    return hdrParameterText(codec, display, light);
}

Expected<void> Render::start(const AVFrame& first) {
    for (auto& output : outputs_) {
        if (auto started = output->start(first, video_, tenBits_); !started) return started;
    }
    started_ = true;
    while (!early_.empty()) {
        PacketOwner packet = std::move(early_.front());
        early_.pop_front();
        if (auto taken = takeOtherPacket(*packet); !taken) return taken;
    }
    return {};
}

Expected<void> Render::takeOtherPacket(AVPacket& packet) {
    const auto keeps = [&](const auto& output) { return output->keeps(packet.stream_index); };
    if (std::ranges::none_of(outputs_, keeps)) return {};
    if (!started_) {
        PacketOwner early(av_packet_alloc());
        if (!early) return writeError(request_.outputs.front(), AVERROR(ENOMEM));
        av_packet_move_ref(early.get(), &packet);
        early_.push_back(std::move(early));
        return {};
    }
    const StreamClock& clock = clock_.stream();
    const double shift = clock.lengthOf(clock.origin);
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        OutputWriter& output = *outputs_[i];
        if (!output.keeps(packet.stream_index)) continue;
        if (i + 1 == outputs_.size()) return output.takeOtherPacket(packet, shift);
        // The muxer takes the packet it writes: each output but the last writes a reference.
        const int rc = av_packet_ref(copy_.get(), &packet);
        if (rc < 0) return writeError(request_.outputs[i], rc);
        auto taken = output.takeOtherPacket(*copy_, shift);
        av_packet_unref(copy_.get());
        if (!taken) return taken;
    }
    return {};
}

Expected<void> Render::takePicture(AVFrame& picture) {
    const auto stamp = clock_.place(presentationTimestamp(picture), picture.pkt_duration);
    // What is cut: the picture, or with --sdr the picture tone-mapped at its own size.
    const AVFrame* pixels = &picture;
    if (toneMapper_) {
        auto mapped = toneMapper_->map(picture, Size{picture.width, picture.height});
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        pixels = *mapped;
    }
    if (!started_) {
        if (auto started = start(*pixels); !started) return started;
    }
    const std::size_t index = frames_;
    // Every picture keeps its time; one that does not come after the last moves just after it.
    const std::int64_t origin = clock_.stream().origin;
    std::int64_t pts = stamp.timestamp - origin;
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
    lastPts_ = pts;
    const AVRational base = video_.stream->time_base;
    const std::int64_t duration = std::llround(stamp.duration * base.den / base.num);
    // The upright size, the same for every output.
    const AVRational aspect =
        av_guess_sample_aspect_ratio(video_.input.format.get(), video_.stream, &picture);
    const Size upright = uprightSizeOf(picture.width, picture.height, aspect, video_.orientation);
    for (auto& output : outputs_) {
        auto taken =
            output->takePicture(*pixels, upright, video_, stamp.seconds, index, pts, duration);
        if (!taken) return taken;
    }

    ++frames_;
    if (request_.progress) {
        const std::size_t total =
            request_.expectedFrames
                ? request_.expectedFrames
                : std::size_t(std::max<std::int64_t>(0, video_.stream->nb_frames));
        // Not stated: 0, as RenderProgress says.
        const double secondsTotal =
            statedDuration(*video_.input.format, *video_.stream).value_or(0.0);
        request_.progress(
            RenderProgress{frames_, total, stamp.seconds + stamp.duration, secondsTotal});
    }
    return {};
}

Expected<void> OutputWriter::takePicture(const AVFrame& pixels, Size upright,
                                         const SourceVideo& video, double seconds,
                                         std::size_t index, std::int64_t pts,
                                         std::int64_t duration) {
    auto view = request_.window(seconds);
    if (!view) return std::unexpected(std::move(view.error()));
    const auto [gridX, gridY] = cropper_->grid(pixels);
    const auto stored = [&](const SourceWindow& w) {
        return snapToPixels(storedFractions(w, upright.width, upright.height, video.orientation),
                            pixels.width, pixels.height, gridX, gridY);
    };
    std::vector<ViewInOutput> views{{view->window, view->placement}};
    views.insert(views.end(), view->more.begin(), view->more.end());
    std::vector<StoredPlacement> placed;
    placed.reserve(views.size());
    for (const ViewInOutput& v : views) {
        const SourceWindow& window = v.window;
        if (!isWindow(window)) {
            return fail(ReframeCode::badWindow,
                        "the crop window of frame " + std::to_string(index) + " at " +
                            numberText(seconds, 3) + " s of " + quoted(render_.input) +
                            " is not a window: " + windowText(window));
        }
        const bool whole = v.placement.empty();
        if (!whole && !liesInside(v.placement, request_.size)) {
            const PixelRect& p = v.placement;
            return fail(ReframeCode::badWindow,
                        "the placement of frame " + std::to_string(index) + " at " +
                            numberText(seconds, 3) + " s of " + quoted(render_.input) + " (" +
                            windowText(SourceWindow{double(p.x), double(p.y), double(p.width),
                                                    double(p.height)}) +
                            ") does not lie inside the " + std::to_string(request_.size.width) +
                            " x " + std::to_string(request_.size.height) + " output");
        }
        placed.push_back(
            {stored(window), whole ? PixelRect{0, 0, request_.size.width, request_.size.height}
                                   : onEvenPixels(v.placement, request_.size)});
    }
    // The blurred fill: the part of the picture it is made from (the whole, or a film's picture
    // inside its bars) scaled to cover the output.
    SourceWindow cover = coverWindow(upright.width, upright.height, request_.size);
    if (const PixelRect& from = view->fillFrom; !from.empty()) {
        cover = coverWindow(from.width, from.height, request_.size);
        cover.x += from.x;
        cover.y += from.y;
    }
    auto cut = cropper_->compose(pixels, placed, request_.fill, stored(cover));
    if (!cut) return std::unexpected(std::move(cut.error()));

    durations_[pts] = duration;
    (*cut)->pts = pts;
    (*cut)->pict_type = AV_PICTURE_TYPE_NONE;
    return encode(*cut);
}

Expected<void> OutputWriter::encode(AVFrame* picture) {
    int rc = avcodec_send_frame(encoder_.get(), picture);
    if (rc < 0)
        return fail(ReframeCode::cannotEncode,
                    "cannot encode " + quoted(request_.output) + ": " + errorText(rc));
    if (picture) ++picturesSent_;
    while (true) {
        rc = avcodec_receive_packet(encoder_.get(), encoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0)
            return fail(ReframeCode::cannotEncode,
                        "cannot encode " + quoted(request_.output) + ": " + errorText(rc));
        if (const auto d = durations_.find(encoded_->pts); d != durations_.end()) {
            encoded_->duration = d->second;
            durations_.erase(d);
        }
        av_packet_rescale_ts(encoded_.get(), encoder_->time_base, videoOut_->time_base);
        encoded_->stream_index = videoOut_->index;
        rc = av_interleaved_write_frame(output_.get(), encoded_.get());
        if (rc < 0) return writeError(rc);
    }
}

Expected<void> OutputWriter::finish() {
    flushed_ = true;
    if (auto flushed = encode(nullptr); !flushed) return flushed;
    if (auto finished = tracks_->finish(); !finished) return finished;
    int rc = av_write_trailer(output_.get());
    if (rc < 0) return writeError(rc);
    avio_flush(io_.get());
    if (io_->error < 0) return writeError(io_->error);
    return {};
}

}  // namespace

Expected<RenderSummary> renderReframe(const RenderRequest& request) {
    return Render(request).run();
}

}  // namespace autoframe::reframe
