/*
 * Takes a command line apart under shared rules and writes the texts that describe them.
 * scanArguments walks the arguments once, sorting each into a file, a help or version request, or
 * a known option with its value, matched against the same CommandLineRules that helpText lists;
 * only the first fault is kept. answerTo then picks the help or version text for a request that is
 * not a run.
 */
#include "options/option_scanner.h"

#include <algorithm>
#include <optional>

#include "core/text.h"

#ifndef AUTOFRAME_VERSION
#error "AUTOFRAME_VERSION comes from project() in CMakeLists.txt"
#endif

namespace autoframe {
namespace {

// The left column of the help: "--aspect W:H".
std::string shown(const OptionInfo& option) {
    return option.value.empty() ? option.name : option.name + " " + option.value;
}

}  // namespace

std::expected<ScannedArguments, std::string> scanArguments(
    const CommandLineRules& rules, const std::vector<std::string>& arguments) {
    ScannedArguments scanned;
    std::optional<std::string> fault;
    // Later faults are ignored but scanning goes on, so a help request after a fault is still
    // found.
    const auto note = [&](const std::string& problem) {
        if (!fault) fault = pointingToHelp(rules, problem);
    };
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // After '--' even a second '--' is positional.
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            scanned.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value"; a short option takes no value that way.
        const auto equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const bool attached = equals != std::string::npos;
        if (name == "-h" || name == "--help" || name == "--version") {
            if (attached) {
                note(name + " takes no value");
            } else if (scanned.request == Request::run) {
                scanned.request = name == "--version" ? Request::version : Request::help;
            }
            continue;
        }
        const auto known = std::ranges::find(rules.options, name, &OptionInfo::name);
        if (known == rules.options.end()) {
            // name is '--' only for an argument such as '--=x', which is quoted whole instead.
            note("unknown option " + quoted(name == "--" ? argument : name));
            continue;
        }
        std::string value;
        if (known->value.empty()) {
            if (attached) {
                note(name + " takes no value");
                continue;
            }
        } else {
            if (attached) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as the value even when it starts with '-', and the
                // loop skips it; at the end of the list the value stays empty.
                value = arguments[++i];
            }
            if (value.empty()) {
                note(name + " needs a value");
                continue;
            }
        }
        const auto& given = scanned.options;
        // Only kept options are searched, so an option that faulted the first time is not reported
        // as given twice.
        if (!known->repeatable &&
            std::ranges::find(given, name, &ScannedArguments::Option::first) != given.end()) {
            note(name + " given twice");
            continue;
        }
        scanned.options.emplace_back(name, std::move(value));
    }
    if (scanned.request != Request::run) return scanned;
    if (fault) return std::unexpected(std::move(*fault));
    return scanned;
}

std::string pointingToHelp(const CommandLineRules& rules, const std::string& problem) {
    return problem + ": see " + quoted(rules.program + " --help");
}

std::string helpText(const CommandLineRules& rules) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionInfo& option : rules.options) {
        rows.emplace_back(shown(option), option.meaning + " (default: " + option.defaultText + ")");
    }
    rows.emplace_back("-h, --help", "print this help and exit");
    rows.emplace_back("--version", "print the version and exit");
    std::size_t width = 0;
    // Every left entry is padded to the longest plus three spaces, which aligns the right column.
    for (const auto& row : rows) width = std::max(width, row.first.size());

    std::string text = "Usage: " + rules.program + " [options] " + rules.files + "\n" +
                       rules.about + "\n\nOptions:\n";
    for (const auto& [left, right] : rows) {
        text += "  " + left + std::string(width - left.size() + 3, ' ') + right + "\n";
    }
    text +=
        "\nA value follows its option as '--name value' or '--name=value'. Every argument\n"
        "after '--' is a file, even one starting with '-'; so is a lone '-'.\n";
    return text;
}

std::string versionLine(const CommandLineRules& rules) {
    return rules.program + " " + AUTOFRAME_VERSION + "\n";
}

std::string answerTo(Request request, const CommandLineRules& rules) {
    switch (request) {
        case Request::help: return helpText(rules);
        case Request::version: return versionLine(rules);
        case Request::run: break;
    }
    return {};
}

}  // namespace autoframe
