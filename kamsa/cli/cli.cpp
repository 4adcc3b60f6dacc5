/*
 * Runs the command line from the argument list to the exit status. runCli deals with options ahead
 * of the subcommand, then with requests for help or the version, and only then parses the
 * remaining arguments and runs the subcommand in a Session. The help texts are built from the same
 * option and positional lists that the parser gets, so the two stay in step. Normal text goes to
 * env.out, complaints about arguments to env.err.
 */
#include "cli.h"

#include "common/package_version.h"
#include "session.h"
#include "subcommand.h"

#include <algorithm>

namespace kamsa::cli {

namespace {

constexpr const char *kExitStatusText = "Exit status: 0 success, 1 a device or file failure "
                                        "(message on standard error), 2 bad arguments,\n"
                                        "130/143 ended by Ctrl+C/SIGTERM.\n";

// One line with the problem, one with where help is.
int badArguments(Environment &env, const std::string &where, const std::string &problem,
                 const std::string &helpCommand) {
    *env.err << kProgramName << ": " << where << problem << "\n"
             << "Try '" << helpCommand << "'." << std::endl;
    // Returning the status lets a caller report the problem and leave in one statement.
    return kExitBadArguments;
}

// The first pass finds the widest left column, the second pads every entry to it plus two blanks.
// With a widest entry of 8 characters, "--json" (6) gets 8 + 2 - 6 = 4 blanks. The unsigned
// subtraction cannot wrap, as no entry is wider than the maximum.
void addOptionLines(std::string &text, const std::vector<OptionSpec> &options) {
    const auto left = [](const OptionSpec &o) {
        return "--" + o.name + (o.kind == OptionKind::Flag ? "" : " " + o.valueName);
    };
    size_t width = 0;
    for (const auto &o : options)
        width = std::max(width, left(o).size());
    for (const auto &o : options)
        text += "  " + left(o) + std::string(width + 2 - left(o).size(), ' ') + o.help + "\n";
}

} // namespace

std::string versionText() {
    return std::string(kProgramName) + " " + cmn::kPackageVersion + "\n";
}

std::string overviewHelp() {
    std::string text = std::string("usage: ") + kProgramName +
                       " SUBCOMMAND [OPTIONS]\n"
                       "Kamsa's device jobs from the command line. The port is a COM number that "
                       "comports.cfg\nmaps to a device: the one of the working folder, or of "
                       "~/.config/kamsa-burnix when the\nworking folder holds no comports.cfg, "
                       "codes.cfg or settings of the programs.\n\nSubcommands:\n";
    size_t width = 0;
    for (const Subcommand *s : subcommands())
        width = std::max(width, s->name.size());
    for (const Subcommand *s : subcommands())
        text += "  " + s->name + std::string(width + 2 - s->name.size(), ' ') + s->summary + "\n";
    text += "\nEvery subcommand takes:\n";
    addOptionLines(text, commonOptions());
    text += "\n'" + std::string(kProgramName) + " SUBCOMMAND --help' describes a subcommand.\n";
    text += kExitStatusText;
    return text;
}

std::string subcommandHelp(const Subcommand &c) {
    std::string text = std::string("usage: ") + kProgramName + " " + c.name;
    for (const auto &o : c.options)
        text += " " + usageOf(o);
    // The common flags are spelled out here and again in runCli's check of leading options, while
    // the table below takes them from commonOptions(). A further common flag has to be added in
    // all these places.
    text += " [--json] [--trace]";
    for (const auto &p : c.positionals) {
        // An optional positional that repeats shows as "[NAME...]", a required single one as
        // "NAME".
        const std::string name = p.repeats ? p.name + "..." : p.name;
        text += " " + (p.required ? name : "[" + name + "]");
    }
    text += "\n" + c.summary + "\n";
    if (!c.description.empty())
        text += "\n" + c.description + "\n";
    text += "\nOptions:\n";
    // Works on a copy so that the subcommand's own list stays as it is, and joins both lists so
    // that they share one column width. commonOptions() must return the same container on both
    // calls, or the two iterators would not belong together.
    std::vector<OptionSpec> all = c.options;
    all.insert(all.end(), commonOptions().begin(), commonOptions().end());
    addOptionLines(text, all);
    for (const auto &p : c.positionals)
        text += "  " + p.name + "  " + p.help + "\n";
    if (!c.examples.empty()) {
        text += "\nExamples:\n";
        for (const auto &e : c.examples)
            text += "  " + std::string(kProgramName) + " " + e + "\n";
    }
    text += "\n";
    text += kExitStatusText;
    return text;
}

// Takes the arguments without the program name. Each early exit returns before a Session exists,
// so help and argument errors never start a subcommand.
int runCli(const std::vector<std::string> &args, Environment &env) {
    const std::string overviewHint = std::string(kProgramName) + " --help";

    // Options before the subcommand: help and version, or common flags for the subcommand.
    std::vector<std::string> leading;
    size_t i = 0;
    // Stops at the first argument that is not an option. A lone "-" or an empty argument counts as
    // a subcommand name and ends as an unknown one. Position decides: "--json --help" prints the
    // help, but an unknown option before "--help" is reported first.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string &a = args[i];
        if (a == "--help" || a == "-h") {
            *env.out << overviewHelp();
            return kExitOk;
        }
        if (a == "--version") {
            *env.out << versionText();
            return kExitOk;
        }
        if (a != "--json" && a != "--trace")
            return badArguments(env, "", "unknown option '" + a + "'", overviewHint);
        leading.push_back(a);
    }
    if (i >= args.size())
        return badArguments(env, "", "a subcommand is missing", overviewHint);

    const std::string &name = args[i];
    // i is below args.size() here, so the range is valid and simply empty when the name comes
    // last.
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // Handled before the lookup, so a subcommand called "help" could not be reached. Only the
    // first word after it is used.
    if (name == "help") {
        if (rest.empty()) {
            *env.out << overviewHelp();
            return kExitOk;
        }
        const Subcommand *c = findSubcommand(rest.front());
        if (!c)
            return badArguments(env, "", "unknown subcommand '" + rest.front() + "'", overviewHint);
        *env.out << subcommandHelp(*c);
        return kExitOk;
    }
    const Subcommand *command = findSubcommand(name);
    if (!command)
        return badArguments(env, "", "unknown subcommand '" + name + "'", overviewHint);

    // Asked before parsing, so help is shown even when the other arguments would be refused.
    if (asksFor(rest, "--help")) {
        *env.out << subcommandHelp(*command);
        return kExitOk;
    }
    if (asksFor(rest, "--version")) {
        *env.out << versionText();
        return kExitOk;
    }

    // Leading flags go in front of the subcommand's own arguments, so they pass through the same
    // parser as flags written after the name.
    rest.insert(rest.begin(), leading.begin(), leading.end());
    ParsedArgs parsed;
    const std::string problem = parseOptions(rest, command->options, command->positionals, parsed);
    if (!problem.empty())
        return badArguments(env, command->name + ": ", problem,
                            std::string(kProgramName) + " " + command->name + " --help");

    // `parsed` is moved into the session and must not be used afterwards. The subcommand's result
    // passes through finish, which gives the final exit status.
    Session session(env, *command, std::move(parsed));
    return session.finish(command->run(session));
}

} // namespace kamsa::cli
