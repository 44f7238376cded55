/*
 * Tests the OpenCV gray renderer through the signature it feeds: each frame becomes 24 by 14 gray
 * levels, 336 bytes in row order, and a frame that cannot be rendered gives 336 zeros. The cases
 * cover band order, stretching of any aspect ratio, the luma weights of the frame's colour matrix,
 * and malformed frames.
 */
#include <gtest/gtest.h>

#include "analysis/signature.h"
#include "platform/opencv/opencv_gray.h"
#include "tests/support.h"

namespace autoframe {
namespace {

using testing::grayFrame;

// 336 = 24 * 14, one byte per signature cell.
std::vector<std::uint8_t> filled(std::uint8_t level) {
    return std::vector<std::uint8_t>(336, level);
}

// What the signature takes from the OpenCV renderer: the frame at 24 x 14, or 336 zeros.
std::vector<std::uint8_t> gray24By14(const Frame& frame) {
    return signature(frame, OpenCvGrayRenderer{});
}

// A frame whose top `split` rows have one level and the rest another.
Frame twoBands(int width, int height, int split, std::uint8_t top, std::uint8_t bottom) {
    Frame frame = grayFrame(width, height, bottom);
    // Pixels take three bytes each, so the top split rows are split * width * 3 bytes.
    std::fill(frame.bgr.begin(), frame.bgr.begin() + std::ptrdiff_t(split) * width * 3, top);
    return frame;
}

TEST(OpenCvGray, RendersTheWholeFrameTopRowFirst) {
    {
        SCOPED_TRACE("top half black, bottom half white");
        // 270 of 540 rows is exactly half, so rows 0 to 6 of the 14 must be black and rows 7 to 13
        // white.
        const Signature s = gray24By14(twoBands(960, 540, 270, 0, 255));
        ASSERT_EQ(s.size(), 336u);
        for (int row = 0; row < 14; ++row) {
            for (int column = 0; column < 24; ++column) {
                EXPECT_EQ(s[std::size_t(row * 24 + column)], row < 7 ? 0 : 255)
                    << "row " << row << " column " << column;
            }
        }
    }
    for (auto [width, height] :
         {std::pair{960, 540}, std::pair{540, 960}, std::pair{7, 3}, std::pair{1, 1}}) {
        SCOPED_TRACE(::testing::Message() << "white " << width << "x" << height
                                          << " is stretched over all values, not letterboxed");
        EXPECT_EQ(gray24By14(grayFrame(width, height, 255)), filled(255));
    }
}

TEST(OpenCvGray, UsesTheVideosLumaWeights) {
    Frame red = grayFrame(48, 28, 0);
    // Index 2 of each BGR triple is red, so the frame becomes pure red on black.
    for (std::size_t i = 2; i < red.bgr.size(); i += 3) red.bgr[i] = 255;
    red.matrix = ColorMatrix::bt601;
    EXPECT_EQ(gray24By14(red), filled(76));  // 0.299 * 255
    red.matrix = ColorMatrix::bt709;
    EXPECT_EQ(gray24By14(red), filled(54));  // 0.2126 * 255
}

TEST(OpenCvGray, UnrenderableFramesGiveNothing) {
    Frame inconsistent = grayFrame(4, 4, 255);
    // Five bytes cannot hold 4 * 4 * 3 = 48, so the buffer no longer matches the dimensions.
    inconsistent.bgr.resize(5);
    for (const Frame& frame :
         {grayFrame(0, 10, 255), grayFrame(10, 0, 255), Frame{}, inconsistent}) {
        SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height);
        // render itself refuses these frames, while the signature falls back to zeros instead of
        // failing.
        EXPECT_EQ(OpenCvGrayRenderer{}.render(frame, 24, 14), std::nullopt);
        EXPECT_EQ(gray24By14(frame), filled(0));
    }
}

}  // namespace
}  // namespace autoframe
