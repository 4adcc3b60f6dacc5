#include "mero_files.h"

#include "common/file_guard.h"
#include "common/settings_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bz::con {

namespace {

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
    for (const char *c = end; *c; ++c)
        if (*c != ' ' && *c != '\t')
            return std::nullopt;
    return v;
}

KeyFile parseKeyFile(const std::string &text) {
    KeyFile f;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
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
    if (cmn::readRegularFile(path, kKeyFileMaxBytes, text, &why, &truncated) != 0)
        return -1;
    out = parseKeyFile(text);
    return 0;
}

int writeTextFile(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return -1;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 0 : -1;
}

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

namespace {

struct ServiceKey {
    const char *key;
    bool isDouble;
    double lo, hi;
};
const ServiceKey kServiceKeys[] = {
    {"service_aus=", false, 0, 99},      {"service_an=", false, 0, 99},
    {"service_variante=", false, 0, 11}, {"service_fmax=", true, 40.0, 80.0},
    {"service_umit=", false, 0, 610},    {"service_Treak=", false, 100, 355},
    {"service_tick1=", false, 0, 255},   {"service_tick2=", false, 0, 255},
    {"service_tick3=", false, 0, 255},   {"service_tick4=", false, 0, 255},
    {"service_tick5=", false, 0, 255},   {"service_tick6=", false, 0, 255},
};

std::array<double, 12> serviceValues(const ServiceSettings &s) {
    return {double(s.aus),      double(s.an),       double(s.variante), s.fmax,
            double(s.umit),     double(s.Treak),    double(s.ticks[0]), double(s.ticks[1]),
            double(s.ticks[2]), double(s.ticks[3]), double(s.ticks[4]), double(s.ticks[5])};
}

} // namespace

std::string serviceFileText(const ServiceSettings &s, const std::string &date,
                            const std::string &time, int serial) {
    std::string out = header("\nMERO Einstellungen", date, time, serial);
    const auto v = serviceValues(s);
    for (size_t i = 0; i < v.size(); ++i)
        out += entry(kServiceKeys[i].key, v[i], kServiceKeys[i].isDouble);
    return out;
}

ServiceImport readServiceKeys(const KeyFile &file, const ServiceSettings &previous) {
    ServiceImport r;
    std::array<double, 12> v = serviceValues(previous);
    for (size_t i = 0; i < v.size(); ++i) {
        const ServiceKey &k = kServiceKeys[i];
        const bool optional = i == 9 || i == 10; // service_tick4=, service_tick5=
        auto x = file.number(k.key);
        if (!x && optional && !file.values.count(k.key))
            continue;
        if (!x) {
            r.problem = file.values.count(k.key) ? std::string("Kein gültiger Wert für ") + k.key
                                                 : std::string("Es fehlt der Eintrag ") + k.key;
            return r;
        }
        v[i] = std::clamp(k.isDouble ? *x : std::round(*x), k.lo, k.hi);
    }
    ServiceSettings &s = r.settings;
    s.aus = static_cast<int>(v[0]);
    s.an = static_cast<int>(v[1]);
    s.variante = static_cast<int>(v[2]);
    s.fmax = v[3];
    s.umit = static_cast<int>(v[4]);
    s.Treak = static_cast<int>(v[5]);
    for (size_t i = 0; i < 6; ++i)
        s.ticks[i] = static_cast<int>(v[6 + i]);
    return r;
}

std::optional<ConsoleSettings> MERO_NV_READ(const std::string &path) {
    if (!cmn::notRegularFileReason(path).empty())
        return std::nullopt;
    cmn::NvStore nv;
    if (nv.open(path, "r") != 0)
        return std::nullopt;
    ConsoleSettings s;
    // A key that is missing, or whose value is no finite number, keeps its default.
    auto number = [&](const std::string &key, double fallback) {
        std::string v;
        nv.GET_NV_STRING(key, v);
        char *end = nullptr;
        const double x = std::strtod(v.c_str(), &end);
        return v.empty() || end == v.c_str() || !std::isfinite(x) ? fallback : x;
    };
    auto integer = [&](const std::string &key, int fallback, int lo, int hi) {
        const double x = number(key, fallback);
        return static_cast<int>(std::clamp(std::trunc(x), double(lo), double(hi)));
    };
    for (int i = 0; i < kRangeEntries; ++i) {
        const size_t k = static_cast<size_t>(i);
        s.ranges[k] = number("Range_Check_" + std::to_string(i) + "=", s.ranges[k]);
    }
    s.fdiv = number("FDIV=", s.fdiv);
    s.enaCalibration = integer("Ena_Calibration=", s.enaCalibration, INT32_MIN, INT32_MAX);
    s.enaSummerzeit = integer("Ena_Summerzeit=", s.enaSummerzeit, INT32_MIN, INT32_MAX) != 0;
    s.enaShow = integer("Ena_Show=", s.enaShow, INT32_MIN, INT32_MAX) != 0;
    s.serialNumber = integer("SerialNumber=", s.serialNumber, 0, 65535);
    s.enaAbschaltparameter =
        integer("Ena_Abschaltparameter=", s.enaAbschaltparameter, INT32_MIN, INT32_MAX);
    s.comNumber = integer("COMnumber=", s.comNumber, 0, 254);
    return s;
}

int MERO_NV_WRITE(const std::string &path, const ConsoleSettings &s) {
    cmn::NvStore nv;
    if (nv.open(path, "w") != 0)
        return -1;
    for (int i = 0; i < kRangeEntries; ++i)
        nv.PUT_NV_DOUBLE("Range_Check_" + std::to_string(i) + "=",
                         s.ranges[static_cast<size_t>(i)]);
    nv.PUT_NV_DOUBLE("FDIV=", s.fdiv);
    nv.PUT_NV_INT("Ena_Calibration=", s.enaCalibration);
    nv.PUT_NV_INT("Ena_Summerzeit=", s.enaSummerzeit);
    nv.PUT_NV_INT("Ena_Show=", s.enaShow);
    nv.PUT_NV_INT("SerialNumber=", s.serialNumber);
    nv.PUT_NV_INT("Ena_Abschaltparameter=", s.enaAbschaltparameter);
    nv.PUT_NV_INT("COMnumber=", s.comNumber);
    nv.close();
    return 0;
}

} // namespace bz::con
