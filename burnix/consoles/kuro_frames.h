// The KURO devices' frames: command codes, the switching configuration in its two forms
// (output matrix and numeric settings) with the duplicate check, event records, further
// values and measurement frames. Pure functions over bytes; the console only shows results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

namespace kuro {
inline constexpr uint8_t NightTimes = 0x41;
inline constexpr uint8_t Clock = 0x42;
inline constexpr uint8_t Identify = 0x43;
inline constexpr uint8_t Calibrate = 0x44;
inline constexpr uint8_t Broadcast = 0x45;
inline constexpr uint8_t ClearErrors = 0x46; // also deletes the last events
inline constexpr uint8_t WriteDeviceData = 0x47;
inline constexpr uint8_t SetVariant = 0x49;
inline constexpr uint8_t WriteMatrix = 0x4B;
inline constexpr uint8_t WriteNumeric = 0x4C;
inline constexpr uint8_t ReadConfiguration = 0x4D;
inline constexpr uint8_t FurtherValues = 0x4E;
inline constexpr uint8_t LastEvents = 0x4F;
inline constexpr uint8_t InverterType = 0x50;
inline constexpr uint8_t FastRecovery = 0x19; // in a 14-byte frame
} // namespace kuro

inline constexpr uint8_t kKuroGuard = 0xFF;       // byte 6 of configuration writes, event reads
inline constexpr uint8_t kKuroMatrixMark = 0xEE;  // byte 6 of a configuration in matrix form
inline constexpr uint8_t kKuroNumericMark = 0xEF; // ... in numeric form

// --- switching configuration ----------------------------------------------------------------

inline constexpr int kKuroRows = 15;
inline constexpr int kPatternBits = 6; // outputs, bit values 1..32
inline constexpr int kNumberBits = 4;  // row number 1..15, bit values 1..8
inline constexpr int kNumericPairs = 5;
inline constexpr int kNumericFields = kNumericPairs + 2; // N1..N5, D1, D2
inline constexpr double kDecimalMin = -1.0;              // raw 0
inline constexpr double kDecimalMax = 64.535;            // raw 65535
inline constexpr int kInverterTypes = 10;

struct KuroConfig {
    std::array<int, kKuroRows> pattern{}; // 6-bit output pattern of each row
    std::array<int, kKuroRows> number{};  // 4-bit row number (0: none)
    std::array<int, kNumericPairs> n{};   // N1..N5, bytes 0..255
    double d1 = 0.0, d2 = 0.0;

    // The numeric form is in use as soon as one of its fields is not 0.
    bool numericInUse() const;
    bool anyCell() const; // any pattern or number checkbox set
    bool operator==(const KuroConfig &) const = default;
};

// The matrix cells the numeric form uses: the low four pattern bits of rows 0..4 (paired with
// N1..N5) and pattern bits 4 and 5 of rows 5 and 6 (two pairs of flags).
bool numericCell(int row, int bit);

// D as carried in the frames: 1000 * D + 1000, 16-bit.
int encodeDecimal(double d);
double decodeDecimal(int raw);
// D as its field takes it: a finite number within the range, three decimals.
double decimalField(double d);

// Rows marked because they repeat a non-zero pattern or a non-zero number (the first pair of
// each kind found). Rows with a pattern of 0 take no part in the pattern check.
std::array<bool, kKuroRows> duplicateRows(const KuroConfig &c);

// The 20 parameter bytes (bytes 6..25) of the configuration writes.
std::vector<uint8_t> matrixParameters(const KuroConfig &c);  // command 0x4B
std::vector<uint8_t> numericParameters(const KuroConfig &c); // command 0x4C

enum class ConfigForm { Unknown, Matrix, Numeric };
struct ConfigRead {
    ConfigForm form = ConfigForm::Unknown;
    KuroConfig config; // empty for an unknown form
};
inline constexpr size_t kConfigAnswerLength = 25; // up to byte 22, CRC, ETX
// The configuration in a whole 0xCD answer; nullopt when it is too short. Matrix form: output
// number p (1..15) from byte 7 + p, written back to the same byte by matrixParameters().
std::optional<ConfigRead> decodeConfiguration(const uint8_t *f, size_t length);

// --- events -----------------------------------------------------------------------------------

inline constexpr size_t kEventRecordSize = 9;
inline constexpr int kEventsShown = 4;
inline constexpr size_t kLastEventsLength = 6 + kEventsShown * kEventRecordSize + 2; // 44
inline constexpr const char *kEmptyEvent = "------------------------------------------------";

// One record as text: "date   time   second time   value".
std::string Compose_Event(const uint8_t *record);
// The first four records of a whole 0xCF answer of at least 44 bytes.
std::optional<std::array<std::string, kEventsShown>> decodeLastEvents(const uint8_t *f,
                                                                      size_t length);

// --- further values and measurement --------------------------------------------------------

struct KuroFurtherValues {
    std::array<int, 6> bytes{};
    std::array<int, 4> words{};
};
inline constexpr size_t kFurtherValuesLength = 22; // up to byte 19, CRC, ETX
std::optional<KuroFurtherValues> decodeFurtherValues(const uint8_t *f, size_t length);

inline constexpr size_t kKuroMeasurementLength = 36;
inline constexpr int kKuroValues = 10;
using KuroValues = std::array<int, kKuroValues>;
// The ten values (bytes 6..15) of a whole 36-byte measurement frame that starts 02 F0 E0 1F.
std::optional<KuroValues> decodeKuroMeasurement(const uint8_t *f, size_t length);

} // namespace bz::con
