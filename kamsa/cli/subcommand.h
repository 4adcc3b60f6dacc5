// A kamsa-cli subcommand: its name, help texts, options and the routine that runs it. Each
// subcommand lives in one file cmd_NAME.cpp that defines `const Subcommand &NAMESubcommand()`,
// and has one line in subcommands.inc.
#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace kamsa::cli {

class Session;

struct Subcommand {
    std::string name;
    std::string summary;             // one line for `kamsa-cli --help`
    std::string description;         // the paragraph of `kamsa-cli NAME --help`
    std::vector<OptionSpec> options; // its own; the common options come on top
    std::vector<PositionalSpec> positionals;
    std::vector<std::string> examples; // argument lines after "kamsa-cli "
    // Runs the job; returns kExitOk or kExitFailed (failures reported through the session).
    int (*run)(Session &session) = nullptr;
};

// Every subcommand, in the order of subcommands.inc.
const std::vector<const Subcommand *> &subcommands();
const Subcommand *findSubcommand(const std::string &name);

} // namespace kamsa::cli
