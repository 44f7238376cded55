#include "planning/picture_area.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace autoframe {
namespace {

// A line's pixels may differ from its mean by this much on average (per channel) and still be
// flat, and this share of them (per hundred) by more than `outlierLevels`.
constexpr int flatLevels = 3;
constexpr int outlierLevels = 24;
constexpr int outliersPerHundred = 1;
// A band's lines, and a side's band over a shot's frames, keep their colour within this.
constexpr int colourLevels = 10;

struct Line {
    std::array<int, 3> mean{};
    bool flat = false;
};

// Row or column `index` of the frame.
Line lineAt(const Frame& frame, bool row, int index) {
    const int length = row ? frame.width : frame.height;
    const std::size_t step = row ? 3 : std::size_t(frame.width) * 3;
    const std::uint8_t* first =
        frame.bgr.data() + (row ? std::size_t(index) * frame.width * 3 : std::size_t(index) * 3);
    std::array<long, 3> sum{};
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* p = first + std::size_t(i) * step;
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
    Line line;
    for (int c = 0; c < 3; ++c) line.mean[c] = int((sum[c] + length / 2) / length);
    long deviation = 0;
    long outliers = 0;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* p = first + std::size_t(i) * step;
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(p[c] - line.mean[c]);
            deviation += d;
            largest = std::max(largest, d);
        }
        if (largest > outlierLevels) ++outliers;
    }
    line.flat = deviation <= long(flatLevels) * 3 * length &&
                outliers * 100 <= long(outliersPerHundred) * length;
    return line;
}

bool sameColour(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > colourLevels) return false;
    }
    return true;
}

// The band from one edge: rows from the top or bottom, columns from the left or right.
EdgeBand bandOf(const Frame& frame, bool rows, bool fromEnd) {
    const int lines = rows ? frame.height : frame.width;
    const auto at = [&](int k) { return lineAt(frame, rows, fromEnd ? lines - 1 - k : k); };
    const Line edge = at(0);
    EdgeBand band{0, edge.mean};
    if (!edge.flat) return band;
    band.depth = 1;
    while (band.depth < lines) {
        const Line line = at(band.depth);
        if (!line.flat || !sameColour(line.mean, edge.mean)) break;
        ++band.depth;
    }
    return band;
}

// The band a side keeps over all the frames: the shallowest, none where its colour changes.
int keptDepth(std::span<const EdgeBands> frames, EdgeBand EdgeBands::*side) {
    int depth = (frames.front().*side).depth;
    for (const EdgeBands& f : frames) {
        depth = std::min(depth, (f.*side).depth);
        if (!sameColour((f.*side).colour, (frames.front().*side).colour)) return 0;
    }
    return depth;
}

// [start, end) of the picture along a side of `side` source pixels between bands of `near` and
// `far` lines of a frame whose side is `lines`: the whole side unless both sides have bars; bars
// as deep as the shallower band on both sides (what lies beyond it on the other side is the
// picture's own).
// The lines where bar and picture meet are blended: 4:2:0 video's colour spans two rows (the bar's
// last row may have the picture's colour), and a frame scaled down from the source blends source
// lines. A bar is taken to reach one line of the frame further.
std::pair<int, int> span(int near, int far, int lines, int side) {
    const int both = std::min(near, far);
    const double pixels = bandPixels(both, side, lines);
    if (pixels < std::max(2.0, side / 100.0)) return {0, side};
    return {int(std::ceil(pixels / 2 - 1e-9)) * 2, int(std::floor((side - pixels) / 2 + 1e-9)) * 2};
}

}  // namespace

EdgeBands edgeBandsOf(const Frame& frame) {
    EdgeBands bands;
    bands.picture = {frame.width, frame.height};
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.bgr.size() != std::size_t(frame.width) * std::size_t(frame.height) * 3) {
        bands.picture = {};
        return bands;
    }
    bands.top = bandOf(frame, true, false);
    bands.bottom = bandOf(frame, true, true);
    bands.left = bandOf(frame, false, false);
    bands.right = bandOf(frame, false, true);
    return bands;
}

PixelRect pictureArea(std::span<const EdgeBands> frames, Size picture) {
    const PixelRect whole{0, 0, picture.width, picture.height};
    if (frames.empty()) return whole;
    const Size lines = frames.front().picture;
    for (const EdgeBands& f : frames) {
        if (f.picture != lines || lines.width <= 0 || lines.height <= 0) return whole;
    }
    const auto [top, bottom] =
        span(keptDepth(frames, &EdgeBands::top), keptDepth(frames, &EdgeBands::bottom),
             lines.height, picture.height);
    const auto [left, right] =
        span(keptDepth(frames, &EdgeBands::left), keptDepth(frames, &EdgeBands::right), lines.width,
             picture.width);
    if ((bottom - top) * 4 < picture.height || (right - left) * 4 < picture.width) return whole;
    return {left, top, right - left, bottom - top};
}

}  // namespace autoframe
