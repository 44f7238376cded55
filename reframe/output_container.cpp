/*
 * Chooses the reframed video's container from the extension of the output's name, or fails with a
 * usage error that names the accepted extensions.
 */
#include "reframe/output_container.h"

#include <algorithm>
#include <filesystem>

#include "core/error_codes.h"
#include "core/text.h"

namespace autoframe::reframe {

Expected<OutputContainer> outputContainerFor(const std::string& outputName) {
    // The extension keeps its dot and is empty for a name without one, which falls through to the
    // failure.
    std::string extension = std::filesystem::path(outputName).extension().string();
    // Only ASCII capitals are lowered, byte by byte, so "clip.MP4" gives ".mp4" and MP4.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (extension == ".mp4" || extension == ".m4v") return OutputContainer::mp4;
    if (extension == ".mov") return OutputContainer::mov;
    if (extension == ".mkv") return OutputContainer::matroska;
    return fail(ReframeCode::usage, "cannot write " + autoframe::quoted(outputName) +
                                        ": name the output .mp4, .m4v, .mov or .mkv");
}

}  // namespace autoframe::reframe
