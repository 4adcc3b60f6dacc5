/*
 * Unpacks big-endian answer records into structs that keep the device's raw numbers; separate
 * functions scale a raw field to volts, degrees, watts or seconds. A decoder checks for a null
 * pointer and the minimum length, ignores surplus bytes and does not judge the values. Apart from
 * constant tables there is no state, so the functions can be called in any order once the optional
 * has been tested.
 */
#include "decoders.h"

#include "common/curve.h"

namespace kamsa::prod {

namespace {

uint16_t u16(const uint8_t *d) {
    return static_cast<uint16_t>((d[0] << 8) | d[1]);
}
uint32_t u32(const uint8_t *d) {
    return (static_cast<uint32_t>(d[0]) << 24) | (static_cast<uint32_t>(d[1]) << 16) |
           (static_cast<uint32_t>(d[2]) << 8) | d[3];
}

// Temperature sensor curve: raw byte (ascending) to degrees Celsius.
constexpr double kTempRaw[] = {82, 119, 162, 182, 201, 217, 229, 247};
// Paired by index with kTempRaw, raw 182 being 30 degrees; both tables need the same length, since
// temperatureCelsius takes the point count from kTempRaw.
constexpr double kTempCelsius[] = {80, 60, 40, 30, 20, 10, 0, -25};

// Indexed by voltage class minus 1, so class 1 is 0.028 and class 10 is 0.479.
constexpr double kClassFactor[] = {0.028, 0.054, 0.054, 0.079, 0.108,
                                   0.142, 0.186, 0.244, 0.357, 0.479};

} // namespace

std::optional<ProductionData> decodeProductionData(const uint8_t *d, size_t count) {
    if (!d || count < kProductionDataLength)
        return std::nullopt;
    ProductionData p;
    p.serialNumber = u16(d);
    p.b1 = d[2];
    p.b2 = d[3];
    p.b3 = d[4];
    p.bom = d[5];
    p.swid = d[6];
    p.bbid = d[7];
    return p;
}

int deviceIdFromAddress(uint8_t address) {
    return address > kHighestDeviceId ? kHighestDeviceId : address;
}

// The fields lie without gaps in bytes 0 to 20. Words may start at odd offsets, such as the
// frequency at 5, which is why they are put together byte by byte.
std::optional<OpValues1> decodeOpValues1(const uint8_t *d, size_t count) {
    if (!d || count < kOpValues1Length)
        return std::nullopt;
    OpValues1 v;
    v.udcRaw = u16(d);
    v.uacRawByte = d[2];
    v.uacByte = d[3];
    v.temperatureRaw = d[4];
    v.frequencyRaw = u16(d + 5);
    v.powerRaw = u16(d + 7);
    v.dac1 = d[9];
    v.mppState = d[10];
    v.statusWord = u16(d + 11);
    v.dac2 = d[13];
    v.dac3 = d[14];
    v.brmKlRaw = d[15];
    v.brmGRaw = d[16];
    v.startCounter = d[17];
    v.nightOffRaw = d[18];
    v.usolRaw = u16(d + 19);
    return v;
}

std::optional<double> voltageClassFactor(int voltageClass) {
    if (voltageClass < 1 || voltageClass > 10)
        return std::nullopt;
    return kClassFactor[voltageClass - 1];
}

// The result jumps at the threshold: 50 gives 0, 51 gives 101, and 180 gives 230.
double acVoltage(uint8_t raw) {
    return raw > 50 ? raw + 50.0 : 0.0;
}

double temperatureCelsius(uint8_t raw) {
    return cmn::CURVE_IPOL_DOUBLE(raw, kTempRaw, kTempCelsius,
                                  static_cast<int>(sizeof kTempRaw / sizeof kTempRaw[0]));
}

double frequencyHz(uint16_t raw) {
    return raw / 100.0;
}

bool isCharging(uint16_t powerRaw) {
    return (powerRaw & 0x8000) != 0;
}

// Bit 15 is the charging flag and is masked off: 0x8064 is 10.0 W while charging.
double powerWatts(uint16_t powerRaw) {
    return (powerRaw & 0x7FFF) / 10.0;
}

// 0x14 gives 0 and 0xFF, read as -1, gives -21.
int brummValue(uint8_t raw) {
    return static_cast<int8_t>(raw) - 20;
}

// A raw 100 is about 12 s for SWID 51 but 514 s for SWID 52.
double nightOffSeconds(uint8_t raw, int swid) {
    return swid < 52 ? raw / 8.33 : raw * 5.14;
}

std::optional<OpValues2> decodeOpValues2(const uint8_t *d, size_t count) {
    if (!d || count < kOpValues2Length)
        return std::nullopt;
    OpValues2 v;
    v.serialNumber = u16(d);
    v.type = d[2];
    v.voltageClass = d[3];
    v.nominalPower = d[4];
    v.cosPhiRaw = d[5];
    v.energyRaw = u32(d + 6);
    v.powerLimitRaw = u16(d + 10);
    v.operatingSeconds = u32(d + 12);
    v.phase = d[16];
    v.jumper = d[17];
    v.bidacZero = d[18];
    return v;
}

CosPhi decodeCosPhi(uint8_t c) {
    if (c == 100)
        return {1.0, CosPhiKind::Unity};
    if (c < 100)
        return {1.0 - (100 - c) / 200.0, CosPhiKind::Inductive};
    return {1.0 - (c - 100) / 200.0, CosPhiKind::Capacitive};
}

// One count is a tenth of a watt-second, so 90000 gives 2.5 Wh.
double energyWattHours(uint32_t raw) {
    return raw / 36000.0;
}

int powerLimitWatts(uint16_t raw) {
    return raw / 10;
}

// 5 gives "Jumper : 0-1-0-1".
std::string jumperText(uint8_t jumper) {
    const int j = jumper >= 15 ? 15 : jumper;
    std::string s = "Jumper : ";
    for (int bit = 3; bit >= 0; --bit) {
        s += (j >> bit) & 1 ? '1' : '0';
        if (bit > 0)
            s += '-';
    }
    return s;
}

std::optional<Configuration> decodeConfiguration(const uint8_t *d, size_t count) {
    if (!d || count < kConfigurationLength)
        return std::nullopt;
    Configuration c;
    c.type = d[0];
    c.voltageClass = d[1];
    c.nominalPower = d[2];
    c.generatorPowerHundreds = d[3];
    c.reducedPower = d[4];
    c.byte5 = d[5];
    c.byte6 = d[6];
    return c;
}

// Counter k is the word at byte 2k.
std::optional<ErrorCounters> decodeErrorCounters(const uint8_t *d, size_t count) {
    if (!d || count < kErrorCountersLength)
        return std::nullopt;
    ErrorCounters c{};
    for (size_t k = 0; k < kErrorCounterCount; ++k)
        c[k] = u16(d + 2 * k);
    return c;
}

// The order must match ErrorCounters. A missing entry would be a null pointer, which callers print
// as text.
const std::array<const char *, kErrorCounterCount> &errorCounterLabels() {
    static const std::array<const char *, kErrorCounterCount> labels = {
        "AC Max",  "AC Min",       "DC Max",   "DC Min",   "Freq Max",  "Freq Min", "OT1",
        "OT2",     "OT3",          "OT4",      "OT5",      "COM-error", "Grid OFF", "Ext. P Red.",
        "Rds off", "Over Current", "High Pac", "Reserved", "Reserved",  "Reserved"};
    return labels;
}

} // namespace kamsa::prod
