#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "planning/crop_path_reader.h"
#include "planning/crop_plan.h"
#include "tests/planning/planning_samples.h"

namespace autoframe {
namespace {

constexpr Size hd{1920, 1080};
constexpr Size portrait{9, 16};

using planning_samples::frames;
using planning_samples::samples;

Observation face(double left, double width = 120, double confidence = 0.9) {
    return planning_samples::face(left, width, confidence);
}

bool inside(const PixelRect& w, Size source) {
    return w.x >= 0 && w.y >= 0 && w.x + w.width <= source.width && w.y + w.height <= source.height;
}

// Direction changes of the window's left edge over a run of frames.
int reversals(const std::vector<PlannedFrame>& f, std::size_t from, std::size_t to) {
    int n = 0, direction = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const int d = f[i].window.x - f[i - 1].window.x;
        if (d == 0) continue;
        if (direction && (d > 0) != (direction > 0)) ++n;
        direction = d;
    }
    return n;
}

TEST(WindowSize, FullSideOfTheSourceTheOtherEvenAndNeverLarger) {
    struct Case {
        const char* name;
        Size source, aspect;
        PixelRect window;
    };
    const Case cases[] = {
        {"9:16 of 1080p: 607.5 rounds down to 606", hd, {9, 16}, {0, 0, 606, 1080}},
        {"1:1 of 1080p", hd, {1, 1}, {0, 0, 1080, 1080}},
        {"4:3 of 1080p", hd, {4, 3}, {0, 0, 1440, 1080}},
        {"the source's own shape", hd, {16, 9}, {0, 0, 1920, 1080}},
        {"wider than the source: full width", {1080, 1920}, {16, 9}, {0, 0, 1080, 606}},
        {"1:1 of portrait", {1080, 1920}, {1, 1}, {0, 0, 1080, 1080}},
        {"odd source side kept whole, the other even", {1081, 1081}, {1, 1}, {0, 0, 1081, 1080}},
        {"1:1 of an odd height: square once both are even", {101, 75}, {1, 1}, {0, 0, 74, 75}},
        {"even rounding never past the source", {99, 100}, {1, 1}, {0, 0, 99, 98}},
        {"9:16 of 720p: 405 rounds down to 404", {1280, 720}, {9, 16}, {0, 0, 404, 720}},
        {"a ratio of whole sides exact in spite of the last bit",
         {1920, 1080},
         {8, 9},
         {0, 0, 960, 1080}},
        {"too narrow to hold a pixel pair", {3, 1}, {1, 1}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowSize(c.source, c.aspect), c.window);
    }
}

TEST(WindowSize, TooSmallAWindowIsRefusedWithItsSize) {
    const auto thin = checkedWindowSize({1024, 576}, {1, 10000});
    ASSERT_FALSE(thin);
    EXPECT_EQ(thin.error().description,
              "the aspect 1:10000 leaves a window of 0 x 576 pixels of the 1024 x 576 picture: at "
              "least 16 a side are needed");
    // The planner refuses it as well; 16 pixels are enough.
    EXPECT_FALSE(planCrop({}, {1024, 576}, {1, 10000}, {0.0}));
    EXPECT_EQ(checkedWindowSize({1024, 16}, {1, 1}), (PixelRect{0, 0, 16, 16}));
    EXPECT_FALSE(checkedWindowSize({1024, 15}, {1, 1}));
}

// The plan leaves the planner final: corners on even pixels (where 4:2:0 colour starts), the
// source it lies on, the output's size with even sides.
TEST(PlanCrop, IsFinalEvenCornersSourceAndOutputSize) {
    const auto moving = samples(4, [](double t) { return std::vector{face(300 + 333 * t, 121)}; });
    const struct {
        Size source, aspect, output;
    } cases[] = {{hd, portrait, {606, 1080}},
                 {{101, 75}, {1, 1}, {74, 74}},
                 {{1280, 721}, {16, 9}, {1280, 720}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height));
        const auto plan = planCrop(moving, c.source, c.aspect, frames(4));
        ASSERT_TRUE(plan) << plan.error().description;
        EXPECT_EQ(plan->source, c.source);
        EXPECT_EQ(plan->output, c.output);
        for (const auto& f : plan->frames) {
            EXPECT_EQ(f.window.x % 2, 0) << f.time;
            EXPECT_EQ(f.window.y % 2, 0) << f.time;
        }
    }
}

TEST(PlanCrop, AStillSubjectWithJitterGetsOneStillWindowAroundIt) {
    // A face at 1300..1420 whose box wanders by up to 4 px from sample to sample.
    const auto input = samples(4, [](double t) {
        return std::vector{face(1300 + 4 * std::sin(t * 17), 120 + 3 * std::cos(t * 11))};
    });
    const auto plan = planCrop(input, hd, portrait, frames(4));
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->frames.size(), 120u);
    ASSERT_EQ(plan->shots.size(), 1u);
    EXPECT_EQ(plan->shots[0].mode, CameraMode::still);
    const PixelRect first = plan->frames.front().window;
    for (const auto& f : plan->frames) EXPECT_EQ(f.window, first) << f.time;
    // Centred on the face, give or take the jitter.
    EXPECT_NEAR(first.x + first.width / 2.0, 1360, 6);
}

TEST(PlanCrop, AMovingSubjectIsFollowedSmoothlyAndKeptInside) {
    struct Case {
        const char* name;
        std::function<double(double)> left;  // the face's left edge over time
    };
    const Case cases[] = {
        {"steady walk left to right", [](double t) { return 200 + 150 * t; }},
        {"easing pan right to left", [](double t) { return 900 + 500 * std::cos(M_PI * t / 6); }},
        {"out and back", [](double t) { return 900 + 400 * std::sin(2 * M_PI * t / 6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Jitter of +-5 px on top of the motion, alternating sample by sample.
        const auto input = samples(6, [&](double t) {
            return std::vector{face(c.left(t) + (int(std::lround(t * 5)) % 2 ? 5 : -5))};
        });
        const CropSettings settings;
        const auto plan = planCrop(input, hd, portrait, frames(6), settings);
        ASSERT_TRUE(plan) << plan.error().description;
        ASSERT_EQ(plan->shots.size(), 1u);
        EXPECT_EQ(plan->shots[0].mode, CameraMode::follow);
        int truthReversals = 0;
        double lastMove = 0;
        for (std::size_t i = 0; i < plan->frames.size(); ++i) {
            const auto& f = plan->frames[i];
            EXPECT_TRUE(inside(f.window, hd)) << f.time;
            const double l = c.left(f.time);
            EXPECT_LE(f.window.x, l) << f.time;
            EXPECT_GE(f.window.x + f.window.width, l + 120) << f.time;
            if (i > 0) {
                EXPECT_LE(std::abs(f.window.x - plan->frames[i - 1].window.x),
                          settings.maxSpeed * 606 / 30 + 1)
                    << f.time;
                const double move = l - c.left(plan->frames[i - 1].time);
                truthReversals += move * lastMove < 0;
                lastMove = move;
            }
        }
        EXPECT_EQ(reversals(plan->frames, 0, plan->frames.size()), truthReversals);
    }
}

TEST(PlanCrop, TheWindowJumpsAtACutAndOnlyThere) {
    // Left of the picture for 3 s, then a cut to the right.
    const auto input =
        samples(6, [](double t) { return std::vector{face(t < 3 ? 200 : 1500)}; }, {3.0});
    const auto plan = planCrop(input, hd, portrait, frames(6));
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->shots.size(), 2u);
    EXPECT_EQ(plan->shots[0], (PlannedShot{0, 3, CameraMode::still}));
    EXPECT_EQ(plan->shots[1], (PlannedShot{3, 5.8 + 1 / 30.0 * 5, CameraMode::still}));
    for (std::size_t i = 1; i < plan->frames.size(); ++i) {
        const auto& f = plan->frames[i];
        if (i == 90) {
            EXPECT_GT(f.window.x - plan->frames[i - 1].window.x, 1000);
        } else {
            EXPECT_EQ(f.window, plan->frames[i - 1].window) << f.time;
        }
    }
}

TEST(PlanCrop, ACutFrameBetweenSamplesStartsTheShotAndItsWindowThere) {
    // The picture cuts at 2.9 s, between the samples at 2.8 s and 3.0 s: the frames from 2.9 s on
    // show the new shot and take its window; the frames before keep the old one.
    const auto input =
        samples(6, [](double t) { return std::vector{face(t < 2.9 ? 200 : 1500)}; }, {3.0});
    const auto plan = planCrop(input, hd, portrait, frames(6), {}, {2.9});
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->shots.size(), 2u);
    EXPECT_EQ(plan->shots[0].end, 2.9);
    EXPECT_EQ(plan->shots[1].start, 2.9);
    const std::size_t cut = 87;  // the frame shown at 2.9 s
    for (std::size_t i = 1; i < plan->frames.size(); ++i) {
        SCOPED_TRACE(plan->frames[i].time);
        if (i == cut) {
            EXPECT_GT(plan->frames[i].window.x - plan->frames[i - 1].window.x, 1000);
        } else {
            EXPECT_EQ(plan->frames[i].window, plan->frames[i - 1].window);
        }
    }
}

TEST(PlanCrop, RefusesCutFramesThatDoNotMatchTheCuts) {
    const auto input =
        samples(6, [](double t) { return std::vector{face(t < 3 ? 200 : 1500)}; }, {3.0});
    struct Case {
        const char* name;
        std::vector<double> cutFrames;
        const char* message;
    };
    const Case cases[] = {
        {"one too many", {2.9, 3.5}, "2 cut frames for 1 cuts"},
        {"at the sample before",
         {2.8},
         "the cut frame at 2.8 s does not lie between the samples at 2.8 s and 3 s"},
        {"after the shot's first sample",
         {3.1},
         "the cut frame at 3.1 s does not lie between the samples at 2.8 s and 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planCrop(input, hd, portrait, frames(6), {}, c.cutFrames);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().description, c.message);
    }
}

TEST(PlanCrop, AShotWithNobodyKeepsTheWindowBeforeItOrTheCentre) {
    const auto face600 = [](double t) {
        return t >= 2 && t < 4 ? std::vector{face(1500)} : std::vector<Observation>{};
    };
    const auto plan = planCrop(samples(6, face600, {2.0, 4.0}), hd, portrait, frames(6));
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->shots.size(), 3u);
    const int centre = (1920 - 606) / 2 / 2 * 2;  // on an even pixel
    EXPECT_EQ(plan->frames[0].window.x, centre);
    EXPECT_EQ(plan->frames[59].window.x, centre);
    EXPECT_NE(plan->frames[60].window.x, centre);
    EXPECT_EQ(plan->frames[179].window, plan->frames[119].window);
    EXPECT_EQ(plan->frames[120].window, plan->frames[119].window);
}

TEST(PlanCrop, WhenNotAllFitTheLargestMostConfidentFaceIsKept) {
    struct Case {
        const char* name;
        std::vector<Observation> faces;
        double keptLeft;  // left edge of the face that must be in the window
    };
    const Case cases[] = {
        {"larger face on the right", {face(100, 100), face(1500, 160)}, 1500},
        {"larger face on the left", {face(100, 160), face(1500, 100)}, 100},
        {"same size, more confident on the right",
         {face(100, 120, 0.7), face(1500, 120, 0.95)},
         1500},
        {"the larger face below the confidence", {face(100, 200, 0.5), face(1500, 100)}, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan =
            planCrop(samples(2, [&](double) { return c.faces; }), hd, portrait, frames(2));
        ASSERT_TRUE(plan) << plan.error().description;
        const PixelRect w = plan->frames.back().window;
        EXPECT_LE(w.x, c.keptLeft);
        EXPECT_GE(w.x + w.width, c.keptLeft + 100);
    }
}

TEST(PlanCrop, WithABlurredFillAGroupThatDoesNotFitGetsOneWiderViewPerShot) {
    // Two faces 1300 px apart do not fit a 606 px window; with the fill the view holds both, padded
    // (164 to 1656 px), and lands, scaled, in the middle of the output; a group that fits, or no
    // fill, is a plain crop.
    struct Case {
        const char* name;
        Fill fill;
        std::function<std::vector<Observation>(double)> faces;
        PixelRect view;       // the size every frame's view has (corner not checked)
        PixelRect placement;  // where it lands in the 606 x 1080 output
    };
    const auto apart = [](double) { return std::vector{face(200), face(1500)}; };
    const auto near = [](double) { return std::vector{face(700), face(1000)}; };
    // A tiny face (under a hundredth of the main one's area) does not widen the view.
    const auto tiny = [](double) { return std::vector{face(700, 160), face(1500, 12)}; };
    const Case cases[] = {
        {"apart, blurred fill", Fill::blur, apart, {0, 0, 1492, 1080}, {0, 320, 606, 438}},
        {"apart, no fill", Fill::none, apart, {0, 0, 606, 1080}, {}},
        {"near, blurred fill", Fill::blur, near, {0, 0, 606, 1080}, {}},
        {"tiny face, blurred fill", Fill::blur, tiny, {0, 0, 606, 1080}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropSettings settings;
        settings.fill = c.fill;
        const auto plan = planCrop(samples(3, c.faces), hd, portrait, frames(3), settings);
        ASSERT_TRUE(plan) << plan.error().description;
        EXPECT_EQ(plan->fill, c.fill);
        EXPECT_EQ(plan->output, (Size{606, 1080}));
        for (const PlannedFrame& f : plan->frames) {
            EXPECT_EQ(f.window.width, c.view.width);
            EXPECT_EQ(f.window.height, c.view.height);
            EXPECT_TRUE(inside(f.window, hd));
            EXPECT_EQ(f.placement, c.placement);
        }
        if (c.view.width > 606) {
            // Both faces (padded) in every frame's view.
            const PixelRect w = plan->frames.front().window;
            EXPECT_LE(w.x, 200 - 36);
            EXPECT_GE(w.x + w.width, 1620 + 36);
        }
    }
}

TEST(PlanCrop, AWiderViewStaysForItsShotAndTheWindowComesBackAfterTheCut) {
    // Two people apart for 3 s, then a cut to one face: the view is wide until the cut frame.
    const auto input =
        samples(6,
                [](double t) {
                    return t < 3 ? std::vector{face(200), face(1500)} : std::vector{face(900)};
                },
                {3.0});
    CropSettings settings;
    settings.fill = Fill::blur;
    const auto plan = planCrop(input, hd, portrait, frames(6), settings, {2.9});
    ASSERT_TRUE(plan) << plan.error().description;
    for (const PlannedFrame& f : plan->frames) {
        SCOPED_TRACE(f.time);
        EXPECT_EQ(f.window.width, f.time < 2.9 - 1e-9 ? 1492 : 606);
        EXPECT_EQ(f.wholeOutput(), f.time >= 2.9 - 1e-9);
    }
}

TEST(PlanCrop, SubjectsAtTheEdgeKeepTheWindowInsideThePicture) {
    struct Case {
        const char* name;
        Observation box;
        int x;
    };
    const Case cases[] = {
        {"past the left edge", face(-60), 0},
        {"past the right edge", face(1880), 1920 - 606},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planCrop(samples(2, [&](double) { return std::vector{c.box}; }), hd,
                                   portrait, frames(2));
        ASSERT_TRUE(plan) << plan.error().description;
        for (const auto& f : plan->frames) EXPECT_EQ(f.window.x, c.x) << f.time;
    }
}

TEST(PlanCrop, FramesBeforeAndAfterTheSamplesHoldTheEndWindows) {
    const auto input = samples(2, [](double t) { return std::vector{face(300 + 400 * t)}; });
    std::vector<double> times{-0.5, 0.0, 1.9, 3.0};
    const auto plan = planCrop(input, hd, portrait, times);
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->frames.size(), 4u);
    EXPECT_EQ(plan->frames[0].time, -0.5);
    EXPECT_EQ(plan->frames[0].window, plan->frames[1].window);
    EXPECT_EQ(plan->frames[3].window, plan->frames[2].window);
    EXPECT_EQ(plan->shots[0].start, -0.5);
    EXPECT_EQ(plan->shots[0].end, 3.0);
}

TEST(PlanCrop, NoSamplesGiveTheCentre) {
    const auto plan = planCrop({}, hd, {1, 1}, {0.0, 0.5});
    ASSERT_TRUE(plan) << plan.error().description;
    EXPECT_EQ(plan->frames[1].window, (PixelRect{420, 0, 1080, 1080}));
    ASSERT_EQ(plan->shots.size(), 1u);
    EXPECT_EQ(plan->shots[0], (PlannedShot{0.0, 0.5, CameraMode::still}));
}

TEST(PlanCrop, RefusesInputItCannotPlan) {
    const std::vector<Sample> twoSamples{{1.0, 0, {}, {}}, {0.5, 0, {}, {}}};
    const std::vector<Sample> badBox{{0.0, 0, {Observation(NAN, 0, 0.1, 0.1, 0.9)}, {}}};
    const std::vector<Sample> badTime{{INFINITY, 0, {}, {}}};
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        Size source, aspect;
        std::vector<double> frameTimes;
        std::string message;
    };
    const Case cases[] = {
        {"empty source",
         {},
         {0, 1080},
         {9, 16},
         {},
         "the source size must be positive, not 0x1080"},
        {"zero aspect", {}, hd, {9, 0}, {}, "the target aspect must be positive, not 9:0"},
        {"samples out of order",
         twoSamples,
         hd,
         {9, 16},
         {},
         "sample 1 is earlier (0.5 s) than the one before (1 s)"},
        {"a box with NaN",
         badBox,
         hd,
         {9, 16},
         {},
         "sample 0 has a box with a number that is not finite"},
        {"infinite sample time",
         badTime,
         hd,
         {9, 16},
         {},
         "sample 0 has a time or scene score that is not a finite number"},
        {"frame times out of order",
         {},
         hd,
         {9, 16},
         {0.2, 0.1},
         "frame time 1 (0.1 s) is earlier than the one before (0.2 s)"},
        {"NaN frame time", {}, hd, {9, 16}, {0.0, NAN}, "frame time 1 is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planCrop(c.samples, c.source, c.aspect, c.frameTimes);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().description, c.message);
    }
}

// The edge bands of an analysis frame (960 x 540, half the source) with bars of `rows` rows above
// and below and `columns` columns either side.
EdgeBands barsOf(int rows, int columns = 0) {
    EdgeBands b;
    b.picture = {960, 540};
    b.top.depth = b.bottom.depth = rows;
    b.left.depth = b.right.depth = columns;
    return b;
}

TEST(PlanCrop, EveryWindowAndViewLiesInsideItsShotsPicture) {
    // A film with bars about 138 px deep (69 flat rows of the analysis's 960 x 540 frames, and a
    // row blended): the picture is 1920 x 800 from y 140. Faces near the picture's top-left
    // corner and, for the fill, two far apart.
    struct Case {
        const char* name;
        Size aspect;
        Fill fill;
        std::function<std::vector<Observation>(double)> faces;
        EdgeBands bands;
        PixelRect area;
        Size window;  // every frame's window (or view)
        Size output;
    };
    const auto corner = [](double) {
        return std::vector{Observation{0.01, 0.14, 0.05, 0.09, 0.9}};
    };
    const auto apart = [](double) { return std::vector{face(200), face(1500)}; };
    const Case cases[] = {
        {"letterbox, 9:16",
         portrait,
         Fill::none,
         corner,
         barsOf(69),
         {0, 140, 1920, 800},
         {450, 800},
         {450, 800}},
        {"letterbox, 1:1",
         {1, 1},
         Fill::none,
         corner,
         barsOf(69),
         {0, 140, 1920, 800},
         {800, 800},
         {800, 800}},
        {"letterbox, 16:9",
         {16, 9},
         Fill::none,
         corner,
         barsOf(69),
         {0, 140, 1920, 800},
         {1422, 800},
         {1422, 800}},
        {"letterbox, 9:16, blurred fill",
         portrait,
         Fill::blur,
         apart,
         barsOf(69),
         {0, 140, 1920, 800},
         {1492, 800},
         {450, 800}},
        // 4:3 in 16:9: bars of about 240 px at the sides.
        {"pillarbox, 9:16",
         portrait,
         Fill::none,
         corner,
         barsOf(0, 120),
         {242, 0, 1436, 1080},
         {606, 1080},
         {606, 1080}},
        {"both, 1:1",
         {1, 1},
         Fill::none,
         corner,
         barsOf(69, 120),
         {242, 140, 1436, 800},
         {800, 800},
         {800, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropSettings settings;
        settings.fill = c.fill;
        const auto input = samples(3, c.faces);
        const auto plan = planCrop(input, hd, c.aspect, frames(3), settings, {},
                                   std::vector(input.size(), c.bands));
        ASSERT_TRUE(plan) << plan.error().description;
        EXPECT_EQ(plan->output, c.output);
        ASSERT_EQ(plan->shots.size(), 1u);
        EXPECT_EQ(plan->shots[0].picture, c.area);
        for (const PlannedFrame& f : plan->frames) {
            EXPECT_EQ(f.window.width, c.window.width);
            EXPECT_EQ(f.window.height, c.window.height);
            EXPECT_TRUE(f.window.x >= c.area.x && f.window.y >= c.area.y &&
                        f.window.x + f.window.width <= c.area.x + c.area.width &&
                        f.window.y + f.window.height <= c.area.y + c.area.height)
                << f.window.x << ", " << f.window.y;
            EXPECT_EQ(f.window.x % 2 + f.window.y % 2, 0);
            // A blurred fill around the placed view is made from the picture, not the bars.
            EXPECT_EQ(f.fillFrom, c.fill == Fill::blur ? c.area : PixelRect{});
        }
        // The path says where the fill comes from, and reads back as planned.
        const auto read = decodePlan(encodePlan(*plan));
        ASSERT_TRUE(read) << read.error().description;
        EXPECT_EQ(read->frames, plan->frames);
    }
}

TEST(PlanCrop, TheOutputHasTheWindowMostSamplesHaveAndOtherWindowsAreScaledIntoIt) {
    // A shot with bars and a shot without them, cut at 2.9 s (the sample at 3 s): the output
    // is the window of the longer shot, the other shot's window covers it whole, scaled.
    struct Case {
        const char* name;
        bool barsFirst;  // the bars in the first shot (0 to 2.9 s), else in the second
        double seconds;  // the video's length
        Size output;
    };
    const Case cases[] = {
        {"bars in the first, shorter, shot", true, 8, {606, 1080}},
        {"bars in the second, longer, shot", false, 8, {450, 800}},
        {"bars in the first, longer, shot", true, 4, {450, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = samples(c.seconds, [](double) { return std::vector{face(900)}; }, {3.0});
        std::vector<EdgeBands> bands;
        for (const Sample& s : input) {
            bands.push_back(barsOf((s.timeSeconds() < 3) == c.barsFirst ? 69 : 0));
        }
        const auto plan = planCrop(input, hd, portrait, frames(c.seconds), {}, {2.9}, bands);
        ASSERT_TRUE(plan) << plan.error().description;
        EXPECT_EQ(plan->output, c.output);
        ASSERT_EQ(plan->shots.size(), 2u);
        const PixelRect letterbox{0, 140, 1920, 800};
        EXPECT_EQ(plan->shots[0].picture, c.barsFirst ? letterbox : PixelRect{});
        EXPECT_EQ(plan->shots[1].picture, c.barsFirst ? PixelRect{} : letterbox);
        for (const PlannedFrame& f : plan->frames) {
            SCOPED_TRACE(f.time);
            const bool bars = (f.time < 2.9 - 1e-9) == c.barsFirst;
            EXPECT_EQ(f.window.height, bars ? 800 : 1080);
            const PixelRect whole{0, 0, c.output.width, c.output.height};
            EXPECT_EQ(f.placement, f.window.height == c.output.height ? PixelRect{} : whole);
        }
        // The path names each shot's picture and reads back as it was planned.
        const auto read = decodePlan(encodePlan(*plan));
        ASSERT_TRUE(read) << read.error().description;
        EXPECT_EQ(read->shots, plan->shots);
        EXPECT_EQ(read->frames, plan->frames);
    }
}

TEST(PlanCrop, AWindowFollowingAFaceAtTheEdgeOfAGlidingPictureShowsLittleBeyondIt) {
    // A picture 1100 px wide gliding out and back over a black canvas in 12 s (no bars: its side
    // bands move), the face 40 px inside its left or its right edge. Each sample's bands tell where
    // the picture is; the window holding the face shows little of the black beyond the picture's
    // edge, where centring the face would show about 200 px of it.
    struct Case {
        const char* name;
        bool leftEdge;  // the face near the picture's left edge, else its right one
    };
    const auto pictureLeft = [](double t) { return 410 + 410 * std::sin(2 * M_PI * t / 12); };
    for (const Case c :
         {Case{"face at the left edge", true}, Case{"face at the right edge", false}}) {
        SCOPED_TRACE(c.name);
        const auto faceLeft = [&](double t) {
            return c.leftEdge ? pictureLeft(t) + 40 : pictureLeft(t) + 1100 - 40 - 120;
        };
        const auto input = samples(12, [&](double t) { return std::vector{face(faceLeft(t))}; });
        std::vector<EdgeBands> bands;
        for (const Sample& s : input) {
            EdgeBands b = barsOf(0);  // 960 x 540: half the source
            b.left.depth = int(pictureLeft(s.timeSeconds()) / 2);
            b.right.depth = int((1920 - pictureLeft(s.timeSeconds()) - 1100) / 2);
            bands.push_back(b);
        }
        // The columns of black a window shows beside the picture, on average over the frames.
        const auto black = [&](const CropPlan& plan) {
            double columns = 0;
            for (const PlannedFrame& f : plan.frames) {
                const double left = pictureLeft(f.time), right = left + 1100;
                columns += std::max(0.0, left - f.window.x) +
                           std::max(0.0, f.window.x + f.window.width - right);
            }
            return columns / double(plan.frames.size());
        };
        const auto plain = planCrop(input, hd, portrait, frames(12));
        const auto banded = planCrop(input, hd, portrait, frames(12), {}, {}, bands);
        ASSERT_TRUE(plain && banded);
        ASSERT_EQ(banded->shots.size(), 1u);
        EXPECT_EQ(banded->shots[0].picture, PixelRect{});  // no bars
        EXPECT_GT(black(*plain), 100.0);
        EXPECT_LT(black(*banded), 10.0);
        // The face kept while samples see it (after the last one the window holds still, as every
        // window does, and the face, moving on, can leave it sooner near the window's edge).
        for (const PlannedFrame& f : banded->frames) {
            if (f.time > input.back().timeSeconds()) break;
            SCOPED_TRACE(f.time);
            EXPECT_LE(f.window.x, faceLeft(f.time));
            EXPECT_GE(f.window.x + f.window.width, faceLeft(f.time) + 120);
        }
    }
}

TEST(PlanCrop, WithoutBarsThePlanIsThePlanWithoutBands) {
    // Bands that are no bars (a dark band on one side, none at all, too thin): the same plan,
    // byte for byte, for every shape and fill.
    const auto input = samples(
        6,
        [](double t) {
            return t < 3 ? std::vector{face(200), face(1500)} : std::vector{face(100 + 200 * t)};
        },
        {3.0});
    EdgeBands oneSide = barsOf(0);
    oneSide.left.depth = 100;
    const EdgeBands none[] = {barsOf(0), oneSide, barsOf(2, 2)};
    for (const Size aspect : {portrait, Size{1, 1}, Size{4, 5}}) {
        for (const Fill fill : {Fill::none, Fill::blur}) {
            for (const EdgeBands& b : none) {
                SCOPED_TRACE(std::to_string(aspect.width) + ":" + std::to_string(aspect.height) +
                             " " + std::string(fillName(fill)));
                CropSettings settings;
                settings.fill = fill;
                const auto plain = planCrop(input, hd, aspect, frames(6), settings, {2.9});
                const auto banded = planCrop(input, hd, aspect, frames(6), settings, {2.9},
                                             std::vector(input.size(), b));
                ASSERT_TRUE(plain && banded);
                EXPECT_EQ(encodePlan(*banded), encodePlan(*plain));
            }
        }
    }
}

TEST(EncodePlan, FramesAndShotsAsJson) {
    CropPlan plan;
    plan.frames = {{0.0, {656, 0, 608, 1080}, {}}, {1 / 30.0, {657, 0, 608, 1080}, {}}};
    plan.shots = {{0.0, 0.5, CameraMode::still}, {0.5, 1.25, CameraMode::follow}};
    EXPECT_EQ(encodePlan(plan),
              "{\"frames\":[{\"time\":0,\"x\":656,\"y\":0,\"width\":608,\"height\":1080},"
              "{\"time\":0.03333333333333333,\"x\":657,\"y\":0,\"width\":608,\"height\":1080}],"
              "\"shots\":[{\"start\":0,\"end\":0.5,\"mode\":\"still\"},"
              "{\"start\":0.5,\"end\":1.25,\"mode\":\"follow\"}]}");
    EXPECT_EQ(encodePlan({}), "{\"frames\":[],\"shots\":[]}");
    plan.source = {1920, 1080};
    EXPECT_TRUE(encodePlan(plan).starts_with(
        "{\"source\":{\"width\":1920,\"height\":1080},\"frames\":[{\"time\":0,"));
}

TEST(EncodePlan, TheFillAfterTheSourceAndEachPlacementAfterItsWindow) {
    CropPlan plan;
    plan.frames = {{0.0, {260, 0, 1400, 1080}, {0, 306, 606, 466}}, {0.5, {656, 0, 606, 1080}, {}}};
    plan.shots = {{0.0, 1.0, CameraMode::still}};
    plan.source = {1920, 1080};
    plan.output = {606, 1080};
    plan.fill = Fill::blur;
    EXPECT_EQ(encodePlan(plan),
              "{\"source\":{\"width\":1920,\"height\":1080},"
              "\"output\":{\"width\":606,\"height\":1080},\"fill\":\"blur\","
              "\"frames\":[{\"time\":0,\"x\":260,\"y\":0,\"width\":1400,\"height\":1080,"
              "\"output\":{\"x\":0,\"y\":306,\"width\":606,\"height\":466}},"
              "{\"time\":0.5,\"x\":656,\"y\":0,\"width\":606,\"height\":1080}],"
              "\"shots\":[{\"start\":0,\"end\":1,\"mode\":\"still\"}]}");
    // A film's picture inside bars: the fill is made from it, as the frame says after its place.
    plan.frames[0].fillFrom = {0, 140, 1920, 800};
    EXPECT_NE(
        encodePlan(plan).find("\"output\":{\"x\":0,\"y\":306,\"width\":606,\"height\":466},"
                              "\"fillFrom\":{\"x\":0,\"y\":140,\"width\":1920,\"height\":800}},"
                              "{\"time\":0.5,"),
        std::string::npos);
    plan.frames[0].fillFrom = {};
    // Without a source and without a fill (views on black): none of the three members.
    plan.source = {};
    plan.fill = Fill::none;
    EXPECT_TRUE(encodePlan(plan).starts_with("{\"frames\":[{\"time\":0,\"x\":260,"));
}

}  // namespace
}  // namespace autoframe
