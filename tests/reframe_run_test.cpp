// A whole reframe through the interfaces: fake frame source, detectors, frame times and renderer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "reframe/reframe_command_line.h"
#include "reframe/reframe_run.h"
#include "results/json_reader.h"
#include "tests/support.h"

namespace autoframe::reframe {
namespace {

using testing::FakeProcess;
using testing::FakeServices;

// 4 s of 1920 x 1080 at 10 frames a second; records the render asked for and writes "rendered"
// into each file it is given.
class FakeMedia final : public ReframeMedia {
public:
    // Forty frame times, n / 10 for n from 0 to 39, so 0.0 to 3.9 s; the end lies one frame past
    // the last, at 4.0 s, the span the "samples of another video" failure quotes as 0 s to 4.000
    // s.
    FakeMedia() {
        for (int n = 0; n < 40; ++n) frames.seconds.push_back(n / 10.0);
        frames.upright = {1920, 1080};
        frames.endSeconds = 4.0;
    }
    // Every video asked for is recorded before any failure is returned, so a test can tell from
    // asked whether the run got as far as reading frame times.
    Expected<SourceFrames> sourceFrames(const std::string& video) override {
        asked.push_back(video);
        if (!framesError.description.empty()) return std::unexpected(framesError);
        return frames;
    }
    // Records the job, then writes eight bytes into every output's descriptor whether or not the
    // render is set to fail, so the failure cases show that taking away a written output is the
    // run's work; wrote ends true only when there is at least one output and each write took all
    // eight bytes.
    Expected<std::vector<std::string>> render(const RenderJob& job) override {
        jobs.push_back(job);
        wrote = !job.outputs.empty();
        for (const RenderOutput& output : job.outputs) {
            wrote = wrote && ::write(output.descriptor, "rendered", 8) == 8;
        }
        // Reports progress once per source frame, counts 1 to 40, before any failure is returned,
        // so progress can precede the failure line on standard error.
        for (std::size_t done = 1; done <= frames.seconds.size(); ++done) job.progress(done);
        if (!renderError.description.empty()) return std::unexpected(renderError);
        return leftOut;
    }
    SourceFrames frames;
    // The errors sourceFrames and render return; left default, their description is empty and the
    // calls succeed.
    Error framesError, renderError;
    std::vector<std::string> leftOut;  // what the render tells of tracks left out
    std::vector<std::string> asked;
    std::vector<RenderJob> jobs;
    bool wrote = false;
};

// One run's fakes and clock; each test makes a fresh Reframe per run, so detector replies,
// recorded jobs and staged files never carry over from another run.
struct Reframe {
    FakeServices services;
    FakeMedia media;
    // The clock's last reading: from 0, the first reading gives 0.5 and the second 1.0, so every
    // duration the run measures is a multiple of half a second.
    double now = 0.0;

    // Runs with these arguments; each reading of the clock is half a second after the last.
    std::pair<int, FakeProcess> run(std::vector<std::string> arguments) {
        // The program name goes first, as a process's own first argument would, ahead of the
        // options and files.
        arguments.insert(arguments.begin(), "autoframe-reframe");
        FakeProcess process(arguments);
        // The clock captures this, so the Environment must not outlive the Reframe; each reading
        // moves now on by half a second.
        const Environment environment{process, services, media, [this] { return now += 0.5; }};
        // runReframe does the work and finishReframe turns its result into the exit status: 0 on
        // success, help and version included, and 1 on any failure, as the tests check.
        const int status = finishReframe(runReframe(environment), process);
        return {status, process};
    }
};

// Concatenates with no separator: every line written to standard output or error carries its own
// newline, as the expected texts show.
std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const auto& part : parts) all += part;
    return all;
}

TEST(ReframeRun, AnalysesPlansRendersAndWritesThePath) {
    Reframe reframe;
    // A face at the right of every frame (the fake frames are 4 x 4 pixels).
    for (int i = 0; i < 20; ++i) {
        // Each queued reply is what the fake detectors give for one frame they are asked about:
        // the same single box in the first list and an empty second list.
        reframe.services.detectors->replies.push_back(
            Detections{{PixelBox{3, 1, 0.8, 1, 0.9f}}, {}});
    }
    const std::string path = testing::privatePath("reframe-path.json");
    const std::string output = testing::privatePath("reframe-out.mp4");
    // Removed first, so the path read back below can only have been written by this run.
    std::filesystem::remove(path);
    // The output starts longer than the eight bytes the fake writes, so reading back exactly
    // "rendered" shows the run emptied the file before the render wrote into it.
    testing::writeFile(output, "an earlier file, longer than the new one");
    const auto [status, process] = reframe.run({"--path", path, "in.mp4", output});
    ASSERT_EQ(status, 0) << joined(process.err);
    // A normal run writes nothing to standard output; progress goes to standard error.
    EXPECT_TRUE(process.out.empty());

    // The analysis ran on the video (the fakes went with it: the face came from them).
    EXPECT_EQ(reframe.services.openedPaths, std::vector<std::string>{"in.mp4"});

    ASSERT_EQ(reframe.media.jobs.size(), 1u);
    ASSERT_EQ(reframe.media.jobs[0].outputs.size(), 1u);
    EXPECT_EQ(reframe.media.jobs[0].input, "in.mp4");
    const RenderOutput& job = reframe.media.jobs[0].outputs[0];
    EXPECT_EQ(job.output, output);
    // The container follows from the output's .mp4 name; no option chose it.
    EXPECT_EQ(job.container, OutputContainer::mp4);
    // Without --sdr the job's sdr flag stays false.
    EXPECT_FALSE(reframe.media.jobs[0].sdr);
    // The render wrote into the output, emptied first; the run closed it after.
    EXPECT_TRUE(reframe.media.wrote);
    EXPECT_EQ(testing::readFile(output), "rendered");
    // F_GETFD fails with -1 on a descriptor that is no longer open, so this shows the run closed
    // the descriptor it gave the render.
    EXPECT_EQ(::fcntl(job.descriptor, F_GETFD), -1);
    // No --aspect was given, and this is the size the 9:16 shape gets in the several-shapes test:
    // 1080 × 9 / 16 is 607.5, and 606 is the even width below it.
    EXPECT_EQ(job.outputSize, (Size{606, 1080}));
    // A window for every frame, with the frame's time.
    ASSERT_EQ(job.frames.size(), 40u);
    for (std::size_t i = 0; i < job.frames.size(); ++i) {
        EXPECT_EQ(job.frames[i].time, reframe.media.frames.seconds[i]);
        const PixelRect& window = job.frames[i].window;
        EXPECT_EQ(window.width, 606);
        EXPECT_EQ(window.height, 1080);
        // More than half of 1920: the window's left edge lies right of the picture's middle.
        EXPECT_GT(window.x, 1920 / 2);  // towards the face, on the right
        EXPECT_LE(window.x + window.width, 1920);
        // Every window starts on an even column.
        EXPECT_EQ(window.x % 2, 0);
    }
    // Plain progress lines (standard error is no terminal here), each stage closed.
    const std::string err = joined(process.err);
    // "0%" shows a progress line was written before any frame was analysed.
    EXPECT_NE(err.find("analysing: 0%\n"), std::string::npos) << err;
    EXPECT_NE(err.find("analysing: done in"), std::string::npos) << err;
    EXPECT_NE(err.find("rendering: done in"), std::string::npos) << err;

    // The path: one entry per frame, the windows rendered.
    const std::string json = testing::readFile(path);
    // The first entry: time 0, the first window's own x, the full height from y 0, with the fields
    // in this order and no spaces.
    const auto first = json.find("{\"time\":0,\"x\":" + std::to_string(job.frames[0].window.x) +
                                 ",\"y\":0,\"width\":606,\"height\":1080}");
    EXPECT_NE(first, std::string::npos) << json.substr(0, 200);
    // The path also holds the plan's list of shots.
    EXPECT_NE(json.find("\"shots\":["), std::string::npos);
}

TEST(ReframeRun, SavedSamplesNeedNoAnalysis) {
    Reframe reframe;
    const std::string samples = testing::privatePath("reframe-samples.json");
    const std::string output = testing::privatePath("reframe-out.MKV");
    // One sample at time 0 with a single face near the left edge, its box in fractions of the
    // picture.
    testing::writeFile(samples, R"([{"timeSeconds":0,"sceneScore":0,"faces":[{"x":0.05,"y":0.2,)"
                                R"("width":0.1,"height":0.2,"confidence":0.9}],"humans":[]}])");
    const auto [status, process] = reframe.run(
        {"--quiet", "--aspect", "1:1", "--samples", samples, "--sdr", "in.mp4", output});
    ASSERT_EQ(status, 0) << joined(process.err);
    EXPECT_TRUE(process.err.empty());  // quiet
    // With samples given, the detectors never open the video.
    EXPECT_TRUE(reframe.services.openedPaths.empty());
    ASSERT_EQ(reframe.media.jobs.size(), 1u);
    EXPECT_TRUE(reframe.media.jobs[0].sdr);
    ASSERT_EQ(reframe.media.jobs[0].outputs.size(), 1u);
    const RenderOutput& job = reframe.media.jobs[0].outputs[0];
    // The upper-case .MKV name still picks Matroska, so the extension is matched without regard to
    // case.
    EXPECT_EQ(job.container, OutputContainer::matroska);
    // 1:1 at the picture's full height of 1080.
    EXPECT_EQ(job.outputSize, (Size{1080, 1080}));
    EXPECT_EQ(job.frames.front().window.x, 0);  // the face is at the left edge
}

// Several shapes come from one reading of the frame times, one analysis and one render with an
// output each; each shape's plan is the one its run alone makes, and every file is named by the
// pattern and staged with the others before anything is read.
TEST(ReframeRun, SeveralShapesFromOneAnalysisAndOneRender) {
    // The same twenty replies as in the first test; the combined run and each run alone are fed
    // them, so any difference in plan could only come from the run itself.
    const auto faceOnTheRight = [](Reframe& reframe) {
        for (int i = 0; i < 20; ++i) {
            reframe.services.detectors->replies.push_back(
                Detections{{PixelBox{3, 1, 0.8, 1, 0.9f}}, {}});
        }
    };
    const std::string folder = testing::privatePath("reframe-shapes");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Reframe reframe;
    faceOnTheRight(reframe);
    // Aspects come comma-separated and from a repeated --aspect=, giving three shapes in the order
    // 9:16, 1:1, 4:5; {aspect} in each name becomes the shape with ':' written as 'x'.
    const auto [status, process] =
        reframe.run({"--quiet", "--aspect", "9:16,1:1", "--aspect=4:5", "--path",
                     folder + "/p-{aspect}.json", "in.mp4", folder + "/out-{aspect}.mov"});
    ASSERT_EQ(status, 0) << joined(process.err);
    // Frame times were read once and the detectors opened the video once, for all three shapes.
    EXPECT_EQ(reframe.media.asked, std::vector<std::string>{"in.mp4"});
    EXPECT_EQ(reframe.services.openedPaths, std::vector<std::string>{"in.mp4"});
    ASSERT_EQ(reframe.media.jobs.size(), 1u);
    const std::vector<RenderOutput>& outputs = reframe.media.jobs[0].outputs;
    ASSERT_EQ(outputs.size(), 3u);

    std::vector<std::string> writes;
    for (const RunFile& f : reframe.services.outputs.writes)
        writes.push_back(f.role + " " + f.path);
    // Staged in this order: every output first, then every path, each list in the order the
    // aspects were given.
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "the output " + folder + "/out-9x16.mov",
                          "the output " + folder + "/out-1x1.mov",
                          "the output " + folder + "/out-4x5.mov",
                          "--path " + folder + "/p-9x16.json",
                          "--path " + folder + "/p-1x1.json",
                          "--path " + folder + "/p-4x5.json",
                      }));

    const struct {
        const char* aspect;
        const char* name;
        Size size;
    } shapes[] = {
        {"9:16", "9x16", {606, 1080}}, {"1:1", "1x1", {1080, 1080}}, {"4:5", "4x5", {864, 1080}}};
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].aspect);
        const RenderOutput& output = outputs[i];
        const std::string name = folder + "/out-" + shapes[i].name + ".mov";
        EXPECT_EQ(output.output, name);
        EXPECT_EQ(output.container, OutputContainer::mov);
        EXPECT_EQ(output.outputSize, shapes[i].size);
        EXPECT_EQ(testing::readFile(name), "rendered");

        // The same plan and path as the run of this shape alone.
        Reframe alone;
        faceOnTheRight(alone);
        // The same two names serve every shape; each pass overwrites them before comparing.
        const std::string single = testing::privatePath("reframe-shape-alone.mov");
        const std::string singlePath = testing::privatePath("reframe-shape-alone.json");
        const auto [singleStatus, singleProcess] = alone.run(
            {"--quiet", "--aspect", shapes[i].aspect, "--path", singlePath, "in.mp4", single});
        ASSERT_EQ(singleStatus, 0) << joined(singleProcess.err);
        // Every planned frame, its time and window, equal one for one.
        EXPECT_EQ(output.frames, alone.media.jobs.at(0).outputs.at(0).frames);
        // The path files match byte for byte.
        EXPECT_EQ(testing::readFile(folder + "/p-" + shapes[i].name + ".json"),
                  testing::readFile(singlePath));
    }
}

TEST(ReframeRun, HelpAndVersionGoToStandardOutputAndNothingRuns) {
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, answerTo(Request::help, reframeCommandLine())},
        {{"in.mp4", "out.mp4", "-h"}, answerTo(Request::help, reframeCommandLine())},
        {{"--version"}, answerTo(Request::version, reframeCommandLine())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        Reframe reframe;
        // Includes -h placed after the files, which still answers help instead of running.
        const auto [status, process] = reframe.run(c.arguments);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(process.out, std::vector<std::string>{c.out});
        EXPECT_TRUE(process.err.empty());
        // Neither the media nor the detectors were touched.
        EXPECT_TRUE(reframe.media.asked.empty());
        EXPECT_TRUE(reframe.media.jobs.empty());
        EXPECT_TRUE(reframe.services.openedPaths.empty());
    }
}

// The lines the render gives about tracks left out go to standard error after it, even when
// quiet.
TEST(ReframeRun, TracksLeftOutAreToldOnStandardError) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "progress");
        Reframe reframe;
        reframe.media.leftOut = {
            "subtitle track 2 (subrip) of 'in.mkv' is left out: MP4 cannot "
            "hold it",
            "subtitle track 3 (ass) of 'in.mkv' is left out: MP4 cannot hold it"};
        std::vector<std::string> arguments = {"in.mkv", testing::privatePath("reframe-out.mp4")};
        // --quiet goes first, ahead of the files.
        if (quiet) arguments.insert(arguments.begin(), "--quiet");
        const auto [status, process] = reframe.run(arguments);
        ASSERT_EQ(status, 0) << joined(process.err);
        // Each left-out line followed by a newline, in the order the render gave them.
        const std::string lines = reframe.media.leftOut[0] + "\n" + reframe.media.leftOut[1] + "\n";
        const std::string err = joined(process.err);
        ASSERT_GE(err.size(), lines.size());
        // The left-out lines close standard error, after any progress.
        EXPECT_EQ(err.substr(err.size() - lines.size()), lines);
        // Quiet, they are all there is; otherwise the rendering stage was closed before them.
        if (quiet)
            EXPECT_EQ(err, lines);
        else
            EXPECT_NE(err.find("rendering: done in"), std::string::npos) << err;
    }
}

TEST(ReframeRun, FailuresGiveOneLineAndNoFiles) {
    const std::string path = testing::privatePath("reframe-failed-path.json");
    const std::string output = testing::privatePath("reframe-failed-out.mp4");
    const std::string missing = testing::privatePath("no-such-samples.json");
    // Removed so the samples name surely points to no file.
    std::filesystem::remove(missing);
    // A saved run of a longer video: its second sample lies past the 4 s of this one.
    const std::string other = testing::privatePath("other-video-samples.json");
    // Two samples, the second at 100 s, far past this video's 4 s.
    testing::writeFile(other, R"([{"timeSeconds":0,"sceneScore":0,"faces":[],"humans":[]},)"
                              R"({"timeSeconds":100,"sceneScore":0,"faces":[],"humans":[]}])");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Error framesError, renderError;
        std::string line;
        // False for the cases refused from the arguments alone, before frame times are read; the
        // samples cases and the too-thin aspect still read the video, as their checks need its
        // times or picture size.
        bool readsTheVideo = true;
    };
    // The too-thin window: 1080 × 1 / 10000 is 0.108 pixels, reported as 0 wide against the 16
    // needed; for the failing video and render only the Error's description reaches the line.
    const Case cases[] = {
        {"bad aspect",
         {"--aspect", "0:1", "in.mp4", output},
         {},
         {},
         "Reframe failed: bad aspect '0:1': give two whole numbers from 1 to 10000 as W:H, like "
         "9:16\n",
         false},
        {"unknown option",
         {"--colour", "in.mp4", "out.mp4"},
         {},
         {},
         "Reframe failed: unknown option '--colour': see 'autoframe-reframe --help'\n",
         false},
        {"an output name of no container",
         {"--path", path, "in.mp4", "out.webm"},
         {},
         {},
         "Reframe failed: cannot write 'out.webm': name the output .mp4, .m4v, .mov or .mkv\n",
         false},
        {"the video cannot be read",
         {"--path", path, "in.mp4", output},
         {"AutoFramingVideo", 2, "cannot open 'in.mp4': No such file or directory"},
         {},
         "Reframe failed: cannot open 'in.mp4': No such file or directory\n"},
        {"samples file missing",
         {"--samples", missing, "in.mp4", output},
         {},
         {},
         "Reframe failed: cannot read '" + missing + "': No such file or directory\n"},
        {"samples of another video",
         {"--samples", other, "in.mp4", output},
         {},
         {},
         "Reframe failed: '" + other +
             "' is not a run of the video: sample 1 at 100.000 s lies outside 'in.mp4' (0 s to "
             "4.000 s)\n"},
        {"an aspect that leaves too thin a window",
         {"--aspect", "1:10000", "in.mp4", output},
         {},
         {},
         "Reframe failed: the aspect 1:10000 leaves a window of 0 x 1080 pixels of the 1920 x 1080 "
         "picture: at least 16 a side are needed\n"},
        {"the render fails",
         {"--path", path, "in.mp4", output},
         {},
         {"AutoFramingReframe", 6, "cannot encode '" + output + "': Cannot allocate memory"},
         "Reframe failed: cannot encode '" + output + "': Cannot allocate memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files removed before each case, so the checks after the run see only what this case
        // left.
        std::filesystem::remove(path);
        std::filesystem::remove(output);
        Reframe reframe;
        reframe.media.framesError = c.framesError;
        reframe.media.renderError = c.renderError;
        const auto [status, process] = reframe.run(c.arguments);
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(process.out.empty());
        ASSERT_FALSE(process.err.empty());
        // The failure line is the last written; progress lines may come before it when not quiet.
        EXPECT_EQ(process.err.back(), c.line);
        EXPECT_EQ(reframe.media.asked.empty(), !c.readsTheVideo);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Even when the render wrote into the output before failing, no output is left.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// The outputs are staged, with what the run reads, before anything is read: a refusal ends the
// run with its line alone.
TEST(ReframeRun, StagesItsOutputsBeforeReadingAnything) {
    Reframe reframe;
    // A refusal set in the fake staging makes it refuse, and its text becomes the failure line.
    reframe.services.outputs.refusal = "the output 'in.mp4' is the same file as the video 'in.mp4'";
    const auto [status, process] =
        reframe.run({"--samples", "run.json", "--path", "p.json", "in.mp4", "out.mkv"});
    EXPECT_EQ(status, 1);
    // The refusal's line alone, with no progress before it.
    EXPECT_EQ(process.err, std::vector<std::string>{
                               "Reframe failed: " + *reframe.services.outputs.refusal + "\n"});
    EXPECT_TRUE(reframe.media.asked.empty());
    EXPECT_TRUE(reframe.services.openedPaths.empty());
    const auto files = [](const std::vector<RunFile>& list) {
        std::vector<std::string> shown;
        for (const RunFile& f : list) shown.push_back(f.role + " " + f.path);
        return shown;
    };
    // Reads are staged with their roles in the order video then samples, writes in the order
    // output then path.
    EXPECT_EQ(files(reframe.services.outputs.reads),
              (std::vector<std::string>{"the video in.mp4", "--samples run.json"}));
    EXPECT_EQ(files(reframe.services.outputs.writes),
              (std::vector<std::string>{"the output out.mkv", "--path p.json"}));
}

}  // namespace
}  // namespace autoframe::reframe
