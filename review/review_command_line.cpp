/*
 * Builds the autoframe-review command-line rules once and turns the scanned arguments into
 * ReviewFiles. parseCommandLine scans with the rules from reviewCommandLine. Any request other
 * than a run returns at once with empty files. Otherwise the --path option and exactly three
 * positional files fill the settings.
 */
#include "review/review_command_line.h"

#include "core/error_codes.h"

namespace autoframe::review {

const CommandLineRules& reviewCommandLine() {
    // The rules are built on the first call and kept. The default that help shows for --path comes
    // from a default ReviewFiles, and it reads "none" while that struct's path is empty.
    static const CommandLineRules rules = [] {
        const ReviewFiles defaults;
        return CommandLineRules{
            "autoframe-review",
            "<video> <samples.json> <report.html>",
            "Writes one HTML page of a run of the helper: its frames, boxes and scene scores.",
            {
                {"--path", "FILE", "draw this crop path of autoframe-reframe on the frames",
                 defaults.path ? *defaults.path : "none"},
            }};
    }();
    return rules;
}

Expected<CommandLine<ReviewFiles>> parseCommandLine(const std::vector<std::string>& arguments) {
    const CommandLineRules& rules = reviewCommandLine();
    auto scanned = scanArguments(rules, arguments);
    // A scanner error becomes the review's usage error and keeps the scanner's description.
    if (!scanned) return fail(ReviewCode::usage, std::move(scanned.error()));
    CommandLine<ReviewFiles> line{scanned->request, {}};
    // Help and version need no files, so the positional count is not checked for them.
    if (line.request != Request::run) return line;

    ReviewFiles& files = line.settings;
    for (const auto& [name, value] : scanned->options) {
        // Each --path overwrites the one before, so when it is given twice the later one in the
        // scanned options wins.
        if (name == "--path") files.path = value;
    }
    if (scanned->positional.size() != 3) {
        return fail(ReviewCode::usage,
                    pointingToHelp(rules, "give the video, the samples file and the report file"));
    }
    files.video = scanned->positional[0];
    files.samples = scanned->positional[1];
    files.report = scanned->positional[2];
    return line;
}

}  // namespace autoframe::review
