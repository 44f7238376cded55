// autoframe-reframe run as a user runs it, on clips made from the bundled one.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/ffmpeg/ffmpeg_frame_source.h"
#include "platform/real_services.h"
#include "reframe/reframe_command_line.h"
#include "tests/pattern_clips.h"
#include "tests/support.h"

namespace autoframe {
namespace {

using testing::makeFixture;
using testing::runProgram;

const bool librariesSilenced = (silenceLibraries(), true);

std::string bundled() { return std::string(AUTOFRAME_SOURCE_DIR) + "/samples/pedestrians.mp4"; }

// 4 s at 10 frames a second, 768 x 576, with a cut at 2 s (the picture turned negative and
// mirrored) and a tone as AAC.
std::string clipWithCutAndSound() {
    return makeFixture(
        "reframe-cut.mp4",
        "-i '" + bundled() +
            "' -f lavfi -i sine=frequency=440:duration=4 -filter_complex "
            "\"[0:v]trim=0:2,setpts=PTS-STARTPTS[a];[0:v]trim=4:6,setpts=PTS-STARTPTS,hflip,negate["
            "b];"
            "[a][b]concat=n=2:v=1[v]\" -map \"[v]\" -map 1:a -c:v libx264 -preset veryfast "
            "-pix_fmt yuv420p -c:a aac -b:a 64k -shortest");
}

// 2 s of the bundled clip in Matroska with two audio tracks (AAC, then PCM) and subtitles.
std::string clipWithTracks() {
    return makeFixture("reframe-tracks.mkv",
                       "-i '" + bundled() +
                           "' -f lavfi -i sine=f=440:d=2 -f lavfi -i sine=f=660:d=2 -i '" +
                           testing::subRipCues() +
                           "' -t 2 -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset "
                           "veryfast -pix_fmt yuv420p -c:a:0 aac -c:a:1 pcm_s16le -c:s srt");
}

std::string probe(const std::string& video, const std::string& entries) {
    return testing::commandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
        " -of default=nw=1:nk=1 '" + video + "'");
}

struct PathFrame {
    double time;
    int x, y, width, height;
};

// The frames of a crop path (one {"time":…,"x":…,…} object per frame, in order).
std::vector<PathFrame> pathFrames(const std::string& json) {
    std::vector<PathFrame> frames;
    for (auto at = json.find("{\"time\":"); at != std::string::npos;
         at = json.find("{\"time\":", at + 1)) {
        PathFrame f{};
        if (std::sscanf(json.c_str() + at,
                        "{\"time\":%lf,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}", &f.time,
                        &f.x, &f.y, &f.width, &f.height) == 5) {
            frames.push_back(f);
        }
    }
    return frames;
}

TEST(ReframeEndToEnd, NineBySixteenKeepsFramesSoundAndJumpsOnlyAtTheCut) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string out = testing::privatePath("reframed.mp4");
    const std::string path = testing::privatePath("reframed.path.json");
    std::filesystem::remove(out);
    std::filesystem::remove(path);
    const auto run = runProgram(AUTOFRAME_REFRAME, {"--path", path, clip, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("rendering: done in"), std::string::npos) << run.err;

    // Every frame kept, same length, sound copied as it was.
    EXPECT_EQ(probe(out, "stream=width,height"), "324\n576\n");
    EXPECT_EQ(probe(out, "stream=nb_read_frames"), probe(clip, "stream=nb_read_frames"));
    const double duration = std::stod(probe(out, "format=duration"));
    EXPECT_NEAR(duration, std::stod(probe(clip, "format=duration")), 0.1);
    const std::string sound = testing::audioPacketsMd5(clip);
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(testing::audioPacketsMd5(out), sound);

    // The path: one window a frame, inside the picture; moves of more than 5 % of the width in
    // one frame only at the cut, where a shot starts.
    const std::string json = testing::readFile(path);
    const auto frames = pathFrames(json);
    ASSERT_EQ(frames.size(), 40u) << json.substr(0, 300);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].time);
        EXPECT_NEAR(frames[i].time, i / 10.0, 1e-6);
        EXPECT_EQ(frames[i].width, 324);
        EXPECT_EQ(frames[i].height, 576);
        EXPECT_GE(frames[i].x, 0);
        EXPECT_LE(frames[i].x + frames[i].width, 768);
        if (i > 0 && std::abs(frames[i].x - frames[i - 1].x) > 0.05 * 768) {
            EXPECT_NEAR(frames[i].time, 2.0, 0.21) << "a jump away from the cut";
        }
    }
    EXPECT_NE(json.find("{\"start\":2"), std::string::npos) << json.substr(json.find("\"shots\""));

    // The rendered frames are the source's pixels in the path's windows.
    auto source = openFrameSource(clip);
    auto rendered = openFrameSource(out);
    for (const std::size_t i : {std::size_t(5), std::size_t(25)}) {
        SCOPED_TRACE(i);
        const auto a = source->frameAt(frames[i].time);
        const auto b = rendered->frameAt(frames[i].time);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(b->frame.width, 324);
        double difference = 0;
        for (int y = 0; y < 576; ++y) {
            for (int x = 0; x < 324; ++x) {
                for (int c = 0; c < 3; ++c) {
                    difference += std::abs(
                        int(a->frame.bgr[(std::size_t(y) * 768 + std::size_t(x + frames[i].x)) * 3 +
                                         c]) -
                        int(b->frame.bgr[(std::size_t(y) * 324 + std::size_t(x)) * 3 + c]));
                }
            }
        }
        EXPECT_LT(difference / (324.0 * 576 * 3), 6.0);
    }
}

std::string videoFramesMd5(const std::string& video);

// Two copies of the bundled clip's people 1168 px apart on a 1936 x 576 picture: no 324 px
// window holds both groups. With --fill blur every frame's view holds both, placed in the middle
// of the 324 x 576 output over a blurred, darkened copy of the picture; without it, a plain crop.
// The path written renders again to the same frames with --use-path.
TEST(ReframeEndToEnd, ABlurredFillShowsTwoGroupsApartInOneView) {
    const std::string clip = makeFixture(
        "reframe-two-groups.mp4",
        "-i '" + bundled() +
            "' -filter_complex \"[0:v]trim=0:3,setpts=PTS-STARTPTS,split[a][b];"
            "[a]pad=1936:576:0:0:gray[l];[l][b]overlay=1168:0\" -c:v libx264 -preset veryfast "
            "-pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty());
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "--fill blur" : "--fill none");
        const std::string out = testing::privatePath(fill ? "two-blur.mp4" : "two-none.mp4");
        const std::string path = testing::privatePath(fill ? "two-blur.json" : "two-none.json");
        std::filesystem::remove(out);
        std::filesystem::remove(path);
        const auto run = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--fill", fill ? "blur" : "none",
                                                        "--path", path, clip, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(probe(out, "stream=width,height"), "324\n576\n");
        const std::string json = testing::readFile(path);
        const auto frames = pathFrames(json);
        ASSERT_EQ(frames.size(), 30u) << json.substr(0, 300);
        for (const PathFrame& f : frames) {
            SCOPED_TRACE(f.time);
            if (fill) {
                EXPECT_LT(f.x, 400);                   // into the left copy's people
                EXPECT_GT(f.x + f.width, 1168 + 400);  // and the right copy's
            } else {
                EXPECT_EQ(f.width, 324);
            }
        }
        EXPECT_EQ(json.find("\"fill\":\"blur\"") != std::string::npos, fill);
        // The rows above the view: the blurred gray picture darkened, not black; without the fill
        // the crop's own picture.
        auto rendered = openFrameSource(out);
        const auto picture = rendered->frameAt(1.0);
        ASSERT_TRUE(picture);
        double top = 0;
        for (int x = 0; x < picture->frame.width * 3; ++x)
            top += picture->frame.bgr[std::size_t(x)];
        top /= picture->frame.width * 3;
        EXPECT_GT(top, 30.0);

        const std::string again =
            testing::privatePath(fill ? "two-blur-again.mp4" : "two-none-again.mp4");
        std::filesystem::remove(again);
        const auto rerun =
            runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, again});
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(videoFramesMd5(again), videoFramesMd5(out));
    }
}

// The same two groups apart, the left copy gray and the right one tinted red: with --fill split
// the 324 x 576 output is two panels stacked, the top one showing the left group (gray: red as
// green) and the bottom one the right group (red well above green), every frame of the path two
// views; the path renders again to the same frames with --use-path.
TEST(ReframeEndToEnd, ASplitGivesTwoGroupsApartAPanelEach) {
    const std::string clip = makeFixture(
        "reframe-two-groups-tinted.mp4",
        "-i '" + bundled() +
            "' -filter_complex \"[0:v]trim=0:3,setpts=PTS-STARTPTS,split[a][b];"
            "[a]hue=s=0,pad=1936:576:0:0:gray[l];[b]colorchannelmixer=gg=0.4:bb=0.4[r];"
            "[l][r]overlay=1168:0\" -c:v libx264 -preset veryfast -pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty());
    const std::string out = testing::privatePath("two-split.mp4");
    const std::string path = testing::privatePath("two-split.json");
    std::filesystem::remove(out);
    std::filesystem::remove(path);
    const auto run =
        runProgram(AUTOFRAME_REFRAME, {"--quiet", "--fill", "split", "--path", path, clip, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(probe(out, "stream=width,height"), "324\n576\n");
    const std::string json = testing::readFile(path);
    std::size_t split = 0;
    for (auto at = json.find("\"views\":["); at != std::string::npos;
         at = json.find("\"views\":[", at + 1)) {
        ++split;
    }
    EXPECT_EQ(split, 30u) << json.substr(0, 400);
    auto rendered = openFrameSource(out);
    const auto picture = rendered->frameAt(1.0);
    ASSERT_TRUE(picture);
    const Frame& f = picture->frame;
    // Mean red minus green over rows [from, to).
    const auto redOverGreen = [&](int from, int to) {
        double sum = 0;
        for (int y = from; y < to; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const std::size_t at = (std::size_t(y) * f.width + x) * 3;
                sum += double(f.bgr[at + 2]) - f.bgr[at + 1];
            }
        }
        return sum / ((to - from) * f.width);
    };
    EXPECT_LT(std::abs(redOverGreen(8, f.height / 2 - 8)), 4.0);
    EXPECT_GT(redOverGreen(f.height / 2 + 8, f.height - 8), 20.0);

    const std::string again = testing::privatePath("two-split-again.mp4");
    std::filesystem::remove(again);
    const auto rerun = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, again});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(videoFramesMd5(again), videoFramesMd5(out));
}

// The bundled clip as a film put into a taller file: 768 x 322 padded to 768 x 576 (the picture
// lands on rows 126 to 447: 4:2:0 pads by even rows). The 9:16 window is as tall as the picture
// inside its bars (as deep as the shallower, less a row where bar and picture may blend, on even
// pixels: rows 128 to 447), so the output's top and bottom rows show the picture, not the bars;
// the path names the shot's picture and renders again with --use-path.
TEST(ReframeEndToEnd, ALetterboxedClipIsFramedInsideItsBars) {
    const std::string clip = makeFixture(
        "reframe-letterbox.mp4", "-i '" + bundled() +
                                     "' -t 3 -vf scale=768:322,pad=768:576:0:127 -c:v libx264 "
                                     "-preset veryfast -pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty());
    const std::string out = testing::privatePath("letterbox-9x16.mp4");
    const std::string path = testing::privatePath("letterbox-9x16.json");
    std::filesystem::remove(out);
    std::filesystem::remove(path);
    const auto run = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--path", path, clip, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(probe(out, "stream=width,height"), "180\n320\n");
    const std::string json = testing::readFile(path);
    EXPECT_NE(json.find("\"picture\":{\"x\":0,\"y\":128,\"width\":768,\"height\":320}"),
              std::string::npos)
        << json.substr(json.find("\"shots\""));
    for (const PathFrame& f : pathFrames(json)) {
        EXPECT_GE(f.y, 128);
        EXPECT_LE(f.y + f.height, 448);
    }
    // The mean level of the output's first and last rows, at three times.
    auto rendered = openFrameSource(out);
    for (const double t : {0.5, 1.5, 2.5}) {
        SCOPED_TRACE(t);
        const auto picture = rendered->frameAt(t);
        ASSERT_TRUE(picture);
        const Frame& f = picture->frame;
        for (const int row : {0, f.height - 1}) {
            double level = 0;
            for (int k = 0; k < f.width * 3; ++k) {
                level += f.bgr[std::size_t(row) * std::size_t(f.width) * 3 + std::size_t(k)];
            }
            EXPECT_GT(level / (f.width * 3), 40.0) << "row " << row;
        }
    }
    const std::string again = testing::privatePath("letterbox-9x16-again.mp4");
    std::filesystem::remove(again);
    const auto rerun = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, again});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(videoFramesMd5(again), videoFramesMd5(out));
}

// The two groups apart as a film with bars: the 1936 x 576 picture padded with black to
// 1936 x 1088 (rows 256 to 831). With --fill blur each frame's view holds both groups over a
// blurred copy of the picture inside the bars, so the output's top and bottom rows show the
// darkened gray picture, not black; the path says what the fill is made from (the shot's
// picture) and renders again to the same frames. A path written before it said so still renders,
// its fill made from the whole frame as then: black at the top.
TEST(ReframeEndToEnd, ABlurredFillOfAFilmWithBarsIsMadeFromItsPicture) {
    const std::string clip = makeFixture(
        "reframe-two-groups-letterbox.mp4",
        "-i '" + bundled() +
            "' -filter_complex \"[0:v]trim=0:3,setpts=PTS-STARTPTS,split[a][b];"
            "[a]pad=1936:576:0:0:gray[l];[l][b]overlay=1168:0,pad=1936:1088:0:256:black\" "
            "-c:v libx264 -preset veryfast -pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty());
    const std::string out = testing::privatePath("bars-blur.mp4");
    const std::string path = testing::privatePath("bars-blur.json");
    std::filesystem::remove(out);
    std::filesystem::remove(path);
    const auto run =
        runProgram(AUTOFRAME_REFRAME, {"--quiet", "--fill", "blur", "--path", path, clip, out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string json = testing::readFile(path);
    // The shot's picture, and every frame's fill made from it.
    const auto pictureAt = json.find("\"picture\":");
    ASSERT_NE(pictureAt, std::string::npos) << json.substr(json.find("\"shots\""));
    const std::string picture =
        json.substr(pictureAt + 10, json.find('}', pictureAt) + 1 - (pictureAt + 10));
    const auto frames = pathFrames(json);
    ASSERT_EQ(frames.size(), 30u);
    std::size_t filled = 0;
    for (auto at = json.find("\"fillFrom\":" + picture); at != std::string::npos;
         at = json.find("\"fillFrom\":" + picture, at + 1)) {
        ++filled;
    }
    EXPECT_EQ(filled, frames.size()) << picture;

    // The mean level of the rows [from, to) of the frame at 1 s.
    const auto rowsLevel = [](const std::string& video, int from, int to) {
        auto rendered = openFrameSource(video);
        const auto picture = rendered->frameAt(1.0);
        EXPECT_TRUE(picture);
        if (!picture) return -1.0;
        const Frame& f = picture->frame;
        if (to <= 0) {  // counted from the bottom
            from += f.height;
            to += f.height;
        }
        double level = 0;
        for (int y = from; y < to; ++y) {
            for (int k = 0; k < f.width * 3; ++k) {
                level += f.bgr[std::size_t(y) * std::size_t(f.width) * 3 + std::size_t(k)];
            }
        }
        return level / (double(to - from) * f.width * 3);
    };
    EXPECT_GT(rowsLevel(out, 0, 8), 30.0);
    EXPECT_GT(rowsLevel(out, -8, 0), 30.0);

    const std::string again = testing::privatePath("bars-blur-again.mp4");
    std::filesystem::remove(again);
    const auto rerun = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, again});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(videoFramesMd5(again), videoFramesMd5(out));

    // The same path without "fillFrom", as written before: the fill covers the whole frame.
    std::string old = json;
    for (auto at = old.find(",\"fillFrom\":"); at != std::string::npos;
         at = old.find(",\"fillFrom\":")) {
        old.erase(at, old.find('}', at) + 1 - at);
    }
    const std::string oldPath = testing::privatePath("bars-blur-old.json");
    const std::string oldOut = testing::privatePath("bars-blur-old.mp4");
    std::filesystem::remove(oldOut);
    testing::writeFile(oldPath, old);
    const auto oldRun =
        runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", oldPath, clip, oldOut});
    ASSERT_EQ(oldRun.status, 0) << oldRun.err;
    EXPECT_LT(rowsLevel(oldOut, 0, 8), 10.0);
}

// At 0.8 samples a second the samples fall at 1.25 s and 2.5 s, either side of the cut at 2 s:
// the frames between are searched, and the window jumps on the cut's own frame, not on the
// sample after it (before, the five frames from 2 s showed the new shot through the old window).
TEST(ReframeEndToEnd, ACutBetweenSamplesMovesTheWindowOnItsOwnFrame) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string out = testing::privatePath("reframed-sparse.mp4");
    const std::string path = testing::privatePath("reframed-sparse.path.json");
    std::filesystem::remove(out);
    std::filesystem::remove(path);
    const auto run =
        runProgram(AUTOFRAME_REFRAME, {"--quiet", "--rate", "0.8", "--path", path, clip, out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string json = testing::readFile(path);
    const auto frames = pathFrames(json);
    ASSERT_EQ(frames.size(), 40u) << json.substr(0, 300);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].time);
        const bool jump = std::abs(frames[i].x - frames[i - 1].x) > 0.05 * 768;
        EXPECT_EQ(jump, i == 20);
    }
    EXPECT_NE(json.find("{\"start\":2,"), std::string::npos) << json.substr(json.find("\"shots\""));
}

// The container by the output's name; every audio track, copied where the container holds it;
// subtitles where it holds them, else a line on stderr, even with --quiet.
TEST(ReframeEndToEnd, ContainerByNameEveryAudioTrackAndSubtitlesWhereHeld) {
    const std::string clip = clipWithTracks();
    ASSERT_FALSE(clip.empty());
    struct Case {
        const char* name;
        std::string format;  // ffprobe's name and the major brand
        std::string codecs;  // of the output's streams, in order
        std::string err;
    };
    const std::string leftOut = "subtitle track 3 (subrip) of '" + clip + "' is left out: ";
    const Case cases[] = {
        {"out.mkv", "matroska,webm\n", "h264\naac\npcm_s16le\nsubrip\n", ""},
        {"out.MOV", "mov,mp4,m4a,3gp,3g2,mj2\nqt  \n", "h264\naac\npcm_s16le\n",
         leftOut + "MOV cannot hold it\n"},
        {"out.mp4", "mov,mp4,m4a,3gp,3g2,mj2\nisom\n", "h264\naac\naac\n",
         leftOut + "MP4 cannot hold it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = testing::privatePath(c.name);
        std::filesystem::remove(out);
        const auto run = runProgram(AUTOFRAME_REFRAME, {"--quiet", clip, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(testing::commandOutput("ffprobe -v error -show_entries format=format_name:"
                                         "format_tags=major_brand -of default=nw=1:nk=1 '" +
                                         out + "'"),
                  c.format);
        EXPECT_EQ(testing::commandOutput(
                      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "'"),
                  c.codecs);
        EXPECT_EQ(probe(out, "stream=nb_read_frames"), probe(clip, "stream=nb_read_frames"));
        EXPECT_EQ(testing::packetsMd5(out, "a:0"), testing::packetsMd5(clip, "a:0"));
        if (c.codecs.find("pcm") != std::string::npos) {
            EXPECT_EQ(testing::packetsMd5(out, "a:1"), testing::packetsMd5(clip, "a:1"));
        }
    }
}

// The output's sides are the window's rounded down to even numbers, and a 1:1 output is square
// even where the picture's height is odd.
TEST(ReframeEndToEnd, OutputSidesEvenAndNeverLargerThanTheShapeAsked) {
    const std::string samples = testing::privatePath("no-samples.json");
    testing::writeFile(samples, "[]");
    struct Case {
        const char* size;
        const char* aspect;
        const char* expected;  // ffprobe's width and height
    };
    for (const Case& c : {Case{"1280x720", "9:16", "404\n720\n"}, Case{"101x75", "1:1", "74\n74\n"},
                          Case{"101x75", "16:9", "100\n56\n"}}) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.aspect);
        // 4:4:4, so that an odd picture size is a size the encoder takes.
        const std::string clip =
            makeFixture(std::string("size-") + c.size + ".mp4",
                        std::string("-f lavfi -i testsrc=size=") + c.size +
                            ":rate=10 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv444p");
        ASSERT_FALSE(clip.empty());
        const std::string out = testing::privatePath("sized.mp4");
        const auto run = runProgram(
            AUTOFRAME_REFRAME, {"--quiet", "--samples", samples, "--aspect", c.aspect, clip, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(probe(out, "stream=width,height"), c.expected);
    }
}

// The PSNR in dB, over every frame, of the video `scaled` brought down to 324 x 576 (each pixel
// the mean of its area) against the video `reference`; 0 when they cannot be compared.
double psnrScaledDown(const std::string& scaled, const std::string& reference) {
    const std::string text = testing::commandOutput(
        "ffmpeg -nostdin -i '" + scaled + "' -i '" + reference +
        "' -lavfi '[0:v]scale=324:576:flags=area[a];[a][1:v]psnr' -f null - 2>&1 | "
        "grep -o 'average:[0-9.]*'");
    return text.size() > 8 ? std::stod(text.substr(8)) : 0.0;
}

// The output settings reach the file: its size and codec, libx264's own record of its settings
// in the stream (the crf; CABAC, which its ultrafast preset leaves out), a lower quality making a
// smaller file; and a plain crop scaled to twice its size shows what the window's size shows.
TEST(ReframeEndToEnd, OutputSettingsReachTheFile) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string samples = testing::privatePath("settings-samples.json");
    testing::writeFile(samples, "[]");
    const struct {
        std::vector<std::string> settings;
        const char* file;
        const char* stream;  // codec, width and height
        std::vector<std::string> x264Settings;
    } cases[] = {
        {{}, "settings-default.mp4", "h264\n324\n576\n", {"crf=20.0", "cabac=1"}},
        {{"--crf", "10"}, "settings-crf10.mp4", "h264\n324\n576\n", {"crf=10.0"}},
        {{"--crf", "40", "--preset", "ultrafast"},
         "settings-crf40.mp4",
         "h264\n324\n576\n",
         {"crf=40.0", "cabac=0"}},
        {{"--size", "648x1152"}, "settings-648.mov", "h264\n648\n1152\n", {"crf=20.0"}},
        {{"--size", "1080x1920", "--codec", "hevc"}, "settings-hevc.mp4", "hevc\n1080\n1920\n", {}},
        {{"--codec", "av1", "--crf", "40", "--preset", "12"},
         "settings-av1.mkv",
         "av1\n324\n576\n",
         {}},
        {{"--codec", "av1"}, "settings-av1.mp4", "av1\n324\n576\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = testing::privatePath(c.file);
        std::filesystem::remove(out);
        std::vector<std::string> arguments{"--quiet", "--samples", samples};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        arguments.insert(arguments.end(), {clip, out});
        const auto run = runProgram(AUTOFRAME_REFRAME, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(probe(out, "stream=codec_name,width,height"), c.stream);
        EXPECT_EQ(probe(out, "stream=nb_read_frames"), "40\n");
        const std::string bytes = testing::readFile(out);
        for (const std::string& setting : c.x264Settings) {
            EXPECT_NE(bytes.find(" " + setting + " "), std::string::npos) << setting;
        }
    }
    const auto size = [](const char* file) {
        return std::filesystem::file_size(testing::privatePath(file));
    };
    EXPECT_GT(size("settings-crf10.mp4"), 4 * size("settings-crf40.mp4"));
    // Encoded twice, at crf 20: far above what another window or a stretched one gives.
    EXPECT_GT(psnrScaledDown(testing::privatePath("settings-648.mov"),
                             testing::privatePath("settings-default.mp4")),
              35.0);
}

// A view placed inside the output over the blurred picture keeps its place at any size: the
// path's output scaled to twice its size shows what the path's own size shows.
TEST(ReframeEndToEnd, SizeScalesAPlacedViewWithItsFill) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string path = testing::privatePath("placed-path.json");
    std::string json = R"({"source":{"width":768,"height":576},"fill":"blur",)"
                       R"("output":{"width":324,"height":576},"frames":[)";
    for (int i = 0; i < 40; ++i) {
        json += (i ? "," : "") + std::string(R"({"time":)") + std::to_string(i / 10.0) +
                R"(,"x":0,"y":0,"width":768,"height":576,)"
                R"("output":{"x":0,"y":166,"width":324,"height":244}})";
    }
    testing::writeFile(path, json + "]}");
    const std::string plain = testing::privatePath("placed-plain.mp4");
    const std::string twice = testing::privatePath("placed-twice.mkv");
    for (const auto& [out, settings] :
         {std::pair{plain, std::vector<std::string>{}},
          std::pair{twice, std::vector<std::string>{"--size", "648x1152"}}}) {
        std::vector<std::string> arguments{"--quiet", "--use-path", path};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        arguments.insert(arguments.end(), {clip, out});
        const auto run = runProgram(AUTOFRAME_REFRAME, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(probe(twice, "stream=width,height"), "648\n1152\n");
    EXPECT_GT(psnrScaledDown(twice, plain), 35.0);
}

std::string videoFramesMd5(const std::string& video) {
    return testing::commandOutput("ffmpeg -nostdin -v error -i '" + video +
                                  "' -map 0:v -f framemd5 - | grep -v '^#' | md5sum");
}

// The path a run wrote, rendered again with --use-path, gives the same pictures at the same
// times; and a path edited to move its window renders the same twice (libx264's AVX-512 code
// once made a few frames differ from run to run).
TEST(ReframeEndToEnd, UsePathRendersTheRunsPathAgainFrameForFrame) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string samples = testing::privatePath("use-path-samples.json");
    testing::writeFile(samples, "[]");
    const std::string path = testing::privatePath("use-path.json");
    const std::string planned = testing::privatePath("use-path-planned.mp4");
    const std::string given = testing::privatePath("use-path-given.mp4");
    for (const auto& file : {path, planned, given}) std::filesystem::remove(file);
    auto run = runProgram(AUTOFRAME_REFRAME,
                          {"--quiet", "--samples", samples, "--path", path, clip, planned});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, given});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string frames = videoFramesMd5(planned);
    ASSERT_EQ(frames.size(), 36u) << frames;
    EXPECT_EQ(videoFramesMd5(given), frames);

    // Edited by hand: no shots, the window gliding 8 pixels a frame.
    std::string moving = R"({"frames":[)";
    for (int i = 0; i < 40; ++i) {
        moving += (i ? "," : "") + std::string(R"({"time":)") + std::to_string(i / 10.0) +
                  R"(,"x":)" + std::to_string(8 * i) + R"(,"y":0,"width":324,"height":576})";
    }
    testing::writeFile(path, moving + "]}");
    std::string first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(given);
        run = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, given});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(probe(given, "stream=width,height"), "324\n576\n");
        if (round == 0) first = videoFramesMd5(given);
        EXPECT_EQ(videoFramesMd5(given), first);
    }
    EXPECT_NE(first, frames);
}

// A path that does not fit the video, or is no path: one line naming the file and the entry, and
// no output.
TEST(ReframeEndToEnd, UsePathThatDoesNotFitIsRefusedWithNoOutput) {
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string path = testing::privatePath("bad-use-path.json");
    const std::string out = testing::privatePath("bad-use-path.mp4");
    const auto frames = [](int count, double late, int width) {
        std::string json = R"({"source":{"width":768,"height":576},"frames":[)";
        for (int i = 0; i < count; ++i) {
            json += (i ? "," : "") + std::string(R"({"time":)") +
                    std::to_string(i / 10.0 + (i == 7 ? late : 0)) + R"(,"x":0,"y":0,"width":)" +
                    std::to_string(i == 12 ? width : 324) + R"(,"height":576})";
        }
        return json + "]}";
    };
    const std::string name = "'" + path + "'";
    const struct {
        const char* name;
        std::string json;
        std::string line;
    } cases[] = {
        {"one entry too few", frames(39, 0, 324),
         name + " has 39 frames, the video 40: frame 39 (3.9 s) has no window"},
        {"a time off by more than half a frame", frames(40, 0.06, 324),
         name + " frame 7 (0.76 s): the video's frame 7 is at 0.7 s, not within half a frame "
                "(0.050 s) of it"},
        {"a window outside the picture", frames(40, 0, 770),
         name + " frame 12 (1.2 s): the window 770 x 576 at (0, 0) reaches past the 768 x 576 "
                "picture"},
        {"an odd side", frames(40, 0, 325),
         name + " frame 12 (1.2 s): the window 325 x 576 at (0, 0) has an odd side: give even "
                "widths and heights"},
        {"malformed JSON", R"({"frames":[{"time":0,}]})",
         name + " is not a crop path: byte 21: expected a member name in double quotes, found '}'"},
        {"a source that is not the video's",
         R"({"source":{"width":1920,"height":1080},"frames":[]})",
         name + " \"source\": the path is for a 1920 x 1080 picture, '" + clip +
             "' is 768 x 576 upright"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(path, c.json);
        std::filesystem::remove(out);
        const auto run = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--use-path", path, clip, out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Reframe failed: " + c.line + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A size of another shape than the path's output.
    testing::writeFile(path, frames(40, 0, 324));
    const auto square =
        runProgram(AUTOFRAME_REFRAME, {"--use-path", path, "--size", "1080x1080", clip, out});
    EXPECT_EQ(square.status, 1);
    EXPECT_EQ(square.err, "Reframe failed: size 1080x1080 is not of the shape of " + name +
                              "'s output 324x576 (1080x1920 is)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    // The path is one of the files the run reads: never its output.
    const std::string both = testing::privatePath("use-path-as-output.mp4");
    testing::writeFile(both, frames(40, 0, 324));
    const auto run = runProgram(AUTOFRAME_REFRAME, {"--use-path", both, clip, both});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Reframe failed: the output '" + both +
                           "' is the same file as --use-path '" + both + "'\n");
    EXPECT_EQ(testing::readFile(both), frames(40, 0, 324));
}

// Three shapes from one analysis and one decoding: each output, its crop path and its kept
// tracks are those of the run of that shape alone, frame for frame.
TEST(ReframeEndToEnd, SeveralShapesInOneRunAreEachShapeAlone) {
    const std::string clip = clipWithTracks();
    ASSERT_FALSE(clip.empty());
    const std::string folder = testing::privatePath("shapes");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto run = runProgram(
        AUTOFRAME_REFRAME, {"--quiet", "--aspect", "9:16,1:1", "--aspect", "4:5", "--path",
                            folder + "/path-{aspect}.json", clip, folder + "/out-{aspect}.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const struct {
        const char* aspect;
        const char* name;
        const char* size;  // ffprobe's width and height
    } shapes[] = {
        {"9:16", "9x16", "324\n576\n"}, {"1:1", "1x1", "576\n576\n"}, {"4:5", "4x5", "460\n576\n"}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.aspect);
        const std::string out = folder + "/out-" + shape.name + ".mkv";
        const std::string path = folder + "/path-" + shape.name + ".json";
        EXPECT_EQ(probe(out, "stream=width,height"), shape.size);

        const std::string alone = testing::privatePath("shape-alone.mkv");
        const std::string alonePath = testing::privatePath("shape-alone.json");
        const auto single = runProgram(AUTOFRAME_REFRAME, {"--quiet", "--aspect", shape.aspect,
                                                           "--path", alonePath, clip, alone});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(testing::readFile(path), testing::readFile(alonePath));
        EXPECT_EQ(videoFramesMd5(out), videoFramesMd5(alone));
        for (const char* stream : {"a:0", "a:1", "s:0"}) {
            EXPECT_EQ(testing::packetsMd5(out, stream), testing::packetsMd5(alone, stream))
                << stream;
        }
    }
    EXPECT_EQ(testing::folderContents(folder).size(), 6u);  // nothing else, nothing staged
}

// Every output of a run is checked and staged before anything is read, and published together:
// one that cannot be written (its folder is missing) leaves no file of any shape and replaces
// nothing.
TEST(ReframeEndToEnd, SeveralShapesArePublishedAllOrNone) {
    const std::string samples = testing::privatePath("no-samples.json");
    testing::writeFile(samples, "[]");
    const std::string clip = clipWithCutAndSound();
    ASSERT_FALSE(clip.empty());
    const std::string folder = testing::privatePath("shapes-all-or-none");
    std::filesystem::remove_all(folder);
    for (const char* shape : {"9x16", "4x5"}) {
        std::filesystem::create_directories(folder + "/" + shape);
        testing::writeFile(folder + "/" + shape + "/out.mp4", "an earlier output");
        testing::writeFile(folder + "/" + shape + "/path.json", "an earlier path");
    }
    const auto before = testing::folderContents(folder);
    const std::vector<std::string> shapes = {"--aspect", "9:16,1:1,4:5", "--path",
                                             folder + "/{aspect}/path.json"};
    const auto run = [&](const std::string& output) {
        std::vector<std::string> arguments = {"--quiet", "--samples", samples};
        arguments.insert(arguments.end(), shapes.begin(), shapes.end());
        arguments.insert(arguments.end(), {clip, output});
        return runProgram(AUTOFRAME_REFRAME, arguments);
    };

    const auto refused = run(folder + "/{aspect}/out.mp4");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Reframe failed: cannot write '" + folder +
                               "/1x1/out.mp4': the folder '" + folder + "/1x1' does not exist\n");
    EXPECT_EQ(testing::folderContents(folder), before);

    // With the folder there, every shape is written and every earlier file replaced.
    std::filesystem::create_directories(folder + "/1x1");
    const auto written = run(folder + "/{aspect}/out.mp4");
    ASSERT_EQ(written.status, 0) << written.err;
    for (const char* shape : {"9x16", "1x1", "4x5"}) {
        SCOPED_TRACE(shape);
        const std::string out = folder + "/" + shape + "/out.mp4";
        EXPECT_EQ(probe(out, "stream=codec_name"), "h264\n");
        EXPECT_TRUE(testing::readFile(folder + "/" + shape + "/path.json").starts_with("{"));
    }
    EXPECT_EQ(testing::folderContents(folder).size(), 3u + 3u * 2u);
}

TEST(ReframeEndToEnd, BadInputGivesOneLineAndNoFile) {
    const std::string dir = testing::fixtureDir();
    const std::string tone = makeFixture("tone.wav", "-f lavfi -i sine=d=1");
    ASSERT_FALSE(tone.empty());
    const std::string locked = dir + "/locked-folder";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    const bool root = ::geteuid() == 0;  // root writes into any folder
    const std::string out = testing::privatePath("bad-input-out.mp4");
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
        std::string output;
    };
    std::vector<Case> cases = {
        {{dir + "/missing.mp4", out},
         "Reframe failed: cannot open '" + dir + "/missing.mp4': No such file or directory\n",
         out},
        {{tone, out}, "Reframe failed: '" + tone + "' has no video stream\n", out},
        {{"--colour=red", bundled(), out},
         "Reframe failed: unknown option '--colour': see 'autoframe-reframe --help'\n",
         out},
    };
    for (const char* aspect : {"0:1", "9:", "abc"}) {
        cases.push_back({{"--aspect", aspect, bundled(), out},
                         "Reframe failed: bad aspect '" + std::string(aspect) +
                             "': give two whole numbers from 1 to 10000 as W:H, like 9:16\n",
                         out});
    }
    // Output settings refused before the video is read (it is not there).
    const std::string missing = dir + "/missing.mp4";
    const std::pair<std::vector<std::string>, std::string> settings[] = {
        {{"--size", "1080x1921"},
         "bad size '1080x1921': give two even whole numbers from 2 to 16384 as WxH, like "
         "1080x1920"},
        {{"--size", "0x10"},
         "bad size '0x10': give two even whole numbers from 2 to 16384 as WxH, like 1080x1920"},
        {{"--size", "abc"},
         "bad size 'abc': give two even whole numbers from 2 to 16384 as WxH, like 1080x1920"},
        {{"--aspect", "1:1", "--size", "1080x1920"},
         "size 1080x1920 is not of the shape 1:1 (1080x1080 is)"},
        {{"--crf", "99"}, "bad crf '99': h264 and hevc take a whole number from 0 to 51"},
        {{"--crf", "-1", "--codec", "av1"}, "bad crf '-1': av1 takes a whole number from 1 to 63"},
        {{"--preset", "nosuch"},
         "bad preset 'nosuch': h264 and hevc take ultrafast, superfast, veryfast, faster, fast, "
         "medium, slow, slower, veryslow or placebo (fastest first)"},
        {{"--codec", "vp9"}, "bad codec 'vp9': give h264, hevc or av1"},
        {{"--crf", "20", "--crf=21"}, "--crf given twice: see 'autoframe-reframe --help'"},
    };
    for (const auto& [options, line] : settings) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {missing, out});
        cases.push_back({arguments, "Reframe failed: " + line + "\n", out});
    }
    // A window too narrow for AV1 (57 pixels of 576 at 1:10), found before the analysis.
    cases.push_back({{"--quiet", "--codec", "av1", "--aspect", "1:10", bundled(), out},
                     "Reframe failed: the output '" + out +
                         "' would be 56x576, too small for av1: it takes sides from 64 (give "
                         "--size)\n",
                     out});
    cases.push_back(
        {{"--codec", "av1", missing, dir + "/out.mov"},
         "Reframe failed: av1 cannot be written in MOV: name '" + dir + "/out.mov' .mp4 or .mkv\n",
         dir + "/out.mov"});
    // An output name of no container the program writes: refused before the video is read.
    cases.push_back({{dir + "/missing.mp4", dir + "/out.webm"},
                     "Reframe failed: cannot write '" + dir +
                         "/out.webm': name the output .mp4, .m4v, .mov or .mkv\n",
                     dir + "/out.webm"});
    // A folder that is not there; and one that may not be written in (root may write anywhere).
    cases.push_back({{"--quiet", bundled(), dir + "/no-such-folder/out.mp4"},
                     "Reframe failed: cannot write '" + dir +
                         "/no-such-folder/out.mp4': the folder '" + dir +
                         "/no-such-folder' does not exist\n",
                     dir + "/no-such-folder/out.mp4"});
    if (!root) {
        cases.push_back(
            {{"--quiet", bundled(), locked + "/out.mp4"},
             "Reframe failed: cannot write '" + locked + "/out.mp4': Permission denied\n",
             locked + "/out.mp4"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        std::filesystem::remove(c.output);
        const auto run = runProgram(AUTOFRAME_REFRAME, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("Reframe failed"), run.err.rfind("Reframe failed"));
        EXPECT_EQ(run.err.substr(run.err.find("Reframe failed")), c.line);
        EXPECT_FALSE(std::filesystem::exists(c.output));
    }
    ::chmod(locked.c_str(), 0700);
}

TEST(ReframeEndToEnd, HelpAndVersionOnStandardOutput) {
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, answerTo(Request::help, reframe::reframeCommandLine())},
        {{"-h"}, answerTo(Request::help, reframe::reframeCommandLine())},
        {{"--version"}, answerTo(Request::version, reframe::reframeCommandLine())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = runProgram(AUTOFRAME_REFRAME, c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace autoframe
