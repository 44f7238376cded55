#pragma once

// Turning stored pixels upright: one copy loop for packed pictures and single planes alike.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/orientation.h"

namespace autoframe {

// Copies width x height pixels of `pixelBytes` bytes each, as stored, to `to` turned upright: the
// stored pixel (p, q) goes where `turn` shows it (the width and height swap when the turn swaps
// sides). Strides are in bytes.
template <std::size_t pixelBytes>
void turnPixels(const std::uint8_t* from, std::ptrdiff_t fromStride, int width, int height,
                Orientation turn, std::uint8_t* to, std::ptrdiff_t toStride) {
    constexpr auto bytes = std::ptrdiff_t(pixelBytes);
    if (turn.isIdentity()) {
        for (int q = 0; q < height; ++q) {
            std::memcpy(to + q * toStride, from + q * fromStride, std::size_t(width) * pixelBytes);
        }
        return;
    }
    const int offsetX = (turn.a < 0 ? width - 1 : 0) + (turn.c < 0 ? height - 1 : 0);
    const int offsetY = (turn.b < 0 ? width - 1 : 0) + (turn.d < 0 ? height - 1 : 0);
    // Each stored pixel of a row moves by the same step from the one before.
    const std::ptrdiff_t step = turn.a * bytes + turn.b * toStride;
    for (int q = 0; q < height; ++q) {
        const std::uint8_t* row = from + q * fromStride;
        std::uint8_t* first =
            to + (turn.d * q + offsetY) * toStride + (turn.c * q + offsetX) * bytes;
        for (int p = 0; p < width; ++p) std::memcpy(first + p * step, row + p * bytes, pixelBytes);
    }
}

}  // namespace autoframe
