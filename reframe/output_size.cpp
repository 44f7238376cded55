#include "reframe/output_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace autoframe::reframe {
namespace {

// `value` to the nearest even whole number within [0, limit].
int nearestEven(double value, int limit) {
    return std::clamp(2 * int(std::lround(value / 2)), 0, limit);
}

}  // namespace

bool hasShape(Size pixels, Size shape) {
    if (pixels.width <= 0 || pixels.height <= 0 || shape.width <= 0 || shape.height <= 0) {
        return false;
    }
    // |W·h − H·w| against 2·h (the width off by 2 pixels) or 2·w (the height off by 2).
    const std::int64_t off = std::llabs(std::int64_t(pixels.width) * shape.height -
                                        std::int64_t(pixels.height) * shape.width);
    return off <= 2 * std::int64_t(std::max(shape.width, shape.height));
}

Size withShape(int width, Size shape) {
    const double height = double(width) * shape.height / shape.width;
    return {width, std::max(2, 2 * int(std::lround(height / 2)))};
}

Size shapeOf(Size size) {
    const int common = std::gcd(size.width, size.height);
    if (common == 0) return size;
    return {size.width / common, size.height / common};
}

std::vector<PlannedFrame> scaledToSize(std::vector<PlannedFrame> frames, Size planned, Size size) {
    if (planned == size || planned.width <= 0 || planned.height <= 0) return frames;
    const double sx = double(size.width) / planned.width;
    const double sy = double(size.height) / planned.height;
    const auto scale = [&](PixelRect& p) {
        const int left = nearestEven(p.x * sx, size.width - 2);
        const int top = nearestEven(p.y * sy, size.height - 2);
        const int right = std::max(left + 2, nearestEven((p.x + p.width) * sx, size.width));
        const int bottom = std::max(top + 2, nearestEven((p.y + p.height) * sy, size.height));
        p = PixelRect{left, top, right - left, bottom - top};
    };
    for (PlannedFrame& frame : frames) {
        // A view covering the whole output (0 x 0) covers the larger one as well; every other
        // view, the panels of a split frame too, lands on the same part of the larger output.
        if (!frame.placement.empty()) scale(frame.placement);
        for (Placement& view : frame.more) {
            if (!view.wholeOutput()) scale(view.output);
        }
    }
    return frames;
}

}  // namespace autoframe::reframe
