#pragma once

// The container of the reframed video, chosen by the name the output is given.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/reframe_media.h"

namespace autoframe::reframe {

// By the name's extension, in any letter case (cameras write .MP4): .mp4 and .m4v are MP4, .mov
// is QuickTime, .mkv is Matroska. Any other name is a usage error that lists these.
Expected<OutputContainer> outputContainerFor(const std::string& outputName);

}  // namespace autoframe::reframe
