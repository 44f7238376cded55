// The reframing program's command line, the output's container and the progress text.
#include <regex>

#include <gtest/gtest.h>

#include "core/error_codes.h"
#include "reframe/output_container.h"
#include "reframe/output_size.h"
#include "reframe/progress.h"
#include "reframe/reframe_command_line.h"

namespace autoframe::reframe {
namespace {

std::vector<std::string> args(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "autoframe-reframe");
    return rest;
}

// The settings of a run, or the error.
Expected<Options> run(const std::vector<std::string>& arguments) {
    auto line = parseCommandLine(args(arguments));
    if (!line) return std::unexpected(std::move(line.error()));
    // EXPECT rather than ASSERT here, because gtest's ASSERT macros return from the function and
    // need a void return type, while run returns the settings.
    EXPECT_EQ(line->request, Request::run);
    return std::move(line->settings);
}

// With no options the defaults are the 9:16 shape, defaultRate, fill none, and no optional file or
// flag set. Options may come before, between or after the two files: the first argument that is
// not an option is the video and the second is the output, wherever the options sit.
TEST(ReframeCommandLine, OptionsAnywhereEachOnce) {
    const auto plain = run({"in.mp4", "out.mp4"});
    ASSERT_TRUE(plain) << plain.error().description;
    EXPECT_EQ(plain->video, "in.mp4");
    EXPECT_EQ(plain->output, "out.mp4");
    EXPECT_EQ(plain->aspects, std::vector<Size>{(Size{9, 16})});
    EXPECT_EQ(plain->rate, defaultRate);
    // One check covers four fields: the unset samples and path files and the false quiet and sdr
    // flags must all be off at once.
    EXPECT_FALSE(plain->samples || plain->path || plain->quiet || plain->sdr);
    EXPECT_EQ(plain->fill, Fill::none);

    const auto all = run(
        {"--aspect", "4:5", "in.mp4", "--rate", "2.5", "--quiet", "--path", "p.json", "out.mp4",
         "--fill", "blur", "--sdr"});
    ASSERT_TRUE(all) << all.error().description;
    EXPECT_EQ(all->aspects, std::vector<Size>{(Size{4, 5})});
    EXPECT_EQ(all->rate, 2.5);
    EXPECT_EQ(all->path, "p.json");
    EXPECT_TRUE(all->quiet);
    EXPECT_EQ(all->fill, Fill::blur);
    EXPECT_TRUE(all->sdr);
    EXPECT_EQ(all->video, "in.mp4");
    EXPECT_EQ(all->output, "out.mp4");

    // Attached values; the value is everything after the first '='.
    const auto attached = run(
        {"in.mp4", "--aspect=1:1", "--samples=s.json", "--path=a=b.json", "--quiet", "out.mp4"});
    ASSERT_TRUE(attached) << attached.error().description;
    EXPECT_EQ(attached->aspects, std::vector<Size>{(Size{1, 1})});
    EXPECT_EQ(attached->samples, "s.json");
    // The value is split at the first '=' only, so "--path=a=b.json" keeps the second '=' inside
    // the file name.
    EXPECT_EQ(attached->path, "a=b.json");
    EXPECT_EQ(attached->rate, defaultRate);

    // --use-path is checked on its own run; the check on plain below shows usePath stays empty
    // when the option is absent.
    const auto given = run({"in.mp4", "--use-path=edit.json", "--quiet", "out.mp4"});
    ASSERT_TRUE(given) << given.error().description;
    EXPECT_EQ(given->usePath, "edit.json");
    EXPECT_FALSE(plain->usePath);
}

// Several shapes, as a list or the option repeated, in the order given; the output and the crop
// path then name each shape with {aspect}.
TEST(ReframeCommandLine, SeveralAspects) {
    // Accepted lines: aspects come out in the order given, with lists and repeated options joined.
    // For example, "--aspect 1:1" followed by "--aspect=9:16,4:5" gives 1:1, 9:16, 4:5. Every case
    // with more than one shape puts {aspect} in the output, and in --path when that is given.
    const struct {
        std::vector<std::string> arguments;
        std::vector<Size> aspects;
    } accepted[] = {
        {{"--aspect", "9:16,1:1,4:5", "in.mp4", "out-{aspect}.mp4"}, {{9, 16}, {1, 1}, {4, 5}}},
        {{"--aspect", "1:1", "in.mp4", "--aspect=9:16,4:5", "{aspect}/out.mp4"},
         {{1, 1}, {9, 16}, {4, 5}}},
        {{"--aspect", "9:16", "--aspect", "1:1", "--path", "p{aspect}.json", "in.mp4",
          "o{aspect}.mkv"},
         {{9, 16}, {1, 1}}},
        // One shape: the pattern is allowed (and replaced by the run), not needed.
        {{"--aspect", "4:5", "in.mp4", "out-{aspect}.mp4"}, {{4, 5}}},
        {{"in.mp4", "--path", "p-{aspect}.json", "out.mp4"}, {{9, 16}}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = run(c.arguments);
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->aspects, c.aspects);
        // Parsing keeps the {aspect} field unreplaced in the output name; nameForAspect fills it
        // in per shape.
        EXPECT_EQ(parsed->output, c.arguments.back());  // the pattern as given
    }

    // The message names the bad item and then, when it came from a comma list, the whole list it
    // came from. "9:16;1:1" has no comma, so it is one item and is reported without an "in" part.
    const std::string badAspect = ": give two whole numbers from 1 to 10000 as W:H, like 9:16";
    const std::string needsOutput =
        "several aspects need '{aspect}' in the output's name, as 'out-{aspect}.mp4'";
    // Refused lines: with several shapes both the output and --path need the field, and the field
    // match is case sensitive, so {ASPECT} does not count. An exact repeat is "given twice", while
    // a different pair with the same reduced ratio, such as 1:1 and 2:2, is "the same shape". An
    // empty item from a leading, trailing or doubled comma is reported as ''.
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } refused[] = {
        {{"--aspect", "9:16,1:1", "in.mp4", "out.mp4"}, needsOutput},
        {{"--aspect", "9:16", "--aspect", "1:1", "in.mp4", "out-{aspect}/x.mp4", "--path",
          "p.json"},
         "several aspects need '{aspect}' in the --path name, as 'path-{aspect}.json'"},
        {{"--aspect", "9:16", "in.mp4", "--aspect", "1:1", "out-{ASPECT}.mp4"}, needsOutput},
        {{"--aspect", "9:16,1:1,9:16", "in.mp4", "out-{aspect}.mp4"}, "aspect 9:16 given twice"},
        {{"--aspect", "1:1", "--aspect", "1:1", "in.mp4", "out-{aspect}.mp4"},
         "aspect 1:1 given twice"},
        {{"--aspect", "1:1,9:16,2:2", "in.mp4", "out-{aspect}.mp4"},
         "aspects 1:1 and 2:2 are the same shape"},
        {{"--aspect", "9:16,1:0", "in.mp4", "out-{aspect}.mp4"},
         "bad aspect '1:0' in '9:16,1:0'" + badAspect},
        {{"--aspect", "9:16,,1:1", "in.mp4", "out-{aspect}.mp4"},
         "bad aspect '' in '9:16,,1:1'" + badAspect},
        {{"--aspect", "9:16,", "in.mp4", "out-{aspect}.mp4"},
         "bad aspect '' in '9:16,'" + badAspect},
        {{"--aspect", ",1:1", "in.mp4", "out-{aspect}.mp4"}, "bad aspect '' in ',1:1'" + badAspect},
        {{"--aspect", "9:16;1:1", "in.mp4", "out-{aspect}.mp4"},
         "bad aspect '9:16;1:1'" + badAspect},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().description, c.problem);
        // Every refusal must carry the usage code as well as the exact text.
        EXPECT_EQ(parsed.error().code, std::int64_t(ReframeCode::usage));
    }
}

// Each {aspect} field is replaced by W x H written with 'x', as many times as it occurs. A name
// without the field, or with an unclosed "{aspect", stays as it is. In "{{aspect}}" only the inner
// field is replaced, leaving "{16x9}". The largest side, 10000, is written in full.
TEST(ReframeCommandLine, NameForAspectReplacesEveryField) {
    const struct {
        const char* name;
        Size aspect;
        const char* named;
    } cases[] = {
        {"out-{aspect}.mp4", {9, 16}, "out-9x16.mp4"},
        {"{aspect}/clip-{aspect}.mkv", {4, 5}, "4x5/clip-4x5.mkv"},
        {"out.mp4", {1, 1}, "out.mp4"},
        {"{aspect", {1, 1}, "{aspect"},
        {"{{aspect}}", {16, 9}, "{16x9}"},
        {"{aspect}", {10000, 1}, "10000x1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameForAspect(c.name, c.aspect), c.named);
    }
}

// --size gives each shape's output its size (alone, it gives the shapes); --codec, --crf and
// --preset are the encoder's, each left to the codec's default when not given.
TEST(ReframeCommandLine, OutputSizesAndEncoderSettings) {
    // Expected aspects, sizes and encoder choice per line. --size alone gives the shape by
    // reducing it: 1080x1080 gives 1:1, 64x112 gives 4:7 (both divided by 16), 1080x1350 gives 4:5
    // and 1080x1920 gives 9:16. 606 and 608 are the even widths on either side of the exact 607.5.
    // The encoder choice is codec, crf and preset in that order, with {} leaving each unset. The
    // cases cover the edge values crf 0 and 51 for h264 and 63 for av1, and the av1 preset "13"
    // kept as text.
    const struct {
        std::vector<std::string> arguments;
        std::vector<Size> aspects;
        std::vector<Size> sizes;
        EncodeChoice encode;
    } cases[] = {
        {{"in.mp4", "out.mp4"}, {{9, 16}}, {}, {}},
        {{"--size", "1080x1920", "in.mp4", "out.mp4"}, {{9, 16}}, {{1080, 1920}}, {}},
        {{"--size=1080x1080", "in.mp4", "out.mp4"}, {{1, 1}}, {{1080, 1080}}, {}},
        // Within the rounding of a side to even: 607.5 x 1080 is 9:16.
        {{"--aspect", "9:16", "--size", "608x1080", "in.mp4", "out.mp4"},
         {{9, 16}},
         {{608, 1080}},
         {}},
        {{"--aspect", "9:16", "--size", "606x1080", "in.mp4", "out.mp4"},
         {{9, 16}},
         {{606, 1080}},
         {}},
        {{"--aspect", "9:16,1:1", "--size", "1080x1920,720x720", "in.mp4", "o{aspect}.mp4"},
         {{9, 16}, {1, 1}},
         {{1080, 1920}, {720, 720}},
         {}},
        {{"--size", "1080x1350", "--size", "1080x1920", "in.mp4", "o{aspect}.mp4"},
         {{4, 5}, {9, 16}},
         {{1080, 1350}, {1080, 1920}},
         {}},
        {{"--use-path", "p.json", "--size", "1080x1920", "in.mp4", "out.mp4"},
         {{9, 16}},
         {{1080, 1920}},
         {}},
        {{"--codec", "hevc", "in.mp4", "out.mp4"}, {{9, 16}}, {}, {VideoCodec::hevc, {}, {}}},
        {{"--crf", "0", "--preset", "placebo", "in.mp4", "out.mp4"},
         {{9, 16}},
         {},
         {{}, 0, "placebo"}},
        {{"--codec", "av1", "--size", "64x112", "in.mp4", "out.mp4"},
         {{4, 7}},
         {{64, 112}},
         {VideoCodec::av1, {}, {}}},
        {{"--codec=av1", "--crf=63", "--preset=13", "in.mp4", "out.mp4"},
         {{9, 16}},
         {},
         {VideoCodec::av1, 63, "13"}},
        {{"--preset", "ultrafast", "--crf", "51", "--codec", "h264", "in.mp4", "out.mp4"},
         {{9, 16}},
         {},
         {VideoCodec::h264, 51, "ultrafast"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = run(c.arguments);
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->aspects, c.aspects);
        EXPECT_EQ(parsed->sizes, c.sizes);
        EXPECT_EQ(parsed->encode, c.encode);
    }
}

// After "--" every argument is a file, and that includes a second "--", which becomes the output.
// A lone "-" is a file even before any "--". Options before "--" still parse, so --path keeps
// p.json. An option's value is taken as it is, even when it starts with '-'.
TEST(ReframeCommandLine, FilesThatLookLikeOptions) {
    const struct {
        std::vector<std::string> arguments;
        std::string video, output;
        std::optional<std::string> path;
    } cases[] = {
        {{"--", "-x", "--odd"}, "-x", "--odd", {}},
        {{"--path", "p.json", "--", "--help", "--path"}, "--help", "--path", "p.json"},
        {{"in.mp4", "--", "--"}, "in.mp4", "--", {}},
        {{"-", "out.mp4"}, "-", "out.mp4", {}},
        // The argument after an option is its value, whatever it looks like.
        {{"--path", "-p.json", "in.mp4", "out.mp4"}, "in.mp4", "out.mp4", "-p.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = run(c.arguments);
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->video, c.video);
        EXPECT_EQ(parsed->output, c.output);
        EXPECT_EQ(parsed->path, c.path);
    }
}

// The first --help, -h or --version decides the request, wherever it stands. It wins over faults
// that would otherwise refuse the line, such as an unknown option or rate 0, and over missing
// files; the opposite option after it is ignored.
TEST(ReframeCommandLine, HelpOrVersionWhereverAskedWinsOverFaults) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{"--help"}, Request::help},
        {{"-h"}, Request::help},
        {{"in.mp4", "out.mp4", "--help"}, Request::help},
        {{"--colour", "--rate", "0", "-h"}, Request::help},
        {{"--version"}, Request::version},
        {{"--version", "--help"}, Request::version},
        {{"--help", "--version"}, Request::help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->request, c.request);
    }
}

// Each fault is reported with one exact message under the usage code. The general faults (file
// count, missing or extra values, repeats, unknown options) end with the pointer to --help.
// Conflicts and bad values instead explain their own reason.
TEST(ReframeCommandLine, FaultsSayWhatIsWrong) {
    const std::string seeHelp = ": see 'autoframe-reframe --help'";
    // The suffix starts with the closing quote because each case writes the opening quote and the
    // bad value itself.
    const std::string badAspect = "': give two whole numbers from 1 to 10000 as W:H, like 9:16";
    const std::string badSize =
        "': give two even whole numbers from 2 to 16384 as WxH, like 1080x1920";
    // The x264/x265 preset names, listed in the order the help text gives them.
    const std::string x26xPresets =
        "ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow or placebo "
        "(fastest first)";
    // Notes on the cases. An empty attached value ("--path=") counts as no value. A repeated
    // option is refused even when both values match. An unknown option is named without its
    // "=value", and the first unknown one is the one reported. --rate with --samples is refused in
    // either order. In "--use-path in.mp4 out.mp4" the video is taken as the path, leaving one
    // file. A wrong size shows the size of the shape with the same width: 604*16/9 is 1073.8,
    // shown as 604x1074. A crf or preset fault names both default codecs when no --codec is given.
    // av1 refuses sides under 64.
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, "give the video and the output file" + seeHelp},
        {{"in.mp4"}, "give the video and the output file" + seeHelp},
        {{"in.mp4", "out.mp4", "more.mp4"}, "give the video and the output file" + seeHelp},
        {{"--aspect", "0:1", "in.mp4", "out.mp4"}, "bad aspect '0:1" + badAspect},
        {{"--aspect", "9:", "in.mp4", "out.mp4"}, "bad aspect '9:" + badAspect},
        {{"--aspect=abc", "in.mp4", "out.mp4"}, "bad aspect 'abc" + badAspect},
        {{"--aspect", "9:16:1", "in.mp4", "out.mp4"}, "bad aspect '9:16:1" + badAspect},
        {{"--fill", "Blur", "in.mp4", "out.mp4"}, "bad fill 'Blur': give none, blur or split"},
        {{"--rate", "0", "in.mp4", "out.mp4"},
         "bad rate '0': give samples a second above 0, at most 120"},
        {{"--rate=nan", "in.mp4", "out.mp4"},
         "bad rate 'nan': give samples a second above 0, at most 120"},
        {{"in.mp4", "out.mp4", "--path"}, "--path needs a value" + seeHelp},
        {{"--path=", "in.mp4", "out.mp4"}, "--path needs a value" + seeHelp},
        {{"--rate", "4", "--rate=5", "in.mp4", "out.mp4"}, "--rate given twice" + seeHelp},
        {{"--quiet", "in.mp4", "out.mp4", "--quiet"}, "--quiet given twice" + seeHelp},
        {{"--quiet=1", "in.mp4", "out.mp4"}, "--quiet takes no value" + seeHelp},
        {{"--help=yes"}, "--help takes no value" + seeHelp},
        {{"--colour", "in.mp4", "out.mp4"}, "unknown option '--colour'" + seeHelp},
        {{"in.mp4", "out.mp4", "--colour=red"}, "unknown option '--colour'" + seeHelp},
        {{"-x", "in.mp4", "out.mp4"}, "unknown option '-x'" + seeHelp},
        {{"--fast", "--slow", "in.mp4", "out.mp4"}, "unknown option '--fast'" + seeHelp},
        {{"--rate", "4", "--samples", "s.json", "in.mp4", "out.mp4"},
         "--rate does not apply with --samples: the saved run's samples are used as they are"},
        {{"--samples=s.json", "in.mp4", "out.mp4", "--rate=5"},
         "--rate does not apply with --samples: the saved run's samples are used as they are"},
        // The path given is rendered as it is: nothing to analyse, plan, shape or write back.
        {{"--use-path", "p.json", "--aspect", "1:1", "in.mp4", "out.mp4"},
         "--aspect does not apply with --use-path: the path's windows give the output's shape"},
        {{"--aspect=9:16", "in.mp4", "out.mp4", "--use-path=p.json"},
         "--aspect does not apply with --use-path: the path's windows give the output's shape"},
        {{"--use-path", "p.json", "--rate", "5", "in.mp4", "out.mp4"},
         "--rate does not apply with --use-path: nothing is analysed"},
        {{"--use-path", "p.json", "--samples", "s.json", "in.mp4", "out.mp4"},
         "--samples does not apply with --use-path: the path is rendered as it is"},
        {{"in.mp4", "--path", "q.json", "out.mp4", "--use-path", "p.json"},
         "--path does not apply with --use-path: the path rendered is the file given"},
        {{"--use-path", "in.mp4", "out.mp4"}, "give the video and the output file" + seeHelp},
        {{"--use-path=", "in.mp4", "out.mp4"}, "--use-path needs a value" + seeHelp},
        // Output settings.
        {{"--size", "1080x1921", "in.mp4", "out.mp4"}, "bad size '1080x1921" + badSize},
        {{"--size", "0x10", "in.mp4", "out.mp4"}, "bad size '0x10" + badSize},
        {{"--size", "abc", "in.mp4", "out.mp4"}, "bad size 'abc" + badSize},
        {{"--size", "1080X1920", "in.mp4", "out.mp4"}, "bad size '1080X1920" + badSize},
        {{"--size", "16386x2", "in.mp4", "out.mp4"}, "bad size '16386x2" + badSize},
        {{"--size", "1080x1920,", "in.mp4", "o{aspect}.mp4"},
         "bad size '' in '1080x1920," + badSize},
        {{"--aspect", "9:16", "--size", "1080x1080", "in.mp4", "out.mp4"},
         "size 1080x1080 is not of the shape 9:16 (1080x1920 is)"},
        {{"--aspect", "9:16", "--size", "604x1080", "in.mp4", "out.mp4"},
         "size 604x1080 is not of the shape 9:16 (604x1074 is)"},
        {{"--aspect", "9:16,1:1", "--size", "1080x1080,1080x1920", "in.mp4", "o{aspect}.mp4"},
         "size 1080x1080 is not of the shape 9:16 (1080x1920 is)"},
        {{"--aspect", "9:16,1:1", "--size", "1080x1920", "in.mp4", "o{aspect}.mp4"},
         "give one size for each aspect, in the same order: 2 aspects, 1 size"},
        {{"--aspect", "1:1", "--size", "720x720,1080x1080", "in.mp4", "o{aspect}.mp4"},
         "give one size for each aspect, in the same order: 1 aspect, 2 sizes"},
        {{"--size", "1080x1920,540x960", "in.mp4", "o{aspect}.mp4"},
         "sizes 1080x1920 and 540x960 are the same shape"},
        {{"--size", "1080x1920,1080x1080", "in.mp4", "out.mp4"},
         "several aspects need '{aspect}' in the output's name, as 'out-{aspect}.mp4'"},
        {{"--use-path", "p.json", "--size", "1080x1920,720x720", "in.mp4", "out.mp4"},
         "give one size with --use-path: the path is rendered into one output"},
        {{"--crf", "99", "in.mp4", "out.mp4"},
         "bad crf '99': h264 and hevc take a whole number from 0 to 51"},
        {{"--crf", "-1", "in.mp4", "out.mp4"},
         "bad crf '-1': h264 and hevc take a whole number from 0 to 51"},
        {{"--crf", "20.5", "--codec", "hevc", "in.mp4", "out.mp4"},
         "bad crf '20.5': hevc takes a whole number from 0 to 51"},
        {{"--crf", "52", "--codec", "h264", "in.mp4", "out.mp4"},
         "bad crf '52': h264 takes a whole number from 0 to 51"},
        {{"--codec", "av1", "--crf", "0", "in.mp4", "out.mp4"},
         "bad crf '0': av1 takes a whole number from 1 to 63"},
        {{"--codec", "av1", "--crf", "64", "in.mp4", "out.mp4"},
         "bad crf '64': av1 takes a whole number from 1 to 63"},
        {{"--preset", "nosuch", "in.mp4", "out.mp4"},
         "bad preset 'nosuch': h264 and hevc take " + x26xPresets},
        {{"--preset", "VeryFast", "--codec", "hevc", "in.mp4", "out.mp4"},
         "bad preset 'VeryFast': hevc takes " + x26xPresets},
        {{"--preset", "veryfast", "--codec", "av1", "in.mp4", "out.mp4"},
         "bad preset 'veryfast': av1 takes a number from 0 (slowest) to 13 (fastest)"},
        {{"--preset", "14", "--codec", "av1", "in.mp4", "out.mp4"},
         "bad preset '14': av1 takes a number from 0 (slowest) to 13 (fastest)"},
        {{"--codec", "vp9", "in.mp4", "out.mp4"}, "bad codec 'vp9': give h264, hevc or av1"},
        {{"--codec", "av1", "--size", "62x110", "in.mp4", "out.mp4"},
         "size 62x110 is too small for av1: it takes sides from 64"},
        {{"--codec", "H264", "in.mp4", "out.mp4"}, "bad codec 'H264': give h264, hevc or av1"},
        {{"--crf", "20", "--crf", "20", "in.mp4", "out.mp4"}, "--crf given twice" + seeHelp},
        {{"--codec", "hevc", "in.mp4", "out.mp4", "--codec=av1"}, "--codec given twice" + seeHelp},
        {{"--preset", "fast", "--preset", "slow", "in.mp4", "out.mp4"},
         "--preset given twice" + seeHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().description, c.problem);
        // Both the domain and the code must be the reframe usage pair, not just the text.
        EXPECT_EQ(parsed.error().domain, domainOf(ReframeCode::usage));
        EXPECT_EQ(parsed.error().code, std::int64_t(ReframeCode::usage));
    }
}

// The whole help text is compared at once, so a changed option, default or wrapping breaks this
// test. The version text must be the program name, three dot-separated numbers and a newline.
TEST(ReframeCommandLine, HelpShowsEveryOptionWithItsDefault) {
    EXPECT_EQ(
        answerTo(Request::help, reframeCommandLine()),
        "Usage: autoframe-reframe [options] <video> <output>\n"
        "Turns a video into another shape with the people kept in the picture. The output's\n"
        "name says its container: .mp4, .m4v, .mov or .mkv.\n"
        "\n"
        "Options:\n"
        "  --aspect W:H[,W:H...]   the output's shape, two whole numbers from 1 to 10000; for "
        "several, one output each, named by {aspect} (as 9x16) in <output> and --path (default: "
        "9:16)\n"
        "  --rate N                analysis samples a second, above 0, at most 120 (default: 5)\n"
        "  --samples FILE          plan from this saved run of the helper, not analysing again (no "
        "frames are decoded, so a film's bars are not looked for) (default: none)\n"
        "  --path FILE             also write the crop path as JSON to FILE (default: none)\n"
        "  --fill KIND             none; blur: a group too wide for the output shown whole, "
        "blurred around; split: two people apart shown in a panel each (default: none)\n"
        "  --use-path FILE         render this crop path (as --path writes it), not planning one "
        "(default: none)\n"
        "  --size WxH[,WxH...]     every output frame scaled to this size, even sides from 2 to "
        "16384; one for each --aspect, of its shape; alone it gives the shape (default: the "
        "window's size, rounded down to even)\n"
        "  --codec NAME            the video's codec: h264, hevc or av1 (default: h264; hevc for "
        "HDR and 10-bit video)\n"
        "  --crf N                 the quality, lower is better and larger: 0 to 51 for h264, 0 "
        "to 51 for hevc, 1 to 63 for av1 (default: 20 for h264, 22 for hevc, 35 for av1)\n"
        "  --preset NAME           the encoder's speed preset: ultrafast, superfast, veryfast, "
        "faster, fast, medium, slow, slower, veryslow or placebo for h264 and hevc, 0 (slowest) "
        "to 13 for av1 (default: veryfast for h264, superfast for hevc, 10 for av1)\n"
        "  --sdr                   write an HDR video (HLG or PQ) as 8-bit BT.709 SDR, tone-mapped "
        "(default: off)\n"
        "  --quiet                 no progress on standard error (default: off)\n"
        "  -h, --help              print this help and exit\n"
        "  --version               print the version and exit\n"
        "\n"
        "A value follows its option as '--name value' or '--name=value'. Every argument\n"
        "after '--' is a file, even one starting with '-'; so is a lone '-'.\n");
    EXPECT_TRUE(std::regex_match(answerTo(Request::version, reframeCommandLine()),
                                 std::regex("autoframe-reframe [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

// The container comes from the last path component's extension, in any letter case. A ".mkv"
// folder does not count, and .m4v maps to the mp4 container.
TEST(ReframeOutputContainer, ByTheExtensionInAnyCase) {
    const std::pair<const char*, OutputContainer> accepted[] = {
        {"out.mp4", OutputContainer::mp4},      {"CLIP.MP4", OutputContainer::mp4},
        {"out.m4v", OutputContainer::mp4},      {"folder.mkv/out.M4v", OutputContainer::mp4},
        {"out.mov", OutputContainer::mov},      {"out.MoV", OutputContainer::mov},
        {"out.mkv", OutputContainer::matroska}, {"/videos/a.b.MKV", OutputContainer::matroska},
    };
    for (const auto& [name, container] : accepted) {
        SCOPED_TRACE(name);
        const auto got = outputContainerFor(name);
        ASSERT_TRUE(got) << got.error().description;
        EXPECT_EQ(*got, container);
    }
    // Refused names: unknown or cut-short extensions, no extension, an extra suffix, a trailing
    // slash or space, and the empty name. The message quotes the name exactly as given.
    for (const char* name :
         {"out.webm", "out.avi", "out", "out.mp4.tmp", "out.mp", "out.mkv/", "", "out.mp4 "}) {
        SCOPED_TRACE(name);
        const auto got = outputContainerFor(name);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().code, std::int64_t(ReframeCode::usage));
        EXPECT_EQ(got.error().description, "cannot write '" + std::string(name) +
                                               "': name the output .mp4, .m4v, .mov or .mkv");
    }
}

// hasShape accepts a size whose side is near the exact ratio. For 9:16 at height 1080 the exact
// width is 607.5, so 606 and 608 pass but 604 does not. For 16:9 at width 1920 the exact height is
// 1080, so 1082 passes and 1086 does not. 16x28 passes against an exact 28.4, 20x30 fails against
// 35.6, and a zero side never has a shape. The shape need not be reduced: 324x576 matches
// 1080:1920.
TEST(ReframeOutputSize, ShapesWithinRoundingToEven) {
    const struct {
        Size pixels, shape;
        bool has;
    } cases[] = {
        {{1080, 1920}, {9, 16}, true},  {{606, 1080}, {9, 16}, true},
        {{608, 1080}, {9, 16}, true},   {{604, 1080}, {9, 16}, false},
        {{1080, 1080}, {9, 16}, false}, {{324, 576}, {1080, 1920}, true},
        {{16, 28}, {9, 16}, true},      {{20, 30}, {9, 16}, false},
        {{1920, 1080}, {16, 9}, true},  {{1920, 1082}, {16, 9}, true},
        {{1920, 1086}, {16, 9}, false}, {{0, 10}, {1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pixels) + " " + ::testing::PrintToString(c.shape));
        EXPECT_EQ(hasShape(c.pixels, c.shape), c.has);
    }
    EXPECT_EQ(shapeOf({1080, 1920}), (Size{9, 16}));
    // shapeOf divides by the greatest common divisor: 1078 and 1920 share only 2.
    EXPECT_EQ(shapeOf({1078, 1920}), (Size{539, 960}));
    EXPECT_EQ(withShape(1080, {9, 16}), (Size{1080, 1920}));
    // withShape keeps the width and derives an even height: 1080*16/9 is 1920; 604*16/9 is 1073.8,
    // which becomes 1074.
    EXPECT_EQ(withShape(604, {9, 16}), (Size{604, 1074}));
}

// A plain crop fills any size; a placed view keeps its place, scaled, on even pixels inside.
TEST(ReframeOutputSize, PlacementsScaleWithTheOutput) {
    // scaledToSize keeps each frame's time and source window and scales only the placement, from
    // the planned size to the new one. From 324x576 to 1080x1920 the factor is 10/3, so 144
    // becomes 480 and 288 becomes 960. At factor 2, 146 and 284 become 292 and 568. At 0.5 the
    // sliver at 322 with width 2 would become 161 with width 1; it is kept 2 wide and inside, at
    // 160. An empty placement, a plain crop, stays empty, and scaling to the planned size changes
    // nothing.
    const PixelRect window{100, 0, 600, 576};
    const struct {
        PixelRect placement;
        Size planned, size;
        PixelRect scaled;
    } cases[] = {
        {{}, {324, 576}, {1080, 1920}, {}},
        {{0, 144, 324, 288}, {324, 576}, {1080, 1920}, {0, 480, 1080, 960}},
        {{0, 146, 324, 284}, {324, 576}, {648, 1152}, {0, 292, 648, 568}},
        // 0 to 324 of 324 is the whole width at any size; 146 * 1.5 = 219 moves to 220.
        {{0, 146, 324, 284}, {324, 576}, {486, 864}, {0, 220, 486, 426}},
        // Smaller: a sliver stays at least 2 pixels and inside.
        {{322, 0, 2, 576}, {324, 576}, {162, 288}, {160, 0, 2, 288}},
        {{10, 20, 30, 40}, {324, 576}, {324, 576}, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.placement) + " to " +
                     ::testing::PrintToString(c.size));
        const auto frames =
            scaledToSize({PlannedFrame(0.5, window, c.placement)}, c.planned, c.size);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].placement, c.scaled);
        EXPECT_EQ(frames[0].window, window);
        EXPECT_EQ(frames[0].time, 0.5);
    }
    // A split frame: both panels of 324 x 576 (stacked halves) land on the halves of 1080 x 1920.
    const PlannedFrame split(0.5, std::vector<Placement>{{window, {0, 0, 324, 288}},
                                                         {{700, 0, 600, 532}, {0, 288, 324, 288}}});
    const auto frames = scaledToSize({split}, {324, 576}, {1080, 1920});
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].more.size(), 1u);
    EXPECT_EQ(frames[0].placement, (PixelRect{0, 0, 1080, 960}));
    EXPECT_EQ(frames[0].more[0].output, (PixelRect{0, 960, 1080, 960}));
    EXPECT_EQ(frames[0].more[0].view, (PixelRect{700, 0, 600, 532}));
}

// In lines style the first update prints, and later ones print only once a second has passed since
// the last printed line. The time left is the elapsed time scaled by the work left: 25 of 100 done
// in 1 s leaves 75, so 3 s. A total of 0 means an unknown total and prints an ellipsis. finish
// gives the stage's elapsed time. A new stage prints at once: 1 of 3 in 0.1 s leaves 0.2 s, shown
// as 0:01.
TEST(ReframeProgress, LinesAtMostOneASecondBarRedrawnInPlace) {
    ProgressText lines(ProgressText::Style::lines);
    EXPECT_EQ(lines.update("rendering", 0, 100, 0.0), "rendering: 0%\n");
    EXPECT_EQ(lines.update("rendering", 10, 100, 0.5), "");  // within the second
    EXPECT_EQ(lines.update("rendering", 25, 100, 1.0), "rendering: 25%, 0:03 left\n");
    EXPECT_EQ(lines.update("rendering", 50, 0, 2.5), "rendering: …\n");  // total unknown
    EXPECT_EQ(lines.finish("rendering", 65.2), "rendering: done in 1:06\n");
    EXPECT_EQ(lines.update("analysing", 1, 3, 0.1), "analysing: 33%, 0:01 left\n");  // new stage

    // In bar style each update starts with a carriage return and ends with the
    // erase-to-end-of-line escape, so the line is redrawn in place. 50% fills 15 of the 30 cells,
    // with the percent padded to three places. Only finish adds the newline, after a full bar and
    // the total time.
    ProgressText bar(ProgressText::Style::bar);
    EXPECT_EQ(bar.update("rendering", 50, 100, 10.0),
              "\rrendering [###############---------------]  50%  0:10 left\x1b[K");
    EXPECT_EQ(bar.update("rendering", 51, 100, 10.05), "");
    EXPECT_EQ(bar.finish("rendering", 20.0),
              "\rrendering [##############################] 100%  0:20\x1b[K\n");

    // Quiet style returns empty text for every call, so nothing is written.
    ProgressText quiet(ProgressText::Style::quiet);
    EXPECT_EQ(quiet.update("rendering", 1, 2, 5.0), "");
    EXPECT_EQ(quiet.finish("rendering", 5.0), "");
}

// Times round up to whole seconds: 0.2 gives 0:01 and 59.5 gives 1:00. Under an hour the form is
// m:ss; from 3600 on it is h:mm:ss, so 3725 is 1:02:05. Negative or infinite times, such as
// 1.0/0.0 under IEEE floating point, give "?".
TEST(ReframeProgress, ClockText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {0.2, "0:01"},     {59.5, "1:00"}, {61, "1:01"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {-1, "?"},      {1.0 / 0.0, "?"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(clockText(seconds), text) << seconds;
}

}  // namespace
}  // namespace autoframe::reframe
