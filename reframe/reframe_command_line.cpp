#include "reframe/reframe_command_line.h"

#include <charconv>
#include <utility>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "core/text.h"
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

std::string aspectsText(const std::vector<Size>& aspects) {
    std::string text;
    for (const Size aspect : aspects) text += (text.empty() ? "" : ",") + aspectText(aspect);
    return text;
}

bool sameShape(Size a, Size b) {
    return std::int64_t(a.width) * b.height == std::int64_t(b.width) * a.height;
}

// Adds the shapes of one --aspect value (one or a list) to those given before.
Expected<void> addAspects(const std::string& value, std::vector<Size>& aspects) {
    std::string_view rest = value;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto aspect = parseAspect(item);
        if (!aspect) {
            const std::string inList = item == value ? "" : " in " + quoted(value);
            return fail(ReframeCode::usage,
                        "bad aspect " + quoted(std::string(item)) + inList +
                            ": give two whole numbers from 1 to 10000 as W:H, like 9:16");
        }
        for (const Size before : aspects) {
            if (before == *aspect) {
                return fail(ReframeCode::usage, "aspect " + aspectText(*aspect) + " given twice");
            }
            if (sameShape(before, *aspect)) {
                return fail(ReframeCode::usage, "aspects " + aspectText(before) + " and " +
                                                    aspectText(*aspect) + " are the same shape");
            }
        }
        aspects.push_back(*aspect);
        if (comma == std::string_view::npos) return {};
        rest.remove_prefix(comma + 1);
    }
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

std::string nameForAspect(std::string_view name, Size aspect) {
    const std::string shape = std::to_string(aspect.width) + "x" + std::to_string(aspect.height);
    std::string named;
    while (true) {
        const auto field = name.find(aspectField);
        named += name.substr(0, field);
        if (field == std::string_view::npos) return named;
        named += shape;
        name.remove_prefix(field + aspectField.size());
    }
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
                {"--aspect", "W:H[,W:H...]",
                 "the output's shape, two whole numbers from 1 to 10000; for several, one output "
                 "each, named by {aspect} (as 9x16) in <output> and --path",
                 aspectsText(defaults.aspects), true},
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
    std::vector<Size> aspects;
    for (const auto& [name, value] : scanned->options) {
        if (name == "--aspect") {
            auto added = addAspects(value, aspects);
            if (!added) return std::unexpected(std::move(added.error()));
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
            {!aspects.empty(),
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
    if (!aspects.empty()) options.aspects = std::move(aspects);
    if (options.aspects.size() > 1) {
        const std::string field(aspectField);
        if (!options.output.contains(field)) {
            return fail(ReframeCode::usage, "several aspects need " + quoted(field) +
                                                " in the output's name, as " +
                                                quoted("out-" + field + ".mp4"));
        }
        if (options.path && !options.path->contains(field)) {
            return fail(ReframeCode::usage, "several aspects need " + quoted(field) +
                                                " in the --path name, as " +
                                                quoted("path-" + field + ".json"));
        }
    }
    return line;
}

}  // namespace autoframe::reframe
