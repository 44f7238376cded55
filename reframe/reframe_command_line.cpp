#include "reframe/reframe_command_line.h"

#include <charconv>
#include <utility>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "options/number_rule.h"

namespace autoframe::reframe {
namespace {

std::optional<int> side(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < 1 || value > 10000) return std::nullopt;
    return value;
}

std::string aspectText(Size aspect) {
    return std::to_string(aspect.width) + ":" + std::to_string(aspect.height);
}

std::string orNone(const std::optional<std::string>& file) { return file ? *file : "none"; }

}  // namespace

std::optional<Size> parseAspect(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto width = side(text.substr(0, colon));
    const auto height = side(text.substr(colon + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

const CommandLineRules& reframeCommandLine() {
    static const CommandLineRules rules = [] {
        const Options defaults;
        return CommandLineRules{
            "autoframe-reframe",
            "<video> <output>",
            "Turns a video into another shape with the people kept in the picture. The output's\n"
            "name says its container: .mp4, .m4v, .mov or .mkv.",
            {
                {"--aspect", "W:H", "the output's shape, two whole numbers from 1 to 10000",
                 aspectText(defaults.aspect)},
                {"--rate", "N",
                 "analysis samples a second, above 0, at most " + numberText(highestRate),
                 numberText(defaults.rate)},
                {"--samples", "FILE", "plan from this saved run of the helper, not analysing again",
                 orNone(defaults.samples)},
                {"--path", "FILE", "also write the crop path as JSON to FILE",
                 orNone(defaults.path)},
                {"--fill", "KIND",
                 "none, or blur: a group too wide for the output shown whole, blurred around",
                 defaults.fill == Fill::blur ? "blur" : "none"},
                {"--use-path", "FILE",
                 "render this crop path (as --path writes it), not planning one",
                 orNone(defaults.usePath)},
                {"--sdr", "", "write an HDR video (HLG or PQ) as 8-bit BT.709 SDR, tone-mapped",
                 defaults.sdr ? "on" : "off"},
                {"--quiet", "", "no progress on standard error", defaults.quiet ? "on" : "off"},
            }};
    }();
    return rules;
}

Expected<CommandLine<Options>> parseCommandLine(const std::vector<std::string>& arguments) {
    const CommandLineRules& rules = reframeCommandLine();
    auto scanned = scanArguments(rules, arguments);
    if (!scanned) return fail(ReframeCode::usage, std::move(scanned.error()));
    CommandLine<Options> line{scanned->request, {}};
    if (line.request != Request::run) return line;

    Options& options = line.settings;
    bool rateGiven = false;
    bool aspectGiven = false;
    for (const auto& [name, value] : scanned->options) {
        if (name == "--aspect") {
            const auto aspect = parseAspect(value);
            if (!aspect) {
                return fail(ReframeCode::usage,
                            "bad aspect '" + value +
                                "': give two whole numbers from 1 to 10000 as W:H, like 9:16");
            }
            options.aspect = *aspect;
            aspectGiven = true;
        } else if (name == "--rate") {
            const auto rate = parseNumber(value);
            if (!rate || !(*rate > 0) || !(*rate <= highestRate)) {
                return fail(ReframeCode::usage, "bad rate '" + value +
                                                    "': give samples a second above 0, at most " +
                                                    numberText(highestRate));
            }
            options.rate = *rate;
            rateGiven = true;
        } else if (name == "--samples") {
            options.samples = value;
        } else if (name == "--path") {
            options.path = value;
        } else if (name == "--fill") {
            if (value != "none" && value != "blur") {
                return fail(ReframeCode::usage, "bad fill '" + value + "': give none or blur");
            }
            options.fill = value == "blur" ? Fill::blur : Fill::none;
        } else if (name == "--use-path") {
            options.usePath = value;
        } else if (name == "--sdr") {
            options.sdr = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        }
    }
    if (rateGiven && options.samples) {
        return fail(ReframeCode::usage,
                    "--rate does not apply with --samples: the saved run's samples are used as "
                    "they are");
    }
    if (options.usePath) {
        // The path is rendered as it is: nothing is analysed or planned, and its windows give the
        // output's shape. Writing it out again with --path would only copy the file given.
        const std::pair<bool, std::string_view> conflicts[] = {
            {aspectGiven,
             "--aspect does not apply with --use-path: the path's windows give the "
             "output's shape"},
            {rateGiven, "--rate does not apply with --use-path: nothing is analysed"},
            {options.samples.has_value(),
             "--samples does not apply with --use-path: the path is rendered as it is"},
            {options.path.has_value(),
             "--path does not apply with --use-path: the path rendered is the file given"},
        };
        for (const auto& [given, problem] : conflicts) {
            if (given) return fail(ReframeCode::usage, std::string(problem));
        }
    }
    if (scanned->positional.size() != 2) {
        return fail(ReframeCode::usage,
                    pointingToHelp(rules, "give the video and the output file"));
    }
    options.video = scanned->positional[0];
    options.output = scanned->positional[1];
    return line;
}

}  // namespace autoframe::reframe
