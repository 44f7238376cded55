// The seek policy and the choice of frames to leave undecoded, on plain timestamps (milliseconds).
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "timing/seek_policy.h"

namespace autoframe {
namespace {

// A timebase of 1/1000 s with origin 0, so a tick value reads directly as milliseconds: 2000 is
// 2.0 s.
const StreamClock milliseconds{1, 1000, 0};

// An index listing these keyframes, and entries up to `last`.
class ListedKeyframes final : public KeyframeIndex {
public:
    ListedKeyframes(std::vector<std::int64_t> keyframes, std::optional<std::int64_t> last)
        : keyframes_(std::move(keyframes)), last_(last) {}
    // Scans every entry and keeps the last one not after timestamp, which is the nearest one when
    // the list ascends. Returns nullopt when the list is empty or every keyframe is later.
    std::optional<std::int64_t> keyframeAtOrBefore(std::int64_t timestamp) const override {
        std::optional<std::int64_t> found;
        for (const auto k : keyframes_) {
            if (k <= timestamp) found = k;
        }
        return found;
    }
    std::optional<std::int64_t> lastEntry() const override { return last_; }

private:
    std::vector<std::int64_t> keyframes_;
    std::optional<std::int64_t> last_;
};

struct Packet {
    std::int64_t shows;
    bool keyframe;
};

TEST(SeekPolicy, SeeksOnlyWhenAKeyframeLiesBetweenThePositionAndTheRequest) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> start;  // none: nothing read yet
        bool indexFromContainer;
        std::vector<std::int64_t> keyframes;
        std::optional<std::int64_t> lastEntry;
        std::vector<Packet> read;  // packets read since (decode time = presentation time)
        double request;
        bool seeks;
    };
    // The cases show these rules. With no position, or a request at or behind it, there is no
    // seek. A container index reaching the request seeks only if a listed keyframe lies after the
    // position and at or before the request (4000 > 3.9 s). Beyond the index, or when the index
    // was learnt by reading, the last keyframe read plus the widest keyframe spacing seen must
    // reach the request: 1000 + 1000 ≤ 2000 seeks, and 2000 + 2000 > 3500 does not. With no
    // spacing known, only a request more than 10 s ahead seeks.
    const Case cases[] = {
        {"nothing read yet", std::nullopt, true, {0, 2000}, 4000, {}, 3.0, false},
        {"request behind the position", 2000, true, {0, 2000}, 4000, {}, 1.5, false},
        {"request at the position", 2000, true, {0, 2000}, 4000, {}, 2.0, false},
        {"listed keyframe after the position", 1000, true, {0, 2000, 4000}, 5000, {}, 2.0, true},
        {"listed keyframe only at the position", 2000, true, {0, 2000, 4000}, 5000, {}, 3.9, false},
        {"index reaches past the request, no keyframe", 500, true, {0}, 9000, {}, 8.0, false},
        {"past the index: seen spacing reaches",
         0,
         true,
         {0},
         1000,
         {{0, true}, {1000, true}, {1400, false}},
         2.0,
         true},
        {"past the index: seen spacing falls short",
         0,
         true,
         {0},
         1000,
         {{0, true}, {1000, true}, {1400, false}},
         1.999,
         false},
        {"unlisted keyframes: spacing seen",
         0,
         false,
         {},
         std::nullopt,
         {{0, true}, {500, false}, {1000, true}},
         2.0,
         true},
        {"an index learnt by reading is no guide",
         0,
         false,
         {0, 3000},
         3000,
         {{0, true}, {1000, true}},
         3.5,
         true},
        {"an index learnt by reading is no guide either way",
         0,
         false,
         {0, 3000},
         3000,
         {{0, true}, {2000, true}},
         3.5,
         false},
        {"no spacing known: more than 10 s ahead", 0, false, {}, std::nullopt, {}, 10.001, true},
        {"no spacing known: 10 s ahead", 0, false, {}, std::nullopt, {}, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekPolicy policy;
        if (c.start) policy.start(*c.start, c.indexFromContainer);
        // The verdicts are ignored. Reading only moves the position and records keyframe spacing.
        for (const Packet& p : c.read) policy.read(milliseconds, p.shows, p.shows, p.keyframe, 0.0);
        EXPECT_EQ(
            policy.shouldSeek(milliseconds, c.request, ListedKeyframes(c.keyframes, c.lastEntry)),
            c.seeks);
    }
}

// After a seek landing, packets before the first keyframe are passed over. A first keyframe shown
// at or before the request starts decoding, and one shown after it gives landedTooLate. After a
// landing from the start, any keyframe is taken, even the one shown at 800 ms for a request at 500
// ms. A keyframe without times is also taken.
TEST(SeekPolicy, LandingWaitsForAKeyframeShownNoLaterThanTheRequest) {
    using enum SeekPolicy::Verdict;
    struct Case {
        const char* name;
        bool fromStart;
        double request;
        std::vector<Packet> read;
        std::vector<SeekPolicy::Verdict> verdicts;
    };
    const Case cases[] = {
        {"frames before the first keyframe are passed over",
         false,
         2.5,
         {{1900, false}, {2000, true}, {2100, false}},
         {passOver, decode, decode}},
        {"keyframe at the request itself",
         false,
         2.0,
         {{2000, true}, {2040, false}},
         {decode, decode}},
        {"keyframe after the request: further back", false, 2.5, {{2600, true}}, {landedTooLate}},
        {"from the very start any keyframe will do",
         true,
         0.5,
         {{900, false}, {800, true}},
         {passOver, decode}},
        {"keyframe without times", false, 2.5, {{noTimestamp, true}}, {decode}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekPolicy policy;
        policy.start(0, true);
        policy.landed(c.fromStart);
        EXPECT_EQ(policy.landedAfterTheLastKeyframe(), !c.fromStart);
        std::vector<SeekPolicy::Verdict> verdicts;
        for (const Packet& p : c.read)
            verdicts.push_back(policy.read(milliseconds, p.shows, p.shows, p.keyframe, c.request));
        EXPECT_EQ(verdicts, c.verdicts);
    }
}

TEST(SeekPolicy, ShownTimeDecidesTheLandingAndDecodeTimeThePosition) {
    // A keyframe decoded at 1.9 s but shown at 2.1 s, after the request at 2.0 s.
    SeekPolicy policy;
    policy.start(0, true);
    policy.landed(false);
    EXPECT_EQ(policy.read(milliseconds, 1900, 2100, true, 2.0), SeekPolicy::Verdict::landedTooLate);
    // The position is the decode time, 1900. A listed keyframe at 1950 lies after it and at or
    // before 1.95 s, so that request seeks. The request at 1.90 s is not past the position, so it
    // does not.
    EXPECT_TRUE(policy.shouldSeek(milliseconds, 1.95, ListedKeyframes({0, 1950}, 5000)));
    EXPECT_FALSE(policy.shouldSeek(milliseconds, 1.90, ListedKeyframes({0, 1950}, 5000)));
    // Cannot go back: the landing is taken, and reading goes on from it.
    policy.takeWhatThereIs();
    EXPECT_FALSE(policy.landedAfterTheLastKeyframe());
    EXPECT_EQ(policy.read(milliseconds, 1940, 1940, false, 2.0), SeekPolicy::Verdict::decode);
}

TEST(SeekPolicy, EachStepBackGoesTwiceAsFarAsTheLast) {
    SeekPolicy policy;
    std::vector<double> targets;
    // Targets are measured back from the request, and the distance doubles each time: 5 − 1, 5 −
    // 2, 5 − 4, 5 − 8. They may go negative. seekingForRequest starts the distance at 1 again, so
    // 7.5 gives 6.5.
    for (int i = 0; i < 4; ++i) targets.push_back(policy.furtherBack(5.0));
    EXPECT_EQ(targets, (std::vector<double>{4.0, 3.0, 1.0, -3.0}));
    policy.seekingForRequest();
    EXPECT_EQ(policy.furtherBack(7.5), 6.5);
}

// The first picture decoded moves the clock's origin after reading has started: every call
// judges by the clock as it stands then.
TEST(SeekPolicy, JudgesByTheClockAsItStandsAtEachCall) {
    struct Case {
        const char* name;
        std::int64_t origin;
        SeekPolicy::Verdict landing;  // of a keyframe shown at 2100 for a request at 2.0 s
        bool seeks;                   // from 0 to a request at 6.0 s, no keyframe spacing known
    };
    const Case cases[] = {
        {"origin at 0", 0, SeekPolicy::Verdict::landedTooLate, false},
        {"origin at 0.2 s", 200, SeekPolicy::Verdict::decode, false},
        {"origin at 5 s", 5000, SeekPolicy::Verdict::decode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tick value is read relative to the origin. With origin 200, the keyframe at 2100 is
        // shown at 1.9 s, no later than 2.0 s, so it is decoded. With origin 5000, the position at
        // tick 0 is −5 s, so 6.0 s lies 11 s ahead and a seek follows. With origin 0 it lies only
        // 6 s ahead.
        const StreamClock clock{1, 1000, c.origin};
        SeekPolicy policy;
        policy.start(0, false);
        EXPECT_EQ(policy.shouldSeek(clock, 6.0, ListedKeyframes({}, std::nullopt)), c.seeks);
        policy.landed(false);
        EXPECT_EQ(policy.read(clock, 2100, 2100, true, 2.0), c.landing);
    }
}

TEST(NeedlessFrames, FramesThatCannotBeTheAnswerAreLeftOut) {
    // 25 fps in decode order with B-frames: I 0, P 160, B 40, B 80, B 120 (milliseconds shown).
    struct Case {
        const char* name;
        double request;
        std::vector<bool> leftOut;
    };
    const Case cases[] = {
        // The I-frame could still be on screen at the request until a later frame is known.
        {"the P-frame is nearer than the B-frames before it",
         0.17,
         {false, false, true, true, true}},
        {"the B-frames are nearer than the P-frame", 0.13, {false, false, false, false, false}},
        {"window from the start", 0.0, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NeedlessFrames needless;
        std::vector<bool> leftOut;
        // At 0.17 s the P-frame shown at 160 ms is read before the B-frames shown at 40–120 ms,
        // and it is both later than them and not after the request, so they are left out. At 0.13
        // s the P-frame is after the request and rules nothing out.
        for (const std::int64_t shows : {0, 160, 40, 80, 120}) {
            leftOut.push_back(needless.canLeaveOut(milliseconds, shows, c.request));
        }
        EXPECT_EQ(leftOut, c.leftOut);
    }
}

TEST(NeedlessFrames, ForgetsWhatWasReadBeforeASeek) {
    NeedlessFrames needless;
    EXPECT_FALSE(needless.canLeaveOut(milliseconds, 2000, 2.0));
    EXPECT_TRUE(needless.canLeaveOut(milliseconds, 1960, 2.0));  // the frame at 2.0 s is nearer
    // After forget, the frame at 2000 ms no longer rules out the one at 1960 ms.
    needless.forget();
    EXPECT_FALSE(needless.canLeaveOut(milliseconds, 1960, 2.0));
}

}  // namespace
}  // namespace autoframe
