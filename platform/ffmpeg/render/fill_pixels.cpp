/*
 * Pixel operations for the blurred fill. blurPlane runs repeated separable box blurs over one
 * plane, rows then columns in each pass. darkenPlane scales every sample's distance from a zero
 * value by brightness256 / 256 through a lookup table. Both have 8-bit and 16-bit entry points
 * that share templates; the 16-bit darkening table covers 0 to 1023.
 */
#include "platform/ffmpeg/render/fill_pixels.h"

#include <algorithm>
#include <vector>

namespace autoframe::reframe {
namespace {

// One box blur of `count` samples `step` apart in `in`, into `out` side by side: each the mean of
// the 2 * radius + 1 samples around it (the edge samples standing in for those past the edges),
// rounded to nearest.
template <class Sample>
void boxBlur(const Sample* in, Sample* out, int count, std::ptrdiff_t step, int radius) {
    // A running sum keeps the cost independent of the radius: it starts with the window around
    // sample 0, then adds the entering sample and drops the leaving one. For radius 1 on 10, 20,
    // 30, the first window is 10, 10, 20, giving (40 + 1) / 3 = 13; the next gives (60 + 1) / 3 =
    // 20.
    const int span = 2 * radius + 1;
    const auto at = [&](int i) { return int(in[std::clamp(i, 0, count - 1) * step]); };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
        out[i] = Sample((sum + span / 2) / span);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

template <class Sample>
void blurSamples(Sample* plane, std::ptrdiff_t stride, int width, int height, int radius,
                 int passes) {
    // An empty plane or a zero radius leaves the plane untouched.
    if (width <= 0 || height <= 0 || radius <= 0) return;
    // The scratch line is long enough for a row or a column. boxBlur reads ahead of the sample it
    // writes, so it can't work in place.
    std::vector<Sample> line(std::size_t(std::max(width, height)));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            Sample* row = plane + y * stride;
            boxBlur(row, line.data(), width, 1, radius);
            std::copy_n(line.data(), width, row);
        }
        for (int x = 0; x < width; ++x) {
            boxBlur(plane + x, line.data(), height, stride, radius);
            for (int y = 0; y < height; ++y) plane[y * stride + x] = line[std::size_t(y)];
        }
    }
}

template <class Sample, int largest>
void darkenSamples(Sample* plane, std::ptrdiff_t stride, int width, int height, int zero,
                   int brightness256) {
    std::vector<Sample> darker(largest + 1);
    for (int v = 0; v <= largest; ++v) {
        // Rounded to nearest, halves away from zero, so that the result is symmetric about zero.
        const int d = (v - zero) * brightness256;
        // For example, with zero 16 and brightness 128: v 235 gives d = 28032, (28032 + 128) >> 8
        // = 110, so 126. v 10 gives d = -768, -(896 >> 8) = -3, so 13.
        const int scaled = d >= 0 ? (d + 128) >> 8 : -((-d + 128) >> 8);
        darker[std::size_t(v)] = Sample(std::clamp(zero + scaled, 0, largest));
    }
    for (int y = 0; y < height; ++y) {
        Sample* row = plane + y * stride;
        // A 16-bit sample above largest is read as largest.
        for (int x = 0; x < width; ++x) row[x] = darker[std::min<std::size_t>(row[x], largest)];
    }
}

}  // namespace

void blurPlane(std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, int radius,
               int passes) {
    blurSamples(plane, stride, width, height, radius, passes);
}

void blurPlane(std::uint16_t* plane, std::ptrdiff_t stride, int width, int height, int radius,
               int passes) {
    blurSamples(plane, stride, width, height, radius, passes);
}

void darkenPlane(std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, int zero,
                 int brightness256) {
    darkenSamples<std::uint8_t, 255>(plane, stride, width, height, zero, brightness256);
}

void darkenPlane(std::uint16_t* plane, std::ptrdiff_t stride, int width, int height, int zero,
                 int brightness256) {
    // 10-bit samples, so the table ends at 1023.
    darkenSamples<std::uint16_t, 1023>(plane, stride, width, height, zero, brightness256);
}

}  // namespace autoframe::reframe
