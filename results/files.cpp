/*
 * Reads the programs' input files whole with POSIX calls and checks a saved run of the helper
 * against a video's length. readWholeFile underlies readSamplesFile, which decodes the bytes as
 * samples; sampleOutsideVideo then finds the first of those samples whose time falls outside the
 * video.
 */
#include "results/files.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/frame_source.h"
#include "core/number_text.h"
#include "core/text.h"
#include "results/json_reader.h"

namespace autoframe {

std::expected<std::string, std::string> readWholeFile(const std::string& path) {
    // The message reads errno, so on a failed read it is built before close, which could change
    // errno.
    const auto cannot = [&] {
        return std::unexpected("cannot read " + quoted(path) + ": " + std::strerror(errno));
    };
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return cannot();
    std::string bytes;
    char buffer[65536];
    // Reads until read returns 0, so a pipe is drained to its end; a read interrupted by a signal
    // is retried, and any other failure ends with the file closed.
    while (true) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto error = cannot();
            ::close(descriptor);
            return error;
        }
        bytes.append(buffer, std::size_t(n));
    }
    ::close(descriptor);
    return bytes;
}

std::expected<std::vector<Sample>, std::string> readSamplesFile(const std::string& path) {
    auto json = readWholeFile(path);
    if (!json) return std::unexpected(std::move(json.error()));
    auto samples = decodeSamples(*json);
    if (!samples) {
        return std::unexpected(quoted(path) +
                               " is not a list of samples: " + samples.error().description);
    }
    return std::move(*samples);
}

std::optional<std::string> sampleOutsideVideo(const std::vector<Sample>& samples, double duration,
                                              const std::string& video) {
    const bool known = std::isfinite(duration);
    // A non-finite duration leaves only the lower bound: with 4 s known, a sample at 100 s fails,
    // but with the duration unknown it passes.
    const double end = known ? duration + FrameSource::toleranceSeconds : INFINITY;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = samples[i].timeSeconds();
        if (t < 0 || t > end) {
            const std::string range =
                known ? "0 s to " + numberText(duration, 3) + " s" : "from 0 s";
            return "sample " + std::to_string(i) + " at " + numberText(t, 3) + " s lies outside " +
                   quoted(video) + " (" + range + ")";
        }
    }
    return std::nullopt;
}

}  // namespace autoframe
