#pragma once

// Two subjects apart shown in a panel each: whether a sample's subjects are apart, the layout of a
// shot sample by sample (held against flicker), the two panels of the output, and each side's
// boxes. Plain arithmetic over the planner's vocabulary.

#include <array>
#include <optional>
#include <vector>

#include "core/frame.h"
#include "core/pixel_rect.h"
#include "planning/crop_settings.h"
#include "planning/subjects.h"
#include "results/records.h"

namespace autoframe {

// What a sample says of the layout: two sides no window holds both of (each held by a panel), one
// window (two sides one window holds, a single subject that counts, or a side no panel holds), or
// nothing (nobody).
enum class Apartness { unknown, together, apart };

// The sides of one sample: its apartness and, with two sides, the line parting them (a position
// in source pixels along x when `across`, else along y).
struct Sides {
    Apartness state = Apartness::unknown;
    std::optional<double> line;
};

// The sides among `subjects` (as subjectsOf orders them) for a window of `window`'s size: those
// weighing at least splitShare of the heaviest, parted at the widest gap between their centres
// along x (`across`) or y; apart when their boxes together are wider (taller) than the window.
// A lone subject that counts (any others too light to) is together: there is no second person
// for a panel, and the plain crop shows the one there is larger. So is a sample with a side wider
// or taller than `panelView`, the largest view a panel can have (a body as tall as the picture in
// a panel half the output's height): a panel would cut what the window shows whole. Nobody at all
// says nothing.
Sides sidesOf(const std::vector<Subject>& subjects, PixelRect window, Size panelView, bool across,
              const CropSettings& settings);

// Whether each sample of a shot (times increasing, the shot ending at `end`) is shown split: the
// samples' states with those that say nothing taking the state before them (the first ones the
// first said), then every run of one state shorter than `holdSeconds` (from its first sample to
// the next run's) taking the layout before it (a first run the layout after it). Where no run lasts
// that long, the whole shot takes the state it is in longer in all (its first on a tie).
std::vector<bool> splitLayout(const std::vector<double>& times, double end,
                              const std::vector<Apartness>& states, double holdSeconds);

// The two panels of an output split in two: one above the other for an output taller than wide
// (or square), side by side for one wider than tall; the first panel's side rounded down to an
// even number of pixels, the second panel the rest (even as the output's sides are).
std::array<PixelRect, 2> splitPanels(Size output);

// The sample with only the boxes of one side of `line` (their centres before it for the first
// side, at or after it for the second), along x when `across`, else y; source pixels.
Sample sideOf(const Sample& sample, Size source, bool across, double line, bool first);

}  // namespace autoframe
