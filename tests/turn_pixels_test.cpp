// Turning stored pixels upright, one byte a pixel (a plane) or three (packed BGR).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/turn_pixels.h"

namespace autoframe {
namespace {

// Stored 3x2, rows padded by a pixel:   1 2 3
//                                       4 5 6
// Each case gives the upright rows, without padding, by the number of each stored pixel.
struct Case {
    const char* name;
    Orientation turn;
    std::vector<std::uint8_t> expected;
};
const Case cases[] = {
    {"upright", {1, 0, 0, 1}, {1, 2, 3, 4, 5, 6}},
    {"turned right", {0, 1, -1, 0}, {4, 1, 5, 2, 6, 3}},
    {"upside down", {-1, 0, 0, -1}, {6, 5, 4, 3, 2, 1}},
    {"turned left", {0, -1, 1, 0}, {3, 6, 2, 5, 1, 4}},
    {"mirrored", {-1, 0, 0, 1}, {3, 2, 1, 6, 5, 4}},
    {"flipped", {1, 0, 0, -1}, {4, 5, 6, 1, 2, 3}},
    {"transposed", {0, 1, 1, 0}, {1, 4, 2, 5, 3, 6}},
    {"anti-transposed", {0, -1, -1, 0}, {6, 3, 5, 2, 4, 1}},
};

TEST(TurnPixels, MovesEveryPixelOfAPlaneWhereTheTurnShowsIt) {
    const std::uint8_t stored[] = {1, 2, 3, 99, 4, 5, 6, 99};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int uprightWidth = c.turn.swapsSides() ? 2 : 3;
        std::vector<std::uint8_t> upright(6, 0);
        turnPixels<1>(stored, 4, 3, 2, c.turn, upright.data(), uprightWidth);
        EXPECT_EQ(upright, c.expected);
    }
}

// Packed pixels move whole: the three bytes of a pixel stay together and in their order.
TEST(TurnPixels, MovesPackedPixelsWholeWhereTheTurnShowsThem) {
    // Pixel n is the bytes n, 10 + n, 20 + n; rows padded by three bytes.
    std::vector<std::uint8_t> stored;
    for (int row = 0; row < 2; ++row) {
        for (int n = 3 * row + 1; n <= 3 * row + 3; ++n) {
            stored.insert(stored.end(),
                          {std::uint8_t(n), std::uint8_t(10 + n), std::uint8_t(20 + n)});
        }
        stored.insert(stored.end(), {99, 99, 99});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int uprightWidth = c.turn.swapsSides() ? 2 : 3;
        std::vector<std::uint8_t> upright(18, 0);
        turnPixels<3>(stored.data(), 12, 3, 2, c.turn, upright.data(), uprightWidth * 3);
        std::vector<std::uint8_t> expected;
        for (const std::uint8_t n : c.expected) {
            expected.insert(expected.end(), {n, std::uint8_t(10 + n), std::uint8_t(20 + n)});
        }
        EXPECT_EQ(upright, expected);
    }
}

// The destination's rows may be padded too: the padding is left as it was.
TEST(TurnPixels, LeavesTheDestinationsRowPaddingAlone) {
    const std::uint8_t stored[] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int uprightWidth = c.turn.swapsSides() ? 2 : 3;
        const int uprightHeight = c.turn.swapsSides() ? 3 : 2;
        const int stride = uprightWidth + 2;
        std::vector<std::uint8_t> upright(std::size_t(stride * uprightHeight), 77);
        turnPixels<1>(stored, 3, 3, 2, c.turn, upright.data(), stride);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < uprightHeight; ++y) {
            for (int x = 0; x < uprightWidth; ++x)
                expected.push_back(c.expected[y * uprightWidth + x]);
            expected.insert(expected.end(), {77, 77});
        }
        EXPECT_EQ(upright, expected);
    }
}

}  // namespace
}  // namespace autoframe
