// The files of the MERO and ZILO consoles: protection-parameter files (MERO export/import, ZILO
// backup/restore), the service-settings file and the console settings file ("Merocon.log",
// "Zilocon.log", which the display console reads as well).
#pragma once

#include "mero_measurement.h"
#include "mero_protection.h"

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

inline constexpr const char *kProgramName = "QPX_Burnix";
// Parameter and service files are small; a reader takes no more than this.
inline constexpr size_t kKeyFileMaxBytes = 100000;

// The keys of a key=value file, each from the start of its own line (first one wins), so
// that "UMAX1=" is never found inside "TUMAX1=".
struct KeyFile {
    std::map<std::string, std::string> values;
    // The number after `key`, when the line holds one (blanks after it are allowed).
    std::optional<double> number(const std::string &key) const;
};
// 0 on success; -1 when the file is not a regular file or cannot be read (reason in `why`).
int readKeyFile(const std::string &path, KeyFile &out, std::string &why);
KeyFile parseKeyFile(const std::string &text);

// Writes `text` to `path` (replacing it). 0 on success.
int writeTextFile(const std::string &path, const std::string &text);

// A key of a key=value file bound to the field it fills: the writer and the reader of a file
// walk the same table of these.
struct KeyField {
    std::string key;        // "FDIV=", "service_aus="
    double *real = nullptr; // a field of doubles, written with "%0.02f"...
    int *whole = nullptr;   // ...or of whole numbers, written with "%d"
    // What the reader takes: a value outside is brought into [lo, hi].
    double lo = std::numeric_limits<double>::lowest();
    double hi = std::numeric_limits<double>::max();
    bool flag = false;     // read as 0 or 1
    bool optional = false; // may be missing from the file
};

// --- protection parameters -----------------------------------------------------------------
// Key order of the parameter files.
std::vector<int> parameterFileOrder(bool zilo);
std::string parameterFileText(bool zilo, const ParameterValues &v, const std::string &date,
                              const std::string &time, int serial);
// Every key of the file must be there with a number; the values come back in `out` (only
// the parameters of the family), else the problem names the first key missing.
struct ParameterImport {
    ParameterValues values{};
    std::string problem;
};
ParameterImport readParameterKeys(bool zilo, const KeyFile &file);

// --- service settings ----------------------------------------------------------------------
struct ServiceSettings {
    int aus = 0; // night-shutdown off time
    int an = 0;  // night-shutdown on time
    int variante = 0;
    double fmax = 0.0;
    int umit = 0;
    int Treak = 0;
    std::array<int, 6> ticks{}; // service_tick1..6; only 1, 2, 3 and 6 reach the device
    bool operator==(const ServiceSettings &) const = default;
};
// The service-settings file's keys in their order, bound to the fields of `s`.
std::vector<KeyField> serviceKeys(ServiceSettings &s);
std::string serviceFileText(const ServiceSettings &s, const std::string &date,
                            const std::string &time, int serial);
// Every key the write needs must be there with a number (ticks 4 and 5 never reach the device:
// without them `previous` keeps its own); values are taken as their fields take them.
struct ServiceImport {
    ServiceSettings settings;
    std::string problem;
};
ServiceImport readServiceKeys(const KeyFile &file, const ServiceSettings &previous = {});

// --- console settings file -----------------------------------------------------------------
inline constexpr const char *kMeroSettingsFile = "Merocon.log";
inline constexpr const char *kZiloSettingsFile = "Zilocon.log";
inline const char *consoleSettingsFileName(bool zilo) {
    return zilo ? kZiloSettingsFile : kMeroSettingsFile;
}

struct ConsoleSettings {
    RangeTable ranges = defaultRangeTable();
    double fdiv = 368.64;
    int enaCalibration = -1; // calibration access: matches no code
    int enaSummerzeit = 1;
    int enaShow = 0;
    int serialNumber = 9999;
    int enaAbschaltparameter = 0;
    int comNumber = 0;
    bool operator==(const ConsoleSettings &) const = default;
};
// The console settings file's keys in their order, bound to the fields of `s`.
std::vector<KeyField> consoleSettingsKeys(ConsoleSettings &s);
// Reads the file; a missing file (or one that is no regular file) gives nullopt. Values are
// taken as their fields take them: not finite values keep their default, numbers are
// clamped to their field.
std::optional<ConsoleSettings> MERO_NV_READ(const std::string &path);
int MERO_NV_WRITE(const std::string &path, const ConsoleSettings &s);

} // namespace bz::con
