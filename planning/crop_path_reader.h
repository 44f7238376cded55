#pragma once

#include <string_view>

#include "core/error.h"
#include "planning/crop_plan.h"

namespace autoframe {

// A crop path as encodePlan writes it, read back strictly: one JSON object with "frames", and
// "shots", "source", "output" and "fill" when given (a path edited by hand may have no shots;
// paths written before "source" have none: the source's "width" and "height", whole pixels from
// 1; "output" the output's, given with a fill; "fill" is "none", "blur" or "split", none when
// left out); each frame exactly "time", "x", "y", "width" and "height", the window in whole pixels
// (corner from 0, sides from 1), times never decreasing, and "output" (where the view lands in the
// output: "x", "y", "width" and "height" as the window's; the whole output when left out) and
// "fillFrom" (the part of the source a blurred fill is made from, as the window's four numbers;
// the whole source when left out), or a frame of several views: exactly "time" and "views", a
// list of at least one, each exactly a window's four numbers and its "output"; each shot exactly
// "start", "end" and "mode" ("still" or "follow"), and "picture" where the shot's picture lies
// inside bars ("x", "y", "width" and "height" as a window's), ending no earlier than it starts and
// starting no earlier than the one before ends. The first fault is the error; its description says
// where it is (a byte offset from 0, and the frame or shot and member) and what was expected there.
Expected<CropPlan> decodePlan(std::string_view json);

}  // namespace autoframe
