#include <gtest/gtest.h>

#include "sampling/cut_frames.h"
#include "tests/support.h"

namespace autoframe {
namespace {

using testing::FakeFrameSource;
using testing::grayFrame;

// Frames 0.04 s apart (25 a second) from 0, each a solid gray of the level given.
struct Clip {
    std::vector<double> times;
    std::vector<std::uint8_t> levels;
};

Clip clipOf(std::vector<std::uint8_t> levels) {
    Clip clip{{}, std::move(levels)};
    for (std::size_t i = 0; i < clip.levels.size(); ++i) clip.times.push_back(double(i) * 0.04);
    return clip;
}

// A source that answers each request with the frame of the clip shown at that time.
void script(FakeFrameSource& source, const Clip& clip, const std::vector<double>& requests) {
    for (double t : requests) {
        std::size_t i = 0;
        while (i + 1 < clip.times.size() && clip.times[i + 1] <= t + 1e-9) ++i;
        source.replies.push_back(TimedFrame{grayFrame(4, 4, clip.levels[i]), clip.times[i]});
    }
}

TEST(CutFrames, TheFrameAfterTheLargestStepBetweenTheSamples) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> levels;  // frames 0 to 0.2 s
        double expected;
    };
    const Case cases[] = {
        {"a hard cut between", {10, 10, 10, 200, 200, 200}, 0.12},
        {"on the frame after the sample before", {10, 200, 200, 200, 200, 200}, 0.04},
        {"on the later sample's own frame", {10, 10, 10, 10, 10, 200}, 0.2},
        {"a fade: its largest step", {10, 30, 90, 200, 220, 230}, 0.12},
        {"equal steps: the first", {10, 100, 190, 190, 190, 190}, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = clipOf(c.levels);
        FakeFrameSource source;
        script(source, clip, clip.times);
        const auto found = cutFrames({{0.0, 0.2}}, clip.times, source, testing::FakeGrayRenderer{});
        ASSERT_TRUE(found) << found.error().description;
        EXPECT_EQ(*found, std::vector<double>{c.expected});
        // The sample before, then every frame up to the later sample, in order.
        EXPECT_EQ(source.requests, clip.times);
    }
}

TEST(CutFrames, EachCutIsSearchedOnlyBetweenItsSamples) {
    // Cuts at 0.12 s and 0.64 s; samples at 0, 0.2, 0.4, 0.6 and 0.8 s; the second cut between
    // the samples at 0.6 and 0.8 s. Frames outside the two spans are never asked for.
    std::vector<std::uint8_t> levels(21, 10);
    for (std::size_t i = 3; i < 16; ++i) levels[i] = 200;
    for (std::size_t i = 16; i < 21; ++i) levels[i] = 60;
    const Clip clip = clipOf(levels);
    const std::vector<double> first{0, 0.04, 0.08, 0.12, 0.16, 0.2};
    const std::vector<double> second{0.6, 0.64, 0.68, 0.72, 0.76, 0.8};
    FakeFrameSource source;
    script(source, clip, first);
    script(source, clip, second);
    const auto found =
        cutFrames({{0.0, 0.2}, {0.6, 0.8}}, clip.times, source, testing::FakeGrayRenderer{});
    ASSERT_TRUE(found) << found.error().description;
    EXPECT_EQ(*found, (std::vector<double>{0.12, 0.64}));
    std::vector<double> asked = first;
    asked.insert(asked.end(), second.begin(), second.end());
    EXPECT_EQ(source.requests, asked);
}

TEST(CutFrames, NoFrameBetweenTheSamplesPutsTheCutOnTheLaterOne) {
    FakeFrameSource source;
    const auto found =
        cutFrames({{0.0, 0.2}}, {0.0, 0.2, 0.4}, source, testing::FakeGrayRenderer{});
    ASSERT_TRUE(found) << found.error().description;
    EXPECT_EQ(*found, std::vector<double>{0.2});
    EXPECT_TRUE(source.requests.empty());
}

TEST(CutFrames, TheSourcesErrorEndsTheSearch) {
    const Clip clip = clipOf({10, 10, 200, 200, 200, 200});
    FakeFrameSource source;
    script(source, clip, {0, 0.04});
    source.replies.push_back(std::unexpected(Error{"test", 1, "cannot decode frame 2"}));
    const auto found = cutFrames({{0.0, 0.2}}, clip.times, source, testing::FakeGrayRenderer{});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().description, "cannot decode frame 2");
    EXPECT_EQ(source.requests.size(), 3u);
}

}  // namespace
}  // namespace autoframe
