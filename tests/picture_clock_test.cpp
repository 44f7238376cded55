// The time of each picture on the helper's clock, from the pictures' own timestamps (or none).
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "timing/picture_clock.h"

namespace autoframe {
namespace {

// Short alias so the cases below can mark untimed pictures compactly.
constexpr std::int64_t none = noTimestamp;

struct Picture {
    std::int64_t timestamp;  // none: the picture has no time
    std::int64_t duration;   // units of the time base; 0: not said
};

// The three fields of a place() result in comparable form. operator<< lets gtest print a mismatch
// readably.
struct Timed {
    double seconds;
    std::int64_t timestamp;
    double duration;
    friend bool operator==(const Timed&, const Timed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Timed& e) {
        return out << e.seconds << " s (timestamp " << e.timestamp << ", lasting " << e.duration
                   << " s)";
    }
};

TEST(PictureClock, FirstPictureIsZeroAndPicturesWithoutTimesFollowTheOnesBefore) {
    // As the MPEG-TS case shows (126000 / 90000 = 1.4 s), the fields are the time base's numerator
    // and denominator, then the origin in those units.
    const StreamClock milliseconds{1, 1000, 0};
    struct Case {
        const char* name;
        StreamClock stream;  // the origin as the container gives it
        double frameInterval;
        std::vector<Picture> pictures;
        std::vector<Timed> expected;
        double end;
        std::int64_t origin;  // the stream clock's origin after
    };
    // Worked example, MPEG-TS: the first picture at 129600 ticks becomes 0 s and moves the origin
    // to 129600. The next, 3600 ticks later, is at 0.04 s, and end is that start plus its 0.04 s
    // duration. In the last case, 0.26 s on a 1/10 s base is 2.6 units, rounded to timestamp 3.
    const Case cases[] = {
        {"all timed from 0",
         milliseconds,
         0.04,
         {{0, 500}, {500, 500}, {1000, 500}},
         {{0.0, 0, 0.5}, {0.5, 500, 0.5}, {1.0, 1000, 0.5}},
         1.5,
         0},
        {"the first picture is 0 s where the stream starts later (MPEG-TS at 1.4 s)",
         StreamClock{1, 90000, 126000},
         0.0,
         {{129600, 3600}, {133200, 3600}},
         {{0.0, 129600, 0.04}, {3600.0 / 90000, 133200, 0.04}},
         3600.0 / 90000 + 0.04,
         129600},
        {"the first picture shown before the others decoded sets 0 s, later ones come out earlier",
         milliseconds,
         0.0,
         {{1000, 500}, {250, 250}, {1500, 500}},
         {{0.0, 1000, 0.5}, {-0.75, 250, 0.25}, {0.5, 1500, 0.5}},
         1.0,
         1000},
        {"a first picture without a time is 0 s where the container starts the stream",
         StreamClock{1, 1000, 200},
         0.0,
         {{none, 250}, {450, 250}},
         {{0.0, 200, 0.25}, {0.25, 450, 0.25}},
         0.5,
         200},
        {"pictures without times after a timed one",
         milliseconds,
         0.0,
         {{2000, 500}, {none, 250}, {none, 250}},
         {{0.0, 2000, 0.5}, {0.5, 2500, 0.25}, {0.75, 2750, 0.25}},
         1.0,
         2000},
        {"a picture without a time follows the latest end, not the picture just before",
         milliseconds,
         0.0,
         {{0, 250}, {1000, 500}, {250, 250}, {none, 250}},
         {{0.0, 0, 0.25}, {1.0, 1000, 0.5}, {0.25, 250, 0.25}, {1.5, 1500, 0.25}},
         1.75,
         0},
        {"no duration said: the nominal frame interval",
         milliseconds,
         0.25,
         {{0, 0}, {none, -1}, {none, 0}},
         {{0.0, 0, 0.25}, {0.25, 250, 0.25}, {0.5, 500, 0.25}},
         0.75,
         0},
        {"no duration said and no nominal rate: pictures without times stay at one time",
         milliseconds,
         0.0,
         {{0, 0}, {none, 0}},
         {{0.0, 0, 0.0}, {0.0, 0, 0.0}},
         0.0,
         0},
        {"a picture without a time gets the timestamp nearest its time",
         StreamClock{1, 10, 0},
         0.26,
         {{0, 0}, {none, 0}},
         {{0.0, 0, 0.26}, {0.26, 3, 0.26}},
         0.52,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureClock clock(c.stream, c.frameInterval);
        // Before any picture is placed, end() tests false.
        EXPECT_FALSE(clock.end());
        std::vector<Timed> placed;
        for (const Picture& p : c.pictures) {
            // Each placement depends on earlier ones: an untimed picture starts at the latest end
            // seen so far. In the out-of-order case, after 1000+500 and 250+250, the next untimed
            // picture lands at 1500, not 500.
            const auto at = clock.place(p.timestamp, p.duration);
            placed.push_back({at.seconds, at.timestamp, at.duration});
        }
        EXPECT_EQ(placed, c.expected);
        EXPECT_EQ(clock.end(), c.end);
        // The origin is checked after placing, since the first picture can move it to its own
        // timestamp.
        EXPECT_EQ(clock.stream().origin, c.origin);
    }
}

TEST(PictureClock, DurationIsThePicturesOwnElseTheNominalInterval) {
    const PictureClock clock(StreamClock{1, 90000, 0}, 1.0 / 30);
    struct Case {
        std::int64_t units;
        double seconds;
    };
    // Positive units are converted through the 1/90000 base, so 3000 units is 1/30 s. Zero and
    // negative values fall back to the nominal interval.
    const Case cases[] = {{3000, 3000.0 / 90000}, {1, 1.0 / 90000}, {0, 1.0 / 30}, {-5, 1.0 / 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(clock.durationOf(c.units), c.seconds);
    }
}

}  // namespace
}  // namespace autoframe
