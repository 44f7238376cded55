/*
 * Turns the reframe program's arguments into Options. scanArguments, driven by the rule table,
 * splits them into options and positionals, and the loop then reads each option in the order
 * given. Some options depend on others that may come later (--crf on --codec, --size on --aspect,
 * everything on --use-path), so those are kept aside and checked together after the loop.
 * reframeCommandLine builds the rule table once, taking its defaults from a default Options and
 * its per-codec ranges from videoCodecs. Every failure is a usage error with one message line.
 */
#include "reframe/reframe_command_line.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <span>
#include <utility>

#include "core/error_codes.h"
#include "core/number_text.h"
#include "core/text.h"
#include "options/number_rule.h"
#include "planning/crop_plan.h"
#include "reframe/output_size.h"

namespace autoframe::reframe {
namespace {

// The whole number that is all of `text`, from `lowest` to `highest`.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    int value = 0;
    // from_chars takes a leading minus but no plus or space; trailing text such as "12a" leaves
    // end short of the text, and an overflow sets ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// Two whole numbers parted by `separator` ("9:16", "1080x1920"), each from `lowest` to
// `highest`, and even when `even`.
std::optional<Size> twoSides(std::string_view text, char separator, int lowest, int highest,
                             bool even) {
    // Splits at the first separator only, so in "9:16:2" the height text "16:2" fails as a whole
    // number.
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto width = wholeNumber(text.substr(0, at), lowest, highest);
    const auto height = wholeNumber(text.substr(at + 1), lowest, highest);
    // With even set, "1081x1920" is refused although both numbers are in range.
    if (!width || !height || (even && (*width % 2 || *height % 2))) return std::nullopt;
    return Size{*width, *height};
}

// Adds the items of one value given as one or a comma-separated list, each by `add`, which is
// told the words naming the list in its messages ("" for a value of one item).
template <typename Add>
Expected<void> addEach(const std::string& value, Add&& add) {
    std::string_view rest = value;
    while (true) {
        // A missing comma makes item the whole rest. An empty piece, such as the one after a
        // trailing comma in "9:16,", is still passed to add, and its parse fails.
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // The list is named only when the value held a comma: for "9:16,x" the bad item's message
        // ends "in '9:16,x'".
        const std::string inList = item == value ? "" : " in " + quoted(value);
        if (auto added = add(item, inList); !added) return added;
        if (comma == std::string_view::npos) return {};
        rest.remove_prefix(comma + 1);
    }
}

std::string aspectText(Size aspect) {
    return std::to_string(aspect.width) + ":" + std::to_string(aspect.height);
}

std::string aspectsText(const std::vector<Size>& aspects) {
    std::string text;
    // Joins the shapes with commas for the help's default, such as "9:16,1:1".
    for (const Size aspect : aspects) text += (text.empty() ? "" : ",") + aspectText(aspect);
    return text;
}

// Adds the shapes of one --aspect value (one or a list) to those given before.
Expected<void> addAspects(const std::string& value, std::vector<Size>& aspects) {
    return addEach(value, [&](std::string_view item, const std::string& inList) -> Expected<void> {
        const auto aspect = parseAspect(item);
        if (!aspect) {
            return fail(ReframeCode::usage,
                        "bad aspect " + quoted(std::string(item)) + inList +
                            ": give two whole numbers from 1 to 10000 as W:H, like 9:16");
        }
        // Checks against every shape given before, including those from earlier --aspect options.
        // An exact repeat gets the "given twice" message, because it is tested before the wider
        // same-shape test.
        for (const Size before : aspects) {
            if (before == *aspect) {
                return fail(ReframeCode::usage, "aspect " + aspectText(*aspect) + " given twice");
            }
            // 9:16 and 18:32 reduce to the same lowest terms, so together they would ask for the
            // same output twice.
            if (shapeOf(before) == shapeOf(*aspect)) {
                return fail(ReframeCode::usage, "aspects " + aspectText(before) + " and " +
                                                    aspectText(*aspect) + " are the same shape");
            }
        }
        aspects.push_back(*aspect);
        return {};
    });
}

std::string sizeText(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Adds the sizes of one --size value (one or a list) to those given before.
Expected<void> addSizes(const std::string& value, std::vector<Size>& sizes) {
    return addEach(value, [&](std::string_view item, const std::string& inList) -> Expected<void> {
        const auto size = parseSize(item);
        if (!size) {
            return fail(ReframeCode::usage, "bad size " + quoted(std::string(item)) + inList +
                                                ": give two even whole numbers from 2 to " +
                                                std::to_string(largestOutputSide) +
                                                " as WxH, like 1080x1920");
        }
        sizes.push_back(*size);
        return {};
    });
}

// The sizes against the shapes: with --aspect one size each, in order, of its shape; alone, each
// size gives a shape (no two the same).
Expected<void> matchSizes(const std::vector<Size>& sizes, std::vector<Size>& aspects) {
    // Without --aspect, each size's lowest terms become its output's shape: 1080x1920 and 540x960
    // are both 9:16, so they are refused together.
    if (aspects.empty()) {
        std::vector<Size> shapes;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const Size shape = shapeOf(sizes[i]);
            for (std::size_t before = 0; before < i; ++before) {
                if (shapes[before] == shape) {
                    return fail(ReframeCode::usage, "sizes " + sizeText(sizes[before]) + " and " +
                                                        sizeText(sizes[i]) + " are the same shape");
                }
            }
            shapes.push_back(shape);
        }
        // The derived shapes replace the aspects vector, which the caller then stores in place of
        // the default aspects.
        aspects = std::move(shapes);
        return {};
    }
    // The count lambda makes the message read, for example, "1 aspect, 2 sizes".
    if (sizes.size() != aspects.size()) {
        const auto count = [](std::size_t n, const char* one) {
            return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
        };
        return fail(ReframeCode::usage, "give one size for each aspect, in the same order: " +
                                            count(aspects.size(), "aspect") + ", " +
                                            count(sizes.size(), "size"));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // For 1000x1920 against 9:16, |1000·16 − 1920·9| = 1280 is more than 2·16, so it fails,
        // and the message suggests withShape(1000, 9:16) = 1000x1778.
        if (!hasShape(sizes[i], aspects[i])) {
            return fail(ReframeCode::usage, "size " + sizeText(sizes[i]) + " is not of the shape " +
                                                aspectText(aspects[i]) + " (" +
                                                sizeText(withShape(sizes[i].width, aspects[i])) +
                                                " is)");
        }
    }
    return {};
}

std::string namesText(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Nothing goes before the first name, " or " before the last and ", " between the others,
        // so three names read "a, b or c".
        text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// The codecs whose values are checked: the one chosen, else H.264 (and HEVC, which takes the same
// crf and presets), as the render may choose either.
std::string codecsText(const std::optional<VideoCodec>& codec) {
    // Without --codec the message covers h264 and hevc, matching the h264 table used for the
    // check.
    return codec ? std::string(codecInfo(*codec).name) + " takes"
                 : std::string("h264 and hevc take");
}

// The crf and preset given, against the codec's.
Expected<void> checkEncodeValues(const std::optional<std::string>& crf, EncodeChoice& encode) {
    // When no --codec is given, the limits come from h264's entry.
    const VideoCodecInfo& info = codecInfo(encode.codec.value_or(VideoCodec::h264));
    if (crf) {
        const auto value = wholeNumber(*crf, info.lowestCrf, info.highestCrf);
        if (!value) {
            return fail(ReframeCode::usage, "bad crf " + quoted(*crf) + ": " +
                                                codecsText(encode.codec) + " a whole number from " +
                                                std::to_string(info.lowestCrf) + " to " +
                                                std::to_string(info.highestCrf));
        }
        // The crf stays as text through the option loop and is converted only here, so a --codec
        // given after --crf still sets its range.
        encode.crf = *value;
    }
    // The preset was stored as given in the loop; it is checked here against the final codec's
    // list.
    if (encode.preset && std::ranges::find(info.presets, *encode.preset) == info.presets.end()) {
        // The av1 message gives a numeric range, not the list of preset names.
        const std::string known = info.codec == VideoCodec::av1
                                      ? "a number from 0 (slowest) to 13 (fastest)"
                                      : namesText(info.presets) + " (fastest first)";
        return fail(ReframeCode::usage, "bad preset " + quoted(*encode.preset) + ": " +
                                            codecsText(encode.codec) + " " + known);
    }
    return {};
}

// "20 for h264, 22 for hevc, 35 for av1": a value of each codec.
template <class Value>
std::string eachCodec(Value value) {
    std::string text;
    for (const VideoCodecInfo& info : videoCodecs) {
        // Follows the order of videoCodecs, with ", " between entries.
        text += (text.empty() ? "" : ", ") + value(info) + " for " + std::string(info.name);
    }
    return text;
}

// Shows an unset file option as "none" in the help's defaults.
std::string orNone(const std::optional<std::string>& file) { return file ? *file : "none"; }

}  // namespace

std::optional<Size> parseSize(std::string_view text) {
    // Both sides must be even and between 2 and largestOutputSide.
    return twoSides(text, 'x', 2, largestOutputSide, true);
}

std::optional<Size> parseAspect(std::string_view text) {
    // Both sides run from 1 to 10000, odd or even, with no reduction to lowest terms.
    return twoSides(text, ':', 1, 10000, false);
}

// Replaces each occurrence of aspectField with the aspect written as WxH, so 9:16 becomes "9x16"
// in the name. A name without the field comes back unchanged.
std::string nameForAspect(std::string_view name, Size aspect) {
    const std::string shape = sizeText(aspect);
    std::string named;
    while (true) {
        const auto field = name.find(aspectField);
        named += name.substr(0, field);
        // With no field left, substr(0, npos) has already appended the whole remaining name.
        if (field == std::string_view::npos) return named;
        named += shape;
        // Moves past the field just replaced, so text from the inserted shape is never searched
        // again.
        name.remove_prefix(field + aspectField.size());
    }
}

const CommandLineRules& reframeCommandLine() {
    // A function-local static is built once, on the first call, and each later call returns the
    // same table.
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
                {"--samples", "FILE",
                 "plan from this saved run of the helper, not analysing again (no frames are "
                 "decoded, so a film's bars are not looked for)",
                 orNone(defaults.samples)},
                {"--path", "FILE", "also write the crop path as JSON to FILE",
                 orNone(defaults.path)},
                {"--fill", "KIND",
                 "none; blur: a group too wide for the output shown whole, blurred around; "
                 "split: two people apart shown in a panel each",
                 std::string(fillName(defaults.fill))},
                {"--use-path", "FILE",
                 "render this crop path (as --path writes it), not planning one",
                 orNone(defaults.usePath)},
                {"--size", "WxH[,WxH...]",
                 "every output frame scaled to this size, even sides from 2 to " +
                     std::to_string(largestOutputSide) +
                     "; one for each --aspect, of its shape; alone it gives the shape",
                 "the window's size, rounded down to even", true},
                {"--codec", "NAME", "the video's codec: h264, hevc or av1",
                 "h264; hevc for HDR and 10-bit video"},
                {"--crf", "N",
                 "the quality, lower is better and larger: " +
                     eachCodec([](const VideoCodecInfo& c) {
                         return std::to_string(c.lowestCrf) + " to " + std::to_string(c.highestCrf);
                     }),
                 eachCodec([](const VideoCodecInfo& c) { return std::to_string(c.defaultCrf); })},
                {"--preset", "NAME",
                 "the encoder's speed preset: ultrafast, superfast, veryfast, faster, fast, "
                 "medium, slow, slower, veryslow or placebo for h264 and hevc, 0 (slowest) to 13 "
                 "for av1",
                 eachCodec([](const VideoCodecInfo& c) { return std::string(c.defaultPreset); })},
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
    // Scanning errors, such as an unknown option, become usage errors with the scanner's message
    // unchanged.
    if (!scanned) return fail(ReframeCode::usage, std::move(scanned.error()));
    CommandLine<Options> line{scanned->request, {}};
    // A request other than run returns before any option is checked, with default settings.
    if (line.request != Request::run) return line;

    Options& options = line.settings;
    // The rate has a default, so its value alone cannot show whether --rate was given; the
    // conflict checks below need that.
    bool rateGiven = false;
    std::vector<Size> aspects;
    std::vector<Size> sizes;
    std::optional<std::string> crf;
    // Options come in the order given. A repeated --codec, --fill and the like keeps the last
    // value, while --aspect and --size add to what came before.
    for (const auto& [name, value] : scanned->options) {
        if (name == "--aspect") {
            auto added = addAspects(value, aspects);
            if (!added) return std::unexpected(std::move(added.error()));
        } else if (name == "--size") {
            auto added = addSizes(value, sizes);
            if (!added) return std::unexpected(std::move(added.error()));
        } else if (name == "--codec") {
            // An unknown name leaves the codec empty, and the test below reports it.
            options.encode.codec = codecNamed(value);
            if (!options.encode.codec) {
                return fail(ReframeCode::usage,
                            "bad codec " + quoted(value) + ": give h264, hevc or av1");
            }
        } else if (name == "--crf") {
            crf = value;
        } else if (name == "--preset") {
            options.encode.preset = value;
        } else if (name == "--rate") {
            const auto rate = parseNumber(value);
            // Written as negations so that a NaN, which fails every comparison, is refused too.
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
            const Fill fills[] = {Fill::none, Fill::blur, Fill::split};
            // Finds the fill by comparing each fill's name with the value.
            const auto named = std::ranges::find(fills, value, fillName);
            if (named == std::end(fills)) {
                return fail(ReframeCode::usage,
                            "bad fill '" + value + "': give none, blur or split");
            }
            options.fill = *named;
        } else if (name == "--use-path") {
            options.usePath = value;
        } else if (name == "--sdr") {
            options.sdr = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        }
    }
    // Runs after the loop, once the codec is final.
    if (auto checked = checkEncodeValues(crf, options.encode); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Only with --codec is each size's shorter side held to that codec's smallest side.
    if (options.encode.codec) {
        const VideoCodecInfo& info = codecInfo(*options.encode.codec);
        for (const Size size : sizes) {
            if (std::min(size.width, size.height) < info.smallestSide) {
                return fail(ReframeCode::usage, "size " + sizeText(size) + " is too small for " +
                                                    std::string(info.name) +
                                                    ": it takes sides from " +
                                                    std::to_string(info.smallestSide));
            }
        }
    }
    // Rejected because the saved run fixes the sampling; without --rate, the default rate goes
    // with --samples.
    if (rateGiven && options.samples) {
        return fail(ReframeCode::usage,
                    "--rate does not apply with --samples: the saved run's samples are used as "
                    "they are");
    }
    // Each given option that conflicts with --use-path has its own message; the first one given in
    // this table's order is reported.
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
    // A single --size is allowed and gives the one output's size.
    if (options.usePath && sizes.size() > 1) {
        return fail(ReframeCode::usage,
                    "give one size with --use-path: the path is rendered into one output");
    }
    // Exactly two positionals are taken: the video first, then the output.
    if (scanned->positional.size() != 2) {
        return fail(ReframeCode::usage,
                    pointingToHelp(rules, "give the video and the output file"));
    }
    options.video = scanned->positional[0];
    options.output = scanned->positional[1];
    // With --use-path no aspects are allowed, so the one size is not matched against a shape here.
    if (!sizes.empty() && !options.usePath) {
        if (auto matched = matchSizes(sizes, aspects); !matched)
            return std::unexpected(std::move(matched.error()));
    }
    options.sizes = std::move(sizes);
    // When neither --aspect nor --size gave shapes, the defaults from Options stay.
    if (!aspects.empty()) options.aspects = std::move(aspects);
    // Several shapes mean several outputs, so the field is what keeps their file names apart.
    if (options.aspects.size() > 1) {
        const std::string field(aspectField);
        if (!options.output.contains(field)) {
            return fail(ReframeCode::usage, "several aspects need " + quoted(field) +
                                                " in the output's name, as " +
                                                quoted("out-" + field + ".mp4"));
        }
        // The crop path is written once per shape as well, so its name needs the field too.
        if (options.path && !options.path->contains(field)) {
            return fail(ReframeCode::usage, "several aspects need " + quoted(field) +
                                                " in the --path name, as " +
                                                quoted("path-" + field + ".json"));
        }
    }
    return line;
}

}  // namespace autoframe::reframe
