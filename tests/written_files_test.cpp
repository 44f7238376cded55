// The files autoframe-reframe and autoframe-review write, run as a user runs them: an output that
// is no place to write is refused before anything is decoded, with one line, and every file
// around the run stays byte for byte as it was.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace autoframe {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runProgram;
using testing::writeFile;

// Each test gets a fresh private folder holding a text file named as the video, an empty samples
// list, an empty crop path and an earlier output. Looping tests call TearDown and SetUp themselves
// to start each case over.
class WrittenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears anything left under this path by an earlier process with the same id.
        fs::remove_all(dir);
        // "sub" exists so that "sub/../in.mp4" resolves back to the video.
        fs::create_directories(dir + "/sub");
        // Not a video: a run that decoded anything before checking its outputs would fail on it
        // with another line.
        writeFile(video, "These are notes, not a video.\n");
        writeFile(samples, "[]\n");
        writeFile(dir + "/path.json", R"({"frames":[],"shots":[]})");
        // The earlier output: runs that fail or are interrupted must leave these bytes in place.
        writeFile(dir + "/earlier.mp4", "an earlier output");
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives the owner full rights on "locked" before removal; the error code absorbs the case
        // where it does not exist.
        fs::permissions(dir + "/locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir);
    }

    // A snapshot of every name in the folder with its bytes, link target or kind, for
    // before-and-after comparison.
    std::map<std::string, std::string> contents() const { return testing::folderContents(dir); }

    const std::string dir = testing::privatePath("written-files");
    const std::string video = dir + "/in.mp4";
    const std::string samples = dir + "/run.json";
};

TEST_F(WrittenFiles, AnOutputThatIsNoPlaceToWriteIsRefusedFirstAndTouchesNothing) {
    // Root ignores permission bits, so the unwritable-folder case runs only for others. Creating a
    // device node needs root, so those cases run only as root.
    const bool root = ::geteuid() == 0;
    const std::string out = dir + "/out.mp4";
    const std::string sub = dir + "/sub";
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        std::string line;  // after the program's prefix
        // Runs after SetUp and before the snapshot, so what it creates is part of "before".
        std::function<void()> make = {};
        bool onlyRoot = false, onlyNotRoot = false;
    };
    const std::string reframe = AUTOFRAME_REFRAME, review = AUTOFRAME_REVIEW;
    // Builds the expected refusal. same("--path", p, "the video", v) names both roles and both
    // paths as given on the command line.
    const auto same = [](const std::string& role, const std::string& a, const std::string& other,
                         const std::string& b) {
        return role + " '" + a + "' is the same file as " + other + " '" + b + "'";
    };
    const Case cases[] = {
        {"reframe: output = video",
         reframe,
         {video, video},
         same("the output", video, "the video", video)},
        {"reframe: output = video by ./sub/../",
         reframe,
         {video, sub + "/../in.mp4"},
         same("the output", sub + "/../in.mp4", "the video", video)},
        {"reframe: output = a link to the video",
         reframe,
         {video, dir + "/link.mp4"},
         same("the output", dir + "/link.mp4", "the video", video),
         [&] { fs::create_symlink("in.mp4", dir + "/link.mp4"); }},
        {"reframe: output = a hard link of the video",
         reframe,
         {video, dir + "/hard.mp4"},
         same("the output", dir + "/hard.mp4", "the video", video),
         [&] { fs::create_hard_link(video, dir + "/hard.mp4"); }},
        // (named so that its name passes for a video: .json is no container)
        {"reframe: output = samples",
         reframe,
         {"--samples", dir + "/run.mkv", video, dir + "/run.mkv"},
         same("the output", dir + "/run.mkv", "--samples", dir + "/run.mkv"),
         [&] { writeFile(dir + "/run.mkv", "[]\n"); }},
        {"reframe: --path = video",
         reframe,
         {"--path", video, video, out},
         same("--path", video, "the video", video)},
        {"reframe: --path = samples",
         reframe,
         {"--samples", samples, "--path", samples, video, out},
         same("--path", samples, "--samples", samples)},
        {"reframe: --path = output",
         reframe,
         {"--path", dir + "/earlier.mp4", video, dir + "/earlier.mp4"},
         same("--path", dir + "/earlier.mp4", "the output", dir + "/earlier.mp4")},
        {"reframe: output a FIFO",
         reframe,
         {video, dir + "/fifo.mp4"},
         "cannot write '" + dir + "/fifo.mp4': it is not a regular file (a FIFO)",
         [&] { ::mkfifo((dir + "/fifo.mp4").c_str(), 0644); }},
        {"reframe: output a folder",
         reframe,
         {video, dir + "/folder.mp4"},
         "cannot write '" + dir + "/folder.mp4': it is not a regular file (a folder)",
         [&] { fs::create_directory(dir + "/folder.mp4"); }},
        {"reframe: output a device",
         reframe,
         {video, dir + "/null.mp4"},
         "cannot write '" + dir + "/null.mp4': it is not a regular file (a character device)",
         [&] { ::mknod((dir + "/null.mp4").c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         true},
        {"reframe: --path a device",
         reframe,
         {"--path", dir + "/null", video, out},
         "cannot write '" + dir + "/null': it is not a regular file (a character device)",
         [&] { ::mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         true},
        {"reframe: output in a missing folder",
         reframe,
         {video, dir + "/missing/out.mp4"},
         "cannot write '" + dir + "/missing/out.mp4': the folder '" + dir +
             "/missing' does not exist"},
        {"reframe: --path in a missing folder",
         reframe,
         {"--path", dir + "/missing/p.json", video, out},
         "cannot write '" + dir + "/missing/p.json': the folder '" + dir +
             "/missing' does not exist"},
        {"reframe: output in an unwritable folder",
         reframe,
         {video, dir + "/locked/out.mp4"},
         "cannot write '" + dir + "/locked/out.mp4': Permission denied",
         [&] {
             fs::create_directory(dir + "/locked");
             // The owner can list the folder but cannot create entries in it, so the write is
             // refused with "Permission denied".
             fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
         },
         false,
         true},
        {"review: page = video",
         review,
         {video, samples, video},
         same("the page", video, "the video", video)},
        {"review: page = samples",
         review,
         {video, samples, samples},
         same("the page", samples, "the samples", samples)},
        {"review: page = crop path",
         review,
         {"--path", dir + "/path.json", video, samples, dir + "/path.json"},
         same("the page", dir + "/path.json", "the crop path", dir + "/path.json")},
        {"review: page = a link to the video",
         review,
         {video, samples, dir + "/link.html"},
         same("the page", dir + "/link.html", "the video", video),
         [&] { fs::create_symlink(video, dir + "/link.html"); }},
        {"review: page a FIFO",
         review,
         {video, samples, dir + "/fifo"},
         "cannot write '" + dir + "/fifo': it is not a regular file (a FIFO)",
         [&] { ::mkfifo((dir + "/fifo").c_str(), 0644); }},
        {"review: page a folder",
         review,
         {video, samples, sub},
         "cannot write '" + sub + "': it is not a regular file (a folder)"},
        {"review: page in a missing folder",
         review,
         {video, samples, dir + "/missing/p.html"},
         "cannot write '" + dir + "/missing/p.html': the folder '" + dir +
             "/missing' does not exist"},
    };
    for (const Case& c : cases) {
        // Cases that cannot hold for the current user are skipped, not failed.
        if ((c.onlyRoot && !root) || (c.onlyNotRoot && root)) continue;
        SCOPED_TRACE(c.name);
        // Google Test calls SetUp and TearDown once per test, so each case resets the folder
        // itself.
        TearDown();
        SetUp();
        if (c.make) c.make();
        const auto before = contents();
        // A refusal should come quickly; 60 s only bounds a run that hangs.
        const auto run = runProgram(c.program, c.arguments, {}, 60);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string prefix = c.program == reframe ? "Reframe failed: " : "Review failed: ";
        // Exactly one line on standard error, with the program's prefix, and nothing on standard
        // output.
        EXPECT_EQ(run.err, prefix + c.line + "\n");
        // The folder must match byte for byte, including links, FIFOs and devices made by the
        // case.
        EXPECT_EQ(contents(), before);
    }
}

// 10 s of 640 x 360 at 30 frames a second: long enough to be interrupted while rendering.
std::string longerClip() {
    // Cached across runs by the hash of these ffmpeg arguments.
    return testing::makeFixture("written/clip.mp4",
                                "-f lavfi -i testsrc=size=640x360:rate=30 -t 10 -c:v libx264 "
                                "-preset ultrafast -pix_fmt yuv420p");
}

TEST_F(WrittenFiles, AnInterruptedOrFailedRunLeavesEveryFileAsItWas) {
    const std::string clip = longerClip();
    // Without the clip, for example when ffmpeg fails, the rest of the test cannot run.
    ASSERT_FALSE(clip.empty());
    const std::string out = dir + "/earlier.mp4";
    const std::string path = dir + "/path.json";
    // Each signal should end the run as if by that signal, which runProgramWithCue reports as 128
    // + signal (130 for SIGINT).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TearDown();
        SetUp();
        const auto before = contents();
        // The signal is sent once, when "rendering" first appears on standard error, so outputs
        // are midway.
        const auto run = testing::runProgramWithCue(
            AUTOFRAME_REFRAME, {"--samples", samples, "--path", path, clip, out}, "rendering",
            [&](int pid) { ::kill(pid, signal); }, {}, 120);
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_EQ(contents(), before);
    }

    // The crop path's folder disappears while the video renders (as a full disk would stop the
    // path): the run fails and the earlier output stays as it was.
    TearDown();
    SetUp();
    // The folder exists at the start, so the upfront check on --path passes.
    fs::create_directory(dir + "/gone");
    const auto before = contents();
    const auto failed = testing::runProgramWithCue(
        AUTOFRAME_REFRAME, {"--samples", samples, "--path", dir + "/gone/p.json", clip, out},
        "rendering", [&](int) { fs::remove_all(dir + "/gone"); }, {}, 120);
    EXPECT_EQ(failed.status, 1);
    // Standard error may hold earlier lines, so only the text from the last "Reframe failed: " on
    // is compared.
    EXPECT_EQ(
        failed.err.substr(failed.err.rfind("Reframe failed: ")),
        "Reframe failed: cannot write '" + dir + "/gone/p.json': No such file or directory\n");
    // The only change allowed is the folder the action removed.
    auto after = before;
    after.erase("gone");
    EXPECT_EQ(contents(), after);

    // And the same run with the folder in place replaces both.
    fs::create_directory(dir + "/gone");
    // Same arguments with the folder back and no interruption, under the default limit.
    const auto done = runProgram(AUTOFRAME_REFRAME,
                                 {"--samples", samples, "--path", dir + "/gone/p.json", clip, out});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(readFile(out), "an earlier output");
    // The new crop path starts with the clip's 640x360 size and at least one frame.
    EXPECT_TRUE(readFile(dir + "/gone/p.json")
                    .starts_with("{\"source\":{\"width\":640,\"height\":360},\"frames\":[{"));
}

}  // namespace
}  // namespace autoframe
