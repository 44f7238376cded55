#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "options/option_scanner.h"

namespace autoframe::review {

// The files of one review, as given on the command line.
struct ReviewFiles {
    std::string video, samples, report;
    std::optional<std::string> path;  // the crop path to draw, if any
};

// The options of autoframe-review with their defaults, as the help shows them (from ReviewFiles).
const CommandLineRules& reviewCommandLine();

// The arguments after the program name under the shared rules (options/option_scanner.h), then
// exactly three files: the video, the samples and the report. The error is one line saying what
// is wrong, pointing to --help.
Expected<CommandLine<ReviewFiles>> parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace autoframe::review
