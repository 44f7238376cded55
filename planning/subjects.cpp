/*
 * Turns a sample's face and body detections into weighted subjects in source pixels and picks
 * which of them the window should frame. subjectsOf builds the heaviest-first list that the other
 * functions index into, so subjects[0] is treated as the heaviest throughout. focusOf, mainSubject
 * and groupOf derive the main subject or a padded region from that list. MainSubjectChoice carries
 * the main subject, its last move and the start of a challenge from one call to the next, so its
 * calls should come in time order within a shot.
 */
#include "planning/subjects.h"

#include <algorithm>
#include <limits>

namespace autoframe {
namespace {

Bounds inPixels(const Observation& box, Size source) {
    // Boxes arrive as fractions of the picture, and their edges are scaled to source pixels
    // without clamping.
    return {box.x() * source.width, box.y() * source.height, (box.x() + box.width()) * source.width,
            (box.y() + box.height()) * source.height};
}

double overlap(const Bounds& a, const Bounds& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Boxes that only touch, or do not meet at all, give 0.
    return w > 0 && h > 0 ? w * h : 0.0;
}

// Grows [low, high] by `pad` each side, but not beyond `room` in all (a side already wider than
// the room is left as it is).
void padSide(double& low, double& high, double pad, double room) {
    // Growth is capped at half the room left beyond the current extent. A width of 100 with pad 20
    // and room 130 gives a spare of 15, so each side grows by 15 and the result is exactly 130
    // wide.
    const double spare = std::max(0.0, room - (high - low)) / 2;
    const double grow = std::min(pad, spare);
    low -= grow;
    high += grow;
}

Bounds padded(const Bounds& box, double share, PixelRect window) {
    Bounds r = box;
    // Padding is a share of the box's own width and height, so a larger box gets more of it.
    padSide(r.left, r.right, share * r.width(), window.width);
    padSide(r.top, r.bottom, share * r.height(), window.height);
    return r;
}

bool fits(const Bounds& r, PixelRect window) {
    return r.width() <= window.width && r.height() <= window.height;
}

double share(const Subject& subject, const CropSettings& settings) {
    return subject.face ? settings.facePadding : settings.humanPadding;
}

// Boxes overlapping at least this much (intersection over union) are taken for the same person:
// detector boxes of a still face overlap by 0.8 or more, boxes a fifth of their width apart 0.67.
constexpr double samePersonOverlap = 0.3;

std::size_t mainIndex(const std::vector<Subject>& subjects,
                      const std::optional<Bounds>& previousMain, const CropSettings& settings) {
    if (!previousMain) return 0;
    std::size_t best = 0;
    double bestOverlap = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const double o = intersectionOverUnion(subjects[i].box, *previousMain);
        // The strict > with bestOverlap starting at 0 keeps index 0 when no box overlaps, and
        // keeps the earliest of equal overlaps.
        if (o > bestOverlap) {
            bestOverlap = o;
            best = i;
        }
    }
    // The match must overlap by at least 0.3 and weigh enough against the heaviest; otherwise the
    // heaviest becomes the main subject.
    return bestOverlap >= samePersonOverlap &&
                   subjects[best].weight >= settings.keepMainShare * subjects[0].weight
               ? best
               : 0;
}

}  // namespace

Bounds merged(const Bounds& a, const Bounds& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

double intersectionOverUnion(const Bounds& a, const Bounds& b) {
    const double common = overlap(a, b);
    const double all = a.width() * a.height() + b.width() * b.height() - common;
    // If the union has no area, the result is 0 rather than a division by zero.
    return all > 0 ? common / all : 0.0;
}

bool samePerson(const Bounds& a, const Bounds& b) {
    return intersectionOverUnion(a, b) >= samePersonOverlap;
}

std::vector<Subject> subjectsOf(const Sample& sample, Size source, const CropSettings& settings) {
    std::vector<Subject> subjects;
    for (const auto& face : sample.faces()) {
        if (face.confidence() < settings.minFaceConfidence) continue;
        // The weight uses the normalized area, so it does not depend on the source's size.
        subjects.push_back({inPixels(face, source),
                            face.width() * face.height() * face.confidence() * settings.faceWeight,
                            true});
    }
    const std::size_t faceCount = subjects.size();
    for (const auto& human : sample.humans()) {
        if (human.confidence() < settings.minHumanConfidence) continue;
        const Bounds body = inPixels(human, source);
        // Only faces that passed their confidence test are checked. A body whose box holds a kept
        // face's centre, edges included, is dropped as the same person.
        const bool hasFace = std::any_of(
            subjects.begin(), subjects.begin() + std::ptrdiff_t(faceCount), [&](const Subject& f) {
                const double cx = (f.box.left + f.box.right) / 2;
                const double cy = (f.box.top + f.box.bottom) / 2;
                return cx >= body.left && cx <= body.right && cy >= body.top && cy <= body.bottom;
            });
        if (!hasFace) {
            subjects.push_back({body, human.width() * human.height() * human.confidence(), false});
        }
    }
    // Because the sort is stable, equal weights keep faces ahead of bodies and keep the detector's
    // order.
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const Subject& a, const Subject& b) { return a.weight > b.weight; });
    return subjects;
}

std::optional<Group> groupOf(const std::vector<Subject>& subjects, const CropSettings& settings) {
    if (subjects.empty()) return std::nullopt;
    // Padding is never cut short here: the view grows to hold it.
    const PixelRect room{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    Group group{padded(subjects[0].box, share(subjects[0], settings), room), subjects[0].box};
    for (const Subject& s : subjects) {
        if (s.weight < settings.groupShare * subjects[0].weight) continue;
        group.padded = merged(group.padded, padded(s.box, share(s, settings), room));
        group.tight = merged(group.tight, s.box);
    }
    return group;
}

std::optional<Subject> mainSubject(const std::vector<Subject>& subjects,
                                   const std::optional<Bounds>& previousMain,
                                   const CropSettings& settings) {
    if (subjects.empty()) return std::nullopt;
    return subjects[mainIndex(subjects, previousMain, settings)];
}

Focus focusAround(const std::vector<Subject>& subjects, std::size_t first, PixelRect window,
                  const CropSettings& settings, double regionShare) {
    const Subject& main = subjects[first];
    // The padding shrinks so the padded main box is no larger than the window, unless the bare box
    // already is.
    const Bounds mainPadded = padded(main.box, share(main, settings), window);
    Focus focus{mainPadded, mainPadded, main.box, main.box};
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (i == first) continue;
        const Bounds withIt =
            merged(focus.region, padded(subjects[i].box, share(subjects[i], settings), window));
        // Each other subject is tested against the region grown so far, heaviest first. One that
        // does not fit is skipped, while lighter ones may still join. The limit is regionShare of
        // the window, truncated to whole pixels.
        if (!fits(withIt,
                  {0, 0, int(window.width * regionShare), int(window.height * regionShare)})) {
            continue;
        }
        focus.region = withIt;
        focus.regionTight = merged(focus.regionTight, subjects[i].box);
    }
    return focus;
}

std::optional<Focus> focusOf(const std::vector<Subject>& subjects,
                             const std::optional<Bounds>& previousMain, PixelRect window,
                             const CropSettings& settings) {
    if (subjects.empty()) return std::nullopt;
    return focusAround(subjects, mainIndex(subjects, previousMain, settings), window, settings,
                       settings.regionShare);
}

std::optional<std::size_t> MainSubjectChoice::choose(const std::vector<Subject>& subjects,
                                                     double seconds) {
    std::optional<Bounds> predicted;
    if (main_) {
        predicted = main_->box;
        // The prediction shifts the last box by the move of its left and top edges, so a box that
        // only grew or shrank still moves the prediction by that edge change.
        predicted->left += move_.first;
        predicted->right += move_.first;
        predicted->top += move_.second;
        predicted->bottom += move_.second;
    }
    // Found where it was going, or where it was (a subject turning back).
    std::optional<std::size_t> held;
    if (predicted) {
        double best = 0;
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            // Matching either the predicted or the last position lets the search find a subject
            // that stopped or turned back.
            const double o = std::max(intersectionOverUnion(subjects[i].box, *predicted),
                                      intersectionOverUnion(subjects[i].box, main_->box));
            if (o >= samePersonOverlap && o > best) {
                best = o;
                held = i;
            }
        }
    }
    // With no challenge running, value_or makes the elapsed time 0, so a first lighter sample is
    // kept when switchSeconds is positive. With switchSeconds 1 and the main subject outweighed
    // from 2 s on, it is kept at 2 and 2.5 and replaced at 3, since 1 is not below 1.
    if (held && (subjects[*held].weight >= settings_.keepMainShare * subjects[0].weight ||
                 seconds - challenged_.value_or(seconds) < settings_.switchSeconds)) {
        // Still the main one: outweighed by too little, or not for long enough yet.
        if (subjects[*held].weight >= settings_.keepMainShare * subjects[0].weight) {
            // Weighing enough again ends any challenge.
            challenged_.reset();
        } else if (!challenged_) {
            challenged_ = seconds;
        }
        const Subject& now = subjects[*held];
        // main_ is present here, because held is only set when predicted is, and predicted needs
        // main_.
        move_ = {now.box.left - main_->box.left, now.box.top - main_->box.top};
        main_ = now;
        return held;
    }
    // Reached when the main subject was lost or the challenge ran out; the new main subject starts
    // with no move.
    challenged_.reset();
    // Taken over by the heaviest subject, or none at all.
    move_ = {0, 0};
    if (subjects.empty()) {
        main_.reset();
        return std::nullopt;
    }
    main_ = subjects[0];
    return 0;
}

}  // namespace autoframe
