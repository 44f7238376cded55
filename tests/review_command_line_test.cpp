// The review program's command line: its files and --path under the shared option rules.
#include <regex>

#include <gtest/gtest.h>

#include "core/error_codes.h"
#include "review/review_command_line.h"

namespace autoframe::review {
namespace {

// Puts the program's name in front, as argv[0] would be, since parseCommandLine is given the whole
// argument list.
std::vector<std::string> args(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "autoframe-review");
    return rest;
}

// The three files are taken in order as video, samples and report, wherever --path stands. After
// "--" every argument is a file, so "-v.mp4" is the video, and in the last case so is "--path".
TEST(ReviewCommandLine, FilesAndPathInAnyOrder) {
    const struct {
        std::vector<std::string> arguments;
        std::string video;
        std::optional<std::string> path;
    } cases[] = {
        {{"v.mp4", "s.json", "r.html"}, "v.mp4", {}},
        {{"--path", "p.json", "v.mp4", "s.json", "r.html"}, "v.mp4", "p.json"},
        {{"v.mp4", "s.json", "--path=p.json", "r.html"}, "v.mp4", "p.json"},
        {{"--", "-v.mp4", "s.json", "r.html"}, "-v.mp4", {}},
        {{"--path", "p.json", "--", "--path", "s.json", "r.html"}, "--path", "p.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        // On failure, the parse error's description is printed to show what was refused.
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->request, Request::run);
        EXPECT_EQ(parsed->settings.video, c.video);
        EXPECT_EQ(parsed->settings.samples, "s.json");
        EXPECT_EQ(parsed->settings.report, "r.html");
        EXPECT_EQ(parsed->settings.path, c.path);
    }
}

// Every usage fault has the usage code in its domain. Its description carries no "Review failed:"
// prefix; the program adds that when printing, as the bad-input test shows.
TEST(ReviewCommandLine, FaultsSayWhatIsWrong) {
    const std::string files =
        "give the video, the samples file and the report file: see 'autoframe-review --help'";
    // A second --path counts as twice whether given as '--path value' or '--path=value'. A flag
    // such as --version refuses a value given with '='.
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, files},
        {{"v.mp4", "s.json"}, files},
        {{"v.mp4", "s.json", "r.html", "extra"}, files},
        {{"v.mp4", "s.json", "r.html", "--path"},
         "--path needs a value: see 'autoframe-review --help'"},
        {{"--path", "a.json", "v.mp4", "s.json", "r.html", "--path=b.json"},
         "--path given twice: see 'autoframe-review --help'"},
        {{"--colour", "v.mp4", "s.json", "r.html"},
         "unknown option '--colour': see 'autoframe-review --help'"},
        {{"v.mp4", "s.json", "r.html", "--quiet"},
         "unknown option '--quiet': see 'autoframe-review --help'"},
        {{"--version=2"}, "--version takes no value: see 'autoframe-review --help'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().description, c.problem);
        EXPECT_EQ(parsed.error().domain, domainOf(ReviewCode::usage));
        EXPECT_EQ(parsed.error().code, std::int64_t(ReviewCode::usage));
    }
}

// A request for help is answered even where the other arguments would not make a run: too few
// files, or an unknown option after --path.
TEST(ReviewCommandLine, HelpAndVersion) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{"--help"}, Request::help},
        {{"-h", "v.mp4"}, Request::help},
        {{"--path", "--colour", "--help"}, Request::help},
        {{"--version"}, Request::version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseCommandLine(args(c.arguments));
        ASSERT_TRUE(parsed) << parsed.error().description;
        EXPECT_EQ(parsed->request, c.request);
    }

    // The help text is compared whole, so any change to an option or its wording must be made here
    // too.
    EXPECT_EQ(answerTo(Request::help, reviewCommandLine()),
              "Usage: autoframe-review [options] <video> <samples.json> <report.html>\n"
              "Writes one HTML page of a run of the helper: its frames, boxes and scene scores.\n"
              "\n"
              "Options:\n"
              "  --path FILE   draw this crop path of autoframe-reframe on the frames "
              "(default: none)\n"
              "  -h, --help    print this help and exit\n"
              "  --version     print the version and exit\n"
              "\n"
              "A value follows its option as '--name value' or '--name=value'. Every argument\n"
              "after '--' is a file, even one starting with '-'; so is a lone '-'.\n");
    // The version is matched as three dotted numbers, so the test does not pin the number itself.
    EXPECT_TRUE(std::regex_match(answerTo(Request::version, reviewCommandLine()),
                                 std::regex("autoframe-review [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

}  // namespace
}  // namespace autoframe::review
