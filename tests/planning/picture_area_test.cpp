#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "planning/picture_area.h"

namespace autoframe {
namespace {

using Colour = std::array<std::uint8_t, 3>;  // B, G, R

// A `width` x `height` frame whose pixel (x, y) has the colour `at` gives.
Frame frameOf(int width, int height, const std::function<Colour(int, int)>& at) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bgr.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = at(x, y);
            for (int k = 0; k < 3; ++k) frame.bgr[(std::size_t(y) * width + x) * 3 + k] = c[k];
        }
    }
    return frame;
}

// A busy picture (a different one for each `seed`), times `gain`.
Colour busy(int x, int y, int seed, double gain = 1.0) {
    std::uint32_t v = std::uint32_t(x * 7919 + y * 104729 + seed * 15485863);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    const auto level = [&](int shift) { return std::uint8_t(((v >> shift) & 0xff) * gain); };
    return {level(0), level(8), level(16)};
}

// Black with a little compression noise: 0 to 2.
Colour noisyBlack(int x, int y) { return {std::uint8_t((x + y) % 3), 1, std::uint8_t(x % 2)}; }

// The picture `seed` inside [left, right) x [top, bottom), `bar` elsewhere.
std::function<Colour(int, int)> boxed(int left, int top, int right, int bottom, int seed,
                                      std::function<Colour(int, int)> bar = noisyBlack) {
    return [=](int x, int y) {
        if (x >= left && x < right && y >= top && y < bottom) return busy(x, y, seed);
        return bar(x, y);
    };
}

TEST(PictureArea, BarsThatStayOverTheShotAndNothingElse) {
    constexpr Size picture{192, 108};
    const PixelRect whole{0, 0, 192, 108};
    struct Case {
        std::string name;
        std::vector<std::function<Colour(int, int)>> frames;
        Size frameSize;  // the analysis's frames: the picture, or the picture scaled down
        PixelRect area;
    };
    const auto flat = [](Colour c) { return [c](int, int) { return c; }; };
    const auto nightSky = [](int x, int y) {
        // A dark picture: black sky with faint stars above, dim ground below.
        if (y < 30) return (x * 31 + y * 17) % 23 == 0 ? Colour{90, 90, 90} : Colour{0, 0, 0};
        return busy(x, y, 9, 0.12);
    };
    const std::vector<Case> cases{
        // Where bar and picture meet, video blends them: each bar is taken to reach a line further,
        // then to the next even pixel (bars of 14 rows: the picture from row 16 to row 91).
        {"letterbox",
         {boxed(0, 14, 192, 94, 1), boxed(0, 14, 192, 94, 2)},
         picture,
         {0, 16, 192, 76}},
        // Bars of an odd depth: the area still starts and ends on even rows.
        {"letterbox, odd bars",
         {boxed(0, 13, 192, 95, 1), boxed(0, 13, 192, 95, 2)},
         picture,
         {0, 14, 192, 80}},
        {"pillarbox",
         {boxed(24, 0, 168, 108, 1), boxed(24, 0, 168, 108, 2)},
         picture,
         {26, 0, 140, 108}},
        {"both",
         {boxed(20, 10, 172, 98, 1), boxed(20, 10, 172, 98, 3)},
         picture,
         {22, 12, 148, 84}},
        {"flat grey-blue bars",
         {boxed(0, 12, 192, 96, 1, flat({120, 60, 40})),
          boxed(0, 12, 192, 96, 4, flat({120, 60, 40}))},
         picture,
         {0, 14, 192, 80}},
        // The analysis's frames are half the picture's size: a line is two pixels.
        {"letterbox, frames scaled down",
         {boxed(0, 7, 96, 47, 1), boxed(0, 7, 96, 47, 2)},
         {96, 54},
         {0, 16, 192, 76}},
        // A film with bars whose shot fades in from black: the bars are still bars.
        {"letterbox fading in",
         {flat({0, 0, 0}), boxed(0, 14, 192, 94, 1), boxed(0, 14, 192, 94, 2)},
         picture,
         {0, 16, 192, 76}},
        {"bars that change colour",
         {boxed(0, 14, 192, 94, 1), boxed(0, 14, 192, 94, 2, flat({200, 200, 200}))},
         picture,
         whole},
        {"a night shot", {nightSky, nightSky}, picture, whole},
        {"a fade from black",
         {flat({0, 0, 0}), [](int x, int y) { return busy(x, y, 5, 0.15); },
          [](int x, int y) { return busy(x, y, 5); }},
         picture,
         whole},
        // On a black canvas: centred, then off the left edge, then off the right one.
        {"a picture gliding past the edges",
         {boxed(30, 0, 162, 108, 1), boxed(0, 0, 132, 108, 1), boxed(60, 0, 192, 108, 1)},
         picture,
         whole},
        // A band deeper on one side (a dark sky above the picture): the bars are the shallower.
        {"bars and a dark band below",
         {boxed(0, 14, 192, 78, 1), boxed(0, 14, 192, 78, 2)},
         picture,
         {0, 16, 192, 76}},
        // Black on one side only is no bar.
        {"a dark band on one side",
         {boxed(0, 0, 150, 108, 1), boxed(0, 0, 150, 108, 2)},
         picture,
         whole},
        {"one flat colour", {flat({30, 140, 30}), flat({30, 140, 30})}, picture, whole},
        {"black", {flat({0, 0, 0})}, picture, whole},
        {"a small picture in the middle", {boxed(80, 42, 112, 66, 1)}, picture, whole},
        {"no frames", {}, picture, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EdgeBands> bands;
        for (const auto& at : c.frames) {
            bands.push_back(edgeBandsOf(frameOf(c.frameSize.width, c.frameSize.height, at)));
        }
        EXPECT_EQ(pictureArea(bands, picture), c.area);
    }
}

// The bands a frame leaves: depth and colour from each edge.
TEST(PictureArea, BandsOfAFrame) {
    const Frame frame = frameOf(64, 48, boxed(5, 6, 60, 40, 1, [](int, int) {
                                    return Colour{10, 20, 30};
                                }));
    const EdgeBands bands = edgeBandsOf(frame);
    EXPECT_EQ(bands.picture, (Size{64, 48}));
    EXPECT_EQ(bands.top, (EdgeBand{6, {10, 20, 30}}));
    EXPECT_EQ(bands.bottom.depth, 8);
    EXPECT_EQ(bands.left.depth, 5);
    EXPECT_EQ(bands.right.depth, 4);
    // A frame without pixels leaves nothing to go by.
    EXPECT_EQ(edgeBandsOf(Frame{}), EdgeBands{});
}

}  // namespace
}  // namespace autoframe
