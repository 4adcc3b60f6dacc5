/*
 * Computes what a simulated inverter measures at a given time and packs the values into answer
 * bytes. operatingPoint() builds one moment from configuration, switches and time: first the grid,
 * then the start-up stages, then the power, from which load, voltages and tracking state follow.
 * The two encoders turn such values into fixed byte sequences. Nothing is kept between calls, so
 * the same inputs give the same result; what grows with time, such as energy and temperature,
 * comes in through RunState.
 */
#include "inverter_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double wave(double t, double period) {
    return std::sin(kTwoPi * t / period);
}

// Rounds first and then limits, so values out of range stick at the end instead of wrapping: 300
// becomes 255 and -3 becomes 0.
uint8_t byteOf(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
uint16_t wordOf(double v) {
    return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}
void put16(std::vector<uint8_t> &d, uint16_t v) {
    d.push_back(static_cast<uint8_t>(v >> 8));
    d.push_back(static_cast<uint8_t>(v & 0xFF));
}
void put32(std::vector<uint8_t> &d, uint32_t v) {
    put16(d, static_cast<uint16_t>(v >> 16));
    put16(d, static_cast<uint16_t>(v & 0xFFFF));
}
// An AC voltage as its byte: volts above 100 are sent as volts - 50.
uint8_t acByte(double volts) {
    // 230 V is sent as 180. Voltages up to 100 are sent as 0, and from 305 V on the byte stays at
    // 255.
    return volts > 100.0 ? byteOf(volts - 50.0) : 0;
}

} // namespace

double nominalWatts(uint8_t pnom) {
    static const double watts[] = {250,  500,  800,  1000, 1500, 2000, 2500, 3000,
                                   3680, 4000, 4600, 5000, 6000, 8000, 10000};
    return pnom >= 1 && pnom <= 15 ? watts[pnom - 1] : 1000.0;
}

double ratedWatts(const ConfigRecord &c) {
    // The result is never zero: a set pgen gives at least 100 W and the table starts at 250 W.
    // pgen 10 means 1000 W.
    return c.pgen > 0 ? c.pgen * 100.0 : nominalWatts(c.pnom);
}

// Rows are solar, wind and battery, columns the classes 1 to 10. Type 2 with class 6 gives 48 V;
// an unknown type uses the solar row and an unknown class the column of class 5.
double nominalDcVolts(uint8_t type, uint8_t voltageClass) {
    static const double volts[3][10] = {{12, 17, 35, 50, 70, 90, 120, 160, 240, 320},
                                        {8, 12, 24, 30, 36, 48, 96, 120, 160, 240},
                                        {12, 18, 24, 36, 48, 72, 96, 120, 160, 240}};
    const int row = type >= 1 && type <= 3 ? type - 1 : 0;
    const int col = voltageClass >= 1 && voltageClass <= 10 ? voltageClass - 1 : 4;
    return volts[row][col];
}

double voltsPerCount(uint8_t voltageClass) {
    static const double factors[] = {0.028, 0.054, 0.054, 0.079, 0.108,
                                     0.142, 0.186, 0.244, 0.357, 0.479};
    return voltageClass >= 1 && voltageClass <= 10 ? factors[voltageClass - 1] : 0.108;
}

// The raw value rises as the temperature falls, so deg runs downwards and the first entry not
// above celsius closes the right segment. 25 degrees lies halfway between 30 and 20: 182 + 0.5 x
// 19 = 191.5, sent as 192. Beyond the ends the result stays at 82 or 247.
uint8_t temperatureRaw(double celsius) {
    static const double raw[] = {82, 119, 162, 182, 201, 217, 229, 247};
    static const double deg[] = {80, 60, 40, 30, 20, 10, 0, -25};
    if (celsius >= deg[0])
        return byteOf(raw[0]);
    for (int i = 1; i < 8; ++i) {
        if (celsius >= deg[i]) {
            const double f = (deg[i - 1] - celsius) / (deg[i - 1] - deg[i]);
            return byteOf(raw[i - 1] + f * (raw[i] - raw[i - 1]));
        }
    }
    return byteOf(raw[7]);
}

OperatingPoint operatingPoint(const ConfigRecord &config, const RunState &run, double t) {
    OperatingPoint p;
    const double rated = ratedWatts(config);
    const double nominalDc = nominalDcVolts(config.type, config.volt);
    const double since = t - run.runningSince;
    const double tw = t + run.timeShift; // where this device is in its own variations

    // The filtered voltage stays within 3.3 V of 230; the raw one adds a fast ripple of 0.6 V.
    p.uac = 230.0 + 2.5 * wave(tw, 13.0) + 0.8 * wave(tw, 2.3);
    p.uacRaw = p.uac + 0.6 * wave(tw, 0.9);
    p.frequency = 50.0 + 0.02 * wave(tw, 17.0);
    p.temperature = run.temperature;
    p.statusWord = status::GridOk;

    bool enabled = false;
    if (run.running) {
        if (since >= kRelayDelay)
            p.statusWord |= status::RelaysOn;
        if (since >= kMosfetDelay)
            p.statusWord |= status::MosfetsOn;
        // Switching PWM off removes only this stage. Relays and MOSFETs stay on, and since runs
        // on, so resuming PWM after the delays brings the power back at once.
        if (since >= kEnableDelay && run.pwmOn) {
            p.statusWord |= status::MosfetsEnabled | status::PwmActive;
            enabled = true;
        }
    }

    // Power: a profile per type, ramped in after the start, limited by the settings.
    double power = 0.0;
    bool charging = false;
    if (enabled) {
        // No power until 6 s after the start, half at 7 s, all at 8 s, which is when
        // kTrackingDelay ends.
        const double ramp = std::clamp((since - 6.0) / 2.0, 0.0, 1.0);
        double profile = 0.0;
        // Tested before the type, so a battery device in this mode never counts as charging.
        if (run.constantVoltage) {
            profile = 0.3 + 0.02 * wave(tw, 5.0);
        } else if (config.type == 2) {
            profile = 0.4 + 0.3 * wave(tw, 23.0) + 0.1 * wave(tw, 3.1);
        } else if (config.type == 3) {
            // One slow wave sets both direction and size: its negative half charges, and the power
            // stays between 0.1 and 0.6 of rated.
            const double s = wave(tw, 90.0);
            charging = s < 0.0;
            profile = 0.1 + 0.5 * std::fabs(s);
        } else {
            profile = 0.55 + 0.25 * wave(tw, 60.0) + 0.05 * wave(tw, 7.3);
        }
        power = std::max(0.0, profile) * rated * ramp;
        // 0 and 100 both mean no reduction. At 50 percent a 1000 W device is held to 500 W. The
        // status bit shows the setting, even while the profile is below the cap; of several limits
        // the lowest wins.
        if (config.pred >= 1 && config.pred <= 99) {
            power = std::min(power, rated * config.pred / 100.0);
            p.statusWord |= status::PowerReduced;
        }
        if (run.powerLimitRaw > 0)
            power = std::min(power, run.powerLimitRaw / 10.0);
        power = std::min(power, 3276.7); // what the 15-bit field holds
    }
    p.power = power;
    // During the ramp's zero part a battery is not yet reported as charging.
    p.charging = charging && power > 0.0;
    if (p.charging)
        p.statusWord |= status::Charging;
    if (run.brummOn)
        p.statusWord |= status::BrummOn;
    if (run.constantVoltage)
        p.statusWord |= status::ConstantVoltage;
    if (p.temperature > 45.0)
        p.statusWord |= status::FanOn;

    const double load = rated > 0 ? power / rated : 0.0;
    p.usol = run.running ? nominalDc * (1.0 + 0.04 * wave(tw, 37.0) - 0.06 * load)
                         : nominalDc * 1.2; // open circuit
    // Comes after the normal calculation to override it, also in a stopped device. The DC link
    // below uses the result while the stage is not enabled.
    if (run.constantVoltage)
        p.usol = nominalDc;
    p.udc = enabled ? 370.0 + 6.0 * wave(tw, 11.0) : p.usol * 0.97;

    p.dac1 = power > 0.0 ? byteOf(60.0 + 150.0 * load) : 0;
    p.dac2 = byteOf(128.0 + 20.0 * wave(tw, 9.0));
    p.dac3 = run.constantVoltage ? 200 : 64;
    p.brmKl = run.brummOn ? 6 + static_cast<int>(std::lround(3.0 * wave(tw, 5.0))) : 0;
    p.brmG = run.brummOn ? 2 : 0;

    // The order matters, as the first match wins: start-up comes before any working state, and
    // constant voltage before the type. The solar profile never falls below 0.25, so once the ramp
    // is over state 6 needs a limit, such as 40 W on a 1000 W device.
    if (!run.running || since < 6.0 || !enabled)
        p.mppState = 0; // init
    else if (since < kTrackingDelay)
        p.mppState = 1; // going to UMIN
    else if (run.constantVoltage)
        p.mppState = 5;
    else if (config.type == 2)
        p.mppState = 7;
    else if (config.type == 3)
        p.mppState = p.charging ? 11 : 9;
    else
        p.mppState = load < 0.05 ? 6 : 3;
    return p;
}

// The order of the 21 bytes is the format the host reads, words high byte first. DC voltages go
// out as raw counts of the voltage class: 370 V in class 5 is 370 / 0.108, or 3426.
std::vector<uint8_t> encodeOpValues1(const ConfigRecord &config, const RunState &run,
                                     const OperatingPoint &p) {
    std::vector<uint8_t> d;
    const double perCount = voltsPerCount(config.volt);
    put16(d, wordOf(p.udc / perCount));
    d.push_back(acByte(p.uacRaw));
    d.push_back(acByte(p.uac));
    d.push_back(temperatureRaw(p.temperature));
    put16(d, wordOf(p.frequency * 100.0));
    // The cap keeps bit 15 free for the charging flag: 500 W is 1388 in hex, and 9388 while
    // charging.
    uint16_t power = static_cast<uint16_t>(std::min(32767L, std::lround(p.power * 10.0)));
    if (p.charging)
        power |= 0x8000;
    put16(d, power);
    d.push_back(p.dac1);
    d.push_back(p.mppState);
    put16(d, p.statusWord);
    d.push_back(p.dac2);
    d.push_back(p.dac3);
    // Sent with an offset of 20, so 0 goes out as 20 and small negative values remain possible.
    d.push_back(static_cast<uint8_t>(static_cast<int8_t>(p.brmKl + 20)));
    d.push_back(static_cast<uint8_t>(static_cast<int8_t>(p.brmG + 20)));
    d.push_back(run.startCount);
    d.push_back(run.nightOffRaw);
    put16(d, wordOf(p.usol / perCount));
    return d;
}

std::vector<uint8_t> encodeOpValues2(const ProductionRecord &production, const ConfigRecord &config,
                                     const RunState &run) {
    std::vector<uint8_t> d;
    put16(d, production.serial);
    d.push_back(config.type);
    d.push_back(config.volt);
    d.push_back(config.pnom);
    d.push_back(run.cosPhi);
    // Limited before the cast, because converting a double beyond the 32-bit range is undefined.
    // The counter stops at about 119304 Wh.
    put32(d, static_cast<uint32_t>(std::min(run.energyRaw, 4294967295.0)));
    uint16_t limit = run.powerLimitRaw;
    // Without an explicit limit the percentage is reported as one, in tenths of watts: 50 percent
    // of 1000 W gives 5000.
    if (limit == 0 && config.pred >= 1 && config.pred <= 99)
        limit = wordOf(ratedWatts(config) * config.pred / 100.0 * 10.0);
    put16(d, limit);
    put32(d, static_cast<uint32_t>(run.operatingSeconds));
    d.push_back(config.phase);
    d.push_back(run.jumper);
    d.push_back(run.bidacZero);
    return d;
}

} // namespace sim
