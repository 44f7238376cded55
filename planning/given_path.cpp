/*
 * Checks a crop path that was given to be rendered as it is against the video it will be rendered
 * on, then moves its entries onto the video's own frame times. checkGivenPath checks, in order,
 * the source size, the shots' picture areas, each shared frame's time, fill area and views, then
 * the frame count, and last each placed view against the output. The output size is known only
 * when the path gives it or once the first window filling the output is seen. It returns at the
 * first fault with one message. onFrameTimes expects a path that checkGivenPath accepted, so the
 * two counts match.
 */
#include "planning/given_path.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "core/text.h"

namespace autoframe {
namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// A rectangle as messages name it: its size and its corner.
std::string placeText(const PixelRect& r) {
    return sizeText(r.width, r.height) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

std::string windowText(const PixelRect& w) { return "the window " + placeText(w); }

// Whether `r` reaches past the right or bottom side of `size` (sums in 64 bits).
bool reachesPast(const PixelRect& r, Size size) {
    // Casting x and y to 64 bits keeps a corner near the int limit plus its side from overflowing.
    return std::int64_t(r.x) + r.width > size.width || std::int64_t(r.y) + r.height > size.height;
}

// Half the time from frame `i` to the nearer of its neighbours (the last's next is the end).
double halfFrame(const std::vector<double>& times, std::size_t i, double endSeconds) {
    // Infinity stays when no neighbour gives a gap, so a lone frame whose end is not after its
    // time accepts any entry time. Example: times 0, 0.04, 0.08 and end 0.12 give frame 1 a half
    // of 0.02.
    double gap = std::numeric_limits<double>::infinity();
    if (i > 0) gap = times[i] - times[i - 1];
    const double next = i + 1 < times.size() ? times[i + 1] : endSeconds;
    // An end at or before the last frame's time is skipped rather than giving a zero or negative
    // gap.
    if (next > times[i]) gap = std::min(gap, next - times[i]);
    return gap / 2;
}

// A side may be odd only where it spans the picture's whole side, itself odd.
bool evenOrWhole(int side, int offset, int whole) {
    // Example: a side 1079 long at offset 0 on a 1079 side passes, while the same side on a 1080
    // side, or at offset 2, fails.
    return side % 2 == 0 || (offset == 0 && side == whole);
}

}  // namespace

Expected<Size> checkGivenPath(const CropPlan& path, const std::string& file,
                              const std::vector<double>& frameTimes, double endSeconds,
                              Size upright, const std::string& video) {
    // Every fault is cannotRead with the file's quoted name first, so each message is one line
    // naming the file.
    const auto refuse = [&](const std::string& what) {
        return fail(ReframeCode::cannotRead, quoted(file) + " " + what);
    };
    // Names an entry by its index and the path's own time for it, not the video's.
    const auto entry = [&](std::size_t i) {
        return "frame " + std::to_string(i) + " (" + numberText(path.frames[i].time) + " s): ";
    };
    // A 0 x 0 source counts as not given. A source with either side set must equal the upright
    // size exactly.
    if ((path.source.width > 0 || path.source.height > 0) && path.source != upright) {
        return refuse("\"source\": the path is for a " +
                      sizeText(path.source.width, path.source.height) + " picture, " +
                      quoted(video) + " is " + sizeText(upright.width, upright.height) +
                      " upright");
    }
    // A shot's picture area tells where its picture lies: it lies in the picture.
    for (std::size_t i = 0; i < path.shots.size(); ++i) {
        const PixelRect& p = path.shots[i].picture;
        if (reachesPast(p, upright)) {
            return refuse("shot " + std::to_string(i) + ": the picture area " + placeText(p) +
                          " reaches past the " + sizeText(upright.width, upright.height) +
                          " picture");
        }
    }
    // The output: as the path gives it, else the size of the windows that fill it whole.
    Size output = path.output;
    // The output counts as given only when both sides are positive. An odd given side is refused
    // before any frame is looked at.
    const bool outputGiven = output.width > 0 && output.height > 0;
    if (outputGiven && (output.width % 2 || output.height % 2)) {
        return refuse("\"output\": the output " + sizeText(output.width, output.height) +
                      " has an odd side: give even widths and heights");
    }
    // Index of the first frame with a view filling the output. That frame's window is the
    // reference size when no output is given.
    std::optional<std::size_t> firstWhole;
    // Only frames that both the path and the video have are checked here, so a fault among them is
    // reported before a count mismatch.
    const std::size_t count = std::min(path.frames.size(), frameTimes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double half = halfFrame(frameTimes, i, endSeconds);
        // Written as a negated less-than so that a NaN time also fails. Two video frames at one
        // time give a half of 0, which no entry passes.
        if (!(std::abs(path.frames[i].time - frameTimes[i]) < half)) {
            return refuse(entry(i) + "the video's frame " + std::to_string(i) + " is at " +
                          numberText(frameTimes[i]) + " s, not within half a frame (" +
                          numberText(half, 3) + " s) of it");
        }
        if (const PixelRect& f = path.frames[i].fillFrom; reachesPast(f, upright)) {
            return refuse(entry(i) + "the fill's part of the picture (\"fillFrom\") " +
                          placeText(f) + " reaches past the " +
                          sizeText(upright.width, upright.height) + " picture");
        }
        for (const Placement& view : path.frames[i].views()) {
            const PixelRect& w = view.view;
            if (reachesPast(w, upright)) {
                return refuse(entry(i) + windowText(w) + " reaches past the " +
                              sizeText(upright.width, upright.height) + " picture");
            }
            if (!evenOrWhole(w.width, w.x, upright.width) ||
                !evenOrWhole(w.height, w.y, upright.height)) {
                return refuse(entry(i) + windowText(w) +
                              " has an odd side: give even widths and heights");
            }
            // For a view placed in part of the output, only its even corner and sides are checked
            // now. Its fit inside the output waits for the loop after the counts.
            if (!view.wholeOutput()) {
                const PixelRect& p = view.output;
                if (p.x % 2 || p.y % 2 || p.width % 2 || p.height % 2) {
                    return refuse(entry(i) + "the output place " + placeText(p) +
                                  " is not on even pixels");
                }
                continue;  // checked against the output below, once it is known
            }
            if (!firstWhole) firstWhole = i;
            const PixelRect& first = path.frames[*firstWhole].window;
            // Sides rounded down to even numbers: a whole-picture window 1079 wide on a 1079 wide
            // picture gives an output 1078 wide.
            const Size size{w.width / 2 * 2, w.height / 2 * 2};
            // With an output given, each whole-output window's rounded size must match it. Without
            // one, its exact sides must match the reference window's, and the output takes the
            // rounded size.
            if (outputGiven ? size != output
                            : (w.width != first.width || w.height != first.height)) {
                const Size expected = outputGiven ? output : Size{first.width, first.height};
                return refuse(entry(i) + windowText(w) + " is not the size of the output (" +
                              sizeText(expected.width, expected.height) +
                              "): every window filling the output is one size");
            }
            if (!outputGiven) output = size;
        }
    }
    // The message names the first video frame that has no entry.
    if (path.frames.size() < frameTimes.size()) {
        const std::size_t missing = path.frames.size();
        return refuse("has " + std::to_string(missing) + " frames, the video " +
                      std::to_string(frameTimes.size()) + ": frame " + std::to_string(missing) +
                      " (" + numberText(frameTimes[missing]) + " s) has no window");
    }
    if (path.frames.size() > frameTimes.size()) {
        const std::size_t extra = frameTimes.size();
        return refuse(entry(extra) + "past the video's last frame: the path has " +
                      std::to_string(path.frames.size()) + " frames, the video " +
                      std::to_string(frameTimes.size()));
    }
    // Reached only when the video has no frames either, since a shorter path was refused above.
    if (path.frames.empty()) return refuse("has no frames");
    // Still unknown only when no output was given and no view fills the output whole.
    if (output.width <= 0 || output.height <= 0) {
        return refuse(
            "places every view inside the output but does not say the output's size: "
            "give \"output\" with its \"width\" and \"height\"");
    }
    // Second pass over every view, now that the output size is settled.
    for (std::size_t i = 0; i < path.frames.size(); ++i) {
        for (const Placement& view : path.frames[i].views()) {
            const PixelRect& p = view.output;
            if (view.wholeOutput()) continue;
            if (reachesPast(p, output)) {
                return refuse(entry(i) + "the output place " + placeText(p) + " reaches past the " +
                              sizeText(output.width, output.height) + " output");
            }
        }
    }
    return output;
}

std::vector<PlannedFrame> onFrameTimes(const CropPlan& path,
                                       const std::vector<double>& frameTimes) {
    // Entries past the video's frame count would keep their own times. For an accepted path the
    // counts are equal, so every time is replaced.
    std::vector<PlannedFrame> frames = path.frames;
    for (std::size_t i = 0; i < frames.size() && i < frameTimes.size(); ++i) {
        frames[i].time = frameTimes[i];
    }
    return frames;
}

}  // namespace autoframe
