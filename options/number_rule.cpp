/*
 * Reads a number with strtod_l under a "C" locale created once on first use, so the decimal point
 * is '.' whatever locale the process has set.
 */
#include "options/number_rule.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace autoframe {
namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool startsWithSpaceOrIsEmpty(const std::string& text) {
    if (text.empty()) return true;
    switch (text.front()) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ': return true;
        default: return false;
    }
}

}  // namespace

std::optional<double> parseNumber(const std::string& text) {
    // strtod itself skips leading white space, so that is refused here; an empty text would parse
    // nothing and is refused too.
    if (startsWithSpaceOrIsEmpty(text)) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    // An argument cannot hold a NUL byte, so the terminator is at size().
    if (end != begin + text.size()) return std::nullopt;
    return value;
}

}  // namespace autoframe
