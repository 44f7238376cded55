// The planned crop windows looked up by their frames' times: the frame's own, never its position.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "timing/planned_windows.h"

namespace autoframe {
namespace {

// A planned frame at `time` whose window is marked by its x.
PlannedFrame at(double time, int x) { return PlannedFrame{time, PixelRect{x, 0, 16, 16}, {}}; }

TEST(PlannedWindows, EachFrameGetsTheWindowPlannedForItsTime) {
    // Three frames 0.04 s apart, told apart by window x values 0, 10 and 20.
    const std::vector<PlannedFrame> every = {at(0.0, 0), at(0.04, 10), at(0.08, 20)};
    struct Case {
        const char* name;
        std::vector<PlannedFrame> planned;
        std::vector<double> asked;
        std::vector<int> expected;  // the window's x, -1 for none
    };
    // A match needs the asked time within one microsecond of a planned one: 0.0400009 finds 0.04
    // but 0.0400011 finds nothing. Frames planned at the same time are handed out in turn, and
    // once used up the last of them repeats.
    const Case cases[] = {
        {"the frames in order", every, {0.0, 0.04, 0.08}, {0, 10, 20}},
        {"by time, not by the order asked", every, {0.08, 0.0, 0.04, 0.04}, {20, 0, 10, 10}},
        {"a frame left out of the render takes no window from the next",
         every,
         {0.0, 0.08},
         {0, 20}},
        {"within a microsecond", every, {0.0400009, 0.0799991}, {10, 20}},
        {"further off, before the first or past the last: none",
         every,
         {0.0400011, 0.02, -0.001, 0.12},
         {-1, -1, -1, -1}},
        {"a frame the plan lacks", {at(0.0, 0), at(0.08, 20)}, {0.04}, {-1}},
        {"the nearer of two within a microsecond",
         {at(1.0, 0), at(1.0000008, 10)},
         {1.0000003, 1.0000005, 1.0000001},
         {0, 10, 0}},
        {"two frames at one time take a window each, in order",
         {at(0.0, 0), at(0.04, 10), at(0.04, 20), at(0.08, 30)},
         {0.0, 0.04, 0.04, 0.08},
         {0, 10, 20, 30}},
        {"asked for a time more often than planned: the last again",
         {at(0.0, 0), at(0.04, 10), at(0.04, 20), at(0.08, 30)},
         {0.04, 0.04, 0.04},
         {10, 20, 20}},
        {"nothing planned", {}, {0.0}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh PlannedWindows, because the answer for a repeated time depends
        // on what was asked before.
        PlannedWindows windows(c.planned);
        std::vector<int> got;
        for (const double seconds : c.asked) {
            const auto window = windows.frameAt(seconds);
            // -1 marks no frame found; no planned window here has a negative x.
            got.push_back(window ? window->window.x : -1);
        }
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace autoframe
