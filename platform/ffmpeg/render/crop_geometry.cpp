#include "platform/ffmpeg/render/crop_geometry.h"

#include <algorithm>
#include <cmath>

namespace autoframe::reframe {

bool isWindow(const SourceWindow& w) {
    return std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.width) &&
           std::isfinite(w.height) && w.width > 0 && w.height > 0;
}

FractionRect storedFractions(const SourceWindow& window, int uprightWidth, int uprightHeight,
                             Orientation turn) {
    // Upright fractions (u, v) come from stored ones (s, t) by the turn's matrix, then a shift
    // that puts the picture back at 0; the matrix is a signed permutation, so its inverse is its
    // transpose.
    const double shiftU = (turn.a < 0) + (turn.c < 0);
    const double shiftV = (turn.b < 0) + (turn.d < 0);
    const auto stored = [&](double u, double v) {
        u -= shiftU;
        v -= shiftV;
        return std::pair{turn.a * u + turn.b * v, turn.c * u + turn.d * v};
    };
    const auto [s0, t0] = stored(window.x / uprightWidth, window.y / uprightHeight);
    const auto [s1, t1] = stored((window.x + window.width) / uprightWidth,
                                 (window.y + window.height) / uprightHeight);
    return FractionRect{std::min(s0, s1), std::min(t0, t1), std::abs(s1 - s0), std::abs(t1 - t0)};
}

namespace {

// One side: the length rounded within [1, extent], the start on the grid and inside.
std::pair<int, int> snapSide(double start, double length, int extent, int grid) {
    const int size = int(std::clamp(std::lround(length), 1L, long(extent)));
    const int last = extent - size;  // the furthest start that keeps the side inside
    long at = std::lround(start / grid) * grid;
    if (at > last) at = last / grid * grid;
    if (at < 0) at = 0;
    return {int(at), size};
}

}  // namespace

PixelRect snapToPixels(const FractionRect& f, int width, int height, int gridX, int gridY) {
    const auto [x, w] = snapSide(f.x * width, f.width * width, width, std::max(1, gridX));
    const auto [y, h] = snapSide(f.y * height, f.height * height, height, std::max(1, gridY));
    return PixelRect{x, y, w, h};
}

SourceWindow coverWindow(int uprightWidth, int uprightHeight, Size output) {
    const double scale =
        std::max(double(output.width) / uprightWidth, double(output.height) / uprightHeight);
    const double width = output.width / scale, height = output.height / scale;
    return SourceWindow{(uprightWidth - width) / 2, (uprightHeight - height) / 2, width, height};
}

bool liesInside(const PixelRect& p, Size output) {
    return p.width > 0 && p.height > 0 && p.x >= 0 && p.y >= 0 && p.x <= output.width - p.width &&
           p.y <= output.height - p.height;
}

PixelRect onEvenPixels(const PixelRect& p, Size output) {
    const int left = p.x / 2 * 2, top = p.y / 2 * 2;
    const int right = std::min(output.width, (p.x + p.width + 1) / 2 * 2);
    const int bottom = std::min(output.height, (p.y + p.height + 1) / 2 * 2);
    return PixelRect{left, top, right - left, bottom - top};
}

}  // namespace autoframe::reframe
