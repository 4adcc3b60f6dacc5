// Grid-protection parameters of the MERO and ZILO devices: the adjustable parameters with
// their presets and ranges, their byte encoding in the write frames and the decoding of the
// read answers, the older protection page, and what a firmware version offers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

// Indices of the adjustable parameters (ZILO: 0..18 and TUAVG at 19).
enum Param : int {
    UMAX2,
    UMAX1,
    UMIN1,
    UMIN2,
    FMAX2,
    FMAX1,
    FMIN1,
    FMIN2,
    TUMAX2,
    TUMAX1,
    TUMIN1,
    TUMIN2,
    TFMAX2,
    TFMAX1,
    TFMIN1,
    TFMIN2,
    TWIDERU,
    TWIDERF,
    UMIT,
    UDMAX,
    UDMIN,
    TUD,
    FGRAD,
    TFGRAD,
};
inline constexpr int TUAVG = 19; // ZILO's twentieth parameter
inline constexpr int kMeroParameterCount = 24;
inline constexpr int kZiloParameterCount = 20;
inline constexpr int kMaxParameters = 24;

using ParameterValues = std::array<double, kMaxParameters>;

struct ParamDef {
    const char *key; // "UMAX2=" as in the files
    bool isDouble;
    double vde;  // VDE-AR-N 4105 preset
    double bdew; // BDEW preset
};
int parameterCount(bool zilo);
const ParamDef &parameterDef(bool zilo, int index);
// The key without its '=' ("UMAX2").
std::string parameterName(bool zilo, int index);

ParameterValues vdePreset(bool zilo, const ParameterValues &current);
ParameterValues bdewPreset(bool zilo, const ParameterValues &current);

// What a field takes: its range and whether it is dimmed. Restricted ranges lock some
// fields; released ranges undim all. Fields without a range of their own take what the
// device can store.
struct FieldLimits {
    double lo = 0.0;
    double hi = 0.0;
    bool dimmed = false;
};
FieldLimits fieldLimits(bool zilo, int index, bool released, int timeUnit);
// The range beside a field: "gesperrt" when dimmed, else "lo … hi" (two decimals for the
// fields of doubles).
std::string limitsText(const FieldLimits &limits, bool isDouble);
// A value as its field takes it: whole for integer fields, within [lo, hi]; not finite
// values are refused (nullopt).
std::optional<double> fieldValue(bool zilo, int index, double value, const FieldLimits &limits);

// Time unit of the frequency times: 20 from firmware 80, else 30; ZILO always 30.
int frequencyTimeUnit(int firmware, bool zilo);

// Frequency as period count P = 4,000,000 / (f * 4.3402777777), and back.
std::optional<uint16_t> periodFromFrequency(double hz);
double frequencyFromPeriod(uint16_t period);

// What the firmware offers (adjustable parameters, variant range, standards list).
struct FirmwareOffer {
    bool adjustable;
    int variantLo;
    int variantHi;
    const char *standards;
};
FirmwareOffer firmwareOffer(int firmware);
extern const char *const kStandardsListA;
extern const char *const kStandardsListB;

// One write frame: command and its six parameter bytes.
struct ParameterFrame {
    uint8_t command = 0;
    std::array<uint8_t, 6> bytes{};
};

// The frames that write the parameters, or why nothing may be sent.
struct ParameterEncoding {
    std::vector<ParameterFrame> frames;
    double tfgrad = 0.0; // TFGRAD as raised for the gradient count (MERO)
    std::string problemTitle;
    std::string problem; // empty when the frames may be sent
    bool ok() const { return problem.empty(); }
};

// How many of the long times (TUMAX1, TUMIN1 in 20s; TFMAX1, TFMIN1 in the time unit) need
// more than a byte. Only one of them can be carried by the extension byte.
int longTimesOverByte(const ParameterValues &v, int timeUnit);

ParameterEncoding encodeMeroParameters(const ParameterValues &v, int timeUnit);
ParameterEncoding encodeZiloParameters(const ParameterValues &v);

// Read answers. Each needs the whole frame; false leaves `v` untouched.
inline constexpr size_t kMeroLimitsExtraLength = 15; // 0x2B: bytes 6..12
inline constexpr size_t kZiloLimitsExtraLength = 16; // 0x2B: byte 13
inline constexpr size_t kLimitsLength = 31;          // 0x29: bytes 6..28
bool decodeMeroLimitsExtra(const uint8_t *f, size_t length, ParameterValues &v, uint8_t &extension);
bool decodeMeroLimits(const uint8_t *f, size_t length, int timeUnit, uint8_t extension,
                      ParameterValues &v);
bool decodeZiloLimits(const uint8_t *f, size_t length, ParameterValues &v);
bool decodeZiloLimitsExtra(const uint8_t *f, size_t length, ParameterValues &v);
// Times that lose their last digits in 30-unit steps are put back (990 -> 1000, ...).
void correctZiloTimes(ParameterValues &v);

// Older protection page: the snapped values and the write frame's bytes.
double correct_fmax(double fmax);
int correct_React(int reaction);
std::array<uint8_t, 6> olderProtectionBytes(int averageVoltage, double fmax, int reaction);

} // namespace bz::con
