#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/frame.h"
#include "core/pixel_rect.h"
#include "core/video_codec.h"
#include "options/option_scanner.h"

namespace autoframe::reframe {

// Analysis samples a second when --rate is not given: at 5 the crop plans kept the main subject
// in more frames than at 4, with fewer reversals (README, "Reframing").
inline constexpr double defaultRate = 5.0;
// Rates above this ask for more analysis than any frame rate people record gives back.
inline constexpr double highestRate = 120.0;

struct Options {
    std::string video;
    std::string output;  // with several aspects, a name holding aspectField
    // The shapes of the outputs, width : height, in the order given: one output each, from one
    // analysis and one decoding of the video.
    std::vector<Size> aspects{{9, 16}};
    // The outputs' sizes (--size), one for each shape, in the shapes' order; empty: each the
    // window's size rounded down to even numbers.
    std::vector<Size> sizes;
    double rate = defaultRate;           // analysis samples a second
    std::optional<std::string> samples;  // a saved run of the helper to plan from
    std::optional<std::string> path;     // where to write the crop path as JSON (as `output`)
    Fill fill = Fill::none;              // what fills the output around a wider view
    std::optional<std::string> usePath;  // a crop path to render as it is, without analysis
    bool quiet = false;                  // no progress on standard error
    bool sdr = false;                    // an HDR video written as 8-bit BT.709 SDR
    EncodeChoice encode;                 // --codec, --crf, --preset
};

// The shape W:H: two whole numbers from 1 to 10000, as "9:16".
std::optional<Size> parseAspect(std::string_view text);

// Sides --size takes: even, from 2 to this (the largest picture the render writes).
inline constexpr int largestOutputSide = 16384;

// The size WxH: two even whole numbers from 2 to largestOutputSide, as "1080x1920".
std::optional<Size> parseSize(std::string_view text);

// What the names of the output and the crop path hold where each shape's own name goes.
inline constexpr std::string_view aspectField = "{aspect}";

// The name for one shape: every aspectField in `name` replaced by the shape as "9x16".
std::string nameForAspect(std::string_view name, Size aspect);

// The options of autoframe-reframe with their defaults, as the help shows them (from Options).
const CommandLineRules& reframeCommandLine();

// The arguments after the program name under the shared rules (options/option_scanner.h), then
// the values: good aspects (a list as 9:16,1:1 or the option repeated; no shape twice) and rate,
// no --rate with --samples, none of --aspect, --rate, --samples and --path with --use-path,
// exactly the video and the output, and with several aspects the output and the crop path named
// with aspectField. --size: good sizes (a list or repeated, as --aspect), one for each aspect
// given and of its shape, or alone giving the shapes; with --use-path one. --codec, --crf and
// --preset: a known codec, and a crf and preset the codec takes (without --codec those of H.264,
// which HEVC, the codec of HDR video, shares). The error is one line saying what is wrong; one
// about the form of the command line also points to --help.
Expected<CommandLine<Options>> parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace autoframe::reframe
