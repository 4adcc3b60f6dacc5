/*
 * Describes the options a subcommand accepts and checks the raw arguments against them.
 * Subcommands fill their tables through the builder functions, and parseOptions looks a name up in
 * that table first and among the common options second. Values are converted and range-checked
 * during the parse and stored by option name, so the getters of ParsedArgs only look them up and
 * use the fallback when an option was not given. The first problem ends the parse and comes back
 * as one line of text; an empty string means success.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kamsa::cli {

namespace {

// %g drops trailing zeros and keeps six significant digits: 254 gives "254", 1e12 gives "1e+12".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string rangeText(const OptionSpec &o) {
    return number(o.min) + ".." + number(o.max);
}

// Decimal, or hexadecimal with 0x; no sign, no blanks, nothing after the digits.
bool parseInteger(const std::string &text, long &out) {
    // The limit of 12 characters counts the 0x prefix too.
    if (text.empty() || text.size() > 12)
        return false;
    int base = 10;
    std::string digits = text;
    // A bare "0x" is too short for this branch and fails below at its 'x'. "0x1F" leaves "1F",
    // which gives 31.
    if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)) {
        base = 16;
        digits = text.substr(2);
    }
    // strtol alone would accept leading blanks, a sign or a second 0x, so the characters are
    // checked first.
    for (char c : digits)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

bool parseReal(const std::string &text, double &out) {
    // strtod skips leading blanks by itself, so they are refused here. A sign is allowed, unlike
    // in parseInteger.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite() turns away.
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The subcommand's own options come first, so one of them would win over a common option of the
// same name. The pointer is into the vector searched and lives no longer than that.
const OptionSpec *find(const std::vector<OptionSpec> &options, const std::string &name) {
    for (const auto &o : options)
        if (o.name == name)
            return &o;
    for (const auto &o : commonOptions())
        if (o.name == name)
            return &o;
    return nullptr;
}

} // namespace

OptionSpec flagOption(std::string name, std::string help) {
    // The values follow the field order of OptionSpec. The last field, repeats, is left out here
    // and in the other builders and so stays false.
    return {std::move(name), OptionKind::Flag, "", std::move(help), 0, 0, false};
}

OptionSpec integerOption(std::string name, std::string valueName, long min, long max,
                         std::string help, bool required) {
    return {std::move(name), OptionKind::Integer,      std::move(valueName),
            std::move(help), static_cast<double>(min), static_cast<double>(max),
            required};
}

OptionSpec realOption(std::string name, std::string valueName, double min, double max,
                      std::string help, bool required) {
    return {std::move(name), OptionKind::Real, std::move(valueName), std::move(help), min, max,
            required};
}

OptionSpec textOption(std::string name, std::string valueName, std::string help, bool required) {
    return {std::move(name), OptionKind::Text, std::move(valueName), std::move(help), 0, 0,
            required};
}

OptionSpec comOption(bool required) {
    return integerOption("com", "N", 0, 254,
                         "COM port number; comports.cfg maps it to a device (see kamsa-cli --help)",
                         required);
}

OptionSpec idOption() {
    return integerOption("id", "I", 0, 246, "network ID of the device", true);
}

std::vector<OptionSpec> withMqtt(std::vector<OptionSpec> o, bool discovery) {
    // Only the option specs are added here; that the other two imply --mqtt is settled in
    // Session::mqttAsked().
    o.insert(o.end(),
             {flagOption("mqtt", "publish to the MQTT broker of mqtt.cfg in the working folder"),
              textOption("mqtt-config", "FILE",
                         "publish with the MQTT configuration FILE (implies --mqtt)")});
    if (discovery)
        o.push_back(flagOption(
            "ha-discovery", "publish Home Assistant discovery for every device (implies --mqtt)"));
    return o;
}

const std::vector<OptionSpec> &commonOptions() {
    static const std::vector<OptionSpec> options = {
        flagOption("json", "print one JSON object: the results and the log lines of the run"),
        flagOption("trace", "print the frame trace on standard error"),
        textOption("frames", "FILE",
                   "write every frame of the run to FILE as CSV (time, direction, device, "
                   "function, outcome, answer times, bytes)"),
        flagOption("help", "show this help"),
        flagOption("version", "show the version"),
    };
    return options;
}

long ParsedArgs::integer(const std::string &name, long fallback) const {
    auto it = values_.find(name);
    // The fallback serves only an option that was not given. A Text option that was given yields 0
    // here, because its integer field is never filled.
    return it == values_.end() ? fallback : it->second.integer;
}

double ParsedArgs::real(const std::string &name, double fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.real;
}

std::vector<double> ParsedArgs::reals(const std::string &name) const {
    auto it = values_.find(name);
    // Filled only for options with repeats set; a single Real option gives an empty list even when
    // present.
    return it == values_.end() ? std::vector<double>{} : it->second.reals;
}

std::string ParsedArgs::text(const std::string &name, const std::string &fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.text;
}

// Looks at the raw arguments without knowing which are values, so "--frames --help" counts as
// asking for help.
bool asksFor(const std::vector<std::string> &args, const std::string &option) {
    for (const auto &a : args) {
        if (a == "--")
            return false;
        if (a == option || (option == "--help" && a == "-h"))
            return true;
    }
    return false;
}

std::string usageOf(const OptionSpec &o) {
    std::string s = "--" + o.name;
    if (o.kind != OptionKind::Flag)
        s += " " + o.valueName;
    // A required --com gives "--com N"; the optional, repeating --at gives "[--at T]...".
    s = o.required ? s : "[" + s + "]";
    return o.repeats ? s + "..." : s;
}

std::string parseOptions(const std::vector<std::string> &args,
                         const std::vector<OptionSpec> &options,
                         const std::vector<PositionalSpec> &positionals, ParsedArgs &out) {
    // Clears earlier results. After a problem `out` may be partly filled, so use it only when the
    // return value is empty.
    out = ParsedArgs{};
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a positional argument. One that starts with a dash, such as "-x",
        // must come after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            const bool more = !positionals.empty() && positionals.back().repeats;
            if (out.positionals_.size() >= positionals.size() && !more)
                return "unexpected argument '" + a + "'";
            out.positionals_.push_back(a);
            continue;
        }
        if (a.compare(0, 2, "--") != 0)
            return "unknown option '" + a + "'";

        // The first '=' splits name and value, so a value may contain more of them. In "--pwm=off"
        // it is at index 5, and the name is the 3 characters from index 2.
        const auto eq = a.find('=');
        const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec *spec = find(options, name);
        if (!spec)
            return "unknown option '--" + name + "'";
        if (out.has(name) && !spec->repeats)
            return "--" + name + " is given twice";

        ParsedArgs::Value value;
        if (spec->kind == OptionKind::Flag) {
            if (eq != std::string::npos)
                return "--" + name + " takes no value";
            out.values_[name] = value;
            continue;
        }
        std::string text;
        if (eq != std::string::npos) {
            text = a.substr(eq + 1);
        } else {
            if (i + 1 >= args.size())
                return "--" + name + " needs a value (" + spec->valueName + ")";
            // The next argument is taken even if it starts with a dash, which lets "--at -1.5"
            // work; ++i keeps it from being parsed again.
            text = args[++i];
        }
        // Catches both "--frames=" and an empty argument after the name.
        if (text.empty())
            return "--" + name + " needs a value (" + spec->valueName + ")";

        if (spec->kind == OptionKind::Integer) {
            long v = 0;
            if (!parseInteger(text, v) || v < spec->min || v > spec->max)
                return "--" + name + " needs a whole number " + rangeText(*spec) + ", not '" +
                       text + "'";
            value.integer = v;
            // Filled as well, so real() also works on an Integer option.
            value.real = static_cast<double>(v);
        } else if (spec->kind == OptionKind::Real) {
            double v = 0;
            if (!parseReal(text, v) || v < spec->min || v > spec->max)
                return "--" + name + " needs a number " + rangeText(*spec) + ", not '" + text + "'";
            value.real = v;
        }
        value.text = text;
        // The new value replaces the map entry below, so the earlier list is moved over first.
        // After --at 1.5 --at 2.25, reals is {1.5, 2.25} while real and text hold the last value.
        if (spec->repeats) {
            auto it = out.values_.find(name);
            if (it != out.values_.end())
                value.reals = std::move(it->second.reals);
            value.reals.push_back(value.real);
        }
        out.values_[name] = value;
    }

    // Checked after the loop, so a malformed argument is reported before a missing one. The common
    // options are not looked at, as none is required.
    for (const auto &o : options)
        if (o.required && !out.has(o.name))
            return "--" + o.name + " is missing";
    // Positionals fill their specs in order, so the ones still open start at the number given.
    for (size_t k = out.positionals_.size(); k < positionals.size(); ++k)
        if (positionals[k].required)
            return positionals[k].name + " is missing";
    return {};
}

} // namespace kamsa::cli
