// Decoders for the answers the production and service panels read: production data,
// operating values 1 and 2, the configuration record and the error counters.
//
// Every decoder takes the data bytes of one answer and their count. An answer shorter than
// its record is rejected (std::nullopt): a value is never taken from bytes that did not
// arrive in that answer, whatever an earlier answer left in the response buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kamsa::prod {

inline constexpr size_t kProductionDataLength = 8;
inline constexpr size_t kOpValues1Length = 21;
inline constexpr size_t kOpValues2Length = 19;
inline constexpr size_t kConfigurationLength = 7;
inline constexpr size_t kErrorCounterCount = 20;
inline constexpr size_t kErrorCountersLength = 2 * kErrorCounterCount;

// The highest network ID a device can carry; an answer from above is shown as this.
inline constexpr int kHighestDeviceId = 246;

struct ProductionData {
    uint16_t serialNumber = 0;
    uint8_t b1 = 0, b2 = 0, b3 = 0;
    uint8_t bom = 0;
    uint8_t swid = 0; // software ID; also picks the night-off time scaling
    uint8_t bbid = 0;
};
std::optional<ProductionData> decodeProductionData(const uint8_t *data, size_t count);
// The device ID shown for an answer's address byte.
int deviceIdFromAddress(uint8_t address);

struct OpValues1 {
    uint16_t udcRaw = 0;
    uint8_t uacRawByte = 0; // byte 2
    uint8_t uacByte = 0;    // byte 3
    uint8_t temperatureRaw = 0;
    uint16_t frequencyRaw = 0;
    uint16_t powerRaw = 0; // bit 15: charging
    uint8_t dac1 = 0;
    uint8_t mppState = 0;
    uint16_t statusWord = 0;
    uint8_t dac2 = 0;
    uint8_t dac3 = 0;
    uint8_t brmKlRaw = 0;
    uint8_t brmGRaw = 0;
    uint8_t startCounter = 0;
    uint8_t nightOffRaw = 0;
    uint16_t usolRaw = 0;
};
std::optional<OpValues1> decodeOpValues1(const uint8_t *data, size_t count);

// Volts per raw count of a voltage class 1..10; nullopt for any other class (the voltages
// are then not shown).
std::optional<double> voltageClassFactor(int voltageClass);
// The AC voltage bytes: above 50 the value is raw + 50 volts, else 0.
double acVoltage(uint8_t raw);
// Raw temperature byte to degrees Celsius through the sensor curve.
double temperatureCelsius(uint8_t raw);
double frequencyHz(uint16_t raw);
bool isCharging(uint16_t powerRaw);
double powerWatts(uint16_t powerRaw);
// Brm_KL and Brm_G: the byte as a signed 8-bit number, minus 20.
int brummValue(uint8_t raw);
// The night-off time scaling follows the firmware: SWID below 52 counts in 1/8.33 s, later
// firmware in 5.14 s steps.
double nightOffSeconds(uint8_t raw, int swid);

struct OpValues2 {
    uint16_t serialNumber = 0;
    uint8_t type = 0;
    uint8_t voltageClass = 0;
    uint8_t nominalPower = 0;
    uint8_t cosPhiRaw = 0;
    uint32_t energyRaw = 0;
    uint16_t powerLimitRaw = 0;
    uint32_t operatingSeconds = 0;
    uint8_t phase = 0;
    uint8_t jumper = 0;
    uint8_t bidacZero = 0;
};
std::optional<OpValues2> decodeOpValues2(const uint8_t *data, size_t count);

enum class CosPhiKind { Unity, Inductive, Capacitive };
struct CosPhi {
    double value = 1.0;
    CosPhiKind kind = CosPhiKind::Unity;
};
CosPhi decodeCosPhi(uint8_t c);
double energyWattHours(uint32_t raw);
// 0 when no power limit is active, else the limit in watts (raw / 10, whole watts).
int powerLimitWatts(uint16_t raw);
// "Jumper : b3-b2-b1-b0", most significant bit first; 15 and above show all four set.
std::string jumperText(uint8_t jumper);

struct Configuration {
    uint8_t type = 0;
    uint8_t voltageClass = 0;
    uint8_t nominalPower = 0;
    uint8_t generatorPowerHundreds = 0;
    uint8_t reducedPower = 0;
    uint8_t byte5 = 0; // the phase, as written by Set_Variant
    uint8_t byte6 = 0;
    bool typeValid() const { return type >= 1 && type <= 3; }
};
std::optional<Configuration> decodeConfiguration(const uint8_t *data, size_t count);

using ErrorCounters = std::array<uint16_t, kErrorCounterCount>;
std::optional<ErrorCounters> decodeErrorCounters(const uint8_t *data, size_t count);
// The labels of the twenty counters, in answer order.
const std::array<const char *, kErrorCounterCount> &errorCounterLabels();

} // namespace kamsa::prod
