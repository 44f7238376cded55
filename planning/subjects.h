#pragma once

#include <optional>
#include <vector>

#include "planning/crop_plan.h"
#include "results/records.h"

namespace autoframe {

// A rectangle in source pixels (edges, not clamped to the picture).
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// One person to keep in the picture: a face, or a whole body where no face was found.
struct Subject {
    Bounds box;     // as detected, in source pixels
    double weight;  // area (fraction of the picture) times confidence, times faceWeight for a face
    bool face;
    friend bool operator==(const Subject&, const Subject&) = default;
};

double intersectionOverUnion(const Bounds& a, const Bounds& b);

// The smallest box holding both.
Bounds merged(const Bounds& a, const Bounds& b);

// Whether two boxes (of consecutive samples, the earlier moved on as predicted) are taken for the
// same person: they overlap by at least 0.3 of their union.
bool samePerson(const Bounds& a, const Bounds& b);

// The subjects of one sample, heaviest first. Boxes below the settings' confidences are left out,
// and so is a body holding the centre of a face that is kept (the face stands for that person).
std::vector<Subject> subjectsOf(const Sample& sample, Size source, const CropSettings& settings);

// What one sample asks of the window: keep `region`, and centre it if possible.
struct Focus {
    Bounds main;         // the main subject's box, padded
    Bounds region;       // the main subject and every other that fits with it, padded
    Bounds mainTight;    // `main` without the padding
    Bounds regionTight;  // `region` without the padding
};

// The focus among `subjects` (as subjectsOf orders them) for a window of `window`'s size: the main
// subject is the first, unless the previous sample's main subject (`previousMain`, unpadded, moved
// on as far as it moved before) is still here (the box overlapping it most, by at least 0.3 of
// their union) with at least keepMainShare of the first one's weight. Then every other subject,
// heaviest first, joins the region where it still fits within regionShare of the window's sides.
// Padding shrinks where it would make a box wider or taller than the window. None without subjects.
std::optional<Focus> focusOf(const std::vector<Subject>& subjects,
                             const std::optional<Bounds>& previousMain, PixelRect window,
                             const CropSettings& settings);

// The focus with `subjects[main]` as the main subject (focusOf once the main one is chosen), the
// others joining the region while it fills at most `regionShare` of the window's sides.
Focus focusAround(const std::vector<Subject>& subjects, std::size_t main, PixelRect window,
                  const CropSettings& settings, double regionShare);

// Chooses the main subject sample by sample through a shot, with hysteresis. The main subject is
// looked for where it would be had it kept its last move, or where it was (the box overlapping
// either most, by at least 0.3 of their union). It stays the main one while it weighs at least
// keepMainShare of the heaviest; a heavier subject takes over only once it has outweighed it so
// for switchSeconds. Where the main subject is not found, the heaviest takes over at once.
class MainSubjectChoice {
public:
    explicit MainSubjectChoice(const CropSettings& settings) : settings_(settings) {}

    // The index of the main subject among `subjects` (as subjectsOf orders them) at `seconds`;
    // none without any subject.
    std::optional<std::size_t> choose(const std::vector<Subject>& subjects, double seconds);

private:
    const CropSettings& settings_;
    std::optional<Subject> main_;           // the main subject at the last sample
    std::pair<double, double> move_{0, 0};  // its move from the sample before
    std::optional<double> challenged_;      // since when a heavier subject outweighs it
};

// The box holding the group of `subjects` (as subjectsOf orders them): every subject weighing at
// least groupShare of the heaviest, each padded as focusOf pads it where there is room; `tight`
// the same without padding. None without subjects.
struct Group {
    Bounds padded;
    Bounds tight;
};
std::optional<Group> groupOf(const std::vector<Subject>& subjects, const CropSettings& settings);

// The subject that focusOf takes as the main one (the same rule), unpadded; none without subjects.
std::optional<Subject> mainSubject(const std::vector<Subject>& subjects,
                                   const std::optional<Bounds>& previousMain,
                                   const CropSettings& settings);

}  // namespace autoframe
