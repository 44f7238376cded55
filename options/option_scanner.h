#pragma once

// The command-line rules autoframe-reframe and autoframe-review share: options as "--name value"
// or "--name=value", each at most once (unless marked repeatable), anywhere among the files;
// "--" ends the options and a lone "-" is a file; "-h"/"--help" and "--version" ask for a text
// on standard output instead of a run. Each program checks its own values and counts its own
// files.

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace autoframe {

// One option as the parser knows it and the help shows it.
struct OptionInfo {
    std::string name;         // "--aspect"
    std::string value;        // what to give, as "W:H"; empty for a flag
    std::string meaning;      // one line
    std::string defaultText;  // what holds without the option, from the settings' defaults
    bool repeatable = false;  // may be given more than once, each value kept in order
};

// A program's command line: its name, its files, what it does and its options.
struct CommandLineRules {
    std::string program;  // "autoframe-reframe", as the help and the errors name it
    std::string files;    // "<video> <output.mp4>"
    std::string about;    // one line
    std::vector<OptionInfo> options;
};

// What a command line asks for: a run, or only the help or the version on standard output.
enum class Request { run, help, version };

// A program's parsed command line: the request, and the settings when it is a run.
template <class Settings>
struct CommandLine {
    Request request = Request::run;
    Settings settings;
};

// A command line taken apart by the shared rules, before any value is checked.
struct ScannedArguments {
    using Option = std::pair<std::string, std::string>;  // name and value ("" for a flag)
    Request request = Request::run;
    std::vector<Option> options;          // in the order given
    std::vector<std::string> positional;  // the files, in order
};

// The arguments after the program name (arguments[0]) under the shared rules. A help or version
// request anywhere among the options wins over every fault, so that asking for help always gets
// it; otherwise the first fault is the error: an unknown option, one given twice (unless it is
// repeatable), a missing or empty value, a value given to a flag. Its text ends by pointing to
// the help.
std::expected<ScannedArguments, std::string> scanArguments(
    const CommandLineRules& rules, const std::vector<std::string>& arguments);

// `problem` + ": see '<program> --help'".
std::string pointingToHelp(const CommandLineRules& rules, const std::string& problem);

// The usage: the files, what the program does, each option with its value, meaning and default,
// the help and version options, and how values and files are written.
std::string helpText(const CommandLineRules& rules);

// "<program> <version>\n", with the version of the project (CMakeLists.txt).
std::string versionLine(const CommandLineRules& rules);

// What a request prints: the help text or the version line (nothing for a run).
std::string answerTo(Request request, const CommandLineRules& rules);

}  // namespace autoframe
