// The physics of a simulated inverter: what its sensors read at a given moment, from its
// configuration and its switches. Pure functions, so that the values can be checked alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// What the device keeps in its EEPROM (and works with in RAM).
struct ProductionRecord {
    uint16_t serial = 0;
    uint8_t b1 = 0, b2 = 0, b3 = 0;
    uint8_t bom = 0;
    uint8_t swid = 0; // read only
    uint8_t bbid = 0; // read only
    uint8_t netId = 1;
};

struct ConfigRecord {
    uint8_t type = 1;   // 1 solar, 2 wind, 3 battery; anything else: not configured
    uint8_t volt = 5;   // voltage class 0..10
    uint8_t pnom = 4;   // nominal-power selector value
    uint8_t pgen = 10;  // generator power, hundreds of watts
    uint8_t pred = 100; // reduced power, percent (100 or 0: none)
    uint8_t phase = 1;  // 0 none, 1..3 L1..L3
};

struct EepromImage {
    ProductionRecord production;
    ConfigRecord config;
};

// The switches the host commands and the values that grow with time.
struct RunState {
    bool running = true;
    double runningSince = -100.0; // time of the last start
    bool pwmOn = true;
    bool constantVoltage = false;
    bool brummOn = false;
    uint8_t startCount = 1;
    uint8_t cosPhi = 100;       // 100: 1.00
    uint16_t powerLimitRaw = 0; // from PAC_Control; tenths of watts, 0: none
    double energyRaw = 0.0;     // watt-hours x 36000
    double operatingSeconds = 0.0;
    double temperature = 25.0; // degrees C, follows the power slowly
    uint8_t jumper = 0;
    uint8_t bidacZero = 128;
    uint8_t nightOffRaw = 100;
    // Seconds added to the time of the slow variations (sun, wind, grid), so that devices
    // of one type on a bus do not move in step.
    double timeShift = 0.0;
};

// Status word bits.
namespace status {
inline constexpr uint16_t MosfetsOn =
    1u << 0; // set once the relays are in (bit 0 clear: "Relay On..")
inline constexpr uint16_t RelaysOn = 1u << 1;
inline constexpr uint16_t MosfetsEnabled = 1u << 2;
inline constexpr uint16_t PwmActive = 1u << 3;
inline constexpr uint16_t BrummOn = 1u << 4;
inline constexpr uint16_t ConstantVoltage = 1u << 5;
inline constexpr uint16_t PowerReduced = 1u << 6;
inline constexpr uint16_t Charging = 1u << 7;
inline constexpr uint16_t FanOn = 1u << 8;
inline constexpr uint16_t GridOk = 1u << 9;
inline constexpr uint16_t FbOff = 1u << 11;
} // namespace status

// Seconds after a start at which the relays close, the MOSFETs are enabled, and the
// tracking reaches its working state.
inline constexpr double kRelayDelay = 1.5;
inline constexpr double kMosfetDelay = 3.0;
inline constexpr double kEnableDelay = 4.5;
inline constexpr double kTrackingDelay = 8.0;

// One moment of the device.
struct OperatingPoint {
    double usol = 0.0;     // volts
    double udc = 0.0;      // DC link, volts
    double uacRaw = 230.0; // volts, unfiltered
    double uac = 230.0;    // volts
    double temperature = 25.0;
    double frequency = 50.0;
    double power = 0.0; // watts, magnitude
    bool charging = false;
    uint8_t dac1 = 0, dac2 = 0, dac3 = 0;
    uint8_t mppState = 0;
    uint16_t statusWord = 0;
    int brmKl = 0, brmG = 0;
};

// Nominal power in watts of a nominal-power selector value (1..15); 1000 W otherwise.
double nominalWatts(uint8_t pnom);
// The device's rated power: the generator power when set, else the nominal power.
double ratedWatts(const ConfigRecord &c);
// Nominal DC (solar/battery/wind) voltage of a type and voltage class.
double nominalDcVolts(uint8_t type, uint8_t voltageClass);
// Volts per raw count of a voltage class; classes outside 1..10 count as class 5.
double voltsPerCount(uint8_t voltageClass);
// Degrees C to the temperature sensor's raw byte (the inverse of the sensor curve).
uint8_t temperatureRaw(double celsius);

OperatingPoint operatingPoint(const ConfigRecord &config, const RunState &run, double t);

// The answers' data bytes.
std::vector<uint8_t> encodeOpValues1(const ConfigRecord &config, const RunState &run,
                                     const OperatingPoint &p);
std::vector<uint8_t> encodeOpValues2(const ProductionRecord &production, const ConfigRecord &config,
                                     const RunState &run);

} // namespace sim
