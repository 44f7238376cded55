#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/frame.h"
#include "core/pixel_rect.h"
#include "options/option_scanner.h"

namespace autoframe::reframe {

// Analysis samples a second when --rate is not given: at 5 the crop plans kept the main subject
// in more frames than at 4, with fewer reversals (README, "Reframing").
inline constexpr double defaultRate = 5.0;
// Rates above this ask for more analysis than any frame rate people record gives back.
inline constexpr double highestRate = 120.0;

struct Options {
    std::string video;
    std::string output;
    Size aspect{9, 16};                  // the shape of the output, width : height
    double rate = defaultRate;           // analysis samples a second
    std::optional<std::string> samples;  // a saved run of the helper to plan from
    std::optional<std::string> path;     // where to write the crop path as JSON
    Fill fill = Fill::none;              // what fills the output around a wider view
    std::optional<std::string> usePath;  // a crop path to render as it is, without analysis
    bool quiet = false;                  // no progress on standard error
    bool sdr = false;                    // an HDR video written as 8-bit BT.709 SDR
};

// The shape W:H: two whole numbers from 1 to 10000, as "9:16".
std::optional<Size> parseAspect(std::string_view text);

// The options of autoframe-reframe with their defaults, as the help shows them (from Options).
const CommandLineRules& reframeCommandLine();

// The arguments after the program name under the shared rules (options/option_scanner.h), then
// the values: a good aspect and rate, no --rate with --samples, none of --aspect, --rate,
// --samples and --path with --use-path, exactly the video and the output. The error is one line
// saying what is wrong; one about the form of the command line also points to --help.
Expected<CommandLine<Options>> parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace autoframe::reframe
