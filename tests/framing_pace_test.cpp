/*
 * Tests the framing pace in two steps. First, stillBetween judges from two samples' faces, humans
 * and picture-change score whether the framing stayed still. Second, a FramingPacer run through
 * sampleVideoPaced uses those verdicts to choose which times the frame source is asked for. The
 * second test puts the fake source behind a PrefetchingFrameSource fed by nextOn(pacer), so it
 * also checks that decoding ahead requests exactly the times the loop samples.
 */
#include <gtest/gtest.h>

#include "sampling/framing_pace.h"
#include "sampling/prefetching_frame_source.h"
#include "sampling/sampling_loop.h"
#include "tests/support.h"

namespace autoframe {
namespace {

using testing::FakeDetectors;
using testing::FakeFrameSource;
using testing::grayFrame;

// Every test box has the same confidence, 0.9, so the cases differ only in position and size.
Observation box(double x, double y, double width, double height) {
    return Observation(x, y, width, height, 0.9);
}

TEST(FramingPace, StillWhenTheSameSubjectsStayInPlace) {
    // Two boxes far apart, and variants that each change one of them by a set amount: nudged moves
    // the first 0.015 in x, moved 0.025, and grown raises the second's height from 0.2 to 0.23.
    const std::vector<Observation> two{box(0.1, 0.2, 0.1, 0.2), box(0.6, 0.2, 0.1, 0.2)};
    const std::vector<Observation> swapped{two[1], two[0]};
    const std::vector<Observation> nudged{box(0.115, 0.2, 0.1, 0.2), two[1]};
    const std::vector<Observation> moved{box(0.125, 0.2, 0.1, 0.2), two[1]};
    const std::vector<Observation> grown{two[0], box(0.6, 0.2, 0.1, 0.23)};
    struct Case {
        const char* name;
        std::vector<Observation> earlierFaces, laterFaces, earlierHumans, laterHumans;
        double laterScore;
        bool still;
    };
    // Together these bound the thresholds: a shift of 0.015 is still and one of 0.025 is not, and
    // a later score of 0.03 is still while 0.031 is not; the order of the observations does not
    // matter, and a face that appears or disappears always breaks stillness.
    const Case cases[] = {
        {"nobody, no change", {}, {}, {}, {}, 0.0, true},
        {"the same faces in another order", two, swapped, {}, {}, 0.01, true},
        {"a face nudged within the shift", two, nudged, two, two, 0.03, true},
        {"a face moved beyond the shift", two, moved, {}, {}, 0.0, false},
        {"a human grown beyond the shift", {}, {}, two, grown, 0.0, false},
        {"a face gone", two, {two[0]}, {}, {}, 0.0, false},
        {"a face come", {}, {two[0]}, {}, {}, 0.0, false},
        {"the picture changed", two, two, {}, {}, 0.031, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sample earlier(0.0, 0.0, c.earlierFaces, c.earlierHumans);
        // The later sample is 0.2 s after the earlier one and carries the case's score; the
        // earlier score is always 0.
        const Sample later(0.2, c.laterScore, c.laterFaces, c.laterHumans);
        EXPECT_EQ(stillBetween(earlier, later, FramingPace{}), c.still);
    }
}

// Detections of a face at x, one reply a frame.
Detections faceAt(int x) {
    Detections found;
    // Each call's box is 20 pixels wide, so stepping x by 20 per frame moves the face a full width
    // every sample.
    found.faces.push_back(PixelBox{double(x), 10, 20, 20, 0.9f});
    return found;
}

TEST(FramingPace, SparseInStillShotsDenseWhereThePictureMoves) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> levels;  // each request's frame, black after the list
        std::vector<Detections> found;     // each picture's detections, nothing after the list
        std::vector<double> requested;
    };
    // In the still shot the pacer skips to every third step once two samples agree (0.5, 1.25, 2.0
    // and so on), yet still asks for the final step at 3.75 s; in the cut case the frame turns
    // white from the fifth request on.
    const Case cases[] = {
        {"a still shot: three steps once two samples agree",
         {},
         {},
         {0, 0.25, 0.5, 1.25, 2.0, 2.75, 3.5, 3.75}},
        {"a moving subject: every step",
         {},
         {faceAt(0), faceAt(20), faceAt(40), faceAt(60), faceAt(80), faceAt(100), faceAt(120),
          faceAt(140), faceAt(160), faceAt(180), faceAt(200), faceAt(220), faceAt(240), faceAt(260),
          faceAt(280), faceAt(300)},
         {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75}},
        {"a cut between two samples: dense once it is seen",
         {0, 0, 0, 0, 255, 255, 255, 255},
         {},
         {0, 0.25, 0.5, 1.25, 2.0, 2.75, 3.0, 3.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFrameSource inner;
        for (std::uint8_t level : c.levels) inner.replies.push_back(TimedFrame{grayFrame(64, 64, level), 0});
        FakeDetectors detectors;
        for (const Detections& found : c.found) detectors.replies.push_back(found);
        // The expected lists show that this request spans 0 to 3.75 s in steps of 0.25 s.
        const SamplingRequest request{0, 4, 4};
        FramingPacer pacer(Schedule::of(request), FramingPace{});
        // Decoding ahead asks the pacer before each sample is seen: it must ask for the same
        // times as the loop, no other.
        PrefetchingFrameSource ahead(inner, nextOn(pacer));
        const auto samples =
            sampleVideoPaced(request, pacer, ahead, detectors, testing::FakeGrayRenderer{});
        ASSERT_TRUE(samples) << samples.error().description;
        // inner.requests records every time that decoding asked for, read-ahead included, so an
        // extra prefetch would show here; the matching sample count shows that each decoded time
        // was also sampled.
        EXPECT_EQ(inner.requests, c.requested);
        EXPECT_EQ(samples->size(), c.requested.size());
    }
}

}  // namespace
}  // namespace autoframe
