/*
 * Decides, sample by sample, whether a shot is shown as two panels and what each panel sees.
 * sidesOf turns one sample's weighted subjects into an apartness state and a parting line.
 * splitLayout turns the sequence of states into one split flag per sample, held against brief
 * changes. splitPanels cuts the output in two, and sideOf keeps a sample's boxes on one side of
 * the line; it uses the same centre test as sidesOf, so it should get the line and `across` that
 * sidesOf used.
 */
#include "planning/split_layout.h"

#include <algorithm>
#include <array>
#include <optional>

namespace autoframe {

Sides sidesOf(const std::vector<Subject>& subjects, PixelRect window, Size panelView, bool across,
              const CropSettings& settings) {
    std::vector<const Subject*> counted;
    for (const Subject& s : subjects) {
        // The threshold is relative to subjects.front(), the heaviest in subjectsOf's order: with
        // splitShare 0.5, weights 0.04, 0.03 and 0.01 keep only the first two.
        if (s.weight >= settings.splitShare * subjects.front().weight) counted.push_back(&s);
    }
    if (counted.empty()) return {};
    if (counted.size() < 2) return {Apartness::together, std::nullopt};
    const auto centre = [&](const Subject* s) {
        return across ? (s->box.left + s->box.right) / 2 : (s->box.top + s->box.bottom) / 2;
    };
    std::ranges::sort(counted, {}, centre);
    // Because gap starts below zero, even two equal centres give a line, and the strict > keeps
    // the first of equally wide gaps. Centres 100, 300 and 350 give gaps of 200 and 50, so the
    // line is 200.
    double gap = -1, line = 0;
    for (std::size_t i = 1; i < counted.size(); ++i) {
        const double a = centre(counted[i - 1]), b = centre(counted[i]);
        if (b - a > gap) {
            gap = b - a;
            line = (a + b) / 2;
        }
    }
    Bounds all = counted.front()->box;
    for (const Subject* s : counted) all = merged(all, s->box);
    // Apartness is judged on the unpadded boxes of the counted subjects against the window's full
    // size.
    const bool apart = all.width() > window.width || all.height() > window.height;
    // A side larger than any panel's view would be cut by its panel: one window then, which shows
    // the main subject larger.
    std::array<std::optional<Bounds>, 2> sides;
    for (const Subject* s : counted) {
        // A centre equal to the line goes to the second side, as it does in sideOf.
        auto& side = sides[centre(s) < line ? 0 : 1];
        side = side ? merged(*side, s->box) : s->box;
    }
    for (const auto& side : sides) {
        if (side && (side->width() > panelView.width || side->height() > panelView.height)) {
            return {Apartness::together, line};
        }
    }
    return {apart ? Apartness::apart : Apartness::together, line};
}

std::vector<bool> splitLayout(const std::vector<double>& times, double end,
                              const std::vector<Apartness>& states, double holdSeconds) {
    std::vector<bool> split(states.size(), false);
    const auto first =
        std::ranges::find_if(states, [](Apartness a) { return a != Apartness::unknown; });
    if (first == states.end()) return split;
    // Runs of one state, each [begin, end) of samples.
    struct Run {
        std::size_t begin, end;
        bool apart;
    };
    std::vector<Run> runs;
    // Unknown samples at the start take the first known state, and later unknown ones keep the
    // state before them, so they lengthen the current run.
    bool state = *first == Apartness::apart;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] != Apartness::unknown) state = states[i] == Apartness::apart;
        if (runs.empty() || runs.back().apart != state) {
            runs.push_back({i, i + 1, state});
        } else {
            runs.back().end = i + 1;
        }
    }
    const auto lasts = [&](const Run& r) {
        // A run lasts until the next run's first sample, and the last run lasts until `end`, so
        // `times` needs an entry for every sample.
        return (r.end < times.size() ? times[r.end] : end) - times[r.begin];
    };
    // Brief runs take the layout before them; brief runs at the start, the first lasting one's.
    std::optional<bool> layout;
    for (const Run& r : runs) {
        if (lasts(r) >= holdSeconds) {
            layout = r.apart;
            break;
        }
    }
    if (!layout) {
        // No state lasts: the shot keeps the one it shows longer in all (its first on a tie), so
        // that a shot mostly together is not split for a few scattered samples apart.
        double apart = 0, together = 0;
        for (const Run& r : runs) (r.apart ? apart : together) += lasts(r);
        layout = apart == together ? runs.front().apart : apart > together;
    }
    for (const Run& r : runs) {
        // Each lasting run sets the layout, and brief runs take whatever layout was set last. Runs
        // of apart 0.5 s, together 3 s and apart 0.4 s, with holdSeconds 1, all come out together.
        if (lasts(r) >= holdSeconds) layout = r.apart;
        std::fill(split.begin() + std::ptrdiff_t(r.begin), split.begin() + std::ptrdiff_t(r.end),
                  *layout);
    }
    return split;
}

std::array<PixelRect, 2> splitPanels(Size output) {
    if (output.width > output.height) {
        // Writing /4*2 rounds the first panel down to an even size: a width of 1082 gives panels
        // of 540 and 542.
        const int first = output.width / 4 * 2;
        return {PixelRect{0, 0, first, output.height},
                PixelRect{first, 0, output.width - first, output.height}};
    }
    const int first = output.height / 4 * 2;
    return {PixelRect{0, 0, output.width, first},
            PixelRect{0, first, output.width, output.height - first}};
}

Sample sideOf(const Sample& sample, Size source, bool across, double line, bool first) {
    const auto kept = [&](const std::vector<Observation>& boxes) {
        std::vector<Observation> out;
        for (const Observation& o : boxes) {
            // Boxes are fractions of the picture, so their centre is scaled by the source size
            // before it is compared with the line, which is in source pixels.
            const double centre = across ? (o.x() + o.width() / 2) * source.width
                                         : (o.y() + o.height() / 2) * source.height;
            if ((centre < line) == first) out.push_back(o);
        }
        return out;
    };
    return Sample(sample.timeSeconds(), sample.sceneScore(), kept(sample.faces()),
                  kept(sample.humans()));
}

}  // namespace autoframe
