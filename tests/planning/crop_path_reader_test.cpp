// Reading a crop path back: what encodePlan writes comes back equal, and every fault is refused
// with a description that says where it is and what was expected.
#include <gtest/gtest.h>

#include <string>

#include "planning/crop_path_reader.h"

namespace autoframe {
namespace {

TEST(CropPathReader, ReadsBackWhatThePlannerWrites) {
    // Each aggregate is frames, shots, source size, output size and fill, in that order, and each
    // frame is a time, a window and an output placement. Times such as 1/3 have no short decimal
    // form, so they come back equal only if the writer prints a form that reads back exactly.
    // Shots meet end to start, as 4 s here.
    const CropPlan plans[] = {
        {},
        // Paths written before the source was named, and one naming it.
        {{{0, {222, 0, 324, 576}, {}}}, {{0, 0, CameraMode::still}}, {}, {}, Fill::none},
        {{{0.1, {0, 0, 608, 1080}, {}},
          {1.0 / 3, {1312, 0, 608, 1080}, {}},
          {1.0 / 3, {7, 3, 608, 1080}, {}}},
         {{0, 0.2, CameraMode::still}, {0.2, 2.5, CameraMode::follow}},
         {},
         {},
         Fill::none},
        {{{0, {656, 0, 606, 1080}, {}}}, {{0, 0, CameraMode::still}}, {1920, 1080}, {}, Fill::none},
        // Views placed inside the output over a fill, next to plain crops; placements without a
        // fill (black around them).
        {{{0, {260, 0, 1400, 1080}, {0, 306, 606, 466}},
          {0.04, {656, 0, 606, 1080}, {}},
          {0.08, {0, 0, 1920, 1080}, {2, 0, 604, 340}}},
         {{0, 0.1, CameraMode::still}},
         {1920, 1080},
         {},
         Fill::blur},
        {{{0, {0, 0, 32, 16}, {0, 0, 1, 1}}}, {}, {}, {}, Fill::none},
        // A film with bars: each shot names its picture; one without bars does not.
        {{{0, {734, 140, 450, 800}, {}}, {4, {656, 0, 606, 1080}, {0, 0, 450, 800}}},
         {{0, 4, CameraMode::still, {0, 140, 1920, 800}}, {4, 8, CameraMode::follow}},
         {1920, 1080},
         {},
         Fill::none},
        // A blurred fill made from the shot's picture inside bars, next to a frame filled from
        // the whole source.
        [] {
            CropPlan plan{{{0, {260, 140, 1400, 800}, {0, 306, 606, 346}},
                           {0.04, {260, 0, 1400, 1080}, {0, 306, 606, 466}}},
                          {{0, 0.1, CameraMode::still, {0, 140, 1920, 800}}},
                          {1920, 1080},
                          {606, 1080},
                          Fill::blur};
            // Only the first frame gets a fillFrom part; the second leaves it empty.
            plan.frames[0].fillFrom = {0, 140, 1920, 800};
            return plan;
        }(),
        // Every view placed: the output's size is named.
        {{{0, {656, 0, 606, 1080}, {0, 0, 450, 800}}},
         {{0, 4, CameraMode::follow}},
         {1920, 1080},
         {450, 800},
         Fill::none},
    };
    for (const CropPlan& plan : plans) {
        // The JSON is traced so that a failing plan shows the exact text that did not read back.
        const std::string json = encodePlan(plan);
        SCOPED_TRACE(json);
        const auto read = decodePlan(json);
        // ASSERT ends the test when reading fails, so the fields below are only read from a
        // successful result.
        ASSERT_TRUE(read) << read.error().description;
        EXPECT_EQ(read->frames, plan.frames);  // times exact: shortest round-trip form
        EXPECT_EQ(read->shots, plan.shots);
        EXPECT_EQ(read->source, plan.source);  // 0 x 0 where the path names none
        EXPECT_EQ(read->fill, plan.fill);
        EXPECT_EQ(read->output, plan.output);
    }
}

TEST(CropPathReader, AcceptsAnyValidSpellingOfTheSamePath) {
    // Surrounding spaces and CRLF, members in any order, exponent forms like 4E0 and 3.24e2, 576.0
    // for a whole number, -0 for x, and an escaped letter inside the key "time" must all read as
    // the plain values.
    const std::string json =
        " {\"shots\" : [{\"mode\":\"follow\",\"end\":4E0,\"start\":0}],\n\"frames\":[{\"height\":"
        "576.0,\"width\":3.24e2,\"y\":0,\"x\":-0,\"t\\u0069me\":0.5}]}\r\n";
    const auto read = decodePlan(json);
    ASSERT_TRUE(read) << read.error().description;
    // x given as -0 reads as the integer 0, so it equals a window at 0.
    EXPECT_EQ(read->frames, (std::vector<PlannedFrame>{{0.5, {0, 0, 324, 576}, {}}}));
    EXPECT_EQ(read->shots, (std::vector<PlannedShot>{{0, 4, CameraMode::follow}}));

    // A path edited by hand may leave the shots out: they tell, they steer nothing.
    const auto withoutShots =
        decodePlan(R"({"source":{"width":768,"height":576},"frames":[{"time":0,"x":2,"y":0,)"
                   R"("width":324,"height":576}]})");
    ASSERT_TRUE(withoutShots) << withoutShots.error().description;
    EXPECT_EQ(withoutShots->frames, (std::vector<PlannedFrame>{{0, {2, 0, 324, 576}, {}}}));
    EXPECT_TRUE(withoutShots->shots.empty());
    EXPECT_EQ(withoutShots->source, (Size{768, 576}));
}

TEST(CropPathReader, RefusesFaultsNamingWhereAndWhat) {
    const std::string frame = R"({"time":0,"x":1,"y":0,"width":324,"height":576})";
    const std::string shot = R"({"start":0,"end":8,"mode":"still"})";
    // A path with `frames` and `shots` spliced in; `at` is the byte offset of `part` in it.
    const auto path = [](const std::string& frames, const std::string& shots) {
        // Frames always come first and shots second, so the offsets `at` finds are predictable.
        return R"({"frames":[)" + frames + R"(],"shots":[)" + shots + "]}";
    };
    // find returns the first match, so each part below is long enough to land on the faulty spot,
    // such as "2,\"y" for the second x. A part that is missing fails the test through EXPECT_NE.
    const auto at = [](const std::string& json, const std::string& part) {
        const auto offset = json.find(part);
        EXPECT_NE(offset, std::string::npos) << part;
        return "byte " + std::to_string(offset);
    };
    struct Case {
        const char* name;
        std::string json;
        std::string description;
    };
    // The cases are built at run time because each expected description holds an offset taken from
    // its own text.
    std::vector<Case> cases;
    const auto add = [&](const char* name, std::string json, const std::string& part,
                         const std::string& where, const std::string& what) {
        const std::string offset = at(json, part);
        // With a location the message is `where (byte N): what`, and without one it is `byte N:
        // what`. For example, a frame lacking height gives "frame 0 (byte 11): missing member
        // \"height\"", because `{"frames":[` is 11 bytes.
        cases.push_back(
            {name, json,
             where + (where.empty() ? "" : " (") + offset + (where.empty() ? ": " : "): ") + what});
    };
    // Syntax: the same reader as the samples', so only the faults of its own text.
    add("empty file", "", "", "", "expected a value, found the end of the text");
    // The offset is computed directly because searching for "]" would find the frames array's
    // closing bracket first. The stray bracket starts exactly at the valid path's length.
    cases.push_back({"text after the object", path(frame, shot) + "]",
                     "byte " + std::to_string(path(frame, shot).size()) +
                         ": expected the end of the text after the object, found ']'"});
    // Shape of the whole.
    add("an array", "[" + frame + "]", "[", "the text",
        "expected an object of frames and shots, found an array");
    // A fault in a whole object is reported at that object's opening brace.
    add("no frames", R"({"shots":[]})", "{", "the path", "missing member \"frames\"");
    // For an unknown member, the offset points at its value, not at its key.
    add("an unknown member", R"({"frames":[],"shots":[],"size":[768,576]})", "[768", "the path",
        "unknown member \"size\"");
    add("frames not an array", R"({"frames":{},"shots":[]})", "{}", "the path member \"frames\"",
        "expected an array of frames, found an object");
    add("shots null", R"({"frames":[],"shots":null})", "null", "the path member \"shots\"",
        "expected an array of shots, found null");
    // The source.
    add("a source without its height", R"({"source":{"width":768},"frames":[],"shots":[]})",
        "{\"width", "the path member \"source\"", "missing member \"height\"");
    // Pixel counts have lower bounds: sizes from 1, positions from 0.
    add("a source of no pixels", R"({"source":{"width":768,"height":0},"frames":[],"shots":[]})",
        "0}", "the path member \"source\" member \"height\"",
        "expected a whole number of pixels from 1, found 0");
    add("a source as an array", R"({"source":[768,576],"frames":[],"shots":[]})", "[768",
        "the path member \"source\"", "expected an object, found an array");
    // The fill.
    add("an unknown fill", R"({"fill":"fade","frames":[],"shots":[]})", "\"fade",
        "the path member \"fill\"", "expected \"none\", \"blur\" or \"split\", found \"fade\"");
    add("a fill as a number", R"({"frames":[],"fill":1,"shots":[]})", "1,",
        "the path member \"fill\"", "expected \"none\", \"blur\" or \"split\", found a number");
    // Frames.
    add("a frame without its height", path(R"({"time":0,"x":1,"y":0,"width":324})", shot),
        "{\"time", "frame 0", "missing member \"height\"");
    // The duplicate is reported at the second value, in the frame that holds it.
    add("a member twice",
        path(frame + R"(,{"time":1,"x":1,"x":2,"y":0,"width":3,"height":4})", shot), "2,\"y",
        "frame 1", "member \"x\" given twice");
    add("a time as a string", path(R"({"time":"0","x":1,"y":0,"width":324,"height":576})", shot),
        "\"0\"", "frame 0 member \"time\"", "expected a number, found a string");
    add("a fraction of a pixel", path(R"({"time":0,"x":1.5,"y":0,"width":324,"height":576})", shot),
        "1.5", "frame 0 member \"x\"", "expected a whole number of pixels from 0, found 1.5");
    add("a corner left of the picture",
        path(R"({"time":0,"x":1,"y":-2,"width":324,"height":576})", shot), "-2",
        "frame 0 member \"y\"", "expected a whole number of pixels from 0, found -2");
    add("no width", path(R"({"time":0,"x":1,"y":0,"width":0,"height":576})", shot), "0,\"height",
        "frame 0 member \"width\"", "expected a whole number of pixels from 1, found 0");
    // 3e9 does not fit in an int, and the message echoes it as 3e+09, not as written.
    add("a side past any int", path(R"({"time":0,"x":1,"y":0,"width":324,"height":3e9})", shot),
        "3e9", "frame 0 member \"height\"",
        "expected a whole number of pixels from 1, found 3e+09");
    // Frame times must not decrease. Equal times are allowed, as the round-trip plans with two
    // frames at 1/3 s show.
    add("a time going back",
        path(
            R"({"time":0.5,"x":1,"y":0,"width":324,"height":576},{"time":0.25,"x":1,"y":0,"width":324,"height":576})",
            shot),
        "0.25", "frame 1 member \"time\"", "0.25 s is earlier than the frame before (0.5 s)");
    // A frame's place in the output.
    const auto placed = [&](const std::string& output) {
        return path(R"({"time":0,"x":1,"y":0,"width":324,"height":576,"output":)" + output + "}",
                    shot);
    };
    // The part begins at the output's own brace, with its first members attached, because the
    // frame object also begins with a brace.
    add("an output without its height", placed(R"({"x":0,"y":0,"width":324})"), "{\"x\":0,\"y",
        "frame 0 member \"output\"", "missing member \"height\"");
    // "fill" is valid at the top level but not inside an output, so known members are checked per
    // object.
    add("an output with a member of its own",
        placed(R"({"x":0,"y":0,"width":324,"height":576,"fill":"blur"})"), "\"blur\"}}",
        "frame 0 member \"output\"", "unknown member \"fill\"");
    add("an output corner above the picture", placed(R"({"x":0,"y":-2,"width":324,"height":576})"),
        "-2", "frame 0 member \"output\" member \"y\"",
        "expected a whole number of pixels from 0, found -2");
    // The closing "}}" makes the search skip the frame's own width and height and land on the
    // output's width value.
    add("an output of no width", placed(R"({"x":0,"y":0,"width":0,"height":576})"),
        "0,\"height\":576}}", "frame 0 member \"output\" member \"width\"",
        "expected a whole number of pixels from 1, found 0");
    add("an output as an array", placed("[0,0,324,576]"), "[0,", "frame 0 member \"output\"",
        "expected an object, found an array");
    // The part of the source a blurred fill is made from.
    const auto filled = [&](const std::string& from) {
        return path(R"({"time":0,"x":1,"y":140,"width":1400,"height":800,"output":)"
                    R"({"x":0,"y":306,"width":606,"height":346},"fillFrom":)" +
                        from + "}",
                    shot);
    };
    // The part ends at "h" because only the fillFrom object has height right after y.
    add("a fill's part without its width", filled(R"({"x":0,"y":140,"height":800})"),
        "{\"x\":0,\"y\":140,\"h", "frame 0 member \"fillFrom\"", "missing member \"width\"");
    add("a fill's part of no height", filled(R"({"x":0,"y":140,"width":1920,"height":0})"), "0}}",
        "frame 0 member \"fillFrom\" member \"height\"",
        "expected a whole number of pixels from 1, found 0");
    // A frame of several views.
    const auto views = [&](const std::string& list) {
        // A frame may list views instead of its own window. Then window members are refused, and
        // each view must carry its own output.
        return path(R"({"time":0,"views":)" + list + "}", shot);
    };
    add("no views", views("[]"), "[]}", "frame 0 member \"views\"", "expected at least one view");
    add("a view without its output", views(R"([{"x":0,"y":0,"width":324,"height":288}])"),
        "{\"x\":0", "frame 0 member \"views\" view 0", "missing member \"output\"");
    // A view has no time of its own, so "time" inside it is unknown.
    add("a view with the frame's time",
        views(R"([{"time":0,"x":0,"y":0,"width":324,"height":288,"output":{}}])"), "0,\"x\":0,\"y",
        "frame 0 member \"views\" view 0", "unknown member \"time\"");
    // With views present, the window member x is what gets reported here, not the empty views
    // list.
    add("views beside a window", path(R"({"time":0,"x":1,"views":[]})", shot), "1,\"views",
        "frame 0", "unknown member \"x\"");
    // Shots.
    add("an unknown mode", path(frame, R"({"start":0,"end":8,"mode":"pan"})"), "\"pan\"",
        "shot 0 member \"mode\"", "expected \"still\" or \"follow\", found \"pan\"");
    add("a mode as a number", path(frame, R"({"start":0,"end":8,"mode":1})"), "1}",
        "shot 0 member \"mode\"", "expected \"still\" or \"follow\", found a number");
    // A shot's end must not come before its start; the offset points at the end's value.
    add("an end before the start", path(frame, R"({"start":2,"end":1,"mode":"still"})"), "1,\"mode",
        "shot 0 member \"end\"", "1 s is before the shot's start (2 s)");
    // Shots may touch, as the round-trip plans show, but must not overlap: 3.5 s starts before the
    // previous shot's end at 4 s.
    add("a shot starting inside the one before",
        path(frame, R"({"start":0,"end":4,"mode":"still"},{"start":3.5,"end":8,"mode":"follow"})"),
        "3.5", "shot 1 member \"start\"", "3.5 s is earlier than the end of the shot before (4 s)");
    // "[]]" locates the second entry, which sits just before the shots list closes.
    add("a shot that is no object", path(frame, shot + ",[]"), "[]]", "shot 1",
        "expected an object, found an array");
    add("a shot's picture without its height",
        path(frame, R"({"start":0,"end":8,"mode":"still","picture":{"x":0,"y":140,"width":1920}})"),
        "{\"x\":0,\"y\":140", "shot 0 member \"picture\"", "missing member \"height\"");
    add("a shot's picture of no height",
        path(
            frame,
            R"({"start":0,"end":8,"mode":"still","picture":{"x":0,"y":140,"width":1920,"height":0}})"),
        "0}}", "shot 0 member \"picture\" member \"height\"",
        "expected a whole number of pixels from 1, found 0");

    // Every case must be refused, and its description must match exactly, offset included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodePlan(c.json);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().description, c.description);
    }
}

}  // namespace
}  // namespace autoframe
