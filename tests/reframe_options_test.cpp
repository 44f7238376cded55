// The reframing program's command line, the output's container and the progress text.
#include <regex>

#include <gtest/gtest.h>

#include "core/error_codes.h"
#include "reframe/output_container.h"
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
    EXPECT_EQ(line->request, Request::run);
    return std::move(line->settings);
}

TEST(ReframeCommandLine, OptionsAnywhereEachOnce) {
    const auto plain = run({"in.mp4", "out.mp4"});
    ASSERT_TRUE(plain) << plain.error().description;
    EXPECT_EQ(plain->video, "in.mp4");
    EXPECT_EQ(plain->output, "out.mp4");
    EXPECT_EQ(plain->aspects, std::vector<Size>{(Size{9, 16})});
    EXPECT_EQ(plain->rate, defaultRate);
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
    EXPECT_EQ(attached->path, "a=b.json");
    EXPECT_EQ(attached->rate, defaultRate);

    const auto given = run({"in.mp4", "--use-path=edit.json", "--quiet", "out.mp4"});
    ASSERT_TRUE(given) << given.error().description;
    EXPECT_EQ(given->usePath, "edit.json");
    EXPECT_FALSE(plain->usePath);
}

// Several shapes, as a list or the option repeated, in the order given; the output and the crop
// path then name each shape with {aspect}.
TEST(ReframeCommandLine, SeveralAspects) {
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
        EXPECT_EQ(parsed->output, c.arguments.back());  // the pattern as given
    }

    const std::string badAspect = ": give two whole numbers from 1 to 10000 as W:H, like 9:16";
    const std::string needsOutput =
        "several aspects need '{aspect}' in the output's name, as 'out-{aspect}.mp4'";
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
        EXPECT_EQ(parsed.error().code, std::int64_t(ReframeCode::usage));
    }
}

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

TEST(ReframeCommandLine, FaultsSayWhatIsWrong) {
    const std::string seeHelp = ": see 'autoframe-reframe --help'";
    const std::string badAspect = "': give two whole numbers from 1 to 10000 as W:H, like 9:16";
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
        {{"--fill", "Blur", "in.mp4", "out.mp4"}, "bad fill 'Blur': give none or blur"},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().description, c.problem);
        EXPECT_EQ(parsed.error().domain, domainOf(ReframeCode::usage));
        EXPECT_EQ(parsed.error().code, std::int64_t(ReframeCode::usage));
    }
}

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
        "  --samples FILE          plan from this saved run of the helper, not analysing again "
        "(default: none)\n"
        "  --path FILE             also write the crop path as JSON to FILE (default: none)\n"
        "  --fill KIND             none, or blur: a group too wide for the output shown whole, "
        "blurred around (default: none)\n"
        "  --use-path FILE         render this crop path (as --path writes it), not planning one "
        "(default: none)\n"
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

TEST(ReframeProgress, LinesAtMostOneASecondBarRedrawnInPlace) {
    ProgressText lines(ProgressText::Style::lines);
    EXPECT_EQ(lines.update("rendering", 0, 100, 0.0), "rendering: 0%\n");
    EXPECT_EQ(lines.update("rendering", 10, 100, 0.5), "");  // within the second
    EXPECT_EQ(lines.update("rendering", 25, 100, 1.0), "rendering: 25%, 0:03 left\n");
    EXPECT_EQ(lines.update("rendering", 50, 0, 2.5), "rendering: …\n");  // total unknown
    EXPECT_EQ(lines.finish("rendering", 65.2), "rendering: done in 1:06\n");
    EXPECT_EQ(lines.update("analysing", 1, 3, 0.1), "analysing: 33%, 0:01 left\n");  // new stage

    ProgressText bar(ProgressText::Style::bar);
    EXPECT_EQ(bar.update("rendering", 50, 100, 10.0),
              "\rrendering [###############---------------]  50%  0:10 left\x1b[K");
    EXPECT_EQ(bar.update("rendering", 51, 100, 10.05), "");
    EXPECT_EQ(bar.finish("rendering", 20.0),
              "\rrendering [##############################] 100%  0:20\x1b[K\n");

    ProgressText quiet(ProgressText::Style::quiet);
    EXPECT_EQ(quiet.update("rendering", 1, 2, 5.0), "");
    EXPECT_EQ(quiet.finish("rendering", 5.0), "");
}

TEST(ReframeProgress, ClockText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {0.2, "0:01"},     {59.5, "1:00"}, {61, "1:01"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {-1, "?"},      {1.0 / 0.0, "?"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(clockText(seconds), text) << seconds;
}

}  // namespace
}  // namespace autoframe::reframe
