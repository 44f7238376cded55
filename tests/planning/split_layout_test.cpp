#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "planning/crop_path_reader.h"
#include "planning/crop_plan.h"
#include "planning/split_layout.h"
#include "tests/planning/planning_samples.h"

namespace autoframe {
namespace {

constexpr Size hd{1920, 1080};

using planning_samples::frames;
using planning_samples::samples;

Observation face(double left, double width = 160, double confidence = 0.9) {
    return planning_samples::face(left, width, confidence);
}

bool holds(const PixelRect& view, const Observation& o) {
    const double left = o.x() * hd.width, right = (o.x() + o.width()) * hd.width;
    const double top = o.y() * hd.height, bottom = (o.y() + o.height()) * hd.height;
    return left >= view.x && right <= view.x + view.width && top >= view.y &&
           bottom <= view.y + view.height;
}

std::vector<Subject> subjects(const std::vector<Observation>& faces) {
    return subjectsOf(Sample(0, 0, faces, {}), hd, CropSettings{});
}

TEST(SplitSides, ApartWhereNoWindowHoldsBothOfTheTwoThatCount) {
    const PixelRect window{0, 0, 606, 1080};
    struct Case {
        const char* name;
        std::vector<Observation> faces;
        Apartness state;
        std::optional<double> line;     // where there are two sides
        Size panelView = {1212, 1080};  // the largest view of a 606 x 540 panel
    };
    const Case cases[] = {
        {"two people 960 apart", {face(300), face(1260)}, Apartness::apart, 860},
        {"two people side by side", {face(700), face(900)}, Apartness::together, 880},
        {"nobody", {}, Apartness::unknown, std::nullopt},
        // One window holds everyone who counts: the plain crop, not a split waiting to happen.
        {"one person", {face(700)}, Apartness::together, std::nullopt},
        {"a face a fifth as wide far off does not count",
         {face(300, 200), face(1500, 40)},
         Apartness::together,
         std::nullopt},
        // A panel would cut a side the window shows whole (half as tall as the output).
        {"apart, a side taller than a panel's largest view",
         {face(300, 400), face(1300, 400)},
         Apartness::together,
         1000,
         {1920, 360}},
        {"three: parted at the widest gap",
         {face(200), face(400), face(1500)},
         Apartness::apart,
         1030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sides sides = sidesOf(subjects(c.faces), window, c.panelView, true, CropSettings{});
        EXPECT_EQ(sides.state, c.state);
        ASSERT_EQ(sides.line.has_value(), c.line.has_value());
        if (c.line) {
            EXPECT_DOUBLE_EQ(*sides.line, *c.line);
        }
    }
}

TEST(SplitLayout, ChangesOnlyForStatesThatLastAndNeverFlickers) {
    constexpr auto A = Apartness::apart, T = Apartness::together, U = Apartness::unknown;
    struct Case {
        const char* name;
        std::vector<Apartness> states;  // one a second, the shot ending after the last
        std::string split;              // per sample: 's' split, '.' one window
        double hold = 2.0;
    };
    const Case cases[] = {
        {"apart throughout", {A, A, A, A, A}, "sssss"},
        {"together throughout", {T, T, T, T, T}, "....."},
        {"nothing said: one window", {U, U, U}, "..."},
        {"a moment together inside an apart shot", {A, A, A, T, A, A, A}, "sssssss"},
        {"leaning in and out every second", {A, T, A, T, A, T, A, T}, "ssssssss"},
        {"coming together for good", {A, A, A, T, T, T, T}, "sss...."},
        {"a brief start takes the lasting layout after it", {T, A, A, A, A}, "sssss"},
        {"samples saying nothing keep the state before", {A, A, U, U, U, A}, "ssssss"},
        {"a first unknown takes the first state said", {U, T, T, T}, "...."},
        {"a shot briefer than the hold keeps its first state", {A}, "s"},
        // Where no state lasts the hold, the shot shows the one it is in longer, not its first.
        {"mostly together, apart at scattered samples", {A, T, T, A, T, T}, "......", 3.0},
        {"mostly apart, together at scattered samples", {T, A, A, T, A, A}, "ssssss", 3.0},
        {"as long in each: the first", {A, T, A, T}, "ssss", 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times;
        for (std::size_t i = 0; i < c.states.size(); ++i) times.push_back(double(i));
        const auto split = splitLayout(times, double(times.size()), c.states, c.hold);
        std::string shown;
        for (bool s : split) shown += s ? 's' : '.';
        EXPECT_EQ(shown, c.split);
    }
}

TEST(SplitPanels, StackedForTallSideBySideForWideOnEvenPixels) {
    struct Case {
        const char* name;
        Size output;
        PixelRect first, second;
    };
    const Case cases[] = {
        {"9:16", {606, 1080}, {0, 0, 606, 540}, {0, 540, 606, 540}},
        {"an even side of odd halves", {608, 1078}, {0, 0, 608, 538}, {0, 538, 608, 540}},
        {"square: stacked", {1080, 1080}, {0, 0, 1080, 540}, {0, 540, 1080, 540}},
        {"16:9", {1920, 1080}, {0, 0, 960, 1080}, {960, 0, 960, 1080}},
        {"wide of odd halves", {1918, 606}, {0, 0, 958, 606}, {958, 0, 960, 606}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto panels = splitPanels(c.output);
        EXPECT_EQ(panels[0], c.first);
        EXPECT_EQ(panels[1], c.second);
    }
}

// Two people apart for 4 s, then (after a cut) side by side for 4 s; one of them leaning to the
// other for 0.6 s inside the first shot, the other missed at one sample before.
std::vector<Sample> interview() {
    return samples(8,
                   [](double t) {
                       if (t >= 4) return std::vector<Observation>{face(820), face(1000)};
                       if (std::abs(t - 1) < 1e-9) return std::vector<Observation>{face(300)};
                       if (t >= 2 && t < 2.6) return std::vector<Observation>{face(620), face(840)};
                       return std::vector<Observation>{face(300), face(1400)};
                   },
                   {4.0});
}

TEST(PlanSplit, TwoPeopleApartGetAPanelEachTogetherOneWindowChangingAtTheCut) {
    CropSettings settings;
    settings.fill = Fill::split;
    for (const Size aspect : {Size{9, 16}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(aspect.width) + ":" + std::to_string(aspect.height));
        const auto plan = planCrop(interview(), hd, aspect, frames(8), settings, {});
        ASSERT_TRUE(plan.has_value()) << plan.error().description;
        const auto panels = splitPanels(plan->output);
        for (const PlannedFrame& f : plan->frames) {
            SCOPED_TRACE(f.time);
            if (f.time >= 4) {
                EXPECT_TRUE(f.wholeOutput());
                continue;
            }
            const auto views = f.views();
            ASSERT_EQ(views.size(), 2u);
            for (int side : {0, 1}) {
                const PixelRect& v = views[std::size_t(side)].view;
                const PixelRect& p = views[std::size_t(side)].output;
                EXPECT_EQ(p, panels[std::size_t(side)]);
                // The panel's shape, on even pixels, inside the picture.
                EXPECT_NEAR(double(v.width) / v.height, double(p.width) / p.height, 0.01);
                EXPECT_EQ(v.x % 2 + v.y % 2 + v.width % 2 + v.height % 2, 0);
                EXPECT_TRUE(v.x >= 0 && v.y >= 0 && v.x + v.width <= hd.width &&
                            v.y + v.height <= hd.height);
            }
            // Each holds its person, away from the lean (which the smoothed views ease into).
            if (f.time < 1.4 || f.time >= 3.2) {
                EXPECT_TRUE(holds(views[0].view, face(300)));
                EXPECT_TRUE(holds(views[1].view, face(1400)));
            }
        }
    }
}

TEST(PlanSplit, ChangesNothingWhereOneWindowHoldsTheSubjects) {
    struct Case {
        const char* name;
        std::function<std::vector<Observation>(double)> faces;
    };
    const Case cases[] = {
        {"two people side by side, gliding",
         [](double t) {
             return std::vector<Observation>{face(700 + 20 * t), face(900 + 20 * t)};
         }},
        // A lone person, a second one far off found at one sample only: the shot was split from
        // its first frame to its last for it.
        {"one person, a second far off at one sample",
         [](double t) {
             std::vector<Observation> faces{face(700 + 20 * t, 240)};
             if (std::abs(t - 2.4) < 1e-9) faces.push_back(face(1600));
             return faces;
         }},
        // Two side by side and a third far off found now and then (apart at the first sample
        // and for a fifth of the shot, never for the hold): the shot was split throughout.
        {"two side by side, a third far off at scattered samples",
         [](double t) {
             std::vector<Observation> faces{face(700), face(900)};
             if (int(std::lround(t * 5)) % 5 == 0) faces.push_back(face(1600));
             return faces;
         }},
    };
    CropSettings split;
    split.fill = Fill::split;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shot = samples(6, c.faces);
        for (const Size aspect : {Size{9, 16}, Size{1, 1}}) {
            SCOPED_TRACE(std::to_string(aspect.width) + ":" + std::to_string(aspect.height));
            const auto a = planCrop(shot, hd, aspect, frames(6), split, {});
            const auto b = planCrop(shot, hd, aspect, frames(6), CropSettings{}, {});
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->frames, b->frames);
            EXPECT_EQ(a->shots, b->shots);
        }
    }
}

// Two people standing apart, found as bodies (no face) 1040 pixels tall: at 1:1 a panel half the
// output's height has a view 960 pixels tall at most (the whole picture's width), which would cut
// both where the 1080-pixel window shows one whole; at 9:16 a panel's view may be 1080 tall.
TEST(PlanSplit, NoSplitWhereAPanelWouldCutItsSide) {
    const auto body = [](double left) {
        return Observation{left / 1920, 20.0 / 1080, 400.0 / 1920, 1040.0 / 1080, 0.9};
    };
    std::vector<Sample> standing;
    for (int i = 0; i < 30; ++i) {
        standing.emplace_back(i / 5.0, i == 0 ? 0.0 : 0.01, std::vector<Observation>{},
                              std::vector<Observation>{body(200), body(1300)});
    }
    CropSettings split;
    split.fill = Fill::split;
    const auto square = planCrop(standing, hd, {1, 1}, frames(6), split, {});
    const auto plain = planCrop(standing, hd, {1, 1}, frames(6), CropSettings{}, {});
    ASSERT_TRUE(square && plain);
    EXPECT_EQ(square->frames, plain->frames);
    const auto tall = planCrop(standing, hd, {9, 16}, frames(6), split, {});
    ASSERT_TRUE(tall.has_value());
    for (const PlannedFrame& f : tall->frames) {
        SCOPED_TRACE(f.time);
        ASSERT_EQ(f.views().size(), 2u);
        EXPECT_TRUE(holds(f.views()[0].view, body(200)));
        EXPECT_TRUE(holds(f.views()[1].view, body(1300)));
    }
}

TEST(PlanSplit, ASplitPathReadsBackAsWritten) {
    CropSettings settings;
    settings.fill = Fill::split;
    const auto plan = planCrop(interview(), hd, {9, 16}, frames(8), settings, {});
    ASSERT_TRUE(plan.has_value());
    const std::string json = encodePlan(*plan);
    EXPECT_NE(json.find("{\"time\":0,\"views\":[{\"x\":"), std::string::npos)
        << json.substr(0, 300);
    EXPECT_NE(json.find("\"fill\":\"split\""), std::string::npos);
    const auto back = decodePlan(json);
    ASSERT_TRUE(back.has_value()) << back.error().description;
    EXPECT_EQ(back->frames, plan->frames);
    EXPECT_EQ(back->shots, plan->shots);
    EXPECT_EQ(back->fill, Fill::split);
    EXPECT_EQ(back->output, plan->output);
    EXPECT_EQ(encodePlan(*back), json);
}

}  // namespace
}  // namespace autoframe
