// autoframe-review on bad input: one failure line, exit status 1, and no page (an earlier page
// under the same name stays as it was, and no half-written file is left beside it). Asked for
// its help or version: the text on stdout, status 0, no page.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "review/review_command_line.h"
#include "tests/support.h"

namespace autoframe {
namespace {

namespace fs = std::filesystem;
using testing::runHelper;
using testing::runProgram;

using testing::readFile;
using testing::writeFile;

// Builds one sample's JSON: the given time, a zero scene score, no faces and one human box.
// std::to_string prints six decimals, so sample(0) reads "0.000000". The byte offsets expected
// below are therefore computed from sample(0).size() rather than written as numbers.
std::string sample(double seconds) {
    return R"({"timeSeconds":)" + std::to_string(seconds) +
           R"(,"sceneScore":0,"faces":[],"humans":[{"x":0.1,"y":0.1,"width":0.2,"height":0.5,"confidence":0.9}]})";
}

// A 3 s clip.
std::string clip() {
    // The clip is 160 x 90 at 10 frames per second for 3 s, and the expected messages rely on that
    // ("0 s to 3.000 s", "160 × 90"). An empty returned path means the fixture could not be made,
    // which SetUp refuses.
    return testing::makeFixture("review/clip.mp4",
                                "-f lavfi -i testsrc=size=160x90:rate=10 -t 3 -c:v libx264 "
                                "-pix_fmt yuv420p -g 10");
}

// What the helper says after its prefix for a video it cannot read.
std::string helperReason(const std::string& video) {
    // Runs the helper on the video with the arguments "0", "1", "1" and keeps what follows its
    // failure prefix on stderr. The review program's message can then be expected to be its own
    // prefix plus the helper's reason unchanged. Without that prefix, the text is wrapped in
    // "(helper said: ...)", so the comparison fails and shows what the helper printed.
    const auto run = runHelper({video, "0", "1", "1"});
    const std::string prefix = "Auto framing failed: ";
    return run.err.starts_with(prefix) ? run.err.substr(prefix.size())
                                       : "(helper said: " + run.err + ")";
}

// Each test starts from an emptied private folder holding good.json: three samples at 0, 1.5 and
// 2.9 s, all inside the 3 s clip. TearDown removes the folder again.
class ReviewBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing first clears anything an earlier run left behind, such as a page, which would
        // otherwise spoil the checks that no page is written.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_FALSE(clip().empty());
        writeFile(good, "[" + sample(0) + "," + sample(1.5) + "," + sample(2.9) + "]\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Members are initialised in declaration order, so dir is set before good and page are built
    // from it; moving it below them would build both from an empty string.
    const std::string dir = testing::privatePath("review-bad-input");
    const std::string good = dir + "/good.json";
    const std::string page = dir + "/page.html";
};

TEST_F(ReviewBadInput, FailsWithOneLineAndLeavesNoPage) {
    // The text ends right after the comma, so the parser meets the end where the second element
    // should start. That is byte sample(0).size() + 2, counting the '[' and the ','.
    writeFile(dir + "/cut.json", "[" + sample(0) + ",");
    // The time is the string "0". Counting from 0, '[' is byte 0, '{' byte 1, the 13-character
    // quoted key bytes 2 to 14 and ':' byte 15, so the value the message names starts at byte 16.
    writeFile(dir + "/untyped.json",
              R"([{"timeSeconds":"0","sceneScore":0,"faces":[],"humans":[]}])");
    // 5 s is past the 3 s clip; the message names this as sample 1, counting from 0.
    writeFile(dir + "/late.json", "[" + sample(0) + "," + sample(5) + "]");
    writeFile(dir + "/early.json", "[" + sample(-0.5) + "]");
    // A file with a video's name but text inside, so the helper is the one to refuse it and the
    // review program passes its reason on.
    writeFile(dir + "/notes.mp4", "These are notes, not a video.\n");
    // Crop paths: one cut short, one with a window off by half a pixel, one planned on full HD
    // (windows 608 x 1080) where the clip is 160 x 90.
    const std::string window = R"({"time":0,"x":55,"y":0,"width":50,"height":90})";
    // Cut after the first window: '{"frames":[' is 11 bytes, so the end of the text is reached at
    // byte 11 + window.size().
    writeFile(dir + "/cut-path.json", R"({"frames":[)" + window);
    // '{"frames":[' (11 bytes) plus '{"time":0,' (10) plus '"x":' (4) puts the value 55.5 at byte
    // 25.
    writeFile(dir + "/half-pixel.json",
              R"({"frames":[{"time":0,"x":55.5,"y":0,"width":50,"height":90}],"shots":[]})");
    writeFile(dir + "/hd-path.json",
              R"({"frames":[{"time":0,"x":656,"y":0,"width":608,"height":1080}],"shots":[]})");
    const std::string v = clip();
    const std::string files =
        "Review failed: give the video, the samples file and the report file: see "
        "'autoframe-review --help'\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;  // the whole of stderr
    };
    // Every usage fault gives the same kind of line, ending in the pointer to --help. The "--path
    // twice" case puts one --path before the files and one after, so options count wherever they
    // stand. "samples file a folder" passes dir, the fixture's own folder.
    const Case cases[] = {
        {"no arguments", {}, files},
        {"two arguments", {v, good}, files},
        {"four arguments", {v, good, page, "extra"}, files},
        {"--path without its file",
         {v, good, page, "--path"},
         "Review failed: --path needs a value: see 'autoframe-review --help'\n"},
        {"--path twice",
         {"--path", good, v, good, page, "--path", good},
         "Review failed: --path given twice: see 'autoframe-review --help'\n"},
        {"unknown option",
         {"--colour", v, good, page},
         "Review failed: unknown option '--colour': see 'autoframe-review --help'\n"},
        {"missing crop path",
         {"--path", dir + "/none.json", v, good, page},
         "Review failed: cannot read '" + dir + "/none.json': No such file or directory\n"},
        {"crop path cut short",
         {v, good, page, "--path", dir + "/cut-path.json"},
         "Review failed: '" + dir + "/cut-path.json' is not a crop path: byte " +
             std::to_string(11 + window.size()) +
             ": expected ',' or ']' after an array element, found the end of the text\n"},
        {"crop window off by half a pixel",
         {v, good, page, "--path", dir + "/half-pixel.json"},
         "Review failed: '" + dir +
             "/half-pixel.json' is not a crop path: frame 0 member \"x\" "
             "(byte 25): expected a whole number of pixels from 0, found 55.5\n"},
        {"crop path of another size",
         {v, good, page, "--path", dir + "/hd-path.json"},
         "Review failed: '" + dir + "/hd-path.json' is not a crop path of '" + v +
             "': its windows of 608 x 1080 pixels span the height of a 1920 x 1080 source, which "
             "decodes at 960 x 540, not at 160 x 90 as the video does\n"},
        {"missing samples file",
         {v, dir + "/none.json", page},
         "Review failed: cannot read '" + dir + "/none.json': No such file or directory\n"},
        {"samples file a folder",
         {v, dir, page},
         "Review failed: cannot read '" + dir + "': Is a directory\n"},
        {"samples cut short",
         {v, dir + "/cut.json", page},
         "Review failed: '" + dir + "/cut.json' is not a list of samples: byte " +
             std::to_string(sample(0).size() + 2) +
             ": expected a value, found the end of the text\n"},
        {"a time as a string",
         {v, dir + "/untyped.json", page},
         "Review failed: '" + dir +
             "/untyped.json' is not a list of samples: sample 0 member "
             "\"timeSeconds\" (byte 16): expected a number, found a string\n"},
        {"a time after the end",
         {v, dir + "/late.json", page},
         "Review failed: sample 1 at 5.000 s lies outside '" + v + "' (0 s to 3.000 s)\n"},
        {"a time before the start",
         {v, dir + "/early.json", page},
         "Review failed: sample 0 at -0.500 s lies outside '" + v + "' (0 s to 3.000 s)\n"},
        {"missing video",
         {dir + "/none.mp4", good, page},
         "Review failed: " + helperReason(dir + "/none.mp4")},
        {"text named .mp4",
         {dir + "/notes.mp4", good, page},
         "Review failed: " + helperReason(dir + "/notes.mp4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so the check after the run shows that this case in
        // particular left the earlier page untouched.
        writeFile(page, "an earlier page");
        const auto run = runProgram(AUTOFRAME_REVIEW, c.arguments, {}, 60);
        // Status 1, nothing on stdout, and exactly the one expected line on stderr, its newline
        // included.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(readFile(page), "an earlier page");
        // Any entry whose name contains "partial" counts as a half-written page left beside the
        // real one.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().find("partial") != std::string::npos) {
                left.push_back(entry.path().string());
            }
        }
        // Comparing with an empty list, rather than checking its size, prints the leftover paths
        // when it fails.
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

TEST_F(ReviewBadInput, HelpAndVersionOnStandardOutputAndNoPage) {
    // The expected text comes from the same answerTo and reviewCommandLine that the parser test
    // checks word for word, so here only the stream, the status and the absence of a page are
    // tested. The "-h" case follows a full set of files and still only prints help.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, answerTo(Request::help, review::reviewCommandLine())},
        {{clip(), good, page, "-h"}, answerTo(Request::help, review::reviewCommandLine())},
        {{"--version"}, answerTo(Request::version, review::reviewCommandLine())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = runProgram(AUTOFRAME_REVIEW, c.arguments, {}, 60);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        // SetUp emptied the folder, so a page existing here could only have been written by this
        // run.
        EXPECT_FALSE(fs::exists(page));
    }
}

TEST_F(ReviewBadInput, AnUnwritablePageIsAnErrorAndTheGoodCaseWrites) {
    // None of the three folders exists. The expected message names the whole parent, dir +
    // "/no/such/folder", not just its first missing part.
    const std::string nowhere = dir + "/no/such/folder/page.html";
    const auto refused = runProgram(AUTOFRAME_REVIEW, {clip(), good, nowhere}, {}, 60);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Review failed: cannot write '" + nowhere + "': the folder '" + dir +
                               "/no/such/folder' does not exist\n");
    // Nor is anything created at the target.
    EXPECT_FALSE(fs::exists(nowhere));

    // The earlier page lets the test show that a good run replaces it.
    writeFile(page, "an earlier page");
    const auto written = runProgram(AUTOFRAME_REVIEW, {clip(), good, page}, {}, 60);
    // Streaming err into the failure shows the program's own reason if the run failed.
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    const std::string html = readFile(page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(html.ends_with("</html>\n"));
    // The clip's decoded size and the three samples of good.json, 0 to 2.9 s, as the page
    // summarises them.
    EXPECT_NE(html.find("160 × 90 pixels as decoded"), std::string::npos);
    EXPECT_NE(html.find("3 samples from 0.000 s to 2.900 s"), std::string::npos);

    // With a crop path: 9:16 windows of the 160 x 90 clip, drawn on each 160 x 90 thumbnail.
    writeFile(dir + "/path.json", R"({"frames":[{"time":0,"x":0,"y":0,"width":50,"height":90},)"
                                  R"({"time":1.5,"x":55,"y":0,"width":50,"height":90},)"
                                  R"({"time":2.9,"x":110,"y":0,"width":50,"height":90}],)"
                                  R"("shots":[{"start":0,"end":2.9,"mode":"follow"}]})");
    // Since the thumbnails are as large as the source, each window is drawn at its own pixel
    // values, printed with one decimal. The last window, 110 + 50, reaches the right edge exactly.
    const auto withPath =
        runProgram(AUTOFRAME_REVIEW, {"--path", dir + "/path.json", clip(), good, page}, {}, 60);
    EXPECT_EQ(withPath.status, 0) << withPath.err;
    EXPECT_EQ(withPath.err, "");
    const std::string drawn = readFile(page);
    for (const char* rect :
         {R"(<rect class="window" x="0.0" y="0.0" width="50.0" height="90.0">)",
          R"(<rect class="window" x="55.0" y="0.0" width="50.0" height="90.0">)",
          R"(<rect class="window" x="110.0" y="0.0" width="50.0" height="90.0">)"}) {
        EXPECT_NE(drawn.find(rect), std::string::npos) << rect;
    }
    EXPECT_NE(drawn.find("3 windows of 50 × 90 pixels in the 160 × 90 source"), std::string::npos);
}

}  // namespace
}  // namespace autoframe
