#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/frame.h"
#include "core/pixel_rect.h"
#include "planning/crop_settings.h"
#include "planning/picture_area.h"
#include "results/records.h"

namespace autoframe {

enum class CameraMode {
    still,   // one window for the whole shot (also a shot with nobody in it)
    follow,  // a smooth path after the subjects
};

std::string_view cameraModeName(CameraMode mode);

// The fill as a crop path names it: "none", "blur" or "split".
std::string_view fillName(Fill fill);

// A shot spans [start, end): it starts at its first frame after a cut, where that is known, else
// at the first sample after the cut (the first shot at the earliest sample or frame), and ends
// where the next starts (the last at the latest sample or frame).
struct PlannedShot {
    PlannedShot() = default;
    PlannedShot(double start, double end, CameraMode mode, PixelRect picture = {})
        : start(start), end(end), mode(mode), picture(picture) {}
    double start = 0;
    double end = 0;
    CameraMode mode = CameraMode::still;
    // Where the shot's picture lies in the upright source, inside bars: 0 x 0 for the whole
    // source (a shot without bars, or a path that does not say).
    PixelRect picture;
    friend bool operator==(const PlannedShot&, const PlannedShot&) = default;
};

struct CropPlan {
    // One per requested frame time, in the same order: windows always inside the source.
    std::vector<PlannedFrame> frames;
    std::vector<PlannedShot> shots;  // in time order
    // The upright source the windows lie on (0 x 0 in a crop path written without it).
    Size source;
    // The picture rendered from each window: its sides rounded down to even numbers (0 x 0 in a
    // crop path read without it).
    Size output;
    // What the output shows around a frame's placement where it does not cover the output.
    Fill fill = Fill::none;
};

// The window's size for a target shape on a source: the source's full height for a narrower
// target, its full width for a wider one, the other side the exact ratio rounded down to an even
// number of pixels (607.5 -> 606 for 9:16 of 1080; 4:2:0 video needs even sides), never more than
// the source's side.
PixelRect windowSize(Size source, Size aspect);

// The shortest side a window may have: a narrower one is no picture to look at.
inline constexpr int smallestWindowSide = 16;

// windowSize, or the error saying that the aspect leaves too small a window ("the aspect 1:10000
// leaves a window of 0 x 576 pixels of the 1024 x 576 picture: at least 16 a side are needed").
Expected<PixelRect> checkedWindowSize(Size source, Size aspect);

// Plans one crop window per output frame from the helper's samples of the same video (times on
// the same timeline as `frameTimes`). The samples' times and the frame times must each be finite
// and never decrease; sizes and aspect sides must be positive. The window jumps only at a shot
// boundary. A shot opens at a sample whose scene score marks a cut (shotStarts); the cut itself
// lies somewhere after the sample before. `cutFrames`, when given, holds for every shot after the
// first (in order) the time of its first frame, found between those two samples (cutFrames in
// sampling/cut_frames.h): the shot, and its window, start there. Without it each shot starts at its
// first sample, and the frames before belong to the earlier shot. The plan is final: corners on
// even pixels, the output's size, the source's size.
//
// `bands`, when given, holds the edge bands of every sample's frame (in order): each shot's
// windows (and views) then lie inside its picture area (pictureArea of its samples' bands), sized
// from the area as windowSize sizes them from the source. The output has the size of the window
// most samples have; a shot whose window has another size places it over the whole output
// (scaled); with Fill::blur, a view placed inside the output has its shot's picture area as the
// part of the source the fill is made from (PlannedFrame::fillFrom), so that no bar shows in the
// fill. A following window also keeps, sample by sample, to where that sample's bands put the
// picture (one gliding over a flat background): it aims to show none of the band beyond the
// picture's edge, as far as it still holds its region. Where no frame has a flat band at an edge
// (no bars, no picture narrower than the frame), the plan is as without `bands`.
Expected<CropPlan> planCrop(const std::vector<Sample>& samples, Size source, Size aspect,
                            const std::vector<double>& frameTimes,
                            const CropSettings& settings = {},
                            const std::vector<double>& cutFrames = {},
                            const std::vector<EdgeBands>& bands = {});

// The plan as JSON: {"source":{"width","height"},"output":{"width","height"},"fill",
// "frames":[{"time","x","y","width","height","output":{"x","y","width","height"},
// "fillFrom":{"x","y","width","height"}}…],
// "shots":[{"start","end","mode","picture":{"x","y","width","height"}}…]}, numbers in their
// shortest round-trip form ("source" left out when the plan does not know it, "output" without a
// fill where some frame's window fills the output (its size tells the output's), "fill" when it is
// none, a frame's "output" when its view is the whole output, its "fillFrom" when that is the
// whole source, a shot's "picture" when it is the whole source). A frame of several views is
// {"time","views":[{"x","y","width","height","output":{"x","y","width","height"}}…]}.
std::string encodePlan(const CropPlan& plan);

}  // namespace autoframe
