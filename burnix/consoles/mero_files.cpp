/*
 * Reads and writes the consoles' text files: adjustable parameters, service settings and the
 * program's own settings. Parameter and service files are parsed into a map of keys, from which a
 * list of expected keys picks its numbers; the program's settings go through the settings store
 * instead. Reading and writing walk the same list, so both directions agree on the keys. The
 * service and settings lists hold pointers into the struct they are built from, which must
 * therefore outlive them. An import stops at the first missing or malformed required key, while
 * the settings reader falls back to defaults key by key.
 */
#include "mero_files.h"

#include "common/settings_store.h"
#include "console_link.h"
#include "platform/file_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bz::con {

namespace {

// Begins with a line break, so it can follow text whose last line is still open.
const char *const kRule = "\n------------------------------------";

std::string formatted(const char *fmt, int v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

std::string formatted(const char *fmt, double v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

std::string header(const char *title, const std::string &date, const std::string &time,
                   int serial) {
    std::string s = kRule;
    s += title;
    s += std::string("\nVersion:") + kProgramName;
    s += "\n" + date + "(MM-TT-JJ)";
    s += "\n" + time;
    s += formatted("\n\nS.nr: %04d", serial);
    s += std::string(kRule) + "\n";
    return s;
}

// The key brings its own '='. The line break comes first, so the last entry ends the file without
// one. Doubles keep two decimals, so 49.999 is written as 50.00; other values are rounded to the
// nearest whole number.
std::string entry(const std::string &key, double v, bool isDouble) {
    return "\n" + key +
           (isDouble ? formatted("%0.02f", v) : formatted("%d", static_cast<int>(std::lround(v))));
}

} // namespace

std::optional<double> KeyFile::number(const std::string &key) const {
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    const std::string &s = it->second;
    const char *begin = s.c_str();
    char *end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v))
        return std::nullopt;
    // Only blanks and tabs may follow the number: "50.2 " gives 50.2, "50.2Hz" gives nothing.
    // Since a missing key gives nothing too, the import functions look in the map to tell the two
    // cases apart.
    for (const char *c = end; *c; ++c)
        if (*c != ' ' && *c != '\t')
            return std::nullopt;
    return v;
}

KeyFile parseKeyFile(const std::string &text) {
    KeyFile f;
    size_t pos = 0;
    // A last line without a line break is still read: nl then becomes the text's size and pos ends
    // one past it, which stops the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            // The key keeps its '=' to match the spelling in the key lists. It is not trimmed, so
            // a blank before the '=' makes it a different key.
            const std::string key = line.substr(0, eq + 1);
            f.values.emplace(key, line.substr(eq + 1)); // the first line of a key wins
        }
        pos = nl + 1;
    }
    return f;
}

int readKeyFile(const std::string &path, KeyFile &out, std::string &why) {
    std::string text;
    bool truncated = false;
    if (plat::readRegularFile(path, kKeyFileMaxBytes, text, &why, &truncated) != 0)
        return -1;
    // Reached only after a successful read, so a failure leaves the caller's out as it was.
    out = parseKeyFile(text);
    return 0;
}

int writeTextFile(const std::string &path, const std::string &text) {
#ifdef _WIN32
    // A text file of this system has CR LF line ends there.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return plat::writeFileDurably(path, crlf).empty() ? 0 : -1;
#else
    return plat::writeFileDurably(path, text).empty() ? 0 : -1;
#endif
}

// Gives the parameter indices in the order of their lines: 24 for MERO, 20 for ZILO. The import
// finds its lines by key, so there the order just decides which problem is reported first.
std::vector<int> parameterFileOrder(bool zilo) {
    std::vector<int> o = {UMAX2, TUMAX2, UMAX1, TUMAX1, UMIN1, TUMIN1, UMIN2, TUMIN2};
    if (!zilo)
        o.insert(o.end(), {UDMAX, UDMIN, TUD});
    o.insert(o.end(), {TWIDERU, FMAX2, TFMAX2, FMAX1, TFMAX1, FMIN1, TFMIN1, FMIN2, TFMIN2});
    if (!zilo)
        o.insert(o.end(), {FGRAD, TFGRAD});
    o.insert(o.end(), {TWIDERF, UMIT});
    if (zilo)
        o.push_back(TUAVG);
    return o;
}

std::string parameterFileText(bool zilo, const ParameterValues &v, const std::string &date,
                              const std::string &time, int serial) {
    std::string s =
        header(zilo ? "\nZILO:Verstellbare Abschaltparameter" : "\nVerstellbare Abschaltparameter",
               date, time, serial);
    for (int i : parameterFileOrder(zilo)) {
        const ParamDef &d = parameterDef(zilo, i);
        s += entry(d.key, v[static_cast<size_t>(i)], d.isDouble);
    }
    return s;
}

// Check problem before using values: on a failure, the entries before the bad key are already
// filled in. Numbers pass through as written, without the clamping that readServiceKeys does.
ParameterImport readParameterKeys(bool zilo, const KeyFile &file) {
    ParameterImport r;
    for (int i : parameterFileOrder(zilo)) {
        const ParamDef &d = parameterDef(zilo, i);
        auto v = file.number(d.key);
        if (!v) {
            r.problem = file.values.count(d.key) ? std::string("Kein gültiger Wert für ") + d.key
                                                 : std::string("Es fehlt der Eintrag ") + d.key;
            return r;
        }
        r.values[static_cast<size_t>(i)] = *v;
    }
    return r;
}

// Each field points to either a double or an int of s, followed by its lowest and highest value.
// The list is valid as long as s stays in place.
std::vector<KeyField> serviceKeys(ServiceSettings &s) {
    std::vector<KeyField> k = {
        {"service_aus=", nullptr, &s.aus, 0, 99},
        {"service_an=", nullptr, &s.an, 0, 99},
        {"service_variante=", nullptr, &s.variante, 0, 11},
        {"service_fmax=", &s.fmax, nullptr, 40.0, 80.0},
        {"service_umit=", nullptr, &s.umit, 0, 610},
        {"service_Treak=", nullptr, &s.Treak, 100, 355},
    };
    for (size_t i = 0; i < s.ticks.size(); ++i) {
        KeyField tick{"service_tick" + std::to_string(i + 1) + "=", nullptr, &s.ticks[i], 0, 255};
        // Index 3 is the key "service_tick4=".
        tick.optional = i == 3 || i == 4; // ticks 4 and 5 never reach the device
        k.push_back(tick);
    }
    return k;
}

std::string serviceFileText(const ServiceSettings &s, const std::string &date,
                            const std::string &time, int serial) {
    std::string out = header("\nMERO Einstellungen", date, time, serial);
    // The key list needs a struct it may write to, so it is built over a copy.
    ServiceSettings values = s;
    for (const KeyField &k : serviceKeys(values))
        out += entry(k.key, k.real ? *k.real : *k.whole, k.real != nullptr);
    return out;
}

ServiceImport readServiceKeys(const KeyFile &file, const ServiceSettings &previous) {
    ServiceImport r;
    r.settings = previous; // the optional keys keep what they had
    // The list points into r.settings, so storing through it fills the result directly.
    for (const KeyField &k : serviceKeys(r.settings)) {
        auto x = file.number(k.key);
        // An optional key may be absent, but if it is present its value must still be a number.
        if (!x && k.optional && !file.values.count(k.key))
            continue;
        if (!x) {
            r.problem = file.values.count(k.key) ? "Kein gültiger Wert für " + k.key
                                                 : "Es fehlt der Eintrag " + k.key;
            // Earlier keys have already been stored, so the half-filled settings are reset to
            // defaults.
            r.settings = {};
            return r;
        }
        if (k.real)
            *k.real = std::clamp(*x, k.lo, k.hi);
        else
            *k.whole = static_cast<int>(std::clamp(std::round(*x), k.lo, k.hi));
    }
    return r;
}

// The real entries come without limits because the reader stores them unclamped. The INT32 bounds
// keep the conversion to int within range.
std::vector<KeyField> consoleSettingsKeys(ConsoleSettings &s) {
    std::vector<KeyField> k;
    for (int i = 0; i < kRangeEntries; ++i)
        k.push_back({"Range_Check_" + std::to_string(i) + "=", &s.ranges[static_cast<size_t>(i)]});
    k.push_back({"FDIV=", &s.fdiv});
    k.push_back({"Ena_Calibration=", nullptr, &s.enaCalibration, INT32_MIN, INT32_MAX});
    k.push_back({"Ena_Summerzeit=", nullptr, &s.enaSummerzeit, INT32_MIN, INT32_MAX, true});
    k.push_back({"Ena_Show=", nullptr, &s.enaShow, INT32_MIN, INT32_MAX, true});
    k.push_back({"SerialNumber=", nullptr, &s.serialNumber, 0, 65535});
    k.push_back({"Ena_Abschaltparameter=", nullptr, &s.enaAbschaltparameter, INT32_MIN, INT32_MAX});
    k.push_back({"COMnumber=", nullptr, &s.comNumber, 0, kHighestPort});
    return k;
}

std::optional<ConsoleSettings> MERO_NV_READ(const std::string &path) {
    if (!plat::notRegularFileReason(path).empty())
        return std::nullopt;
    cmn::NvStore nv;
    if (nv.open(path, "r") != 0)
        return std::nullopt;
    ConsoleSettings s;
    // A key that is missing, or whose value is no finite number, keeps its default; whole
    // numbers are cut toward zero and kept within their field.
    for (const KeyField &k : consoleSettingsKeys(s)) {
        // Declared inside the loop, so a key without an entry cannot pick up the previous key's
        // text.
        std::string v;
        nv.GET_NV_STRING(k.key, v);
        char *end = nullptr;
        const double x = std::strtod(v.c_str(), &end);
        // Text after the number is tolerated here, unlike in KeyFile::number: "5 x" reads as 5.
        if (v.empty() || end == v.c_str() || !std::isfinite(x))
            continue;
        if (k.real) {
            *k.real = x;
            continue;
        }
        // Limited while still a double, because converting one outside the range of int is
        // undefined. A SerialNumber of 70000 becomes 65535; a flag ends up as 0 or 1.
        const int n = static_cast<int>(std::clamp(std::trunc(x), k.lo, k.hi));
        *k.whole = k.flag ? n != 0 : n;
    }
    return s;
}

// Returns -1 when the store cannot be opened for writing, otherwise the result of closing it.
int MERO_NV_WRITE(const std::string &path, const ConsoleSettings &s) {
    cmn::NvStore nv;
    if (nv.open(path, "w") != 0)
        return -1;
    ConsoleSettings values = s;
    for (const KeyField &k : consoleSettingsKeys(values)) {
        if (k.real)
            nv.PUT_NV_DOUBLE(k.key, *k.real);
        else
            nv.PUT_NV_INT(k.key, *k.whole);
    }
    return nv.close();
}

} // namespace bz::con
