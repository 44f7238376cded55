/*
 * Reads a crop path back from JSON text into a CropPlan, refusing anything out of shape.
 * decodePlan parses the text, picks out its top-level members, reads the optional sizes and fill,
 * then decodes frames and shots in order, handing each decoder the last frame's time or the last
 * shot's end so ordering is checked while reading. The helpers share jsonMembers's lists, indexed
 * like the name tables here: entries before the count passed are read without a null check, later
 * ones may be null and are checked. Each step returns its first error at once, so only the first
 * fault reaches the caller.
 */
#include "planning/crop_path_reader.h"

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "core/number_text.h"
#include "results/json_value.h"

namespace autoframe {
namespace {

// "source" came later: a path without it still reads; "shots" tell, they steer nothing (a path
// written by hand may leave them out). "fill", the output's size and a frame's "output" are there
// only when the plan places views inside the output.
constexpr std::array<std::string_view, 5> planNames{"frames", "shots", "source", "fill", "output"};
// Index k is side k in decodePlan: 0 the width, 1 the height.
constexpr std::array<std::string_view, 2> sizeNames{"width", "height"};
// A frame's "fillFrom" is there only where a blurred fill is made from a part of the source (a
// film's picture inside its bars): a path without it fills from the whole source, as before.
constexpr std::array<std::string_view, 7> frameNames{"time",   "x",      "y",       "width",
                                                     "height", "output", "fillFrom"};
// A frame of several views: its time and the views, each a window and where it lands.
constexpr std::array<std::string_view, 2> viewsFrameNames{"time", "views"};
// The first four are read by rectOf in this order; the fifth, "output", is a nested rectangle read
// by decodeViews.
constexpr std::array<std::string_view, 5> viewNames{"x", "y", "width", "height", "output"};
constexpr std::array<std::string_view, 4> rectNames{"x", "y", "width", "height"};
// A shot's "picture" is there only when its picture lies inside bars.
constexpr std::array<std::string_view, 4> shotNames{"start", "end", "mode", "picture"};

// A whole number of pixels, at least `least`.
Expected<int> pixelsOf(const JsonValue& value, int least, const std::string& where) {
    auto number = jsonNumber(value, where);
    if (!number) return std::unexpected(std::move(number.error()));
    // The INT_MAX test comes before the cast, so int(*number) is always in range; e.g. 12.5 fails
    // as not whole, and 0 fails where least is 1.
    if (*number != std::floor(*number) || *number < least || *number > INT_MAX) {
        return jsonShapeError(where, value,
                              "expected a whole number of pixels from " + std::to_string(least) +
                                  ", found " + numberText(*number));
    }
    return int(*number);
}

// A rectangle of whole pixels from the members "x", "y", "width", "height" found at `first` of
// an object's `members` (named `names` as jsonMembers read them): corner from 0, sides from 1.
Expected<PixelRect> rectOf(const std::vector<const JsonValue*>& members, std::size_t first,
                           std::span<const std::string_view> names, const std::string& where) {
    PixelRect rect;
    // Side k is filled from member first + k, so the names from `first` must run x, y, width,
    // height; k below 2 is a corner, allowed 0, the rest are sides from 1.
    int* sides[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (std::size_t k = 0; k < 4; ++k) {
        auto pixels =
            pixelsOf(*members[first + k], k < 2 ? 0 : 1, jsonMemberWhere(where, names[first + k]));
        if (!pixels) return std::unexpected(std::move(pixels.error()));
        *sides[k] = *pixels;
    }
    return rect;
}

// An object that is exactly a rectangle of whole pixels.
Expected<PixelRect> decodeRect(const JsonValue& object, const std::string& where) {
    auto members = jsonMembers(object, rectNames, where);
    if (!members) return std::unexpected(std::move(members.error()));
    return rectOf(*members, 0, rectNames, where);
}

// A frame's "time" (`value`, named `where`), which may not be earlier than `before`.
Expected<double> frameTime(const JsonValue& value, const std::string& where, double before) {
    auto time = jsonNumber(value, where);
    if (!time) return std::unexpected(std::move(time.error()));
    // Equal times pass: frames may share a time but never go back.
    if (*time < before) {
        return jsonShapeError(where, value,
                              numberText(*time) + " s is earlier than the frame before (" +
                                  numberText(before) + " s)");
    }
    return *time;
}

// "none", "blur" or "split".
Expected<Fill> decodeFill(const JsonValue& value, const std::string& where) {
    for (const Fill fill : {Fill::none, Fill::blur, Fill::split}) {
        // A non-string never matches, so a number or object falls through to the error below.
        if (value.kind == JsonValue::Kind::string && value.text == fillName(fill)) return fill;
    }
    // A string is shown quoted, any other kind by describeJson's description.
    const std::string found =
        value.kind == JsonValue::Kind::string ? "\"" + value.text + "\"" : describeJson(value);
    return jsonShapeError(where, value,
                          "expected \"" + std::string(fillName(Fill::none)) + "\", \"" +
                              std::string(fillName(Fill::blur)) + "\" or \"" +
                              std::string(fillName(Fill::split)) + "\", found " + found);
}

// The views of a frame of several: each exactly a window ("x", "y", "width", "height") and its
// "output"; at least one.
Expected<std::vector<Placement>> decodeViews(const JsonValue& value, const std::string& where) {
    auto list = jsonArray(value, where, "views");
    if (!list) return std::unexpected(std::move(list.error()));
    // Checked before any view is read, so an empty list fails with its own message.
    if ((*list)->empty()) return jsonShapeError(where, value, "expected at least one view");
    std::vector<Placement> views;
    for (std::size_t i = 0; i < (*list)->size(); ++i) {
        // Each view's errors name the frame's place and the view's index.
        const std::string at = where + " view " + std::to_string(i);
        const JsonValue& item = (**list)[i];
        auto members = jsonMembers(item, viewNames, at);
        if (!members) return std::unexpected(std::move(members.error()));
        auto view = rectOf(*members, 0, viewNames, at);
        if (!view) return std::unexpected(std::move(view.error()));
        Placement placement;
        placement.view = *view;
        // Here "output" is among the members read without a null check, unlike a single-window
        // frame where it may be left out.
        auto output = decodeRect(*(*members)[4], jsonMemberWhere(at, viewNames[4]));
        if (!output) return std::unexpected(std::move(output.error()));
        placement.output = *output;
        views.push_back(placement);
    }
    return views;
}

// Frame `index`, whose time may not be earlier than `before` (the frame before's).
Expected<PlannedFrame> decodeFrame(const JsonValue& object, std::size_t index, double before) {
    const std::string where = "frame " + std::to_string(index);
    // The frame is read as several views exactly when it is an object holding a "views" key, and
    // then only by the time-and-views table; anything else, a non-object too, takes the
    // single-window reading below, whose jsonMembers reports the fault.
    if (object.kind == JsonValue::Kind::object) {
        for (const auto& [key, value] : object.members) {
            if (key != viewsFrameNames[1]) continue;
            auto members = jsonMembers(object, viewsFrameNames, where);
            if (!members) return std::unexpected(std::move(members.error()));
            auto time =
                frameTime(*(*members)[0], jsonMemberWhere(where, viewsFrameNames[0]), before);
            if (!time) return std::unexpected(std::move(time.error()));
            auto views = decodeViews(*(*members)[1], jsonMemberWhere(where, viewsFrameNames[1]));
            if (!views) return std::unexpected(std::move(views.error()));
            return PlannedFrame(*time, *views);
        }
    }
    // The first five, time and the window, are required; "output" and "fillFrom" are null when
    // absent.
    auto members = jsonMembers(object, frameNames, where, 5);
    if (!members) return std::unexpected(std::move(members.error()));
    PlannedFrame frame;
    auto time = frameTime(*(*members)[0], jsonMemberWhere(where, frameNames[0]), before);
    if (!time) return std::unexpected(std::move(time.error()));
    frame.time = *time;
    // The window starts at index 1, after "time".
    auto window = rectOf(*members, 1, frameNames, where);
    if (!window) return std::unexpected(std::move(window.error()));
    frame.window = *window;
    // Without "output" the placement stays as PlannedFrame's default-constructed value.
    if (const JsonValue* output = (*members)[5]) {
        auto placement = decodeRect(*output, jsonMemberWhere(where, frameNames[5]));
        if (!placement) return std::unexpected(std::move(placement.error()));
        frame.placement = *placement;
    }
    // Likewise, without "fillFrom" the frame keeps its default.
    if (const JsonValue* fillFrom = (*members)[6]) {
        auto area = decodeRect(*fillFrom, jsonMemberWhere(where, frameNames[6]));
        if (!area) return std::unexpected(std::move(area.error()));
        frame.fillFrom = *area;
    }
    return frame;
}

// Shot `index`, which may not start before `before` (the end of the shot before).
Expected<PlannedShot> decodeShot(const JsonValue& object, std::size_t index, double before) {
    const std::string where = "shot " + std::to_string(index);
    // Start, end and mode are required; "picture" may be null.
    auto members = jsonMembers(object, shotNames, where, 3);
    if (!members) return std::unexpected(std::move(members.error()));
    PlannedShot shot;
    // The picture is decoded first, so a bad picture is reported before a bad start, end or mode.
    if (const JsonValue* picture = (*members)[3]) {
        auto area = decodeRect(*picture, jsonMemberWhere(where, shotNames[3]));
        if (!area) return std::unexpected(std::move(area.error()));
        shot.picture = *area;
    }
    auto start = jsonNumber(*(*members)[0], jsonMemberWhere(where, shotNames[0]));
    if (!start) return std::unexpected(std::move(start.error()));
    // A start equal to the end before passes: after a shot ending at 4 s, a start of 4 is fine and
    // 3.9 fails.
    if (*start < before) {
        return jsonShapeError(jsonMemberWhere(where, shotNames[0]), *(*members)[0],
                              numberText(*start) +
                                  " s is earlier than the end of the shot before (" +
                                  numberText(before) + " s)");
    }
    auto end = jsonNumber(*(*members)[1], jsonMemberWhere(where, shotNames[1]));
    if (!end) return std::unexpected(std::move(end.error()));
    // A shot of no length, end equal to start, passes.
    if (*end < *start) {
        return jsonShapeError(
            jsonMemberWhere(where, shotNames[1]), *(*members)[1],
            numberText(*end) + " s is before the shot's start (" + numberText(*start) + " s)");
    }
    const JsonValue& mode = *(*members)[2];
    const auto modeName = [](CameraMode m) { return std::string(cameraModeName(m)); };
    // The kind is tested before the text, so only a string can name a mode.
    if (mode.kind == JsonValue::Kind::string && mode.text == modeName(CameraMode::still)) {
        shot.mode = CameraMode::still;
    } else if (mode.kind == JsonValue::Kind::string && mode.text == modeName(CameraMode::follow)) {
        shot.mode = CameraMode::follow;
    } else {
        const std::string found =
            mode.kind == JsonValue::Kind::string ? "\"" + mode.text + "\"" : describeJson(mode);
        return jsonShapeError(jsonMemberWhere(where, shotNames[2]), mode,
                              "expected \"" + modeName(CameraMode::still) + "\" or \"" +
                                  modeName(CameraMode::follow) + "\", found " + found);
    }
    shot.start = *start;
    shot.end = *end;
    return shot;
}

}  // namespace

Expected<CropPlan> decodePlan(std::string_view json) {
    auto document = parseJson(json, "object");
    if (!document) return std::unexpected(std::move(document.error()));
    // Checked before the members are read, so a top-level value of another kind is refused with a
    // message about frames and shots.
    if (document->kind != JsonValue::Kind::object) {
        return jsonShapeError(
            "the text", *document,
            "expected an object of frames and shots, found " + describeJson(*document));
    }
    // Only "frames" is required; the other four may be null.
    auto members = jsonMembers(*document, planNames, "the path", 1);
    if (!members) return std::unexpected(std::move(members.error()));
    auto frames = jsonArray(*(*members)[0], "the path member \"frames\"", "frames");
    if (!frames) return std::unexpected(std::move(frames.error()));
    // Without "shots" an empty array is read instead, so the shot loop below runs zero times.
    JsonValue noShots;
    noShots.kind = JsonValue::Kind::array;
    auto shots =
        jsonArray((*members)[1] ? *(*members)[1] : noShots, "the path member \"shots\"", "shots");
    if (!shots) return std::unexpected(std::move(shots.error()));

    constexpr double infinity = std::numeric_limits<double>::infinity();
    CropPlan plan;
    // Members 2 ("source") and 4 ("output") are read alike into the plan's sizes: each exactly
    // width and height, both from 1; an absent one leaves the plan's default.
    for (const auto& [member, size] :
         {std::pair{std::size_t(2), &plan.source}, std::pair{std::size_t(4), &plan.output}}) {
        const JsonValue* given = (*members)[member];
        if (!given) continue;
        const std::string where = "the path member \"" + std::string(planNames[member]) + "\"";
        auto sides = jsonMembers(*given, sizeNames, where);
        if (!sides) return std::unexpected(std::move(sides.error()));
        int* side[] = {&size->width, &size->height};
        for (std::size_t k = 0; k < 2; ++k) {
            auto pixels = pixelsOf(*(*sides)[k], 1, jsonMemberWhere(where, sizeNames[k]));
            if (!pixels) return std::unexpected(std::move(pixels.error()));
            *side[k] = *pixels;
        }
    }
    // Member 3; without it plan.fill keeps CropPlan's default.
    if (const JsonValue* fill = (*members)[3]) {
        auto decoded = decodeFill(*fill, "the path member \"fill\"");
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        plan.fill = *decoded;
    }
    for (std::size_t i = 0; i < (*frames)->size(); ++i) {
        // The first frame is checked against -infinity, so any time passes; each later one against
        // the last frame kept.
        const double before = plan.frames.empty() ? -infinity : plan.frames.back().time;
        auto frame = decodeFrame((**frames)[i], i, before);
        // A frame that fails ends the whole read; the frames kept so far are dropped with the
        // local plan.
        if (!frame) return std::unexpected(std::move(frame.error()));
        plan.frames.push_back(*frame);
    }
    for (std::size_t i = 0; i < (*shots)->size(); ++i) {
        // Shots chain on the end of the shot before, independent of the frames' times.
        const double before = plan.shots.empty() ? -infinity : plan.shots.back().end;
        auto shot = decodeShot((**shots)[i], i, before);
        if (!shot) return std::unexpected(std::move(shot.error()));
        plan.shots.push_back(*shot);
    }
    return plan;
}

}  // namespace autoframe
