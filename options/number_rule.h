#pragma once

#include <optional>
#include <string>

namespace autoframe {

// The number rule of every command line: the whole text must be one strtod subject sequence in
// the "C" locale, with no leading white space and nothing left over. Locale settings of the
// process are ignored.
std::optional<double> parseNumber(const std::string& text);

}  // namespace autoframe
