/*
 * Runs parseNumber over a table of texts, each paired with the value it must give or with nullopt
 * where it must refuse the text. The same table is checked twice: once as the process starts, and
 * once with the German locale set. Both runs must give identical answers. A separate case feeds a
 * string with an embedded NUL byte.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "options/number_rule.h"

namespace autoframe {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
    const char* text;
    std::optional<double> value;  // nullopt: not a number
};

// Hex floats, infinities and NaN in any letter case, and a signed zero are accepted. Whitespace on
// either side, a comma, a dangling exponent or "0x", a unit suffix, a digit separator, or a
// partial word all make the text no number.
const NumberCase numberCases[] = {
    {"1.5", 1.5},
    {"+2", 2.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"1e3", 1000.0},
    {"0x1p-2", 0.25},
    {"0X1P-2", 0.25},
    {"inf", inf},
    {"Infinity", inf},
    {"-INF", -inf},
    {"nan", nan},
    {"NaN(123)", nan},
    {"-0", -0.0},
    {"1e400", inf},  // overflow keeps the conversion's result
    {"", std::nullopt},
    {" 5", std::nullopt},
    {"\t5", std::nullopt},
    {"\n5", std::nullopt},
    {"\v5", std::nullopt},
    {"\f5", std::nullopt},
    {"\r5", std::nullopt},
    {"5 ", std::nullopt},
    {"5\n", std::nullopt},
    {"1,5", std::nullopt},
    {"1e", std::nullopt},
    {"0x", std::nullopt},
    {"10s", std::nullopt},
    {"1_000", std::nullopt},
    {"infinit", std::nullopt},
    {"-", std::nullopt},
};

void expectNumberRule(const char* context) {
    for (const NumberCase& c : numberCases) {
        SCOPED_TRACE(std::string(context) + " text \"" + c.text + "\"");
        const auto parsed = parseNumber(c.text);
        ASSERT_EQ(parsed.has_value(), c.value.has_value());
        if (!c.value) continue;
        // NaN never equals itself, so only its kind is checked. Other values compare both value
        // and sign bit, which is what tells -0 from 0, since they compare equal.
        if (std::isnan(*c.value)) {
            EXPECT_TRUE(std::isnan(*parsed));
        } else {
            EXPECT_EQ(*parsed, *c.value);
            EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.value));
        }
    }
}

TEST(NumberRule, AcceptsExactlyWholeStrtodSubjectSequences) { expectNumberRule("C locale"); }

TEST(NumberRule, IgnoresTheProcessLocale) {
    // In German the decimal separator is ',': a locale-dependent parser would take "1,5".
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "LOUD SKIP: locale de_DE.UTF-8 is not generated on this machine "
                        "(scripts/setup.sh generates it)";
    }
    expectNumberRule("de_DE.UTF-8");
    // Puts the C locale back so later tests in the same process do not run under German rules.
    std::setlocale(LC_ALL, "C");
}

TEST(NumberRule, EmbeddedNulIsNotANumber) {
    // The string is two bytes, '5' then NUL, so the parser must look at the whole length and not
    // stop at the NUL.
    EXPECT_FALSE(parseNumber(std::string("5\0", 2)).has_value());
}

}  // namespace
}  // namespace autoframe
