#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/process.h"
#include "core/services.h"
#include "review/page.h"
#include "review/review_command_line.h"

namespace autoframe::review {

// One review: reads the samples file (and the crop path, if given), checks the samples' times
// against the video, reads the frames (thinned to maximumFramesShown) with the frame source the
// services open (the helper's own) and writes the page, which shows `command` as the command
// that made it. The page file appears whole or not at all. Writes nothing to the streams; an
// error is returned instead.
Expected<void> makeReviewPage(const ReviewFiles& files, const std::vector<std::string>& command,
                              Services& services);

// What `main` runs: the command line, then the help or the version on standard output when it
// asks for that, else the page.
Expected<void> runReview(Process& process, Services& services);

// The failure line: "Review failed: " + description + line feed.
std::string failureLine(const Error& error);

// What `main` does: the exit status, after the failure line if any.
int finishReview(const Expected<void>& outcome, Process& process);

}  // namespace autoframe::review
