// A crop path given to render: checked against the video's frames and picture, every fault one
// line naming the file and the entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_codes.h"
#include "planning/given_path.h"

namespace autoframe {
namespace {

// Four frames at 10 a second of a 768 x 576 picture (a run's path of it: 324 x 576 windows).
const std::vector<double> times{0.0, 0.1, 0.2, 0.3};
// The video's end, one frame step after the last frame time of 0.3 s; every check receives it
// together with the frame times.
constexpr double end = 0.4;
constexpr Size picture{768, 576};

// Builds the path a run would write: one entry per frame time, each a 324 x 576 window centred
// across the picture ((768 - 324) / 2 = 222) with an empty placement, so the window fills the
// whole output and the output's size is taken from it.
CropPlan runPath() {
    CropPlan path;
    path.source = picture;
    for (double t : times) path.frames.push_back({t, {222, 0, 324, 576}, {}});
    return path;
}

// Each case edits a fresh run path and names the output size checkGivenPath must return. The
// output comes from the windows that fill it, or from the path's own output where one is given.
TEST(GivenPath, ARunsPathAndEditsWithinTheRulesPass) {
    const struct {
        const char* name;
        std::function<void(CropPlan&)> edit;
        Size output;
    } cases[] = {
        {"as the run wrote it", [](CropPlan&) {}, {324, 576}},
        {"without source or shots", [](CropPlan& p) { p.source = {}; }, {324, 576}},
        {"a window moved to the right edge",
         [](CropPlan& p) { p.frames[2].window.x = 444; },
         {324, 576}},
        {"times a little off",
         [](CropPlan& p) {
             // 0.149 is 0.049 s from the 0.1 s frame and 0.26 is 0.04 s from 0.3 s, so both are
             // inside the half-frame tolerance of 0.05 s at 10 frames a second.
             p.frames[1].time = 0.149;
             p.frames[3].time = 0.26;
         },
         {324, 576}},
        {"smaller windows, moving down",
         [](CropPlan& p) {
             // Every window shrinks to 200 x 300, so the output does too. Frame 3's y of 276 puts
             // its bottom at 276 + 300 = 576, exactly on the picture's edge, and that still
             // passes.
             for (auto& f : p.frames) f.window = {100, 0, 200, 300};
             p.frames[3].window.y = 276;
         },
         {200, 300}},
        // A film with bars: smaller windows inside the shot's picture, a larger one placed over
        // the whole output.
        {"windows inside a shot's picture",
         [](CropPlan& p) {
             // One shot covers 0 to 0.4 s with a picture area of rows 128 to 448. Windows inside
             // it set the output to 180 x 320, and frame 3's full 324 x 576 window is accepted
             // because it is placed onto the whole output rather than filling it.
             p.shots = {{0, 0.4, CameraMode::still, {0, 128, 768, 320}}};
             for (auto& f : p.frames) f.window = {300, 128, 180, 320};
             p.frames[3] = {0.3, {222, 0, 324, 576}, {0, 0, 180, 320}};
         },
         {180, 320}},
        // The same with a blurred fill: a wider view placed inside the output, the fill made from
        // the picture inside the bars.
        {"a blurred fill made from a shot's picture",
         [](CropPlan& p) {
             p.fill = Fill::blur;
             p.shots = {{0, 0.4, CameraMode::still, {0, 128, 768, 320}}};
             for (auto& f : p.frames) f.window = {300, 128, 180, 320};
             // Frame 2 scales a wider 560 x 320 view into a 180 x 102 band at y 58, which ends at
             // row 160, on even pixels and inside the 320-row output.
             p.frames[2] = {0.2, {0, 128, 560, 320}, {0, 58, 180, 102}};
             p.frames[2].fillFrom = {0, 128, 768, 320};
         },
         {180, 320}},
    };
    // Every case starts from its own copy of runPath, so one case's edit never carries into the
    // next; on failure the assertion prints the fault line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropPlan path = runPath();
        c.edit(path);
        const auto output = checkGivenPath(path, "p.json", times, end, picture, "in.mp4");
        ASSERT_TRUE(output) << output.error().description;
        EXPECT_EQ(*output, c.output);
    }

    // A picture of odd height: the planner's window spans it whole, the output drops a row.
    CropPlan odd = runPath();
    // Height 575 is odd, yet the test expects the path to pass because the window spans the
    // picture's whole height. The output's height is then 575 rounded down to the even 574.
    for (auto& f : odd.frames) f.window.height = 575;
    odd.source = {768, 575};
    const auto output = checkGivenPath(odd, "p.json", times, end, {768, 575}, "in.mp4");
    ASSERT_TRUE(output) << output.error().description;
    EXPECT_EQ(*output, (Size{324, 574}));
}

// Each case breaks one rule and expects exactly one line naming 'p.json' and the first faulty
// entry with its index and time, plus the code cannotRead. In the far-out corner case x + 324
// exceeds 2147483647, the largest 32-bit int, and the check must still report the window as past
// the picture instead of wrapping round.
TEST(GivenPath, EachFaultNamesTheFileAndTheEntry) {
    const struct {
        const char* name;
        std::function<void(CropPlan&)> edit;
        std::string line;
    } cases[] = {
        {"one entry too few", [](CropPlan& p) { p.frames.pop_back(); },
         "'p.json' has 3 frames, the video 4: frame 3 (0.3 s) has no window"},
        {"one entry too many",
         [](CropPlan& p) {
             // A fifth entry at 0.4 s, the video's end: the counts differ, and the fault names
             // index 4, the first entry with no video frame.
             p.frames.push_back({0.4, {222, 0, 324, 576}, {}});
         },
         "'p.json' frame 4 (0.4 s): past the video's last frame: the path has 5 frames, the "
         "video 4"},
        {"no entries", [](CropPlan& p) { p.frames.clear(); },
         "'p.json' has 0 frames, the video 4: frame 0 (0 s) has no window"},
        {"a time off by more than half a frame", [](CropPlan& p) { p.frames[2].time = 0.26; },
         "'p.json' frame 2 (0.26 s): the video's frame 2 is at 0.2 s, not within half a frame "
         "(0.050 s) of it"},
        {"the last time off past the end", [](CropPlan& p) { p.frames[3].time = 0.36; },
         "'p.json' frame 3 (0.36 s): the video's frame 3 is at 0.3 s, not within half a frame "
         "(0.050 s) of it"},
        {"a window past the right edge", [](CropPlan& p) { p.frames[1].window.x = 446; },
         "'p.json' frame 1 (0.1 s): the window 324 x 576 at (446, 0) reaches past the 768 x 576 "
         "picture"},
        {"a window past the bottom", [](CropPlan& p) { p.frames[3].window.y = 2; },
         "'p.json' frame 3 (0.3 s): the window 324 x 576 at (222, 2) reaches past the 768 x 576 "
         "picture"},
        {"a corner far out (no overflow)", [](CropPlan& p) { p.frames[0].window.x = 2147483600; },
         "'p.json' frame 0 (0 s): the window 324 x 576 at (2147483600, 0) reaches past the "
         "768 x 576 picture"},
        {"an odd side",
         [](CropPlan& p) {
             // Every window gets the odd width 325, and only frame 0 is named because the first
             // faulty entry is the one reported. 325 is not the picture's full width of 768, so
             // the odd side is not allowed here.
             for (auto& f : p.frames) f.window.width = 325;
         },
         "'p.json' frame 0 (0 s): the window 325 x 576 at (222, 0) has an odd side: give even "
         "widths and heights"},
        {"a window of another size", [](CropPlan& p) { p.frames[2].window.width = 320; },
         "'p.json' frame 2 (0.2 s): the window 320 x 576 at (222, 0) is not the size of the "
         "output (324 x 576): every window filling the output is one size"},
        {"a placed view past the output",
         [](CropPlan& p) {
             // The whole picture is placed 300 rows down with height 300, ending at row 600. That
             // is past the 576 rows of the output set by the other frames' 324 x 576 windows.
             p.frames[1] = {0.1, {0, 0, 768, 576}, {0, 300, 324, 300}};
         },
         "'p.json' frame 1 (0.1 s): the output place 324 x 300 at (0, 300) reaches past the "
         "324 x 576 output"},
        {"a placed view off even pixels",
         [](CropPlan& p) {
             // The place ends at 101 + 136 = 237, which fits, so only the even-pixel rule is
             // broken.
             p.frames[1] = {0.1, {0, 0, 768, 576}, {0, 101, 324, 136}};
         },
         "'p.json' frame 1 (0.1 s): the output place 324 x 136 at (0, 101) is not on even "
         "pixels"},
        {"a split frame's second view past the picture",
         [](CropPlan& p) {
             // A split frame carries two views, each a picture window with its output place. The
             // first is fine; the second's window ends at 500 + 324 = 824, past 768, and the fault
             // reads like a single window's.
             p.frames[1] = PlannedFrame(0.1, {{{0, 0, 324, 288}, {0, 0, 324, 288}},
                                              {{500, 0, 324, 288}, {0, 288, 324, 288}}});
         },
         "'p.json' frame 1 (0.1 s): the window 324 x 288 at (500, 0) reaches past the 768 x 576 "
         "picture"},
        {"a split frame's second view past the output",
         [](CropPlan& p) {
             // The second window ends at 444 + 324 = 768, which fits the picture, but its place
             // ends at 290 + 288 = 578, past the 576-row output.
             p.frames[1] = PlannedFrame(0.1, {{{0, 0, 324, 288}, {0, 0, 324, 288}},
                                              {{444, 0, 324, 288}, {0, 290, 324, 288}}});
         },
         "'p.json' frame 1 (0.1 s): the output place 324 x 288 at (0, 290) reaches past the "
         "324 x 576 output"},
        {"a split frame's second view off even pixels",
         [](CropPlan& p) {
             // 287 + 288 = 575 stays inside the output, so the only fault is the odd row 287.
             p.frames[1] = PlannedFrame(0.1, {{{0, 0, 324, 288}, {0, 0, 324, 288}},
                                              {{444, 0, 324, 288}, {0, 287, 324, 288}}});
         },
         "'p.json' frame 1 (0.1 s): the output place 324 x 288 at (0, 287) is not on even "
         "pixels"},
        {"every view placed, the output's size not given",
         [](CropPlan& p) {
             // With a placement on every frame no window fills the output, so nothing gives the
             // output's size and the path itself must name it.
             for (auto& f : p.frames) f.placement = {0, 100, 324, 136};
         },
         "'p.json' places every view inside the output but does not say the output's size: give "
         "\"output\" with its \"width\" and \"height\""},
        {"an output with an odd side",
         [](CropPlan& p) {
             // An output given outright is held to the even-sides rule too. The fault is reported
             // against "output" rather than as a mismatch with the frames' 324-wide windows.
             p.output = {325, 576};
         },
         "'p.json' \"output\": the output 325 x 576 has an odd side: give even widths and "
         "heights"},
        {"a source that is not the video's",
         [](CropPlan& p) {
             // The source the path was planned for must equal the picture passed in; the message
             // names both sizes and the video file.
             p.source = {1920, 1080};
         },
         "'p.json' \"source\": the path is for a 1920 x 1080 picture, 'in.mp4' is 768 x 576 "
         "upright"},
        {"a shot's picture past the bottom",
         [](CropPlan& p) {
             // Shots are checked against the picture as well, and the index given is the shot's:
             // shot 1's area ends at 128 + 450 = 578 rows.
             p.shots = {{0, 0.2, CameraMode::still, {0, 128, 768, 320}},
                        {0.2, 0.4, CameraMode::still, {0, 128, 768, 450}}};
         },
         "'p.json' shot 1: the picture area 768 x 450 at (0, 128) reaches past the 768 x 576 "
         "picture"},
        {"a fill made from past the picture's edge",
         [](CropPlan& p) {
             // This placement ends at 58 + 184 = 242, inside the output, so only the fill's source
             // is at fault.
             p.frames[2] = {0.2, {0, 128, 560, 320}, {0, 58, 324, 184}};
             // The fill source ends at 100 + 768 = 868 columns, past the 768-wide picture.
             p.frames[2].fillFrom = {100, 128, 768, 320};
         },
         "'p.json' frame 2 (0.2 s): the fill's part of the picture (\"fillFrom\") 768 x 320 at "
         "(100, 128) reaches past the 768 x 576 picture"},
    };
    // Every case must fail with its exact line and the read-failure code. ASSERT_FALSE stops a
    // case before error() could be read from a result that succeeded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropPlan path = runPath();
        c.edit(path);
        const auto output = checkGivenPath(path, "p.json", times, end, picture, "in.mp4");
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().description, c.line);
        EXPECT_EQ(output.error().code, std::int64_t(ReframeCode::cannotRead));
    }
}

TEST(GivenPath, PlacedViewsOfAnySizeInTheOutputThePathNames) {
    // Every view placed (a fill plan): the output is the path's own.
    CropPlan path = runPath();
    // Naming the output is what lets a path with every view placed pass; the same path fails
    // without it in the fault cases.
    path.output = {324, 576};
    path.fill = Fill::blur;
    // Each frame keeps its time and shows the whole picture in a 324 x 244 band from row 152
    // (ending at 396), which leaves the output at the named 324 x 576.
    for (auto& f : path.frames) f = {f.time, {0, 0, 768, 576}, {0, 152, 324, 244}};
    auto output = checkGivenPath(path, "p.json", times, end, picture, "in.mp4");
    ASSERT_TRUE(output) << output.error().description;
    EXPECT_EQ(*output, (Size{324, 576}));
    // A window filling the output must then be of its size.
    path.frames[2] = {0.2, {222, 0, 326, 576}, {}};
    output = checkGivenPath(path, "p.json", times, end, picture, "in.mp4");
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().description,
              "'p.json' frame 2 (0.2 s): the window 326 x 576 at (222, 0) is not the size of the "
              "output (324 x 576): every window filling the output is one size");
}

TEST(GivenPath, WindowsGoOnTheVideosOwnFrameTimes) {
    CropPlan path = runPath();
    path.frames[1].time = 0.12;
    path.frames[2].window.x = 0;
    // onFrameTimes puts each entry on the video's own frame time, so 0.12 becomes 0.1. The windows
    // are kept as given, including frame 2's window moved to x 0.
    const auto frames = onFrameTimes(path, times);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], (PlannedFrame{0.1, {222, 0, 324, 576}, {}}));
    EXPECT_EQ(frames[2], (PlannedFrame{0.2, {0, 0, 324, 576}, {}}));
}

}  // namespace
}  // namespace autoframe
