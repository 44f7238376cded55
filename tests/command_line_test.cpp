/*
 * Tests the helper's command-line parser. A table of argument lists, each expected to be accepted
 * or refused, checks that every refusal is the same usage error and that each accepted list keeps
 * its video path. A second test checks that parsed values and the path come through exactly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/helper_command_line.h"
#include "tests/support.h"

namespace autoframe {
namespace {

struct CommandLineCase {
    const char* name;
    // The program name "helper" is put in front of these at run time.
    std::vector<std::string> arguments;  // after the program name
    bool accepted;
};

TEST(CommandLine, RefusesEveryFaultWithTheUsageError) {
    // Refused: the wrong argument count, text that is not wholly a number (a leading space, a unit
    // suffix), from not below to, NaN, infinities, and fps not above zero. Accepted: negative
    // times, an empty path and hexadecimal floats.
    const CommandLineCase cases[] = {
        {"no arguments", {}, false},
        {"three arguments", {"v.mp4", "0", "1"}, false},
        {"five arguments", {"v.mp4", "0", "1", "2", "x"}, false},
        {"from not a number", {"v.mp4", "a", "1", "2"}, false},
        {"to not a number", {"v.mp4", "0", " 1", "2"}, false},
        {"fps not a number", {"v.mp4", "0", "1", "2fps"}, false},
        {"from equal to to", {"v.mp4", "1", "1", "2"}, false},
        {"from above to", {"v.mp4", "2", "1", "2"}, false},
        {"from nan", {"v.mp4", "nan", "1", "2"}, false},
        {"to nan", {"v.mp4", "0", "nan", "2"}, false},
        {"fps zero", {"v.mp4", "0", "1", "0"}, false},
        {"fps negative zero", {"v.mp4", "0", "1", "-0"}, false},
        {"fps negative", {"v.mp4", "0", "1", "-1"}, false},
        {"fps nan", {"v.mp4", "0", "1", "nan"}, false},
        {"from minus infinity", {"v.mp4", "-inf", "1", "2"}, false},
        {"to infinity", {"v.mp4", "0", "inf", "2"}, false},
        {"fps infinity", {"v.mp4", "0", "1", "inf"}, false},
        {"fps overflowing to infinity", {"v.mp4", "0", "1", "1e999"}, false},
        {"plain", {"v.mp4", "0", "1", "4"}, true},
        {"negative from", {"v.mp4", "-5", "-1", "0.5"}, true},
        {"empty path", {"", "0", "1", "4"}, true},
        {"hex numbers", {"v.mp4", "0x0", "0x1p1", "0x1p-1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"helper"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto parsed = parseCommandLine(arguments);
        // ASSERT ends the case when acceptance differs, so the error or the value is never read
        // from the wrong side.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(parsed.error().domain, "TarnvelAutoFraming");
            EXPECT_EQ(parsed.error().code, 1);
            // The exact usage text, program name included, is expected for every refusal.
            EXPECT_EQ(parsed.error().description, "Usage: helper <video> <from> <to> <fps>");
        } else {
            EXPECT_EQ(parsed->video, c.arguments[0]);
        }
    }
}

TEST(CommandLine, PassesValuesAndPathUnchanged) {
    // The leading space of the path must survive. "0x1p1" is the hexadecimal float 1 × 2^1, so
    // `to` is 2.0.
    const auto parsed = parseCommandLine({"helper", " odd path.mp4", "-0.5", "0x1p1", "29.97"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->video, " odd path.mp4");
    EXPECT_EQ(parsed->from, -0.5);
    EXPECT_EQ(parsed->to, 2.0);
    // Compared exactly: parsing "29.97" must give the same double as the literal 29.97.
    EXPECT_EQ(parsed->fps, 29.97);
}

}  // namespace
}  // namespace autoframe
