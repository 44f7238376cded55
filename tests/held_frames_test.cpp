// The window of held frames on plain times: which decoded frame answers which request.
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "timing/held_frames.h"

namespace autoframe {
namespace {

// One answer reduced to what the tests compare: the frame's number and the time it answers for.
struct Answered {
    int frame;       // the number of the answer in decode order, -1 for none
    double seconds;  // the time it answers for
    friend bool operator==(const Answered&, const Answered&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Answered& a) {
        return out << "frame " << a.frame << " for " << a.seconds << " s";
    }
};

// Feeds decoded frames (numbered in decode order, each lasting `duration`) to the window as the
// frame source does, for each request in turn, and returns the answer to each.
std::vector<Answered> answers(const std::vector<double>& decoded,
                              const std::vector<double>& requests, double tolerance,
                              double duration = 0.04) {
    // The window holds each frame's decode-order index as its picture, so answers can be checked
    // by number.
    HeldFrames<int> held;
    std::size_t next = 0;
    // Once every frame is fed, this serves as the video's end: the latest start plus duration, for
    // example 2.0 + 0.4 = 2.4 s for the sparse frames.
    double end = 0.0;  // where the frames decoded so far end
    std::vector<Answered> got;
    for (const double seconds : requests) {
        const RequestWindow request{seconds, tolerance};
        // Pruning before feeding keeps only the last frame at or before the request and all later
        // ones, as the last test shows.
        held.prune(request);
        // Frames are fed one at a time until the window has enough or the list runs out; frames
        // the window does not want, such as repeated or out-of-order times, still advance next.
        while (held.needsMore(seconds) && next < decoded.size()) {
            const double at = decoded[next];
            end = std::max(end, at + duration);
            if (held.wants(at)) held.add(int(next), at, request);
            ++next;
        }
        // The end is passed only once every frame is decoded; until then a nearer frame could
        // still come, so the window may give no answer.
        std::optional<double> videoEnd;
        if (next == decoded.size()) videoEnd = end;
        const auto answer = held.answer(request, videoEnd);
        // -1 at 0 s marks a request with no answer.
        got.push_back(answer ? Answered{answer->held->picture, answer->seconds} : Answered{-1, 0});
    }
    return got;
}

std::vector<double> every(double step, int count, double from = 0.0) {
    std::vector<double> times;
    for (int n = 0; n < count; ++n) times.push_back(from + n * step);
    return times;
}

TEST(HeldFrames, EachRequestGetsTheNearestFrameWithinTheToleranceWithItsOwnTime) {
    std::vector<double> gap = every(0.04, 50);  // 0 to 1.96 s, then from 2.52 s
    for (const double t : every(0.12, 10, 2.52)) gap.push_back(t);
    struct Case {
        const char* name;
        std::vector<double> decoded;
        std::vector<double> requests;
        double tolerance;
        std::vector<int> expected;
    };
    // With 0.04 s frames, 0.51 is 0.01 from frame 13 at 0.52 but 0.03 from frame 12, and 0.53 is
    // also nearest 0.52. In the gap, 2.42 is 0.10 from 2.52, within 0.12, so frame 50 answers
    // across it. At 1.25, frames at 1.0 and 1.5 are both 0.25 away, and the earlier wins.
    const Case cases[] = {
        {"nearest on either side, repeats, steps inside a frame",
         every(0.04, 100),
         {0.0, 0.013, 0.51, 0.51, 0.53, 2.0, 3.96},
         0.12,
         {0, 0, 13, 13, 13, 50, 99}},
        {"the earlier of two equally near", {1.0, 1.5}, {1.25}, 0.25, {0}},
        {"a gap: before it, across it", gap, {1.99, 2.42, 2.56}, 0.12, {49, 50, 50}},
        {"before the first frame and past the last",
         every(0.04, 25),
         {-0.2, -0.1, 1.05, 1.1},
         0.12,
         {-1, 0, 24, -1}},
        {"frames out of order or repeated are passed over",
         {0.0, 0.04, 0.04, 0.02, 0.08},
         {0.0, 0.07},
         0.12,
         {0, 4}},
        {"of the frames before a request only the last is kept",
         every(0.5, 5),
         {1.9, 1.9},
         0.5,
         {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Answered> expected;
        for (const int frame : c.expected) {
            // When a frame lies within the tolerance, the answer carries that frame's own time,
            // not the requested one: -0.1 gets frame 0 at 0.0, while -0.2 is 0.2 away and gets
            // nothing; 1.1 falls past the end at 0.96 + 0.04 = 1.0.
            expected.push_back(frame < 0 ? Answered{-1, 0} : Answered{frame, c.decoded[frame]});
        }
        EXPECT_EQ(answers(c.decoded, c.requests, c.tolerance), expected);
    }
}

TEST(HeldFrames, WithNoFrameThatNearTheFrameOnScreenAnswersForTheRequestedTime) {
    // Sparse frames: 0, 0.4, 0.8 ... 2.0 s, each lasting 0.4 s (a stream that repeats frames).
    const std::vector<double> sparse = {0.0, 0.4, 0.8, 1.2, 1.6, 2.0};
    struct Case {
        const char* name;
        std::vector<double> decoded;
        double duration;
        std::vector<double> requests;
        std::vector<Answered> expected;
    };
    // At 0.25 s frame 0 is 0.25 away and frame 1 is 0.15 away, both beyond 0.12, so frame 0, on
    // screen until 0.4, answers for 0.25; at 0.5, frame 1 is 0.1 away and answers with its own
    // 0.4. The sparse video ends at 2.4, and a request at exactly 2.4 gets nothing.
    const Case cases[] = {
        {"between sparse frames, then near one again",
         sparse,
         0.4,
         {0.0, 0.25, 0.5, 0.7, 1.2},
         {{0, 0.0}, {0, 0.25}, {1, 0.4}, {2, 0.8}, {3, 1.2}}},
        {"four requests a frame at half-second frames",
         every(0.5, 3),
         0.5,
         {0.0, 0.25, 0.5, 0.75, 1.0, 1.25},
         {{0, 0.0}, {0, 0.25}, {1, 0.5}, {1, 0.75}, {2, 1.0}, {2, 1.25}}},
        {"the last frame lasts until the video ends",
         sparse,
         0.4,
         {2.3, 2.39, 2.4, 2.6},
         {{5, 2.3}, {5, 2.39}, {-1, 0}, {-1, 0}}},
        {"a gap of seconds in a variable-rate video",
         {0.0, 0.04, 0.08, 5.0, 5.04},
         0.04,
         {0.0, 1.0, 2.5, 4.5, 4.9, 5.03},
         {{0, 0.0}, {2, 1.0}, {2, 2.5}, {2, 4.5}, {3, 5.0}, {4, 5.04}}},
        {"before the first frame nothing is on screen",
         {1.0, 1.4},
         0.4,
         {0.5, 0.95, 1.2},
         {{-1, 0}, {0, 1.0}, {0, 1.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use a tolerance of 0.12 s, so only the frame duration and spacing vary.
        EXPECT_EQ(answers(c.decoded, c.requests, 0.12, c.duration), c.expected);
    }
}

TEST(HeldFrames, TheLastFrameHeldIsOnScreenOnlyOnceNothingFollows) {
    // Until the video has ended, a frame after the request could still come within the tolerance.
    HeldFrames<int> held;
    const RequestWindow request{0.9, 0.12};
    held.add(0, 0.5, request);  // lasting 0.5 s
    held.prune(request);
    // The only frame is 0.4 s from 0.9, so the window still wants a later frame that might land
    // nearer.
    EXPECT_TRUE(held.needsMore(0.9));
    EXPECT_FALSE(held.answer(request, std::nullopt));
    // With the end known at 1.0, the frame on screen since 0.5 answers, carrying the requested
    // 0.9.
    EXPECT_EQ(held.answer(request, 1.0)->seconds, 0.9);
    EXPECT_FALSE(held.answer(RequestWindow{1.0, 0.12}, 1.0));  // the video ends at 1.0 s
}

TEST(HeldFrames, PruningKeepsTheLastFrameUpToTheRequestAndEverythingAfter) {
    HeldFrames<int> held;
    // Frames 0 to 5 at 0.0 to 0.5 s in steps of 0.1.
    for (int n = 0; n < 6; ++n) held.add(n, 0.1 * n, RequestWindow{0.0, 0.12});
    held.prune(RequestWindow{0.32, 0.12});  // of 0.0 to 0.3 only 0.3 counts
    EXPECT_EQ(held.answer(RequestWindow{0.32, 0.12}, std::nullopt)->held->picture, 3);
    // Nothing more is needed up to the last held frame at 0.5, only past it.
    EXPECT_FALSE(held.needsMore(0.5));
    EXPECT_TRUE(held.needsMore(0.51));
    held.prune(RequestWindow{0.45, 0.12});
    // 0.4 and 0.5 are both 0.05 from 0.45; the earlier wins, as in the tie case above.
    EXPECT_EQ(held.answer(RequestWindow{0.45, 0.12}, std::nullopt)->held->picture, 4);
    EXPECT_EQ(held.answer(RequestWindow{0.45, 0.0}, std::nullopt)->held->picture, 4);  // on screen
    // With no tolerance, 0.45 gets frame 4 as the frame on screen while 0.5 gets frame 5 itself,
    // so the held entries differ.
    EXPECT_NE(held.answer(RequestWindow{0.45, 0.0}, std::nullopt)->held->number,
              held.answer(RequestWindow{0.5, 0.0}, std::nullopt)->held->number);
    held.clear();
    EXPECT_TRUE(held.empty());
    // An empty window needs frames for any time, even 0.
    EXPECT_TRUE(held.needsMore(0.0));
}

}  // namespace
}  // namespace autoframe
