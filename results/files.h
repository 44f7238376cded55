#pragma once

// Reading the programs' input files whole (what they write is staged: core/written_files.h). The
// error is the description: "cannot read 'x': No such file or directory".

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "results/records.h"

namespace autoframe {

// The whole file; a pipe is read to its end (a run of the helper may come straight from it).
std::expected<std::string, std::string> readWholeFile(const std::string& path);

// The samples a run of the helper printed, saved in a file: "cannot read 'x': …", or
// "'x' is not a list of samples: " and what decodeSamples found.
std::expected<std::vector<Sample>, std::string> readSamplesFile(const std::string& path);

// Where a saved run does not belong to `video`: the first sample whose time lies before 0 s or
// past `duration` (the video's end; not a number when unknown) by more than the frame source's
// tolerance, as "sample 3 at 100.000 s lies outside 'x.mp4' (0 s to 4.000 s)".
std::optional<std::string> sampleOutsideVideo(const std::vector<Sample>& samples, double duration,
                                              const std::string& video);

}  // namespace autoframe
