#pragma once

// The pixel work of the blurred fill around a placed view: a blur and a darkening of 8-bit
// planes (and of 10-bit ones, a sample in 16 bits), done on a small picture that is then scaled up
// to the output. Plain arithmetic: no FFmpeg here.

#include <cstddef>
#include <cstdint>

namespace autoframe::reframe {

// The fill is blurred at this size (its longer side, in pixels) and scaled up to the output: a
// blur as wide as the one below costs little at this size, and the scaling up smooths it further.
inline constexpr int blurredSide = 96;
// Three passes of a box of this radius, at blurredSide: close to a Gaussian of standard deviation
// sqrt(3 * ((2 * 3 + 1)^2 - 1) / 12) = 3.5 pixels, 1/28 of the longer side, whatever the output's
// size. Faces in the fill are no longer faces; the shapes and colours of the scene remain.
inline constexpr int blurRadius = 3;
inline constexpr int blurPasses = 3;
// The fill's brightness, in 256ths of the source's (141/256 = 55 %): dark enough that the view
// stands out as the picture, light enough that the fill still shows the scene around it.
inline constexpr int fillBrightness256 = 141;
// The same for PQ samples, whose code values are not a power of the light: 180/256 of a PQ code
// value gives 22 to 25 % of its light from 10 to 100 cd/m², as 141/256 of an SDR (gamma 2.4)
// code value gives 24 %.
inline constexpr int pqFillBrightness256 = 180;

// Blurs a plane of width x height samples (rows `stride` samples apart) in place: `passes` box
// blurs of the given radius, across and then down, samples past the edges taken as the edge's
// own. A plane of constant value stays as it is.
void blurPlane(std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, int radius,
               int passes);
void blurPlane(std::uint16_t* plane, std::ptrdiff_t stride, int width, int height, int radius,
               int passes);

// Darkens a plane in place: each sample's distance from `zero` (the black level of luma, the
// neutral value of chroma) scaled by brightness256 / 256, rounded to nearest. Scaling luma
// and both chroma distances alike darkens the colour the pixels show (R, G and B scaled alike).
// Rows are `stride` samples apart; 16-bit samples are taken as 10-bit values (0 to 1023).
void darkenPlane(std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, int zero,
                 int brightness256 = fillBrightness256);
void darkenPlane(std::uint16_t* plane, std::ptrdiff_t stride, int width, int height, int zero,
                 int brightness256 = fillBrightness256);

}  // namespace autoframe::reframe
