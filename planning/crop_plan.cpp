#include "planning/crop_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "planning/path_smoothing.h"
#include "planning/shot_boundaries.h"
#include "planning/split_layout.h"
#include "planning/subjects.h"

namespace autoframe {
namespace {

// Frame and sample times closer than this are the same instant (both are presentation times).
constexpr double sameTime = 1e-6;

// The even number at or below `exact` (what a ratio of whole sides gives, give or take the last
// bit), at most `limit` (which is the source's side, kept as it is when odd).
int evenSide(double exact, int limit) {
    const int even = int(std::floor(exact / 2 + 1e-9)) * 2;
    return std::clamp(even, 0, limit);
}

// One shot's positions of the window's top-left corner at its sample times.
struct ShotPath {
    std::vector<double> times;  // strictly increasing
    std::vector<double> xs, ys;
    CameraMode mode = CameraMode::still;
    bool anybody = false;
};

// A sample's goals along one axis, from the strictest to the least: keep the padded region, the
// region without padding, the main subject without padding. A follow path centres the first and
// must keep the second; a still window keeps the first it can.
struct AxisGoals {
    std::vector<AxisGoal> padded, tight, main;
};

// The picture's extent along one axis, in source pixels: [first, first + side).
struct AxisSpan {
    int first = 0;
    int side = 0;
};

// The goal along one axis for [from, to] (source pixels) with a window of side `window` on the
// picture's span `picture`: centre it; keep all of it, or where it is larger than the window,
// stay within it.
AxisGoal goalFor(double from, double to, int window, AxisSpan picture) {
    const double first = picture.first;
    const double last = picture.first + picture.side - window;
    from = std::max(from, first);
    to = std::min(to, double(picture.first + picture.side));
    AxisGoal g;
    g.seen = true;
    g.target = std::clamp((from + to) / 2 - window / 2.0, first, last);
    g.low = std::clamp(std::min(to - window, from), first, last);
    g.high = std::clamp(std::max(to - window, from), first, last);
    return g;
}

// `shown`: where the picture lies at this sample (inside `picture`; a picture gliding over a flat
// background covers less of it): a following window aims to show as little beyond it as it can
// while it keeps the region.
void addGoals(AxisGoals& goals, const Focus& f, bool horizontal, int window, AxisSpan picture,
              AxisSpan shown) {
    auto from = [&](const Bounds& r) { return horizontal ? r.left : r.top; };
    auto to = [&](const Bounds& r) { return horizontal ? r.right : r.bottom; };
    goals.padded.push_back(goalFor(from(f.region), to(f.region), window, picture));
    AxisGoal tight = goalFor(from(f.regionTight), to(f.regionTight), window, picture);
    tight.target = goals.padded.back().target;  // the padding's centre, where it was shrunk
    if (shown.first != picture.first || shown.side != picture.side) {
        // Inside what is shown, or where the picture is narrower than the window, over all of it.
        const double a = shown.first, b = shown.first + shown.side - window;
        tight.target = std::clamp(std::clamp(tight.target, std::min(a, b), std::max(a, b)),
                                  tight.low, tight.high);
    }
    goals.tight.push_back(tight);
    goals.main.push_back(goalFor(from(f.mainTight), to(f.mainTight), window, picture));
}

// The interval common to the seen goals, if any; none when no goal is seen.
std::optional<std::pair<double, double>> common(const std::vector<AxisGoal>& goals) {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& g : goals) {
        if (!g.seen) continue;
        any = true;
        low = std::max(low, g.low);
        high = std::min(high, g.high);
    }
    if (!any || std::ceil(low) > std::floor(high)) return std::nullopt;
    return std::pair{std::ceil(low), std::floor(high)};
}

double medianTarget(const std::vector<AxisGoal>& goals) {
    std::vector<double> targets;
    for (const auto& g : goals) {
        if (g.seen) targets.push_back(g.target);
    }
    std::nth_element(targets.begin(), targets.begin() + std::ptrdiff_t(targets.size() / 2),
                     targets.end());
    return targets[targets.size() / 2];
}

// A still position for the axis when one window meets `goals` at every sample: the median
// target, moved into the common interval.
std::optional<double> stillPosition(const std::vector<AxisGoal>& goals) {
    const auto both = common(goals);
    if (!both) return std::nullopt;
    return std::clamp(std::round(medianTarget(goals)), both->first, both->second);
}

// Where the picture of one frame lies inside the shot's picture `area`: inside the flat bands of
// its edges (a band taken to reach one line further, as pictureArea takes it). The area itself
// where the bands leave too little (a frame of one flat colour).
PixelRect shownPicture(const EdgeBands& b, Size source, PixelRect area) {
    if (b.picture.width <= 0 || b.picture.height <= 0) return area;
    const auto edge = [](int depth, int side, int lines) {
        return int(std::lround(bandPixels(depth, side, lines)));
    };
    const int left = std::max(area.x, edge(b.left.depth, source.width, b.picture.width));
    const int right = std::min(area.x + area.width,
                               source.width - edge(b.right.depth, source.width, b.picture.width));
    const int top = std::max(area.y, edge(b.top.depth, source.height, b.picture.height));
    const int bottom =
        std::min(area.y + area.height,
                 source.height - edge(b.bottom.depth, source.height, b.picture.height));
    if ((right - left) * 4 < area.width || (bottom - top) * 4 < area.height) return area;
    return {left, top, right - left, bottom - top};
}

// One shot's path for a window of `size` inside the shot's picture `area`. A still window may
// keep no more than the main subject where no still window keeps the whole region; with
// `wholeGroup` (a view widened to hold the group) it keeps the region or follows it.
ShotPath planShot(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                  Size source, PixelRect area, PixelRect size, bool wholeGroup,
                  const CropSettings& settings, std::span<const EdgeBands> bands = {}) {
    ShotPath path;
    AxisGoals gx, gy;
    MainSubjectChoice choice(settings);
    for (std::size_t i = begin; i < end; ++i) {
        const Sample& sample = samples[i];
        // A picture answering twice at one time says nothing new.
        if (!path.times.empty() && sample.timeSeconds() - path.times.back() < sameTime) continue;
        path.times.push_back(sample.timeSeconds());
        const auto subjects = subjectsOf(sample, source, settings);
        const auto main = choice.choose(subjects, sample.timeSeconds());
        // A view widened for the group holds all of it.
        const double regionShare = wholeGroup ? 1.0 : settings.regionShare;
        const auto focus =
            main ? std::optional(focusAround(subjects, *main, size, settings, regionShare))
                 : std::nullopt;
        if (!focus) {
            for (auto* goals : {&gx.padded, &gx.tight, &gx.main, &gy.padded, &gy.tight, &gy.main}) {
                goals->push_back({});
            }
            continue;
        }
        path.anybody = true;
        const PixelRect shown = bands.empty() ? area : shownPicture(bands[i - begin], source, area);
        addGoals(gx, *focus, true, size.width, {area.x, area.width}, {shown.x, shown.width});
        addGoals(gy, *focus, false, size.height, {area.y, area.height}, {shown.y, shown.height});
    }
    if (!path.anybody) return path;

    for (auto level : {&AxisGoals::padded, &AxisGoals::tight, &AxisGoals::main}) {
        if (wholeGroup && level == &AxisGoals::main) break;
        const auto x = stillPosition(gx.*level);
        const auto y = stillPosition(gy.*level);
        if (x && y) {
            path.xs.assign(path.times.size(), *x);
            path.ys.assign(path.times.size(), *y);
            return path;
        }
    }
    path.mode = CameraMode::follow;
    const double step = path.times.size() > 1 ? (path.times.back() - path.times.front()) /
                                                    double(path.times.size() - 1)
                                              : 1.0;
    path.xs = smoothPositions(gx.tight, holdTargets(gx.tight, settings.deadZone * size.width), step,
                              settings);
    path.ys = smoothPositions(gy.tight, holdTargets(gy.tight, settings.deadZone * size.height),
                              step, settings);
    return path;
}

// The view of a shot: the window, or with Fill::blur, where the group of some sample does not fit
// in it, the window grown (shape kept, each side up to the picture area's) until the padded group
// of every sample fits, sides even.
PixelRect shotView(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   Size source, Size area, PixelRect window, const CropSettings& settings) {
    if (settings.fill != Fill::blur) return window;
    bool outside = false;
    double grow = 1.0;
    for (std::size_t i = begin; i < end; ++i) {
        const auto group = groupOf(subjectsOf(samples[i], source, settings), settings);
        if (!group) continue;
        outside =
            outside || group->tight.width() > window.width || group->tight.height() > window.height;
        grow = std::max({grow, std::min(group->padded.width(), double(area.width)) / window.width,
                         std::min(group->padded.height(), double(area.height)) / window.height});
    }
    if (!outside) return window;
    return {0, 0, std::max(window.width, evenSide(window.width * grow, area.width)),
            std::max(window.height, evenSide(window.height * grow, area.height))};
}

// Where a view lands in an output of `output`'s size: 0 x 0 (the whole output) when the view is
// the window the output was sized from; the whole output when it is the shot's own window of
// another size (a shot whose picture area is larger: the window is scaled, its shape the same
// but for the rounding of its sides); else the largest rectangle of the view's shape that the
// output holds, centred, corner and sides even.
PixelRect placementOf(PixelRect view, PixelRect window, PixelRect outputWindow, Size output) {
    if (view.width == outputWindow.width && view.height == outputWindow.height) return {};
    if (view.width == window.width && view.height == window.height) {
        return {0, 0, output.width, output.height};
    }
    const double scale =
        std::min(double(output.width) / view.width, double(output.height) / view.height);
    const int width = evenSide(view.width * scale, output.width);
    const int height = evenSide(view.height * scale, output.height);
    return {(output.width - width) / 4 * 2, (output.height - height) / 4 * 2, width, height};
}

// How many frames make up `seconds`, at the frames' median spacing; odd.
int easeSpan(const std::vector<double>& times, double seconds) {
    if (times.size() < 2 || seconds <= 0) return 1;
    std::vector<double> steps;
    for (std::size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    const double step = steps[steps.size() / 2];
    if (step <= 0) return 1;
    return int(std::min(seconds / step, double(times.size()))) / 2 * 2 + 1;
}

// The corner of a view of `view`'s size at each of `times` along a shot's path: the path
// interpolated, a following one limited in speed and eased, kept inside the shot's picture
// `area`; where the path saw nobody, `carry` (clamped likewise).
std::vector<std::pair<int, int>> cornersAlong(const ShotPath& path,
                                              const std::vector<double>& times, PixelRect view,
                                              PixelRect area, std::pair<double, double> carry,
                                              const CropSettings& settings) {
    const double firstX = area.x, firstY = area.y;
    const double lastX = area.x + area.width - view.width;
    const double lastY = area.y + area.height - view.height;
    std::vector<double> xs(times.size(), carry.first), ys(times.size(), carry.second);
    if (path.anybody) {
        xs = interpolateMonotone(path.times, path.xs, times);
        ys = interpolateMonotone(path.times, path.ys, times);
        if (path.mode == CameraMode::follow) {
            limitSpeed(xs, times, settings.maxSpeed * view.width);
            limitSpeed(ys, times, settings.maxSpeed * view.height);
            const int span = easeSpan(times, settings.easeSeconds);
            easeMoves(xs, span);
            easeMoves(ys, span);
        }
    }
    std::vector<std::pair<int, int>> corners;
    corners.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        corners.emplace_back(int(std::lround(std::clamp(xs[i], firstX, lastX))),
                             int(std::lround(std::clamp(ys[i], firstY, lastY))));
    }
    return corners;
}

// With Fill::split, the frames of one shot (samples [begin, end), frames `frames` at `times`,
// the next shot starting at `next`, its picture `area` and its `window` there) where two sides
// are apart become two panels: each side's view, of its panel's shape, grown where the side's
// padded group needs it, inside the area, following that side alone as planShot follows a shot.
void splitShot(const std::vector<Sample>& samples, std::size_t begin, std::size_t end, Size source,
               PixelRect area, PixelRect window, Size output, const std::vector<double>& times,
               double next, const CropSettings& settings, PlannedFrame* frames) {
    const bool across = window.width < area.width;
    if ((!across && window.height >= area.height) || begin >= end || times.empty()) return;
    std::vector<double> sampleTimes;
    std::vector<Apartness> states;
    std::vector<std::optional<double>> lines;
    const auto panels = splitPanels(output);
    const double toSource = double(window.width) / output.width;
    // How far the panels' views may grow (each its panel's shape, inside the picture area), and
    // the largest view that leaves a panel (the smaller panel's where they differ).
    double most = std::numeric_limits<double>::infinity();
    for (const PixelRect& p : panels) {
        most = std::min(
            {most, area.width / (p.width * toSource), area.height / (p.height * toSource)});
    }
    Size panelView{area.width, area.height};
    for (const PixelRect& p : panels) {
        panelView.width =
            std::min(panelView.width, evenSide(p.width * toSource * most, area.width));
        panelView.height =
            std::min(panelView.height, evenSide(p.height * toSource * most, area.height));
    }
    for (std::size_t i = begin; i < end; ++i) {
        const Sides sides =
            sidesOf(subjectsOf(samples[i], source, settings), window, panelView, across, settings);
        sampleTimes.push_back(samples[i].timeSeconds());
        states.push_back(sides.state);
        lines.push_back(sides.line);
    }
    const double shotEnd = std::isfinite(next) ? next : std::max(sampleTimes.back(), times.back());
    const std::vector<bool> split =
        splitLayout(sampleTimes, shotEnd, states, settings.layoutHoldSeconds);
    for (std::size_t a = 0; a < split.size();) {
        std::size_t b = a;
        while (b < split.size() && split[b] == split[a]) ++b;
        if (!split[a]) {
            a = b;
            continue;
        }
        // The line parting the sides at each sample: where the sample tells, else the last told.
        std::optional<double> line;
        for (std::size_t i = a; i < b && !line; ++i) line = lines[i];
        if (!line) line = across ? area.x + area.width / 2.0 : area.y + area.height / 2.0;
        std::array<std::vector<Sample>, 2> sides;
        for (std::size_t i = a; i < b; ++i) {
            if (lines[i]) line = lines[i];
            for (int side : {0, 1}) {
                sides[side].push_back(sideOf(samples[begin + i], source, across, *line, side == 0));
            }
        }
        // One scale for both views: the panels' size in source pixels, grown until each side's
        // padded group fits, at most until a view reaches a side of the picture area.
        double grow = 1.0;
        for (int side : {0, 1}) {
            const double w = panels[side].width * toSource, h = panels[side].height * toSource;
            for (const Sample& sample : sides[side]) {
                const auto group = groupOf(subjectsOf(sample, source, settings), settings);
                if (group) {
                    grow = std::max({grow, group->padded.width() / w, group->padded.height() / h});
                }
            }
        }
        const double scale = toSource * std::min(grow, most);
        const double from = a == 0 ? -std::numeric_limits<double>::infinity() : sampleTimes[a];
        const double to =
            b == split.size() ? std::numeric_limits<double>::infinity() : sampleTimes[b];
        std::vector<double> segment;
        std::size_t first = times.size();
        for (std::size_t f = 0; f < times.size(); ++f) {
            if (times[f] < from - sameTime || times[f] >= to - sameTime) continue;
            if (first == times.size()) first = f;
            segment.push_back(times[f]);
        }
        std::array<std::vector<Placement>, 2> placed;
        for (int side : {0, 1}) {
            const PixelRect view{0, 0, evenSide(panels[side].width * scale, area.width),
                                 evenSide(panels[side].height * scale, area.height)};
            const ShotPath path =
                planShot(sides[side], 0, sides[side].size(), source, area, view, true, settings);
            const auto corners = cornersAlong(path, segment, view, area,
                                              {area.x + (area.width - view.width) / 2.0,
                                               area.y + (area.height - view.height) / 2.0},
                                              settings);
            for (const auto& [x, y] : corners) {
                placed[side].push_back({{x, y, view.width, view.height}, panels[side]});
            }
        }
        for (std::size_t f = 0; f < segment.size(); ++f) {
            frames[first + f] = PlannedFrame(segment[f], {placed[0][f], placed[1][f]});
        }
        a = b;
    }
}

std::optional<Error> checkInput(const std::vector<Sample>& samples, Size source, Size aspect,
                                const std::vector<double>& frameTimes) {
    auto bad = [](std::string what) { return errorOf(PlanCode::badInput, std::move(what)); };
    if (source.width <= 0 || source.height <= 0) {
        return bad("the source size must be positive, not " + std::to_string(source.width) + "x" +
                   std::to_string(source.height));
    }
    if (aspect.width <= 0 || aspect.height <= 0) {
        return bad("the target aspect must be positive, not " + std::to_string(aspect.width) + ":" +
                   std::to_string(aspect.height));
    }
    if (auto window = checkedWindowSize(source, aspect); !window) return window.error();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = samples[i].timeSeconds();
        if (!std::isfinite(t) || !std::isfinite(samples[i].sceneScore())) {
            return bad("sample " + std::to_string(i) +
                       " has a time or scene score that is not a "
                       "finite number");
        }
        if (i > 0 && t < samples[i - 1].timeSeconds()) {
            return bad("sample " + std::to_string(i) + " is earlier (" + numberText(t) +
                       " s) than the one before (" + numberText(samples[i - 1].timeSeconds()) +
                       " s)");
        }
        for (const auto* boxes : {&samples[i].faces(), &samples[i].humans()}) {
            for (const auto& b : *boxes) {
                if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width()) ||
                    !std::isfinite(b.height()) || !std::isfinite(b.confidence())) {
                    return bad("sample " + std::to_string(i) +
                               " has a box with a number that is not finite");
                }
            }
        }
    }
    for (std::size_t i = 0; i < frameTimes.size(); ++i) {
        if (!std::isfinite(frameTimes[i])) {
            return bad("frame time " + std::to_string(i) + " is not a finite number");
        }
        if (i > 0 && frameTimes[i] < frameTimes[i - 1]) {
            return bad("frame time " + std::to_string(i) + " (" + numberText(frameTimes[i]) +
                       " s) is earlier than the one before (" + numberText(frameTimes[i - 1]) +
                       " s)");
        }
    }
    return std::nullopt;
}

// The cut frames, when given, are one for each shot after the first, each after the sample
// before its shot and at most at the shot's first sample.
std::optional<Error> checkCutFrames(const std::vector<double>& cutFrames,
                                    const std::vector<std::size_t>& starts,
                                    const std::vector<Sample>& samples) {
    if (cutFrames.empty()) return std::nullopt;
    auto bad = [](std::string what) { return errorOf(PlanCode::badInput, std::move(what)); };
    const std::size_t cuts = starts.empty() ? 0 : starts.size() - 1;
    if (cutFrames.size() != cuts) {
        return bad(std::to_string(cutFrames.size()) + " cut frames for " + std::to_string(cuts) +
                   " cuts");
    }
    for (std::size_t i = 0; i < cuts; ++i) {
        const std::size_t first = starts[i + 1];
        const double t = cutFrames[i];
        if (!std::isfinite(t) || t <= samples[first - 1].timeSeconds() ||
            t > samples[first].timeSeconds() + sameTime) {
            return bad("the cut frame at " + numberText(t) +
                       " s does not lie between the samples at " +
                       numberText(samples[first - 1].timeSeconds()) + " s and " +
                       numberText(samples[first].timeSeconds()) + " s");
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view cameraModeName(CameraMode mode) {
    return mode == CameraMode::follow ? "follow" : "still";
}

std::string_view fillName(Fill fill) {
    switch (fill) {
        case Fill::blur: return "blur";
        case Fill::split: return "split";
        case Fill::none: break;
    }
    return "none";
}

PixelRect windowSize(Size source, Size aspect) {
    const double picture = double(source.width) / source.height;
    const double target = double(aspect.width) / aspect.height;
    if (target < picture) {
        return {0, 0, evenSide(source.height * target, source.width), source.height};
    }
    return {0, 0, source.width, evenSide(source.width / target, source.height)};
}

Expected<PixelRect> checkedWindowSize(Size source, Size aspect) {
    const PixelRect window = windowSize(source, aspect);
    if (window.width >= smallestWindowSide && window.height >= smallestWindowSide) return window;
    return fail(PlanCode::badInput, "the aspect " + std::to_string(aspect.width) + ":" +
                                        std::to_string(aspect.height) + " leaves a window of " +
                                        std::to_string(window.width) + " x " +
                                        std::to_string(window.height) + " pixels of the " +
                                        std::to_string(source.width) + " x " +
                                        std::to_string(source.height) + " picture: at least " +
                                        std::to_string(smallestWindowSide) + " a side are needed");
}

Expected<CropPlan> planCrop(const std::vector<Sample>& samples, Size source, Size aspect,
                            const std::vector<double>& frameTimes, const CropSettings& settings,
                            const std::vector<double>& cutFrames,
                            const std::vector<EdgeBands>& bands) {
    if (auto error = checkInput(samples, source, aspect, frameTimes)) {
        return std::unexpected(std::move(*error));
    }
    if (!bands.empty() && bands.size() != samples.size()) {
        return fail(PlanCode::badInput, std::to_string(bands.size()) + " edge bands for " +
                                            std::to_string(samples.size()) + " samples");
    }

    std::vector<double> scores;
    for (const auto& s : samples) scores.push_back(s.sceneScore());
    std::vector<std::size_t> starts = shotStarts(scores, settings);
    if (auto error = checkCutFrames(cutFrames, starts, samples)) {
        return std::unexpected(std::move(*error));
    }
    if (starts.empty()) starts.push_back(0);  // no samples: one shot over every frame
    const auto shotEnd = [&](std::size_t shot) {
        return shot + 1 < starts.size() ? starts[shot + 1] : samples.size();
    };
    // Each shot's picture area and its window there (the whole picture where the area's window
    // would be too small to look at). The output has the size of the window most samples have
    // (the smaller of two as common), so that most of the video is shown pixel for pixel, and a
    // shot whose picture differs (a fade to black in a film with bars, a narrower picture) has its
    // window scaled into it.
    std::vector<PixelRect> areas, windows;
    for (std::size_t shot = 0; shot < starts.size(); ++shot) {
        PixelRect area{0, 0, source.width, source.height};
        if (!bands.empty()) {
            area = pictureArea(std::span(bands).subspan(starts[shot], shotEnd(shot) - starts[shot]),
                               source);
        }
        PixelRect window = windowSize({area.width, area.height}, aspect);
        if (window.width < smallestWindowSide || window.height < smallestWindowSide) {
            area = {0, 0, source.width, source.height};
            window = windowSize(source, aspect);
        }
        areas.push_back(area);
        windows.push_back(window);
    }
    PixelRect size = windows.front();
    std::size_t mostSamples = 0;
    for (const PixelRect& candidate : windows) {
        std::size_t count = 0;
        for (std::size_t shot = 0; shot < starts.size(); ++shot) {
            if (windows[shot] == candidate) count += shotEnd(shot) - starts[shot];
        }
        const auto sides = [](const PixelRect& r) { return std::pair(r.width, r.height); };
        if (count > mostSamples || (count == mostSamples && sides(candidate) < sides(size))) {
            size = candidate;
            mostSamples = count;
        }
    }
    const Size output{size.width / 2 * 2, size.height / 2 * 2};
    // Where each shot starts: its first frame where known, else its first sample.
    auto shotStart = [&](std::size_t shot) {
        if (shot > 0 && !cutFrames.empty()) return cutFrames[shot - 1];
        return samples[starts[shot]].timeSeconds();
    };

    CropPlan plan;
    plan.frames.reserve(frameTimes.size());
    // A shot with nobody keeps the window before it (the first, the middle of its picture).
    double carryX = std::round(areas[0].x + (areas[0].width - windows[0].width) / 2.0);
    double carryY = std::round(areas[0].y + (areas[0].height - windows[0].height) / 2.0);
    std::size_t frame = 0;
    for (std::size_t shot = 0; shot < starts.size(); ++shot) {
        const std::size_t begin = starts[shot];
        const std::size_t end = shotEnd(shot);
        const PixelRect& area = areas[shot];
        const PixelRect& window = windows[shot];
        const PixelRect view =
            shotView(samples, begin, end, source, {area.width, area.height}, window, settings);
        const PixelRect placement = placementOf(view, window, size, output);
        const ShotPath path =
            planShot(samples, begin, end, source, area, view, view != window, settings,
                     bands.empty() ? std::span<const EdgeBands>()
                                   : std::span(bands).subspan(begin, end - begin));

        // The frames before the next shot's start belong to this one; those between this shot's
        // start and its first sample take the window of that sample.
        std::vector<double> times;
        const double next = shot + 1 < starts.size() ? shotStart(shot + 1)
                                                     : std::numeric_limits<double>::infinity();
        while (frame + times.size() < frameTimes.size() &&
               frameTimes[frame + times.size()] < next - sameTime) {
            times.push_back(frameTimes[frame + times.size()]);
        }
        const auto corners = cornersAlong(path, times, view, area, {carryX, carryY}, settings);
        const std::size_t shotFrames = plan.frames.size();
        // A blurred fill around a placed view is made from the shot's picture, not its bars.
        const bool fillFromArea =
            settings.fill == Fill::blur && !wholePicture(area, source) && !placement.empty();
        for (std::size_t i = 0; i < times.size(); ++i) {
            const auto [x, y] = corners[i];
            PlannedFrame& planned = plan.frames.emplace_back(
                times[i], PixelRect{x, y, view.width, view.height}, placement);
            if (fillFromArea) planned.fillFrom = area;
        }
        frame += times.size();
        if (settings.fill == Fill::split && path.anybody) {
            splitShot(samples, begin, end, source, area, window, output, times, next, settings,
                      plan.frames.data() + shotFrames);
        }
        if (!times.empty() && plan.frames.back().more.empty()) {
            carryX = plan.frames.back().window.x;
            carryY = plan.frames.back().window.y;
        } else if (path.anybody) {
            carryX = std::round(std::clamp(path.xs.back(), double(area.x),
                                           double(area.x + area.width - view.width)));
            carryY = std::round(std::clamp(path.ys.back(), double(area.y),
                                           double(area.y + area.height - view.height)));
        }

        double start = samples.empty() ? 0.0 : shotStart(shot);
        if (shot == 0 && !frameTimes.empty()) {
            start = samples.empty() ? frameTimes.front() : std::min(start, frameTimes.front());
        }
        PlannedShot& planned = plan.shots.emplace_back(start, 0.0, path.mode);
        if (!wholePicture(area, source)) planned.picture = area;
    }
    for (std::size_t i = 0; i + 1 < plan.shots.size(); ++i) {
        plan.shots[i].end = plan.shots[i + 1].start;
    }
    double last = samples.empty() ? 0.0 : samples.back().timeSeconds();
    if (!frameTimes.empty())
        last = samples.empty() ? frameTimes.back() : std::max(last, frameTimes.back());
    plan.shots.back().end = last;
    // The corners on even pixels, where the colour of 4:2:0 video starts: the window rendered is
    // the window planned, and the path tells it exactly.
    for (PlannedFrame& f : plan.frames) {
        f.window.x -= f.window.x % 2;
        f.window.y -= f.window.y % 2;
        for (Placement& p : f.more) {
            p.view.x -= p.view.x % 2;
            p.view.y -= p.view.y % 2;
        }
    }
    plan.source = source;
    plan.output = output;
    plan.fill = settings.fill;
    return plan;
}

std::string encodePlan(const CropPlan& plan) {
    // Members are (key, already encoded value); the commas are placed here only.
    using Members = std::vector<std::pair<std::string_view, std::string>>;
    auto object = [](const Members& members) {
        std::string out = "{";
        for (const auto& [key, value] : members) {
            if (out.size() > 1) out += ',';
            out += '"';
            out += key;
            out += "\":";
            out += value;
        }
        return out + "}";
    };
    auto array = [](const std::vector<std::string>& items) {
        std::string out = "[";
        for (const auto& item : items) {
            if (out.size() > 1) out += ',';
            out += item;
        }
        return out + "]";
    };
    auto rect = [](const PixelRect& r) -> Members {
        return {{"x", std::to_string(r.x)},
                {"y", std::to_string(r.y)},
                {"width", std::to_string(r.width)},
                {"height", std::to_string(r.height)}};
    };
    std::vector<std::string> frames, shots;
    for (const auto& f : plan.frames) {
        if (!f.more.empty()) {
            std::vector<std::string> views;
            for (const Placement& v : f.views()) {
                Members members = rect(v.view);
                members.emplace_back("output", object(rect(v.output)));
                views.push_back(object(members));
            }
            frames.push_back(object({{"time", numberText(f.time)}, {"views", array(views)}}));
            continue;
        }
        Members members = rect(f.window);
        members.insert(members.begin(), {"time", numberText(f.time)});
        if (!f.wholeOutput()) members.emplace_back("output", object(rect(f.placement)));
        if (!f.fillFrom.empty()) {
            members.emplace_back("fillFrom", object(rect(f.fillFrom)));
        }
        frames.push_back(object(members));
    }
    // Without a fill the output's size is told by the windows that fill it, where there are any.
    bool everyPlaced = !plan.frames.empty();
    for (const auto& f : plan.frames) everyPlaced = everyPlaced && !f.wholeOutput();
    for (const auto& s : plan.shots) {
        Members members{{"start", numberText(s.start)},
                        {"end", numberText(s.end)},
                        {"mode", '"' + std::string(cameraModeName(s.mode)) + '"'}};
        if (!s.picture.empty()) {
            members.emplace_back("picture", object(rect(s.picture)));
        }
        shots.push_back(object(members));
    }
    Members members;
    if (plan.source.width > 0 && plan.source.height > 0) {
        members.emplace_back("source", object({{"width", std::to_string(plan.source.width)},
                                               {"height", std::to_string(plan.source.height)}}));
    }
    if ((plan.fill != Fill::none || everyPlaced) && plan.output.width > 0 &&
        plan.output.height > 0) {
        // The output's size, which a path whose every view is placed would not tell.
        members.emplace_back("output", object({{"width", std::to_string(plan.output.width)},
                                               {"height", std::to_string(plan.output.height)}}));
    }
    if (plan.fill != Fill::none) {
        members.emplace_back("fill", '"' + std::string(fillName(plan.fill)) + '"');
    }
    members.emplace_back("frames", array(frames));
    members.emplace_back("shots", array(shots));
    return object(members);
}

}  // namespace autoframe
