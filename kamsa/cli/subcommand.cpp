/*
 * Expands subcommands.inc twice, first into declarations of the accessor functions, then into a
 * table of pointers to the objects they return, which is searched by exact, case-sensitive name.
 */
#include "subcommand.h"

namespace kamsa::cli {

#define KAMSA_CLI_SUBCOMMAND(name) const Subcommand &name##Subcommand();
#include "subcommands.inc"
#undef KAMSA_CLI_SUBCOMMAND

const std::vector<const Subcommand *> &subcommands() {
    static const std::vector<const Subcommand *> all = {
#define KAMSA_CLI_SUBCOMMAND(name) &name##Subcommand(),
#include "subcommands.inc"
#undef KAMSA_CLI_SUBCOMMAND
    };
    return all;
}

const Subcommand *findSubcommand(const std::string &name) {
    for (const Subcommand *s : subcommands())
        if (s->name == name)
            return s;
    return nullptr;
}

} // namespace kamsa::cli
