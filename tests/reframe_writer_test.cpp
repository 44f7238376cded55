// The reframe renderer on small videos made at test time with the ffmpeg command. The pattern
// clip's frames carry their number as eight black or white blocks across the middle band (rows
// 24 to 72 of 96) and a white 24x24 marker in the top-left corner: a window on the band tells which
// source frame an output frame shows, a window on a corner which way up it was cut.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/ffmpeg/ffmpeg_frame_source.h"
#include "platform/ffmpeg/render/ffmpeg_reframe_media.h"
#include "platform/ffmpeg/render/frame_times.h"
#include "platform/ffmpeg/render/reframe_writer.h"
#include "platform/real_services.h"
#include "tests/pattern_clips.h"
#include "tests/support.h"

namespace autoframe::reframe {
namespace {

namespace fs = std::filesystem;
using testing::audioPacketsMd5;
using testing::brightness;
using testing::commandOutput;
using testing::fromPattern;
using testing::makeFixture;
using testing::packetsMd5;
using testing::privatePath;
using testing::readBytes;
using testing::withDisplayMatrix;
using testing::x264;

// A namespace-scope initializer, so silenceLibraries runs once as the test program starts, before
// any test; the comma expression yields true only to give the call a variable to initialize.
const bool librariesSilenced = (silenceLibraries(), true);

// Commas become spaces first, so "0.04,0.02" and one number a line read alike; extraction stops at
// the first token that is not a number, and anything after it is dropped.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> numbers;
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream in(spaced);
    for (double value; in >> value;) numbers.push_back(value);
    return numbers;
}

// The presentation time of every video frame as ffprobe decodes them.
std::vector<double> probedFrameTimes(const std::string& path) {
    // With csv and p=0 ffprobe prints one time per decoded frame, in the order frames come out of
    // the decoder, which is display order.
    return numbersIn(
        commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                      "frame=best_effort_timestamp_time -of csv=p=0 " +
                      quoted(path)));
}

// The container's duration, or -1 when ffprobe gave no number, which no expected duration comes
// near.
double probedDuration(const std::string& path) {
    const auto numbers = numbersIn(commandOutput(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(path)));
    return numbers.empty() ? -1.0 : numbers.front();
}

// One stream's entries as ffprobe prints them, several separated by commas, with trailing newlines
// and commas cut off, so a single entry compares as a bare word such as "h264"; the selector may
// be "v", "a", "s" or indexed like "a:1".
std::string probed(const std::string& path, const std::string& stream, const std::string& entry) {
    std::string text =
        commandOutput("ffprobe -v error -select_streams " + stream +
                      " -show_entries stream=" + entry + " -of csv=p=0 " + quoted(path));
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

// The number in a frame showing the pattern's band, blocks an eighth of the width each.
int bandNumber(const Frame& frame) {
    // Reads the eight blocks left to right, most significant first; each block's centre at half
    // the frame's height counts 1 when brighter than 128, so white in only the seventh and eighth
    // places gives 2 + 1 = 3.
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        number = number * 2 + (brightness(frame, (bit + 0.5) / 8.0, 0.5) > 128);
    }
    return number;
}

// Every frame of a video through the helper's own frame source, by the times frameTimes gives.
std::vector<Frame> decodedFrames(const std::string& path) {
    // Empty when frameTimes fails; a frameAt failure ends the list early, so a short result shows
    // up as a count mismatch in the tests rather than as an error here.
    std::vector<Frame> frames;
    const auto times = frameTimes(path);
    if (!times) return frames;
    auto source = openFrameSource(path);
    for (const double t : times->seconds) {
        // Asked by the times frameTimes gave, so each request names an exact frame.
        auto got = source->frameAt(t);
        if (!got) break;
        frames.push_back(std::move(got->frame));
    }
    return frames;
}

// A fresh folder of this test process for outputs.
std::string outputFolder(const std::string& name) {
    // Removed and recreated, so filesIn afterwards lists only what the test and the render put
    // there.
    const std::string folder = privatePath(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Sorted, since directory_iterator gives no set order.
    std::sort(names.begin(), names.end());
    return names;
}

// The number of the frame shown at `seconds` of a clip of 25 frames a second.
std::size_t frameAt25(double seconds) { return std::size_t(std::lround(seconds * 25)); }

// The same window at every time with an empty placement, so the whole output is the plain crop.
WindowForFrame fixedWindow(SourceWindow window) {
    return [window](double) -> Expected<FrameView> { return FrameView{window, {}}; };
}

// The file a render writes into, opened as the program opens it, closed at the end of the test.
class OutputFile {
public:
    // Opened with truncation and close-on-exec; a failed open leaves the descriptor at -1.
    explicit OutputFile(std::string path)
        : path_(std::move(path)),
          descriptor_(::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    // Closes only a descriptor that was opened; the render leaves it open, as the failure tests
    // check.
    ~OutputFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // Not copyable, so the descriptor is closed exactly once; tests that need several keep them
    // behind unique_ptr.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    int descriptor() const { return descriptor_; }
    // F_GETFD fails on a closed descriptor, so this tells whether anything closed it.
    bool stillOpen() const { return ::fcntl(descriptor_, F_GETFD) != -1; }

private:
    std::string path_;
    int descriptor_;
};

// One output in the request, its fields in order: path, descriptor, container, size and window
// function; the container is MP4 unless given, whatever the file is called.
RenderRequest request(const std::string& input, const OutputFile& output, Size size,
                      WindowForFrame window, OutputContainer container = OutputContainer::mp4) {
    RenderRequest r;
    r.input = input;
    r.outputs.push_back({output.path(), output.descriptor(), container, size, std::move(window)});
    return r;
}

// ---------------------------------------------------------------------------------------------
// Frame times

struct TimedClip {
    const char* name;
    std::function<std::string()> make;
    std::vector<double> times;  // every frame's, in display order
    // Whether the default reading is expected to take the times from packets rather than by
    // decoding.
    bool fromPackets;
    // The picture's size as shown; the pattern is 160 x 96 unless stored otherwise.
    int uprightWidth = 160, uprightHeight = 96;
};

// Frame n at n / fps, plus gap from frame gapAfter on; the default gapAfter of 1e9 means no gap.
// With (50, 25, 25, 0.48), frame 24 is at 0.96 s and frame 25 at 1.0 + 0.48 = 1.48 s.
std::vector<double> timesWithGap(int frames, double fps, double gapAfter = 1e9, double gap = 0) {
    std::vector<double> times;
    for (int n = 0; n < frames; ++n) times.push_back(n / fps + (n >= gapAfter ? gap : 0.0));
    return times;
}

// 0.48 s (twelve frames) missing after frame 25: a variable frame rate.
std::string withGap(const std::string& name, const std::string& encoding) {
    // setpts adds 0.48 s, written in time-base units as 0.48/TB, to each frame from N = 25 on (the
    // comma is escaped for the filter); passthrough keeps the timestamps as given, with no frames
    // added to fill the gap.
    return fromPattern(
        name, "-frames:v 50 -vf \"setpts=PTS+gte(N\\,25)*0.48/TB\" -vsync passthrough " + encoding);
}

// Every list of expected times starts at 0, the MPEG-TS clip's included, and frameTimes must match
// each within a millisecond; only the MPEG-TS and AVI clips are read by decoding, and the
// wide-pixel clip, 160 x 96 stored with pixels twice as wide, is 320 x 96 upright.
std::vector<TimedClip> timedClips() {
    return {
        {"H.264 in MP4 with B-frames",
         [] { return fromPattern("times-h264.mp4", "-t 2 " + x264 + " -bf 3"); },
         timesWithGap(50, 25), true},
        {"H.264 in MKV", [] { return fromPattern("times-h264.mkv", "-t 2 " + x264); },
         timesWithGap(50, 25), true},
        {"H.264 in MPEG-TS, starting at 1.4 s",
         [] { return fromPattern("times-h264.ts", "-t 2 " + x264 + " -bf 2"); },
         timesWithGap(50, 25), false},
        {"MPEG-4 Part 2 in AVI",
         [] { return fromPattern("times-mpeg4.avi", "-t 2 -c:v mpeg4 -q:v 3"); },
         timesWithGap(50, 25), false},
        {"variable rate H.264 in MP4", [] { return withGap("times-gap.mp4", x264 + " -bf 3"); },
         timesWithGap(50, 25, 25, 0.48), true},
        {"variable rate in MKV", [] { return withGap("times-gap.mkv", x264); },
         timesWithGap(50, 25, 25, 0.48), true},
        {"shown turned",
         [] {
             // The frames are stored turned a quarter left, 96 x 160, and the display matrix turns
             // them back, so the expected upright size stays the pattern's 160 x 96.
             return fromPattern("times-turned.mp4", "-t 2 -vf transpose=cclock " + x264,
                                withDisplayMatrix(0, 1, -1, 0));
         },
         timesWithGap(50, 25), true},
        {"wide pixels", [] { return fromPattern("times-sar.mp4", "-t 2 -vf setsar=2 " + x264); },
         timesWithGap(50, 25), true, 320, 96},
    };
}

// Each clip is read twice, the default way and by decoding, and the two must agree exactly.
TEST(FrameTimes, EveryFrameOnTheHelpersClock) {
    for (const TimedClip& clip : timedClips()) {
        SCOPED_TRACE(clip.name);
        const std::string path = clip.make();
        ASSERT_FALSE(path.empty());
        const auto quick = frameTimes(path);
        const auto decoded = frameTimes(path, TimeReading::decoding);
        ASSERT_TRUE(quick) << quick.error().description;
        ASSERT_TRUE(decoded) << decoded.error().description;
        // The default reading uses packets only where the clip says so; decoding never reports
        // packets.
        EXPECT_EQ(quick->fromPackets, clip.fromPackets);
        EXPECT_FALSE(decoded->fromPackets);
        // Reading packets gives what decoding gives, to the last bit.
        EXPECT_EQ(quick->seconds, decoded->seconds);
        EXPECT_EQ(quick->endSeconds, decoded->endSeconds);
        ASSERT_EQ(quick->seconds.size(), clip.times.size());
        for (std::size_t i = 0; i < clip.times.size(); ++i) {
            EXPECT_NEAR(quick->seconds[i], clip.times[i], 1e-3) << "frame " << i;
        }
        // The end lies one frame after the last at 25 frames a second: 1.96 + 0.04 = 2.0 s, or
        // 2.44 + 0.04 = 2.48 s for the clips with the gap.
        EXPECT_NEAR(quick->endSeconds, clip.times.back() + 0.04, 1e-3);
        for (const auto& got : {*quick, *decoded}) {
            EXPECT_EQ(got.uprightWidth, clip.uprightWidth);
            EXPECT_EQ(got.uprightHeight, clip.uprightHeight);
        }
        // The helper's frame source answers each time with that very frame.
        auto source = openFrameSource(path);
        // Every seventh frame, 0, 7, ..., 49, so the probes fall on both sides of the gap.
        for (std::size_t i = 0; i < quick->seconds.size(); i += 7) {
            const auto frame = source->frameAt(quick->seconds[i]);
            ASSERT_TRUE(frame) << frame.error().description;
            // The frame returned carries exactly the time asked for, not one near it.
            EXPECT_EQ(frame->seconds, quick->seconds[i]) << "frame " << i;
        }
    }
}

TEST(FrameTimes, RefusesWhatTheFrameSourceRefuses) {
    // An audio-only file, one second of tone in AAC.
    const std::string tone = makeFixture("reframe-tone.m4a", "-f lavfi -i sine=d=1 -c:a aac");
    ASSERT_FALSE(tone.empty());
    const std::string folder = outputFolder("times-folder");
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"audio only", tone, quoted(tone) + " has no video stream"},
        {"a folder", folder, "cannot open " + quoted(folder) + ": Is a directory"},
        {"missing", folder + "/missing.mp4",
         "cannot open " + quoted(folder + "/missing.mp4") + ": No such file or directory"},
    };
    // A file without video, a directory and a missing name are each refused with the reason and
    // the quoted path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = frameTimes(c.path);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().description, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

// A 2 s clip of the pattern as H.264 in MP4 with B-frames and a 440 Hz AAC track.
std::string patternWithAac() {
    // The sine is the second input, so only its audio and the pattern's video are mapped; -t 2 at
    // 25 frames a second gives the 50 frames the progress tests count.
    return fromPattern("render-aac.mp4", "-f lavfi -i sine=f=440:d=2 -t 2 -map 0:v -map 1:a " +
                                             x264 + " -bf 3 -c:a aac -b:a 96k");
}

// The band of the pattern, whole: output frame i must show number i.
const SourceWindow band{0, 24, 160, 48};

TEST(RenderReframe, EveryFrameInItsTimeAndDurationKept) {
    struct Case {
        const char* name;
        std::function<std::string()> make;
    };
    const Case cases[] = {
        {"H.264 in MP4 with B-frames and audio", patternWithAac},
        {"variable rate in MKV", [] { return withGap("render-gap.mkv", x264); }},
        {"MPEG-TS starting at 1.4 s",
         [] { return fromPattern("render.ts", "-t 2 " + x264 + " -bf 2"); }},
        {"MPEG-4 Part 2 in AVI",
         [] { return fromPattern("render-mpeg4.avi", "-t 2 -c:v mpeg4 -q:v 3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.make();
        ASSERT_FALSE(input.empty());
        const auto source = frameTimes(input);
        ASSERT_TRUE(source) << source.error().description;
        const OutputFile out(outputFolder("render-times") + "/out.mp4");
        const std::string& output = out.path();
        std::vector<double> asked;
        // Every time the render asks for a window is recorded, and each gets the band.
        auto r = request(input, out, {160, 48}, [&](double seconds) -> Expected<FrameView> {
            asked.push_back(seconds);
            return FrameView{band, {}};
        });
        const auto rendered = renderReframe(r);
        ASSERT_TRUE(rendered) << rendered.error().description;
        // The render counts the frames it wrote, one per source frame.
        EXPECT_EQ(rendered->frames, source->seconds.size());

        // Asked for every frame once, in order, at the times frameTimes gives.
        ASSERT_EQ(asked.size(), source->seconds.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Exactly equal, not merely near: the render asks by the very times frameTimes
            // reports.
            EXPECT_EQ(asked[i], source->seconds[i]) << "frame " << i;
        }
        // Out come the same frames at the same times, each showing its source frame.
        const auto outTimes = probedFrameTimes(output);
        ASSERT_EQ(outTimes.size(), source->seconds.size());
        for (std::size_t i = 0; i < outTimes.size(); ++i) {
            // Within a tenth of a millisecond, the gap of the variable-rate clip included, so the
            // output's frames keep the source's times from its first frame on.
            EXPECT_NEAR(outTimes[i], source->seconds[i], 1e-4) << "frame " << i;
        }
        const auto frames = decodedFrames(output);
        ASSERT_EQ(frames.size(), source->seconds.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].width, 160);
            ASSERT_EQ(frames[i].height, 48);
            // Frame i showing number i means no frame was dropped, repeated or moved.
            EXPECT_EQ(bandNumber(frames[i]), int(i)) << "frame " << i;
        }
        // One frame at 25 a second.
        const double oneFrame = 0.04;
        // The output lasts as long as the input and as the end frameTimes gives, each within a
        // frame.
        EXPECT_NEAR(probedDuration(output), probedDuration(input), oneFrame);
        EXPECT_NEAR(probedDuration(output), source->endSeconds, oneFrame);
        // The render left no file beside its output.
        EXPECT_EQ(filesIn(fs::path(output).parent_path()), std::vector<std::string>{"out.mp4"});
    }
}

// Where the window lies, what the output shows there: fractions of the output and the expected
// level, white (the marker) or black.
struct Probe {
    // Fractions of the output's width and height, as brightness takes them.
    double x, y;
    bool white;
};

struct WindowCase {
    const char* name;
    SourceWindow window;
    Size size;
    std::vector<Probe> probes;
};

// Built once and returned by reference; the order counts, as EachFrameHasItsOwnWindow picks a case
// by frame number.
const std::vector<WindowCase>& windowCases() {
    // Halving the 48 x 48 corner puts the 24 x 24 marker in the top-left quarter alone; the window
    // from x 12 has the marker's last 12 columns in its left half; windows past the corners are
    // moved inside, onto the marker at top-left and onto the black corner at 136, 72 of the 160 x
    // 96 picture.
    static const std::vector<WindowCase> cases = {
        {"the marker at its own size", {0, 0, 24, 24}, {24, 24}, {{0.5, 0.5, true}}},
        {"a black corner", {136, 72, 24, 24}, {24, 24}, {{0.5, 0.5, false}}},
        {"the marker's corner, halved",
         {0, 0, 48, 48},
         {24, 24},
         {{0.2, 0.2, true}, {0.8, 0.2, false}, {0.2, 0.8, false}, {0.8, 0.8, false}}},
        {"the marker's right edge in the middle",
         {12, 0, 24, 24},
         {24, 24},
         {{0.2, 0.5, true}, {0.8, 0.5, false}}},
        {"a fractional corner rounds to the marker",
         {0.7, 0.6, 24, 24},
         {24, 24},
         {{0.5, 0.5, true}}},
        {"past the top-left corner, moved inside",
         {-30, -30, 24, 24},
         {24, 24},
         {{0.5, 0.5, true}}},
        {"past the bottom-right corner, moved inside",
         {150, 90, 24, 24},
         {24, 24},
         {{0.5, 0.5, false}}},
    };
    return cases;
}

// Thresholds of 200 and 55 leave room for what scaling and encoding do to the levels near the
// marker's edges.
void expectProbes(const Frame& frame, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        const double level = brightness(frame, p.x, p.y);
        if (p.white) {
            EXPECT_GT(level, 200) << "at " << p.x << ", " << p.y;
        } else {
            EXPECT_LT(level, 55) << "at " << p.x << ", " << p.y;
        }
    }
}

// The same upright pattern stored in other ways: the windows are on the upright picture.
TEST(RenderReframe, CutsTheWindowOfTheUprightPicture) {
    struct Source {
        const char* name;
        std::function<std::string()> make;
    };
    // Each source shows the same upright 160 x 96 pattern for 0.4 s, ten frames, only stored
    // otherwise, so one set of windows and probes serves them all; the half-width source is 80 x
    // 96 with pixels twice as wide, 160 x 96 upright.
    const Source sources[] = {
        {"upright", [] { return fromPattern("window.mp4", "-t 0.4 " + x264); }},
        {"stored turned left, shown turned right",
         [] {
             return fromPattern("window-turned.mp4", "-t 0.4 -vf transpose=cclock " + x264,
                                withDisplayMatrix(0, 1, -1, 0));
         }},
        {"stored upside down, shown turned back",
         [] {
             return fromPattern("window-flipped.mp4", "-t 0.4 -vf hflip,vflip " + x264,
                                withDisplayMatrix(-1, 0, 0, -1));
         }},
        {"stored mirrored, shown mirrored back",
         [] {
             return fromPattern("window-mirrored.mp4", "-t 0.4 -vf hflip " + x264,
                                withDisplayMatrix(-1, 0, 0, 1));
         }},
        {"stored at half width with pixels twice as wide",
         [] { return fromPattern("window-sar.mp4", "-t 0.4 -vf scale=80:96,setsar=2 " + x264); }},
        {"not 4:2:0 (RGB)",
         [] { return fromPattern("window-rgb.mkv", "-t 0.4 -pix_fmt rgb24 -c:v ffv1"); }},
        {"4:2:2 at 10 bits",
         [] { return fromPattern("window-422.mkv", "-t 0.4 -pix_fmt yuv422p10le -c:v ffv1"); }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string input = s.make();
        ASSERT_FALSE(input.empty());
        for (const WindowCase& c : windowCases()) {
            SCOPED_TRACE(c.name);
            // A fresh folder for each case, so no earlier output stays beside it.
            const OutputFile out(outputFolder("render-window") + "/out.mp4");
            const auto rendered = renderReframe(request(input, out, c.size, fixedWindow(c.window)));
            ASSERT_TRUE(rendered) << rendered.error().description;
            const auto frames = decodedFrames(out.path());
            // 0.4 s at 25 frames a second.
            ASSERT_EQ(frames.size(), 10u);
            for (const Frame& frame : frames) {
                ASSERT_EQ(frame.width, c.size.width);
                ASSERT_EQ(frame.height, c.size.height);
                expectProbes(frame, c.probes);
            }
        }
        // The number band, the whole width: the blocks in their order.
        const OutputFile out(outputFolder("render-window") + "/band.mp4");
        const auto rendered = renderReframe(request(input, out, {160, 48}, fixedWindow(band)));
        ASSERT_TRUE(rendered) << rendered.error().description;
        const auto frames = decodedFrames(out.path());
        ASSERT_EQ(frames.size(), 10u);
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(bandNumber(frames[i]), int(i));
    }
}

// A window that moves and changes size from frame to frame: each frame is cut by its own window,
// the one for its time.
TEST(RenderReframe, EachFrameHasItsOwnWindow) {
    // One second at 25 frames a second: 25 frames.
    const std::string input = fromPattern("moving.mp4", "-t 1 " + x264);
    ASSERT_FALSE(input.empty());
    const auto cases = windowCases();
    const OutputFile out(outputFolder("render-moving") + "/out.mp4");
    const auto rendered =
        renderReframe(request(input, out, {24, 24}, [&](double seconds) -> Expected<FrameView> {
            // Frame n takes case n mod 7 of the list; frame 9, for example, gets case 2, the
            // halved corner.
            return FrameView{cases[frameAt25(seconds) % cases.size()].window, {}};
        }));
    ASSERT_TRUE(rendered) << rendered.error().description;
    const auto frames = decodedFrames(out.path());
    ASSERT_EQ(frames.size(), 25u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The frame's own case, by the same numbering, so a window used for the wrong frame shows
        // in the probes.
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + cases[i % cases.size()].name);
        expectProbes(frames[i], cases[i % cases.size()].probes);
    }
}

// Through the platform's reframe media: each frame decoded takes the window planned for its time;
// a frame the plan lacks, or a planned frame the video lacks, is an error.
TEST(FfmpegReframeMedia, EachFrameTakesTheWindowPlannedForItsTime) {
    const std::string input = fromPattern("moving.mp4", "-t 1 " + x264);
    ASSERT_FALSE(input.empty());
    const auto source = frameTimes(input);
    ASSERT_TRUE(source) << source.error().description;
    ASSERT_EQ(source->seconds.size(), 25u);
    // The marker at even frames, a black corner at odd ones.
    const PixelRect marker{0, 0, 24, 24}, corner{136, 72, 24, 24};
    std::vector<PlannedFrame> every;
    for (std::size_t i = 0; i < source->seconds.size(); ++i) {
        // Each planned frame: its time, its window and an empty placement.
        every.push_back({source->seconds[i], i % 2 ? corner : marker, {}});
    }
    std::vector<PlannedFrame> lacking = every;
    // Drops frame 10, at 10 / 25 = 0.4 s, the time the expected error names.
    lacking.erase(lacking.begin() + 10);
    std::vector<PlannedFrame> extra = every;
    // One more frame at endSeconds, where the video has none: 26 planned against 25.
    extra.push_back({source->endSeconds, marker, {}});
    struct Case {
        const char* name;
        std::vector<PlannedFrame> planned;
        std::string expected;  // the error, empty for none
    };
    const Case cases[] = {
        {"every frame planned", every, ""},
        {"the plan lacks a frame", lacking,
         "the video has a frame at 0.400 s that no window was planned for"},
        {"the video lacks a planned frame", extra,
         "the video has 25 frames where 26 were planned for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFile out(outputFolder("render-media") + "/out.mp4");
        RenderJob job;
        job.input = input;
        // The plan goes in as frames with their times rather than as a window function, so the
        // media can match it against the frames it decodes.
        RenderOutput& output = job.outputs.emplace_back();
        output.output = out.path();
        output.descriptor = out.descriptor();
        output.outputSize = {24, 24};
        output.frames = c.planned;
        FfmpegReframeMedia media;
        const auto rendered = media.render(job);
        if (!c.expected.empty()) {
            ASSERT_FALSE(rendered);
            EXPECT_EQ(rendered.error().description, c.expected);
            // The failing cases end here, with no output inspected.
            continue;
        }
        ASSERT_TRUE(rendered) << rendered.error().description;
        const auto frames = decodedFrames(out.path());
        ASSERT_EQ(frames.size(), 25u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            // The marker, white, at the centre of even frames; the black corner at odd ones.
            EXPECT_EQ(brightness(frames[i], 0.5, 0.5) > 128, i % 2 == 0);
        }
    }
}

// A view placed inside a tall output, over the fill: the view is the window's picture; around it
// the whole picture scaled to cover the output, blurred and darker (or black with no fill); a
// frame without a placement stays the plain crop. The source: 320x180, its left half red, its
// right half blue, so that the colours say which part of the picture lands where.
struct Colour {
    // Channels from 0 to 255.
    double red, green, blue;
    double brightness() const { return (red + green + blue) / 3; }
};

// The pixel under fractions fx, fy, clamped to the last column and row so that 1.0 stays inside;
// frames hold three bytes a pixel in blue, green, red order, row after row, and the result is
// turned to red, green, blue.
Colour colourAt(const Frame& frame, double fx, double fy) {
    const int x = std::min(frame.width - 1, int(fx * frame.width));
    const int y = std::min(frame.height - 1, int(fy * frame.height));
    const std::size_t at = (std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3;
    return {double(frame.bgr[at + 2]), double(frame.bgr[at + 1]), double(frame.bgr[at])};
}

TEST(FfmpegReframeMedia, PlacesTheViewOverTheFill) {
    // 320 x 180 at 25 frames a second for 0.4 s, ten frames: red, with a blue box over the right
    // half from x 160.
    const std::string halves =
        "-f lavfi -i color=c=0xDC2828:s=320x180:r=25:d=0.4,"
        "drawbox=x=160:y=0:w=160:h=180:color=0x2828DC:t=fill ";
    struct Source {
        const char* name;
        std::function<std::string()> make;
    };
    const Source sources[] = {
        {"upright", [&] { return makeFixture("halves.mp4", halves + x264); }},
        {"stored turned left, shown turned right",
         [&] {
             return makeFixture("halves-turned.mp4", halves + "-vf transpose=cclock " + x264,
                                withDisplayMatrix(0, 1, -1, 0));
         }},
    };
    // The whole picture in the middle of a 90x160 output, its shape kept; a plain 9:16 crop
    // across the middle of the picture, red on the left, blue on the right.
    const PixelRect whole{0, 0, 320, 180}, middle{0, 55, 90, 50}, crop{115, 10, 90, 160};
    // Rows 16 and 144 of 160 lie outside the view's rows 55 to 105; columns 22 and 67 lie well to
    // either side of the split at 45.
    const double top = 0.1, bottom = 0.9, left = 0.25, right = 0.75;
    // Red means red over twice blue, and blue the other way round, so a mix of both halves passes
    // neither test.
    const auto isRed = [](Colour c) { return c.red > 2 * c.blue; };
    const auto isBlue = [](Colour c) { return c.blue > 2 * c.red; };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string input = s.make();
        ASSERT_FALSE(input.empty());
        const auto source = frameTimes(input);
        ASSERT_TRUE(source) << source.error().description;
        ASSERT_EQ(source->seconds.size(), 10u);
        for (const Fill fill : {Fill::blur, Fill::none}) {
            SCOPED_TRACE(fill == Fill::blur ? "blurred fill" : "no fill");
            // Even frames placed, odd ones the plain crop.
            RenderJob job;
            RenderOutput& output = job.outputs.emplace_back();
            for (std::size_t i = 0; i < source->seconds.size(); ++i) {
                // Even frames get the whole picture placed in the middle, odd frames the plain
                // crop with no placement.
                output.frames.push_back(i % 2 ? PlannedFrame{source->seconds[i], crop, {}}
                                              : PlannedFrame{source->seconds[i], whole, middle});
            }
            const OutputFile out(outputFolder("render-placed") + "/out.mp4");
            job.input = input;
            output.output = out.path();
            output.descriptor = out.descriptor();
            output.outputSize = {90, 160};
            output.fill = fill;
            FfmpegReframeMedia media;
            const auto rendered = media.render(job);
            ASSERT_TRUE(rendered) << rendered.error().description;
            const auto frames = decodedFrames(out.path());
            ASSERT_EQ(frames.size(), 10u);
            // The source's own colours, from the plain crop.
            const Colour red = colourAt(frames[1], left, 0.5),
                         blue = colourAt(frames[1], right, 0.5);
            ASSERT_TRUE(isRed(red) && isBlue(blue));
            for (std::size_t i = 0; i < frames.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                const Frame& f = frames[i];
                ASSERT_EQ(f.width, 90);
                ASSERT_EQ(f.height, 160);
                // The picture's halves across the middle, in the crop and in the view alike.
                EXPECT_TRUE(isRed(colourAt(f, left, 0.5)));
                EXPECT_TRUE(isBlue(colourAt(f, right, 0.5)));
                for (const double y : {top, bottom}) {
                    const Colour l = colourAt(f, left, y), r = colourAt(f, right, y);
                    if (i % 2) {
                        // The plain crop: the picture from top to bottom.
                        EXPECT_NEAR(l.brightness(), red.brightness(), 8) << y;
                        EXPECT_NEAR(r.brightness(), blue.brightness(), 8) << y;
                    } else if (fill == Fill::blur) {
                        // The middle of the picture, blurred (the halves' colours still apart
                        // a quarter of the output from the split) and darker, never black.
                        EXPECT_TRUE(isRed(l)) << y;
                        // Filled around the view, the picture is scaled to cover the whole output,
                        // so its split stays at the middle column and the quarter columns keep
                        // their half's colour.
                        EXPECT_TRUE(isBlue(r)) << y;
                        // A few output pixels either side of the split (the blur's reach is
                        // about 6): a mix of both.
                        for (const double x : {0.47, 0.53}) {
                            const Colour mixed = colourAt(f, x, y);
                            EXPECT_FALSE(isRed(mixed) || isBlue(mixed)) << x << ", " << y;
                        }
                        // The fill's brightness lies between 0.4 and 0.7 of the source's own for
                        // each half.
                        for (const auto& [fillColour, own] : {std::pair{l, red}, {r, blue}}) {
                            EXPECT_GT(fillColour.brightness(), 0.4 * own.brightness()) << y;
                            EXPECT_LT(fillColour.brightness(), 0.7 * own.brightness()) << y;
                        }
                    } else {
                        // With no fill the rows above and below the view stay black; 6 leaves room
                        // for encoding.
                        EXPECT_LT(l.brightness(), 6) << y;
                        EXPECT_LT(r.brightness(), 6) << y;
                    }
                }
            }
        }
    }
}

// A frame of two views, each scaled into its own panel: the red half of the picture into the top
// of a 90x160 output and the blue half into the bottom, upright and from a picture stored turned,
// through the same composing as one placed view.
TEST(FfmpegReframeMedia, ComposesEveryViewIntoItsPanel) {
    // The same red and blue halves as above, ten frames of 320 x 180.
    const std::string halves =
        "-f lavfi -i color=c=0xDC2828:s=320x180:r=25:d=0.4,"
        "drawbox=x=160:y=0:w=160:h=180:color=0x2828DC:t=fill ";
    const std::function<std::string()> sources[] = {
        [&] { return makeFixture("halves.mp4", halves + x264); },
        [&] {
            return makeFixture("halves-turned.mp4", halves + "-vf transpose=cclock " + x264,
                               withDisplayMatrix(0, 1, -1, 0));
        },
    };
    const auto isRed = [](Colour c) { return c.red > 2 * c.blue; };
    const auto isBlue = [](Colour c) { return c.blue > 2 * c.red; };
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        SCOPED_TRACE(s ? "stored turned" : "upright");
        const std::string input = sources[s]();
        ASSERT_FALSE(input.empty());
        const auto source = frameTimes(input);
        ASSERT_TRUE(source) << source.error().description;
        RenderJob job;
        RenderOutput& output = job.outputs.emplace_back();
        for (const double t : source->seconds) {
            // The left half, 160 x 180, scaled into the top panel, 90 x 80 at y 0, and the right
            // half into the bottom one at y 80; the same two views for every frame.
            output.frames.push_back(PlannedFrame(
                t, {{{0, 0, 160, 180}, {0, 0, 90, 80}}, {{160, 0, 160, 180}, {0, 80, 90, 80}}}));
        }
        const OutputFile out(outputFolder("render-split") + "/out.mp4");
        job.input = input;
        output.output = out.path();
        output.descriptor = out.descriptor();
        output.outputSize = {90, 160};
        output.fill = Fill::split;
        FfmpegReframeMedia media;
        const auto rendered = media.render(job);
        ASSERT_TRUE(rendered) << rendered.error().description;
        const auto frames = decodedFrames(out.path());
        ASSERT_EQ(frames.size(), source->seconds.size());
        for (const Frame& f : frames) {
            ASSERT_EQ(f.width, 90);
            ASSERT_EQ(f.height, 160);
            // Rows 8 and 64 fall in the top panel and rows 96 and 152 in the bottom one, at three
            // columns across each: red above, blue below.
            for (const double x : {0.1, 0.5, 0.9}) {
                EXPECT_TRUE(isRed(colourAt(f, x, 0.05))) << x;
                EXPECT_TRUE(isRed(colourAt(f, x, 0.4))) << x;
                EXPECT_TRUE(isBlue(colourAt(f, x, 0.6))) << x;
                EXPECT_TRUE(isBlue(colourAt(f, x, 0.95))) << x;
            }
        }
    }
}

// Where the first audio track's decoded sound starts and ends, in seconds from the first picture
// (Matroska, which holds no time before 0, moves every track later when a track starts early).
std::pair<double, double> audioSpan(const std::string& path) {
    // The pictures' times, so the span is measured from the first one.
    const auto pictures = probedFrameTimes(path);
    const auto sound =
        numbersIn(commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                "frame=best_effort_timestamp_time,pkt_duration_time -of csv=p=0 " +
                                quoted(path)));
    // The sound numbers are read as pairs, each frame's start then its duration; anything but
    // whole pairs, or no picture, gives -1, -1, which no expected span comes near.
    if (pictures.empty() || sound.size() < 2 || sound.size() % 2) return {-1, -1};
    // The end is the last frame's start plus its duration: a last frame starting at 1.98 s and
    // lasting 0.02 s ends the span at 2.0 s.
    return {sound.front() - pictures.front(),
            sound[sound.size() - 2] + sound.back() - pictures.front()};
}

// The output's container by the muxer it was given.
TEST(RenderReframe, EachContainerKeepsEveryFrameInItsTime) {
    const std::string input = patternWithAac();
    ASSERT_FALSE(input.empty());
    const auto source = frameTimes(input);
    ASSERT_TRUE(source) << source.error().description;
    struct Case {
        const char* name;
        OutputContainer container;
        // The format name, then the major brand on a line of its own; the Matroska output gives
        // the name alone.
        std::string format;  // ffprobe's name and the major brand
        // How near the times must be: a tenth of a millisecond for MP4 and MOV, a millisecond for
        // Matroska.
        double timeStep;     // the container's clock
    };
    const Case cases[] = {
        {"out.mp4", OutputContainer::mp4, "mov,mp4,m4a,3gp,3g2,mj2\nisom\n", 1e-4},
        {"out.mov", OutputContainer::mov, "mov,mp4,m4a,3gp,3g2,mj2\nqt  \n", 1e-4},
        {"out.mkv", OutputContainer::matroska, "matroska,webm\n", 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFile out(outputFolder("render-containers") + "/" + c.name);
        // The same band output into each container; only the container named in the request
        // differs.
        const auto rendered =
            renderReframe(request(input, out, {160, 48}, fixedWindow(band), c.container));
        ASSERT_TRUE(rendered) << rendered.error().description;
        const std::string& output = out.path();
        EXPECT_EQ(commandOutput("ffprobe -v error -show_entries format=format_name:format_tags="
                                "major_brand -of default=nw=1:nk=1 " +
                                quoted(output)),
                  c.format);
        EXPECT_EQ(probed(output, "v", "codec_name"), "h264");
        EXPECT_EQ(probed(output, "a", "codec_name"), "aac");
        // The AAC packets come out unchanged, copied rather than encoded again.
        EXPECT_EQ(audioPacketsMd5(output), audioPacketsMd5(input));

        // The frames in their order, as far apart as in the source; MP4 and MOV start at 0 s,
        // Matroska at most as much later as the audio starts before the first picture.
        const auto outTimes = probedFrameTimes(output);
        ASSERT_EQ(outTimes.size(), source->seconds.size());
        EXPECT_GE(outTimes[0], 0.0);
        EXPECT_LE(outTimes[0], c.container == OutputContainer::matroska ? 0.05 : 0.0);
        for (std::size_t i = 0; i < outTimes.size(); ++i) {
            // Each frame's distance from the first equals its source time, within the container's
            // clock.
            EXPECT_NEAR(outTimes[i] - outTimes[0], source->seconds[i], c.timeStep) << "frame " << i;
        }
        const auto frames = decodedFrames(output);
        ASSERT_EQ(frames.size(), source->seconds.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(bandNumber(frames[i]), int(i)) << "frame " << i;
        }
        const auto [start, end] = audioSpan(output);
        // Sound starts within 30 ms of the first picture and ends near 2 s.
        EXPECT_NEAR(start, 0.0, 0.03);
        EXPECT_NEAR(end, 2.0, 0.05);
    }
}

TEST(RenderReframe, AudioCopiedWhereTheContainerHoldsItElseEncodedAsAac) {
    struct Case {
        const char* name;
        std::string file;
        std::string audio;  // the ffmpeg command's audio encoding
        OutputContainer container;
        AudioHandling expected;
        std::string codec;        // in the output
        bool samePackets = true;  // false: the same frames, their ADTS headers dropped
    };
    // Short names for the containers and handlings the table uses.
    const auto mp4 = OutputContainer::mp4, mov = OutputContainer::mov,
               mkv = OutputContainer::matroska;
    const auto copied = AudioHandling::copied, encoded = AudioHandling::encodedAsAac;
    // MP4 keeps AAC, MP3 and Opus and gets PCM and FLAC as AAC; MOV keeps PCM and MP3 and gets
    // Opus and FLAC as AAC; Matroska keeps each coding given here.
    const Case cases[] = {
        {"AAC in MP4", "audio-aac.mp4", "-c:a aac -b:a 96k", mp4, copied, "aac"},
        {"AAC in MPEG-TS", "audio-aac.ts", "-c:a aac -b:a 96k", mp4, copied, "aac", false},
        {"MP3 in MKV", "audio-mp3.mkv", "-c:a libmp3lame -b:a 96k", mp4, copied, "mp3"},
        {"Opus in MKV", "audio-opus.mkv", "-c:a libopus -b:a 64k", mp4, copied, "opus"},
        {"PCM in MOV", "audio-pcm.mov", "-c:a pcm_s16le", mp4, encoded, "aac"},
        {"PCM at 24 bits in MKV", "audio-pcm24.mkv", "-c:a pcm_s24le", mp4, encoded, "aac"},
        {"FLAC in MKV", "audio-flac.mkv", "-c:a flac", mp4, encoded, "aac"},
        {"PCM in MOV, to MOV", "audio-pcm.mov", "-c:a pcm_s16le", mov, copied, "pcm_s16le"},
        {"MP3 in MKV, to MOV", "audio-mp3.mkv", "-c:a libmp3lame -b:a 96k", mov, copied, "mp3"},
        // Listed for MOV by the muxer, which writes them into MP4 only.
        {"Opus in MKV, to MOV", "audio-opus.mkv", "-c:a libopus -b:a 64k", mov, encoded, "aac"},
        {"FLAC in MKV, to MOV", "audio-flac.mkv", "-c:a flac", mov, encoded, "aac"},
        {"AAC in MPEG-TS, to MKV", "audio-aac.ts", "-c:a aac -b:a 96k", mkv, copied, "aac", false},
        {"PCM at 24 bits in MKV, to MKV", "audio-pcm24.mkv", "-c:a pcm_s24le", mkv, copied,
         "pcm_s24le"},
        {"FLAC in MKV, to MKV", "audio-flac.mkv", "-c:a flac", mkv, copied, "flac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same pattern video in each case with a 2 s tone at 48 kHz, in the case's audio
        // coding and container.
        const std::string input = fromPattern(
            c.file, "-f lavfi -i sine=f=440:d=2:sample_rate=48000 -t 2 -map 0:v -map 1:a " + x264 +
                        " -bf 3 " + c.audio);
        ASSERT_FALSE(input.empty());
        // The output is named "out", with no extension: the container comes from the request
        // alone.
        const OutputFile out(outputFolder("render-audio") + "/out");
        const auto rendered =
            renderReframe(request(input, out, {160, 48}, fixedWindow(band), c.container));
        ASSERT_TRUE(rendered) << rendered.error().description;
        const std::string& output = out.path();
        // One handling per audio track; this input has a single one.
        EXPECT_EQ(rendered->outputs.at(0).audio, std::vector<AudioHandling>{c.expected});
        EXPECT_EQ(probed(output, "a", "codec_name"), c.codec);
        EXPECT_EQ(probed(output, "v", "codec_name"), "h264");
        // Packets compare only when copied unchanged: encoded audio differs, and AAC from MPEG-TS
        // loses its ADTS headers.
        if (c.expected == AudioHandling::copied && c.samePackets) {
            const std::string md5 = audioPacketsMd5(output);
            EXPECT_FALSE(md5.empty());
            EXPECT_EQ(md5, audioPacketsMd5(input));
        }
        // The audio lasts as long as before and starts with the video.
        const auto [start, end] = audioSpan(output);
        EXPECT_NEAR(start, 0.0, 0.03);
        EXPECT_NEAR(end, 2.0, 0.05);
    }
}

// Two audio tracks (AAC, not the default; PCM, the default), subtitles and a file attached.
std::string patternWithTracks() {
    // Input 0 is the pattern, 1 and 2 the tones, 3 the cues, so the streams run video 0, audio 1
    // and 2, subtitles 3, then the attachment; the AAC track is marked not default and the PCM
    // track default.
    return fromPattern(
        "tracks.mkv",
        "-f lavfi -i sine=f=440:d=2:sample_rate=48000 -f lavfi -i sine=f=660:d=2:sample_rate=48000 "
        "-i " +
            quoted(testing::subRipCues()) + " -t 2 -map 0:v -map 1:a -map 2:a -map 3:s " + x264 +
            " -bf 3 -c:a:0 aac -c:a:1 pcm_s16le -c:s srt -metadata:s:a:0 language=eng "
            "-metadata:s:a:1 language=fra -metadata:s:s:0 language=ita -disposition:a:0 0 "
            "-disposition:a:1 default -attach " +
            quoted(testing::subRipCues()) + " -metadata:s:t mimetype=text/plain");
}

// The times of a stream's packets from the first picture.
std::vector<double> packetTimes(const std::string& path, const std::string& stream) {
    const auto pictures = probedFrameTimes(path);
    auto times =
        numbersIn(commandOutput("ffprobe -v error -select_streams " + stream +
                                " -show_entries packet=pts_time -of csv=p=0 " + quoted(path)));
    // Each packet's time less the first picture's, or as it stands when there is no picture.
    for (double& t : times) t -= pictures.empty() ? 0.0 : pictures.front();
    return times;
}

TEST(RenderReframe, EveryAudioTrackAndTheSubtitlesTheContainerHolds) {
    const std::string tracks = patternWithTracks();
    // One AAC track and mov_text subtitles, the subtitles being stream 2 of the file, as the
    // Matroska left-out message says.
    const std::string timedText = fromPattern(
        "timed-text.mp4", "-f lavfi -i sine=d=2 -i " + quoted(testing::subRipCues()) +
                              " -t 2 -map 0:v -map 1:a -map 2:s " + x264 +
                              " -bf 3 -c:a aac -c:s mov_text -metadata:s:a:0 language=spa "
                              "-metadata:s:s:0 language=ita");
    ASSERT_FALSE(tracks.empty());
    ASSERT_FALSE(timedText.empty());
    const auto copied = AudioHandling::copied, encoded = AudioHandling::encodedAsAac;
    struct Case {
        const char* name;
        std::string input;
        OutputContainer container;
        std::string streams;  // codecs in the output, in order
        std::vector<AudioHandling> audio;
        std::vector<std::string> leftOut;
    };
    // The left-out message for tracks.mkv's subtitles, stream 3 of that file.
    const auto leftOut = [](const std::string& input, const std::string& codec,
                            const std::string& container) {
        return "subtitle track 3 (" + codec + ") of " + quoted(input) +
               " is left out: " + container + " cannot hold it";
    };
    // MP4 copies the AAC track and encodes the PCM one; MOV copies both; SubRip survives only in
    // Matroska, timed text only in MP4 and MOV.
    const Case cases[] = {
        {"SubRip to MP4",
         tracks,
         OutputContainer::mp4,
         "h264,aac,aac",
         {copied, encoded},
         {leftOut(tracks, "subrip", "MP4")}},
        {"SubRip to MOV",
         tracks,
         OutputContainer::mov,
         "h264,aac,pcm_s16le",
         {copied, copied},
         {leftOut(tracks, "subrip", "MOV")}},
        {"SubRip to Matroska",
         tracks,
         OutputContainer::matroska,
         "h264,aac,pcm_s16le,subrip",
         {copied, copied},
         {}},
        {"timed text to MP4", timedText, OutputContainer::mp4, "h264,aac,mov_text", {copied}, {}},
        {"timed text to MOV", timedText, OutputContainer::mov, "h264,aac,mov_text", {copied}, {}},
        {"timed text to Matroska",
         timedText,
         OutputContainer::matroska,
         "h264,aac",
         {copied},
         {"subtitle track 2 (mov_text) of " + quoted(timedText) +
          " is left out: Matroska cannot hold it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFile out(outputFolder("render-tracks") + "/out");
        const auto rendered =
            renderReframe(request(c.input, out, {160, 48}, fixedWindow(band), c.container));
        ASSERT_TRUE(rendered) << rendered.error().description;
        EXPECT_EQ(rendered->outputs.at(0).audio, c.audio);
        EXPECT_EQ(rendered->outputs.at(0).leftOut, c.leftOut);
        const std::string& output = out.path();
        std::string codecs = commandOutput(
            "ffprobe -v error -show_entries stream=codec_name -of "
            "csv=p=0 " +
            quoted(output));
        // One codec a line becomes a comma list with a trailing comma, such as "h264,aac,aac,".
        std::replace(codecs.begin(), codecs.end(), '\n', ',');
        EXPECT_EQ(codecs, c.streams + ",");

        // Each audio track copied keeps its packets; each keeps its language and disposition.
        for (std::size_t a = 0; a < c.audio.size(); ++a) {
            // Tracks compared by index, so the output keeps the input's order of audio tracks.
            const std::string stream = "a:" + std::to_string(a);
            // The type, default flag and language tag, compared as ffprobe prints them.
            const std::string kept = "codec_type:stream_disposition=default:stream_tags=language";
            EXPECT_EQ(probed(output, stream, kept), probed(c.input, stream, kept)) << stream;
            if (c.audio[a] == AudioHandling::copied) {
                EXPECT_EQ(packetsMd5(output, stream), packetsMd5(c.input, stream)) << stream;
            }
        }
        // The subtitles kept: the same cues, the first one read before the first picture
        // included, at the same times from the first picture.
        if (c.streams.ends_with("subrip") || c.streams.ends_with("mov_text")) {
            EXPECT_EQ(packetsMd5(output, "s:0"), packetsMd5(c.input, "s:0"));
            EXPECT_EQ(probed(output, "s", "codec_type:stream_tags=language"), "subtitle,ita");
            // Packet times measured from each file's own first picture, since the two files'
            // clocks may start apart.
            const auto before = packetTimes(c.input, "s"), after = packetTimes(output, "s");
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-3);
        }
    }
}

// The source decoded once feeds every output: each is the output its render alone makes, its
// kept tracks included, coded picture for coded picture.
TEST(RenderReframe, SeveralOutputsFromOneDecodingAreEachAsAlone) {
    const std::string input = patternWithTracks();
    ASSERT_FALSE(input.empty());
    // x moves 56 pixels a second, reaching 109.76 at the last frame's 1.96 s, where the window's
    // right edge at 157.76 stays inside the 160 columns.
    const auto moving = [](double seconds) -> Expected<FrameView> {
        return FrameView{{56 * seconds, 0, 48, 96}, {}};
    };
    const struct {
        const char* name;
        OutputContainer container;
        Size size;
        WindowForFrame window;
    } shapes[] = {
        {"moving.mkv", OutputContainer::matroska, {48, 96}, moving},
        {"square.mp4", OutputContainer::mp4, {64, 64}, fixedWindow({40, 0, 96, 96})},
        {"band.mov", OutputContainer::mov, {160, 48}, fixedWindow(band)},
    };
    const std::string together = outputFolder("render-several");
    // Behind unique_ptr since OutputFile can be neither copied nor moved, and each must keep its
    // descriptor open until the end.
    std::vector<std::unique_ptr<OutputFile>> files;
    RenderRequest all;
    all.input = input;
    for (const auto& shape : shapes) {
        files.push_back(std::make_unique<OutputFile>(together + "/" + shape.name));
        all.outputs.push_back({files.back()->path(), files.back()->descriptor(), shape.container,
                               shape.size, shape.window});
    }
    std::size_t reports = 0;
    // Counts progress reports across all outputs.
    all.progress = [&](const RenderProgress&) { ++reports; };
    const auto rendered = renderReframe(all);
    ASSERT_TRUE(rendered) << rendered.error().description;
    EXPECT_EQ(rendered->frames, 50u);
    // 50, not 150: one report per source frame covers every output.
    EXPECT_EQ(reports, 50u);  // once a frame, for all outputs
    ASSERT_EQ(rendered->outputs.size(), std::size(shapes));

    const auto streamsOf = [](const std::string& path) {
        return commandOutput(
            "ffprobe -v error -show_entries stream=codec_name:stream_tags=language "
            "-of csv=p=0 " +
            quoted(path));
    };
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].name);
        // Each shape rendered again alone into its own folder.
        const OutputFile alone(outputFolder("render-alone") + "/" + shapes[i].name);
        const auto renderedAlone = renderReframe(
            request(input, alone, shapes[i].size, shapes[i].window, shapes[i].container));
        ASSERT_TRUE(renderedAlone) << renderedAlone.error().description;

        const std::string& output = files[i]->path();
        EXPECT_EQ(probed(output, "v", "width,height"), std::to_string(shapes[i].size.width) + "," +
                                                           std::to_string(shapes[i].size.height));
        // The coded video packets are identical, so sharing one decoding changed nothing an output
        // encoded.
        EXPECT_EQ(packetsMd5(output, "v:0"), packetsMd5(alone.path(), "v:0"));
        EXPECT_EQ(rendered->outputs[i].audio, renderedAlone->outputs.at(0).audio);
        EXPECT_EQ(rendered->outputs[i].leftOut, renderedAlone->outputs.at(0).leftOut);
        EXPECT_EQ(streamsOf(output), streamsOf(alone.path()));
        // Both audio tracks compared, copied or encoded.
        for (const char* stream : {"a:0", "a:1"}) {
            EXPECT_EQ(packetsMd5(output, stream), packetsMd5(alone.path(), stream)) << stream;
        }
    }
    // The subtitles went into the one container that holds them.
    EXPECT_EQ(packetsMd5(files[0]->path(), "s:0"), packetsMd5(input, "s:0"));
}

TEST(RenderReframe, ReportsProgressAfterEveryFrame) {
    const std::string input = patternWithAac();
    ASSERT_FALSE(input.empty());
    const OutputFile out(outputFolder("render-progress") + "/out.mp4");
    std::vector<RenderProgress> reports;
    auto r = request(input, out, {24, 24}, fixedWindow({0, 0, 24, 24}));
    // The expected count becomes framesTotal in every report.
    r.expectedFrames = 50;
    r.progress = [&](const RenderProgress& p) { reports.push_back(p); };
    ASSERT_TRUE(renderReframe(r));
    ASSERT_EQ(reports.size(), 50u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].framesDone, i + 1);
        EXPECT_EQ(reports[i].framesTotal, 50u);
        // secondsDone after frame i is the end of that frame: 0.04 s after the first, 2.0 s after
        // the fiftieth.
        EXPECT_NEAR(reports[i].secondsDone, 0.04 * double(i + 1), 1e-6);
        // secondsTotal near the clip's 2 s.
        EXPECT_NEAR(reports[i].secondsTotal, 2.0, 0.05);
    }
}

// ---------------------------------------------------------------------------------------------
// Failures: one line naming the file and the step. The render creates, renames and removes no
// file and leaves the one it was given open: what becomes of it is the program's to decide.

TEST(RenderReframe, FailureMidwayReturnsItsError) {
    const std::string input = patternWithAac();
    ASSERT_FALSE(input.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        WindowForFrame window;
        std::string expected;
    };
    const Case cases[] = {
        {"the planner fails at frame 30",
         [](double seconds) -> Expected<FrameView> {
             // Frame 30, at 1.2 s: windows for frames 0 to 29 are given, then the planner's error,
             // whose description must come back as it stands.
             if (frameAt25(seconds) == 30) return fail("Planner", 1, "no window for frame 30");
             return FrameView{{0, 0, 24, 24}, {}};
         },
         "no window for frame 30"},
        {"a window without a size at frame 12",
         [nan](double seconds) -> Expected<FrameView> {
             // A NaN corner at frame 12, 0.48 s; the message shows the window as x, y, width x
             // height.
             return FrameView{frameAt25(seconds) == 12 ? SourceWindow{nan, 0, 24, 24}
                                                       : SourceWindow{0, 0, 24, 24},
                              {}};
         },
         "the crop window of frame 12 at 0.480 s of " + quoted(input) +
             " is not a window: nan, 0, 24 x 24"},
        {"a window of no width at frame 0",
         [](double) -> Expected<FrameView> {
             // Zero width from the very first frame, at 0.000 s.
             return FrameView{{0, 0, 0, 24}, {}};
         },
         "the crop window of frame 0 at 0.000 s of " + quoted(input) +
             " is not a window: 0, 0, 0 x 24"},
        {"a placement reaching past the output at frame 5",
         [](double seconds) -> Expected<FrameView> {
             // From x 2, a 24-wide placement reaches column 26 of a 24-wide output.
             return FrameView{{0, 0, 24, 24},
                              frameAt25(seconds) == 5 ? PixelRect{2, 0, 24, 24} : PixelRect{}};
         },
         "the placement of frame 5 at 0.200 s of " + quoted(input) +
             " (2, 0, 24 x 24) does not lie inside the 24 x 24 output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFile out(outputFolder("render-midway") + "/out.mp4");
        const auto rendered = renderReframe(request(input, out, {24, 24}, c.window));
        ASSERT_FALSE(rendered);
        EXPECT_EQ(rendered.error().description, c.expected);
        // No file beside the output and none taken away; the one given stays open for the caller.
        EXPECT_EQ(filesIn(fs::path(out.path()).parent_path()), std::vector<std::string>{"out.mp4"});
        EXPECT_TRUE(out.stillOpen());
    }
}

// A render that fails after its encoder is open returns its error whatever the encoder, also
// before the encoder had a picture (SVT-AV1 closed without being told the end of the stream then
// waits for ever).
TEST(RenderReframe, FailureMidwayEndsEveryEncoder) {
    const std::string input = patternWithAac();
    ASSERT_FALSE(input.empty());
    // Failing at frame 0, before the encoder has a picture, and at frame 30, when it holds some.
    for (const std::size_t failing : {std::size_t(0), std::size_t(30)}) {
        for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc, VideoCodec::av1}) {
            SCOPED_TRACE(std::string(codecInfo(codec).name) + " failing at frame " +
                         std::to_string(failing));
            const OutputFile out(outputFolder("render-midway-codec") + "/out.mkv");
            RenderRequest r = request(
                input, out, {64, 64},
                [failing](double seconds) -> Expected<FrameView> {
                    if (frameAt25(seconds) == failing) return fail("Planner", 1, "no window");
                    return FrameView{{0, 0, 64, 64}, {}};
                },
                OutputContainer::matroska);
            // Only the codec changes; the container stays Matroska for all three.
            r.encode.choice.codec = codec;
            const auto rendered = renderReframe(r);
            ASSERT_FALSE(rendered);
            EXPECT_EQ(rendered.error().description, "no window");
        }
    }
}

// Refused before the input is decoded: no window asked for, nothing written.
TEST(RenderReframe, RefusesInputsAndFilesItCannotUse) {
    const std::string input = patternWithAac();
    const std::string tone = makeFixture("reframe-tone.m4a", "-f lavfi -i sine=d=1 -c:a aac");
    ASSERT_FALSE(input.empty());
    ASSERT_FALSE(tone.empty());
    const std::string folder = outputFolder("render-refused");
    const OutputFile out(folder + "/out.mp4");
    // A second descriptor on the same file, open for reading only.
    const int readOnly = ::open(out.path().c_str(), O_RDONLY | O_CLOEXEC);
    int pipeEnds[2];
    // A pipe's write end, which cannot seek.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    struct Case {
        const char* name;
        std::string input;
        int descriptor;
        Size size;
        std::string expected;
    };
    const std::string cannotWrite = "cannot write " + quoted(out.path()) + ": ";
    const Case cases[] = {
        {"no video", tone, out.descriptor(), {24, 24}, quoted(tone) + " has no video stream"},
        {"a missing input",
         folder + "/none.mp4",
         out.descriptor(),
         {24, 24},
         "cannot open " + quoted(folder + "/none.mp4") + ": No such file or directory"},
        {"a folder as input",
         folder,
         out.descriptor(),
         {24, 24},
         "cannot open " + quoted(folder) + ": Is a directory"},
        {"an odd output size",
         input,
         out.descriptor(),
         {25, 24},
         cannotWrite + "the output size 25x24 is not two even numbers between 2 and 16384"},
        {"no file", input, -1, {24, 24}, cannotWrite + "Bad file descriptor"},
        {"a file open for reading only",
         input,
         readOnly,
         {24, 24},
         cannotWrite + "Bad file descriptor"},
        {"a pipe", input, pipeEnds[1], {24, 24}, cannotWrite + "Illegal seek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        auto r = request(c.input, out, c.size, [&](double) -> Expected<FrameView> {
            asked = true;
            return FrameView{{0, 0, 24, 24}, {}};
        });
        // The case's descriptor replaces the one request took from out.
        r.outputs[0].descriptor = c.descriptor;
        const auto rendered = renderReframe(r);
        ASSERT_FALSE(rendered);
        EXPECT_EQ(rendered.error().description, c.expected);
        // The window function was never called: each refusal comes before decoding.
        EXPECT_FALSE(asked);
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"out.mp4"});
        // out.mp4 was truncated when opened; still empty means nothing was written, even in the
        // cases given its good descriptor.
        EXPECT_TRUE(readBytes(out.path()).empty());
    }
    ::close(readOnly);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace autoframe::reframe
