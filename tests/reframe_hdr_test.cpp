// The reframe renderer on HDR and 10-bit video: the output keeps the source's bits, colour
// description, mastering display and content light level; with `sdr` an HLG or PQ source comes out
// as 8-bit BT.709 SDR, as bright as the SDR version of the same pictures.
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dovi_meta.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/ffmpeg/ffmpeg_frame_source.h"
#include "platform/ffmpeg/render/frame_times.h"
#include "platform/ffmpeg/render/reframe_writer.h"
#include "platform/real_services.h"
#include "tests/pattern_clips.h"
#include "tests/support.h"

namespace autoframe::reframe {
namespace {

using testing::bt2020Encoding;
using testing::commandOutput;
using testing::makeFixture;
using testing::privatePath;
using testing::sdrMaster;

const bool librariesSilenced = (silenceLibraries(), true);

// PQ with the mastering display and content light level an HDR10 grading gives.
// (Quoted for the shell.)
const std::string masterDisplay =
    "':master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)"
    ":max-cll=1000,400'";

std::string encoded(const char* file, const std::string& encoding,
                    const testing::FixtureFinish& finish = {}) {
    const std::string master = sdrMaster();
    return master.empty() ? "" : makeFixture(file, "-i " + quoted(master) + " " + encoding, finish);
}

std::string sdr8() {
    return encoded("hdr-sdr8.mp4",
                   testing::x264 + " -color_primaries bt709 -color_trc bt709 -colorspace bt709");
}

// Copies an MP4 file's packets into `into` with a Dolby Vision configuration (profile 8.4: HLG
// compatible) on its video stream, as phones that record Dolby Vision store it; false on failure.
bool copyWithDoviConfiguration(const std::string& from, const std::string& into) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, from.c_str(), nullptr, nullptr) < 0) return false;
    AVFormatContext* output = nullptr;
    bool done = avformat_find_stream_info(input, nullptr) >= 0 &&
                avformat_alloc_output_context2(&output, nullptr, "mp4", into.c_str()) >= 0;
    for (unsigned i = 0; done && i < input->nb_streams; ++i) {
        AVStream* out = avformat_new_stream(output, nullptr);
        done = out && avcodec_parameters_copy(out->codecpar, input->streams[i]->codecpar) >= 0;
        if (!done) break;
        out->codecpar->codec_tag = 0;
        out->time_base = input->streams[i]->time_base;
        if (out->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        std::size_t size = 0;
        AVDOVIDecoderConfigurationRecord* dovi = av_dovi_alloc(&size);
        done = dovi != nullptr;
        if (!done) break;
        dovi->dv_version_major = 1;
        dovi->dv_profile = 8;
        dovi->dv_level = 4;
        dovi->rpu_present_flag = 1;
        dovi->bl_present_flag = 1;
        dovi->dv_bl_signal_compatibility_id = 4;
        done = av_stream_add_side_data(out, AV_PKT_DATA_DOVI_CONF,
                                       reinterpret_cast<std::uint8_t*>(dovi), size) >= 0;
        if (!done) av_free(dovi);
    }
    // The MP4 muxer writes the configuration only when asked for what is not yet standard.
    if (done) output->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    done = done && avio_open(&output->pb, into.c_str(), AVIO_FLAG_WRITE) >= 0 &&
           avformat_write_header(output, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    while (done && packet && av_read_frame(input, packet) >= 0) {
        av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                             output->streams[packet->stream_index]->time_base);
        done = av_interleaved_write_frame(output, packet) >= 0;
        av_packet_unref(packet);
    }
    done = done && packet && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    if (output) avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
    return done;
}

// What ffprobe says of the output's video stream: "pix_fmt,color_space,color_transfer,
// color_primaries".
std::string colours(const std::string& path) {
    std::string text = commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=pix_fmt,color_space,color_transfer,color_primaries -of csv=p=0 " +
        quoted(path));
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

// Renders the whole video with one window (and placement) into `output`; the error's text, or "".
std::string render(const std::string& input, const std::string& output, Size size, FrameView view,
                   Fill fill, bool sdr, const EncodeChoice& encode = {}) {
    const int descriptor = ::open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return "cannot open " + output;
    RenderRequest r;
    r.input = input;
    OutputRequest& o = r.outputs.emplace_back();
    o.output = output;
    o.descriptor = descriptor;
    o.size = size;
    o.window = [view](double) -> Expected<FrameView> { return view; };
    o.fill = fill;
    r.sdr = sdr;
    r.encode.choice = encode;
    const auto rendered = renderReframe(r);
    ::close(descriptor);
    return rendered ? "" : rendered.error().description;
}

// The mean absolute difference of two videos' frames as the helper sees them (BT.709 SDR, HDR
// tone-mapped), over every B, G and R of every frame; -1 when they cannot be compared.
double meanDifference(const std::string& a, const std::string& b) {
    const auto times = frameTimes(a);
    if (!times || times->seconds.empty()) return -1;
    auto first = openFrameSource(a);
    auto second = openFrameSource(b);
    double sum = 0;
    std::size_t count = 0;
    for (const double t : times->seconds) {
        const auto x = first->frameAt(t);
        const auto y = second->frameAt(t);
        if (!x || !y || x->frame.bgr.size() != y->frame.bgr.size()) return -1;
        for (std::size_t i = 0; i < x->frame.bgr.size(); ++i) {
            sum += std::abs(int(x->frame.bgr[i]) - int(y->frame.bgr[i]));
        }
        count += x->frame.bgr.size();
    }
    return sum / double(count);
}

double meanLevel(const std::string& path) {
    const auto times = frameTimes(path);
    if (!times) return -1;
    auto source = openFrameSource(path);
    double sum = 0;
    std::size_t count = 0;
    for (const double t : times->seconds) {
        const auto got = source->frameAt(t);
        if (!got) return -1;
        for (const std::uint8_t v : got->frame.bgr) sum += v;
        count += got->frame.bgr.size();
    }
    return count ? sum / double(count) : -1;
}

// The right half of the 192 x 144 master, cut as it is (the decoded picture's planes used in
// place), scaled down, and placed over the blurred fill; the output of HDR and 10-bit sources
// is 10-bit with the source's colours, and shows what the 8-bit SDR version shows.
TEST(RenderReframeHdr, HdrAndTenBitSourcesKeepTheirBitsAndColours) {
    const std::string sdrSource = sdr8();
    ASSERT_FALSE(sdrSource.empty()) << "could not make the fixture";
    struct Source {
        const char* name;
        std::string path;
        std::string colours;
    };
    const Source sources[] = {
        {"HLG", encoded("hdr-hlg.mp4", bt2020Encoding("arib-std-b67")),
         "yuv420p10le,bt2020nc,arib-std-b67,bt2020"},
        {"PQ with mastering display",
         encoded("hdr-pq10.mp4", bt2020Encoding("smpte2084", masterDisplay)),
         "yuv420p10le,bt2020nc,smpte2084,bt2020"},
        {"SDR, 10-bit",
         encoded("hdr-sdr10.mp4",
                 "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=none "
                 "-color_primaries bt709 -color_trc bt709 -colorspace bt709"),
         "yuv420p10le,bt709,bt709,bt709"},
    };
    struct Shape {
        const char* name;
        Size size;
        FrameView view;
        Fill fill;
    };
    const SourceWindow right{96, 0, 96, 144};
    const Shape shapes[] = {
        {"cut in place", {96, 144}, {right, {}}, Fill::none},
        {"scaled", {48, 72}, {right, {}}, Fill::none},
        {"placed over the blur", {96, 144}, {right, {24, 36, 48, 72}}, Fill::blur},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string reference = privatePath("hdr-reference.mp4");
        ASSERT_EQ(render(sdrSource, reference, shape.size, shape.view, shape.fill, false), "");
        ASSERT_EQ(colours(reference), "yuv420p,bt709,bt709,bt709");
        for (const Source& source : sources) {
            SCOPED_TRACE(source.name);
            ASSERT_FALSE(source.path.empty()) << "could not make the fixture";
            const std::string out = privatePath("hdr-out.mp4");
            ASSERT_EQ(render(source.path, out, shape.size, shape.view, shape.fill, false), "");
            EXPECT_EQ(colours(out), source.colours);
            // The same pictures: the master's, through two encodings and the tone curve (up to
            // 3.7 levels apart for 10-bit SDR, 6.9 for HLG, 7.8 for PQ; the SDR render with its
            // window 48 pixels to the left, 47; PQ's fill darkened as SDR's is, 13).
            const double difference = meanDifference(reference, out);
            EXPECT_GE(difference, 0);
            EXPECT_LT(difference, 10.0);
        }
    }
}

// A turned 10-bit source (stored on its side, shown upright by its display matrix) is cut
// upright, its view and its blurred fill alike: the same pictures as the 8-bit version's.
TEST(RenderReframeHdr, TurnedTenBitSourceIsCutUpright) {
    const std::string tags = " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
    const std::string sdr =
        encoded("hdr-turned8.mp4", "-vf transpose=cclock " + testing::x264 + tags,
                testing::withDisplayMatrix(0, 1, -1, 0));
    const std::string deep =
        encoded("hdr-turned10.mp4",
                "-vf transpose=cclock -c:v libx265 -pix_fmt yuv420p10le -x265-params "
                "log-level=none" +
                    tags,
                testing::withDisplayMatrix(0, 1, -1, 0));
    ASSERT_FALSE(sdr.empty() || deep.empty()) << "could not make the fixtures";
    const SourceWindow right{96, 0, 96, 144};
    for (const FrameView& view : {FrameView{right, {}}, FrameView{right, {24, 36, 48, 72}}}) {
        SCOPED_TRACE(view.wholeOutput() ? "cut" : "placed over the blur");
        const std::string reference = privatePath("turned-reference.mp4");
        const std::string out = privatePath("turned-out.mp4");
        ASSERT_EQ(render(sdr, reference, {96, 144}, view, Fill::blur, false), "");
        ASSERT_EQ(render(deep, out, {96, 144}, view, Fill::blur, false), "");
        EXPECT_EQ(colours(out), "yuv420p10le,bt709,bt709,bt709");
        const double difference = meanDifference(reference, out);
        EXPECT_GE(difference, 0);
        EXPECT_LT(difference, 6.0);
    }
}

// The mastering display and content light level of a PQ source go with the output, in the
// stream's header and in every picture.
TEST(RenderReframeHdr, PqKeepsItsMasteringDisplayAndLightLevel) {
    const std::string source = encoded("hdr-pq10.mp4", bt2020Encoding("smpte2084", masterDisplay));
    ASSERT_FALSE(source.empty()) << "could not make the fixture";
    for (const char* name : {"hdr-side.mp4", "hdr-side.mkv"}) {
        SCOPED_TRACE(name);
        const std::string out = privatePath(name);
        ASSERT_EQ(render(source, out, {96, 144}, {{96, 0, 96, 144}, {}}, Fill::none, false), "");
        const std::string stream =
            commandOutput("ffprobe -v error -select_streams v:0 -show_streams " + quoted(out));
        const std::string picture = commandOutput(
            "ffprobe -v error -select_streams v:0 -read_intervals %+#1 "
            "-show_frames " +
            quoted(out));
        for (const std::string& text : {stream, picture}) {
            EXPECT_NE(text.find("red_x=34000/50000"), std::string::npos) << text;
            EXPECT_NE(text.find("green_y=34500/50000"), std::string::npos) << text;
            EXPECT_NE(text.find("white_point_x=15635/50000"), std::string::npos) << text;
            EXPECT_NE(text.find("max_luminance=10000000/10000"), std::string::npos) << text;
            EXPECT_NE(text.find("min_luminance=1/10000"), std::string::npos) << text;
            EXPECT_NE(text.find("max_content=1000\n"), std::string::npos) << text;
            EXPECT_NE(text.find("max_average=400\n"), std::string::npos) << text;
        }
    }
}

// Whatever codec is chosen, a PQ source stays HDR: 10 bits, its colours, and its mastering display
// and content light level in the stream's header and in the pictures' own metadata (FFmpeg 5.1's
// H.264 decoder does not read them from the pictures: ffprobe shows the header's alone).
TEST(RenderReframeHdr, EveryCodecKeepsPqInTenBitsWithItsMetadata) {
    const std::string source = encoded("hdr-pq10.mp4", bt2020Encoding("smpte2084", masterDisplay));
    ASSERT_FALSE(source.empty()) << "could not make the fixture";
    const struct {
        VideoCodec codec;
        const char* file;
        const char* stream;  // codec_name and profile
        bool pictureMetadata;
    } cases[] = {
        {VideoCodec::h264, "hdr-codec.mp4", "h264\nHigh 10\n", false},
        {VideoCodec::h264, "hdr-codec.mov", "h264\nHigh 10\n", false},
        {VideoCodec::hevc, "hdr-codec.mkv", "hevc\nMain 10\n", true},
        {VideoCodec::av1, "hdr-codec.mp4", "av1\nMain\n", true},
        {VideoCodec::av1, "hdr-codec.mkv", "av1\nMain\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codecInfo(c.codec).name) + " in " + c.file);
        const std::string out = privatePath(c.file);
        ASSERT_EQ(render(source, out, {96, 144}, {{96, 0, 96, 144}, {}}, Fill::none, false,
                         {c.codec, {}, {}}),
                  "");
        EXPECT_EQ(commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=codec_name,profile -of default=nw=1:nk=1 " +
                                quoted(out)),
                  c.stream);
        EXPECT_EQ(colours(out), "yuv420p10le,bt2020nc,smpte2084,bt2020");
        std::vector<std::string> texts{
            commandOutput("ffprobe -v error -select_streams v:0 -show_streams " + quoted(out))};
        if (c.pictureMetadata) {
            texts.push_back(
                commandOutput("ffprobe -v error -select_streams v:0 -read_intervals "
                              "%+#1 -show_frames " +
                              quoted(out)));
        }
        // AV1 stores the values in other units (red_x=44564/65536): compared as numbers.
        const std::pair<const char*, double> values[] = {
            {"red_x", 0.68},         {"green_y", 0.69},         {"white_point_x", 0.3127},
            {"max_luminance", 1000}, {"min_luminance", 0.0001}, {"max_content", 1000},
            {"max_average", 400}};
        for (const std::string& text : texts) {
            for (const auto& [name, value] : values) {
                SCOPED_TRACE(name);
                const auto at = text.find(std::string("\n") + name + "=");
                ASSERT_NE(at, std::string::npos) << text;
                double numerator = 0, denominator = 1;
                const int read = std::sscanf(text.c_str() + at + std::strlen(name) + 2, "%lf/%lf",
                                             &numerator, &denominator);
                ASSERT_GE(read, 1);
                EXPECT_NEAR(numerator / denominator, value, value * 2e-4 + 1e-4);
            }
        }
    }
}

// With `sdr`, HLG and PQ come out 8-bit BT.709 as bright as the SDR version; an SDR source comes
// out as it does without it, byte for byte.
TEST(RenderReframeHdr, SdrToneMapsHdrAndLeavesSdrAsItIs) {
    const std::string sdrSource = sdr8();
    ASSERT_FALSE(sdrSource.empty()) << "could not make the fixture";
    const FrameView view{{48, 0, 96, 144}, {}};
    const std::string plain = privatePath("sdr-plain.mp4");
    const std::string asked = privatePath("sdr-asked.mp4");
    ASSERT_EQ(render(sdrSource, plain, {96, 144}, view, Fill::none, false), "");
    ASSERT_EQ(render(sdrSource, asked, {96, 144}, view, Fill::none, true), "");
    EXPECT_EQ(testing::readFile(plain), testing::readFile(asked));
    const double sdrLevel = meanLevel(plain);
    ASSERT_GT(sdrLevel, 0);

    const std::pair<const char*, std::string> sources[] = {
        {"HLG", encoded("hdr-hlg.mp4", bt2020Encoding("arib-std-b67"))},
        {"PQ", encoded("hdr-pq10.mp4", bt2020Encoding("smpte2084", masterDisplay))},
    };
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(source.empty()) << "could not make the fixture";
        const std::string out = privatePath("sdr-mapped.mp4");
        ASSERT_EQ(render(source, out, {96, 144}, view, Fill::none, true), "");
        EXPECT_EQ(colours(out), "yuv420p,bt709,bt709,bt709");
        // Taken as SDR, HLG and PQ pictures are 30 levels and more darker.
        EXPECT_NEAR(meanLevel(out), sdrLevel, 4.0);
    }
}

// A Dolby Vision configuration is left out with a line saying so; the base layer (here HLG) is
// rendered as any HLG video.
TEST(RenderReframeHdr, DolbyVisionLeftOutBaseLayerKept) {
    const std::string source = encoded("hdr-dovi.mp4", bt2020Encoding("arib-std-b67"),
                                       {"Dolby Vision 8.4", [](const std::string& file) {
                                            const std::string copy = file + ".dovi.mp4";
                                            const bool copied =
                                                copyWithDoviConfiguration(file, copy);
                                            if (copied) std::filesystem::rename(copy, file);
                                            return copied;
                                        }});
    ASSERT_FALSE(source.empty()) << "could not make the fixture";
    ASSERT_NE(commandOutput("ffprobe -v error -show_streams " + quoted(source)).find("DOVI"),
              std::string::npos);
    const std::string out = privatePath("dovi-out.mp4");
    const int descriptor = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(descriptor, 0);
    RenderRequest r;
    r.input = source;
    OutputRequest& o = r.outputs.emplace_back();
    o.output = out;
    o.descriptor = descriptor;
    o.size = {96, 144};
    o.window = [](double) -> Expected<FrameView> { return FrameView{{48, 0, 96, 144}, {}}; };
    const auto rendered = renderReframe(r);
    ::close(descriptor);
    ASSERT_TRUE(rendered) << rendered.error().description;
    ASSERT_EQ(rendered->outputs.size(), 1u);
    EXPECT_EQ(rendered->outputs[0].leftOut,
              std::vector<std::string>{"the Dolby Vision layer of " + quoted(source) +
                                       " is left out: the output keeps its base layer"});
    EXPECT_EQ(colours(out), "yuv420p10le,bt2020nc,arib-std-b67,bt2020");
    EXPECT_EQ(commandOutput("ffprobe -v error -show_streams " + quoted(out)).find("DOVI"),
              std::string::npos);
}

}  // namespace
}  // namespace autoframe::reframe
