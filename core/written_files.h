#pragma once

// The files a run writes, as the programs see them: each staged beside its target before the run
// does any work, and published together at its end (platform/posix/output_files.h holds the
// rule). The errors are one line, e.g. "cannot write 'x': …" or "the output 'x' is the same file
// as the video 'x'".

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace autoframe {

// A file of a run and what it is to the run, as a person reads it: "the video", "the output",
// "--path".
struct RunFile {
    std::string path;
    std::string role;
};

// The staged outputs of one run, in the order they were asked for. Destroyed before publish(),
// they leave every target as it was and no staged file behind.
class StagedOutputs {
public:
    virtual ~StagedOutputs() = default;
    // The staged file of output `i`: open for reading, writing and seeking, empty at first.
    virtual int descriptor(std::size_t i) const = 0;
    // Writes the bytes into the staged file of output `i`, after what is there.
    virtual std::expected<void, std::string> write(std::size_t i, std::string_view bytes) = 0;
    // Gives every staged file its target's name: all targets are replaced, or none is.
    virtual std::expected<void, std::string> publish() = 0;
};

// Checks the outputs of a run against the files it reads and against each other, and stages
// them; on failure nothing was touched.
class OutputFiles {
public:
    virtual ~OutputFiles() = default;
    virtual std::expected<std::unique_ptr<StagedOutputs>, std::string> stage(
        const std::vector<RunFile>& reads, const std::vector<RunFile>& writes) = 0;
};

}  // namespace autoframe
