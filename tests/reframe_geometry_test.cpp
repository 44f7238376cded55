// The reframe's geometry: upright windows back on stored pixels, snapping to whole pixels, the
// output size, the part of the picture behind a placed view and the pixels of that fill.
// Hand-made cases, no video.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/turn_pixels.h"
#include "platform/ffmpeg/render/crop_geometry.h"
#include "platform/ffmpeg/render/fill_pixels.h"

namespace autoframe::reframe {
namespace {

struct NamedTurn {
    const char* name;
    Orientation turn;
};

// The eight quarter turns, mirrored or not.
const NamedTurn allTurns[] = {
    {"upright", {1, 0, 0, 1}},       {"turned right", {0, 1, -1, 0}},
    {"upside down", {-1, 0, 0, -1}}, {"turned left", {0, -1, 1, 0}},
    {"mirrored", {-1, 0, 0, 1}},     {"flipped", {1, 0, 0, -1}},
    {"transposed", {0, 1, 1, 0}},    {"anti-transposed", {0, -1, -1, 0}},
};

TEST(StoredFractions, WindowOnAStoredPictureOf200x100) {
    struct Case {
        const char* name;
        Orientation turn;
        SourceWindow window;  // on the upright picture
        FractionRect expected;
    };
    // Upright 200x100 (or 100x200 when the turn swaps sides); the window spans x 10..40, y 20..60
    // of an upright 100x200 picture, or x 20..80, y 10..40 of an upright 200x100 one.
    const Case cases[] = {
        {"upright", {1, 0, 0, 1}, {20, 10, 60, 30}, {0.1, 0.1, 0.3, 0.3}},
        {"upside down", {-1, 0, 0, -1}, {20, 10, 60, 30}, {0.6, 0.6, 0.3, 0.3}},
        {"mirrored", {-1, 0, 0, 1}, {20, 10, 60, 30}, {0.6, 0.1, 0.3, 0.3}},
        {"flipped", {1, 0, 0, -1}, {20, 10, 60, 30}, {0.1, 0.6, 0.3, 0.3}},
        // Turned right: the stored top row is the upright right column.
        {"turned right", {0, 1, -1, 0}, {10, 20, 30, 40}, {0.1, 0.6, 0.2, 0.3}},
        {"turned left", {0, -1, 1, 0}, {10, 20, 30, 40}, {0.7, 0.1, 0.2, 0.3}},
        {"transposed", {0, 1, 1, 0}, {10, 20, 30, 40}, {0.1, 0.1, 0.2, 0.3}},
        {"anti-transposed", {0, -1, -1, 0}, {10, 20, 30, 40}, {0.7, 0.6, 0.2, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int uprightWidth = c.turn.swapsSides() ? 100 : 200;
        const int uprightHeight = c.turn.swapsSides() ? 200 : 100;
        const FractionRect got = storedFractions(c.window, uprightWidth, uprightHeight, c.turn);
        EXPECT_NEAR(got.x, c.expected.x, 1e-12);
        EXPECT_NEAR(got.y, c.expected.y, 1e-12);
        EXPECT_NEAR(got.width, c.expected.width, 1e-12);
        EXPECT_NEAR(got.height, c.expected.height, 1e-12);
    }
}

// A window of one upright pixel comes back to the stored pixel that turnPixels puts there: the
// two agree on every turn and every pixel.
TEST(StoredFractions, AgreesWithTurnPixelsOnEveryPixel) {
    constexpr int width = 5, height = 3;
    std::vector<std::uint8_t> stored(width * height);
    for (int i = 0; i < width * height; ++i) stored[i] = std::uint8_t(i);
    for (const NamedTurn& t : allTurns) {
        SCOPED_TRACE(t.name);
        const int uprightWidth = t.turn.swapsSides() ? height : width;
        const int uprightHeight = t.turn.swapsSides() ? width : height;
        std::vector<std::uint8_t> upright(width * height, 255);
        turnPixels<1>(stored.data(), width, width, height, t.turn, upright.data(), uprightWidth);
        for (int y = 0; y < uprightHeight; ++y) {
            for (int x = 0; x < uprightWidth; ++x) {
                const FractionRect f = storedFractions(SourceWindow{double(x), double(y), 1, 1},
                                                       uprightWidth, uprightHeight, t.turn);
                const PixelRect p = snapToPixels(f, width, height, 1, 1);
                ASSERT_EQ(p.width, 1);
                ASSERT_EQ(p.height, 1);
                EXPECT_EQ(upright[y * uprightWidth + x], stored[p.y * width + p.x])
                    << "upright pixel " << x << ", " << y;
            }
        }
    }
}

TEST(StoredFractions, PixelShapeStaysInTheFractions) {
    // 1440x1080 stored with 4:3 pixels shows as 1920x1080: the right half of the upright picture
    // is the right half of the stored one.
    const FractionRect f =
        storedFractions(SourceWindow{960, 0, 960, 1080}, 1920, 1080, Orientation{});
    EXPECT_EQ(snapToPixels(f, 1440, 1080, 2, 2), (PixelRect{720, 0, 720, 1080}));
}

TEST(SnapToPixels, RoundsAndMovesInside) {
    struct Case {
        const char* name;
        FractionRect fractions;  // of a 100x50 picture
        int grid;
        PixelRect expected;
    };
    const Case cases[] = {
        {"whole pixels stay", {0.1, 0.2, 0.5, 0.4}, 1, {10, 10, 50, 20}},
        {"size to the nearest pixel", {0.1, 0.2, 0.506, 0.41}, 1, {10, 10, 51, 21}},
        {"corner to the nearest grid point", {0.031, 0.058, 0.5, 0.4}, 2, {4, 2, 50, 20}},
        {"corner just below a grid point", {0.029, 0.022, 0.5, 0.4}, 2, {2, 2, 50, 20}},
        {"odd corner without a grid", {0.03, 0.06, 0.5, 0.4}, 1, {3, 3, 50, 20}},
        {"past the right and bottom edges", {0.8, 0.9, 0.5, 0.4}, 1, {50, 30, 50, 20}},
        {"past the edges onto the grid", {0.8, 0.9, 0.49, 0.38}, 2, {50, 30, 49, 19}},
        {"before the left and top edges", {-0.2, -0.1, 0.5, 0.4}, 2, {0, 0, 50, 20}},
        {"larger than the picture", {-0.1, -0.1, 1.5, 1.2}, 2, {0, 0, 100, 50}},
        {"thinner than a pixel", {0.5, 0.5, 0.001, 0.001}, 1, {50, 25, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapToPixels(c.fractions, 100, 50, c.grid, c.grid), c.expected);
    }
}

TEST(IsWindow, FiniteWithAPositiveSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        SourceWindow window;
        bool expected;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, true},    {{-5, -5, 0.5, 0.5}, true}, {{0, 0, 0, 1}, false},
        {{0, 0, 1, -1}, false},  {{nan, 0, 1, 1}, false},    {{0, inf, 1, 1}, false},
        {{0, 0, inf, 1}, false}, {{0, 0, 1, nan}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.x) + " " + std::to_string(c.window.y) + " " +
                     std::to_string(c.window.width) + " " + std::to_string(c.window.height));
        EXPECT_EQ(isWindow(c.window), c.expected);
    }
}

// The part of the upright picture that covers the output: centred, the output's shape, as large
// as the picture allows.
TEST(CoverWindow, TheLargestCentredWindowOfTheOutputsShape) {
    struct Case {
        const char* name;
        Size upright, output;
        SourceWindow expected;
    };
    const Case cases[] = {
        {"a tall output of a wide picture: its whole height",
         {1920, 1080},
         {606, 1080},
         {657, 0, 606, 1080}},
        {"scaled: the same shape at a third of the size",
         {1920, 1080},
         {202, 360},
         {657, 0, 606, 1080}},
        {"a wide output of a tall picture: its whole width",
         {1080, 1920},
         {1920, 1080},
         {0, 656.25, 1080, 607.5}},
        {"the picture's own shape: all of it", {1280, 720}, {640, 360}, {0, 0, 1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceWindow w = coverWindow(c.upright.width, c.upright.height, c.output);
        EXPECT_DOUBLE_EQ(w.x, c.expected.x);
        EXPECT_DOUBLE_EQ(w.y, c.expected.y);
        EXPECT_DOUBLE_EQ(w.width, c.expected.width);
        EXPECT_DOUBLE_EQ(w.height, c.expected.height);
    }
}

TEST(Placement, InsideTheOutputAndOutToEvenPixels) {
    const Size output{606, 1080};
    struct Case {
        PixelRect placement;
        bool inside;
        PixelRect even;
    };
    const Case cases[] = {
        {{0, 306, 606, 466}, true, {0, 306, 606, 466}},
        {{1, 307, 603, 465}, true, {0, 306, 604, 466}},  // odd corners and sides: out, never in
        {{0, 0, 606, 1080}, true, {0, 0, 606, 1080}},
        {{599, 1079, 7, 1}, true, {598, 1078, 8, 2}},
        {{2, 0, 606, 1080}, false, {}},  // past the right edge
        {{0, -2, 100, 100}, false, {}},
        {{0, 0, 0, 100}, false, {}},
    };
    for (const Case& c : cases) {
        const PixelRect& p = c.placement;
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                     std::to_string(p.width) + " " + std::to_string(p.height));
        EXPECT_EQ(liesInside(p, output), c.inside);
        if (c.inside) {
            EXPECT_EQ(onEvenPixels(p, output), c.even);
        }
    }
}

// The fill's blur: a flat plane stays flat to its edges; a step is spread further than one pass
// reaches, never further than all of them, the same amount on either side.
TEST(FillPixels, BlurSpreadsAStepSymmetricallyAndKeepsFlatPlanesFlat) {
    constexpr int width = 40, height = 8, stride = 48;
    const int reach = blurRadius * blurPasses;
    std::vector<std::uint8_t> flat(stride * height, 77);
    const auto flatBefore = flat;
    blurPlane(flat.data(), stride, width, height, blurRadius, blurPasses);
    EXPECT_EQ(flat, flatBefore);

    // Columns 0..19 at 40, 20..39 at 200; the bytes past the width are not touched.
    std::vector<std::uint8_t> step(stride * height, 9);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) step[std::size_t(y * stride + x)] = x < 20 ? 40 : 200;
    }
    blurPlane(step.data(), stride, width, height, blurRadius, blurPasses);
    for (int y = 0; y < height; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        const std::uint8_t* row = step.data() + y * stride;
        EXPECT_EQ(row[19 - reach], 40);
        EXPECT_EQ(row[20 + reach], 200);
        // Further than one pass reaches: the passes add up.
        EXPECT_GT(row[19 - 2 * blurRadius], 40);
        EXPECT_LT(row[20 + 2 * blurRadius], 200);
        for (int d = 0; d < reach; ++d) EXPECT_NEAR(row[19 - d] + row[20 + d], 240, 1) << d;
        for (int x = 1; x < width; ++x) EXPECT_LE(row[x - 1], row[x]) << x;
        for (int x = width; x < stride; ++x) EXPECT_EQ(row[x], 9) << x;
    }
}

// Darkening scales the distance from black (luma) or from neutral (chroma) to 55 %, the same
// amount either side, so that a colour keeps its hue.
TEST(FillPixels, DarkensTowardsBlackAndNeutral) {
    struct Case {
        int value, zero, expected;
        bool tenBit = false;
        int brightness256 = fillBrightness256;
    };
    const Case cases[] = {
        {16, 16, 16},
        {235, 16, 137},
        {0, 16, 7},
        {0, 0, 0},
        {255, 0, 140},
        {128, 128, 128},
        {240, 128, 190},
        {16, 128, 66},
        {129, 128, 129},
        {127, 128, 127},
        // 10-bit samples: black at 64 (limited range) or 0, neutral at 512; values above 255
        // are not cut to 8 bits.
        {940, 64, 546, true},
        {1023, 0, 563, true},
        {64, 512, 265, true},
        {513, 512, 513, true},
        // PQ's darkening: 940 from 64 to 180/256 of the distance.
        {940, 64, 680, true, pqFillBrightness256},
        {64, 512, 197, true, pqFillBrightness256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " from " + std::to_string(c.zero) +
                     (c.tenBit ? ", 10-bit" : "") + " at " + std::to_string(c.brightness256));
        if (c.tenBit) {
            std::uint16_t plane[] = {std::uint16_t(c.value), std::uint16_t(c.value)};
            darkenPlane(plane, 1, 1, 2, c.zero, c.brightness256);
            EXPECT_EQ(plane[0], c.expected);
            EXPECT_EQ(plane[1], c.expected);
        } else {
            std::uint8_t plane[] = {std::uint8_t(c.value), std::uint8_t(c.value)};
            darkenPlane(plane, 1, 1, 2, c.zero);
            EXPECT_EQ(plane[0], c.expected);
            EXPECT_EQ(plane[1], c.expected);
        }
    }
}

// 10-bit planes blur with their whole values: a step from 100 to 900 spreads symmetrically.
TEST(FillPixels, BlursTenBitSamplesWithoutCuttingThem) {
    constexpr int width = 40;
    std::vector<std::uint16_t> step(width);
    for (int x = 0; x < width; ++x) step[std::size_t(x)] = x < 20 ? 100 : 900;
    blurPlane(step.data(), width, width, 1, blurRadius, blurPasses);
    EXPECT_EQ(step[0], 100);
    EXPECT_EQ(step[width - 1], 900);
    for (int d = 0; d < blurRadius * blurPasses; ++d) {
        EXPECT_NEAR(step[std::size_t(19 - d)] + step[std::size_t(20 + d)], 1000, 1) << d;
    }
    for (int x = 1; x < width; ++x) EXPECT_LE(step[std::size_t(x - 1)], step[std::size_t(x)]) << x;
    EXPECT_GT(step[19], 255);
}

}  // namespace
}  // namespace autoframe::reframe
