/*
 * Turns the argument vector into run parameters, sending every fault, whatever its kind, to the
 * one usage error so the caller has a single message to show.
 */
#include "driver/helper_command_line.h"

#include <cmath>

#include "core/error_codes.h"
#include "options/number_rule.h"

namespace autoframe {

Error usageError() { return errorOf(UsageCode::usage, std::string(usageText)); }

Expected<RunParameters> parseCommandLine(const std::vector<std::string>& arguments) {
    // Exactly five: the program name, never read, then the video and the three numbers.
    if (arguments.size() != 5) return std::unexpected(usageError());
    const auto from = parseNumber(arguments[2]);
    const auto to = parseNumber(arguments[3]);
    const auto fps = parseNumber(arguments[4]);
    if (!from || !to || !fps) return std::unexpected(usageError());
    // Negated comparisons also refuse NaN, which compares false: from = NaN makes !(NaN < to)
    // true.
    if (!(*from < *to)) return std::unexpected(usageError());
    if (!(*fps > 0)) return std::unexpected(usageError());
    // An endless span or rate would give a schedule without end.
    if (!std::isfinite(*from) || !std::isfinite(*to) || !std::isfinite(*fps)) {
        return std::unexpected(usageError());
    }
    return RunParameters{arguments[1], *from, *to, *fps};
}

}  // namespace autoframe
