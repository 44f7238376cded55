#pragma once

// The one rule for every file the programs write (the reframed video, the crop path, the review
// page), in the way of cp and install:
//
// - An output must not be, nor resolve to, a file the run reads or another output of the run:
//   names are resolved (symbolic links, "..") and existing files compared by device and inode,
//   so hard links count as the same file.
// - An existing output that is not a regular file (a device, a FIFO, a socket, a folder) is never
//   replaced. A symbolic link is followed: its target is written and the link stays a link.
// - Every output is staged before the run does any work: an empty file beside its target (so the
//   folder is known to exist and take files), named "<target>.autoframe-partial", visible so that
//   one left by a killed run is seen for what it is.
// - The staged files take their targets' names together, once all are complete; if any fails,
//   every target keeps what it held. A replaced file's permission bits are kept.
// - Staged files are removed on every failure, and on SIGINT, SIGTERM and SIGHUP once
//   removeStagedFilesOnSignals() is called (the process then ends by that signal).
//
// The errors are one line: "cannot write 'x': …" or "'x' … is the same file as …".

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/written_files.h"

namespace autoframe {

// What a staged file's name ends with.
inline constexpr std::string_view stagedSuffix = ".autoframe-partial";

class PosixStagedOutputs final : public StagedOutputs {
public:
    // Checks every output against the rule and stages it. On failure nothing of the user's was
    // touched and no staged file is left.
    static std::expected<PosixStagedOutputs, std::string> prepare(
        const std::vector<RunFile>& reads, const std::vector<RunFile>& writes);

    PosixStagedOutputs(PosixStagedOutputs&& other) noexcept;
    PosixStagedOutputs& operator=(PosixStagedOutputs&&) = delete;
    PosixStagedOutputs(const PosixStagedOutputs&) = delete;
    PosixStagedOutputs& operator=(const PosixStagedOutputs&) = delete;
    // Removes the staged files not yet published.
    ~PosixStagedOutputs() override;

    // The staged file of writes[i]: open for reading, writing and seeking, empty at first. It
    // stays open until publish(), which closes it.
    int descriptor(std::size_t i) const override;
    const std::string& stagedPath(std::size_t i) const;
    // Where writes[i] is published: the target itself, or the file its symbolic link names.
    const std::string& target(std::size_t i) const;

    // Writes the bytes into the staged file of writes[i], after what is there.
    std::expected<void, std::string> write(std::size_t i, std::string_view bytes) override;

    // Closes every staged file and gives each its target's name; either all targets are replaced
    // or none is (the ones already renamed are put back).
    std::expected<void, std::string> publish() override;

private:
    struct Entry;
    explicit PosixStagedOutputs(std::vector<Entry> entries);
    void removeAll();

    std::vector<Entry> entries_;
    bool published_ = false;
};

// The rule as the programs reach it (core/written_files.h).
class PosixOutputFiles final : public OutputFiles {
public:
    std::expected<std::unique_ptr<StagedOutputs>, std::string> stage(
        const std::vector<RunFile>& reads, const std::vector<RunFile>& writes) override;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every staged file and end the
// process by the same signal (a shell then shows 130, 143 or 129). For the programs' main.
void removeStagedFilesOnSignals();

}  // namespace autoframe
