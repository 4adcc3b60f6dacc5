// Command-line options of kamsa-cli: what a subcommand accepts, and the parser that checks
// the arguments against it. Options are written "--name value" or "--name=value"; flags take
// no value. Every problem is reported as one line.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kamsa::cli {

enum class OptionKind { Flag, Integer, Real, Text };

struct OptionSpec {
    std::string name; // without the leading dashes
    OptionKind kind = OptionKind::Flag;
    std::string valueName; // shown in the usage ("N"); empty for flags
    std::string help;      // one line for --help
    // Accepted range of Integer and Real values.
    double min = 0.0;
    double max = 0.0;
    bool required = false;
    bool repeats = false; // may be given more than once; every value is kept
};

// Arguments that are not options (file names of later subcommands).
struct PositionalSpec {
    std::string name; // shown in the usage ("FILE")
    std::string help;
    bool required = true;
    bool repeats = false; // the last one may take any number of arguments
};

// Option builders for the subcommands' tables.
OptionSpec flagOption(std::string name, std::string help);
OptionSpec integerOption(std::string name, std::string valueName, long min, long max,
                         std::string help, bool required = false);
OptionSpec realOption(std::string name, std::string valueName, double min, double max,
                      std::string help, bool required = false);
OptionSpec textOption(std::string name, std::string valueName, std::string help,
                      bool required = false);

// The options most device subcommands share.
OptionSpec comOption(bool required);
OptionSpec idOption();
// `options` followed by --mqtt and --mqtt-config FILE (publishing to a broker), and with
// `discovery` by --ha-discovery.
std::vector<OptionSpec> withMqtt(std::vector<OptionSpec> options, bool discovery);

// Options every subcommand takes.
const std::vector<OptionSpec> &commonOptions();

// Checked arguments of one run.
class ParsedArgs {
public:
    bool has(const std::string &name) const { return values_.count(name) != 0; }
    bool flag(const std::string &name) const { return has(name); }
    long integer(const std::string &name, long fallback = 0) const;
    double real(const std::string &name, double fallback = 0.0) const;
    std::string text(const std::string &name, const std::string &fallback = {}) const;
    const std::vector<std::string> &positionals() const { return positionals_; }
    // Every value of a repeating Real option, in the order given.
    std::vector<double> reals(const std::string &name) const;

private:
    struct Value {
        long integer = 0;
        double real = 0.0;
        std::string text;
        std::vector<double> reals; // all values of a repeating option
    };
    std::map<std::string, Value> values_;
    std::vector<std::string> positionals_;
    friend std::string parseOptions(const std::vector<std::string> &,
                                    const std::vector<OptionSpec> &,
                                    const std::vector<PositionalSpec> &, ParsedArgs &);
};

// Checks `args` against `options` and `positionals`. Returns "" or the problem.
std::string parseOptions(const std::vector<std::string> &args,
                         const std::vector<OptionSpec> &options,
                         const std::vector<PositionalSpec> &positionals, ParsedArgs &out);

// Whether `args` ask for help or the version before a "--" (these win over any other problem).
bool asksFor(const std::vector<std::string> &args, const std::string &option);

// "--com N" or "[--com N]" as the usage line shows it.
std::string usageOf(const OptionSpec &option);

} // namespace kamsa::cli
