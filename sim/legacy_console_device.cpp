/*
 * Simulates an inverter of one of two models, chosen at construction by zilo, that talks in CRC-8
 * frames. Host bytes run through the assembler into handle, which stores or reports state and
 * replies through answer, frame and send. Protection limits are held in the units the frames
 * carry. While the broadcast is on, poll builds measurement frames from measurementData, which
 * also reads the clock, variant and night times that commands have set; nextWake tells when the
 * next one is due.
 */
#include "legacy_console_device.h"

#include "common/crc8_frame.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// The two constants divide to about 921600 counts per second, so 50 Hz is a period count of 18432.
constexpr double kPeriodClock = 4000000.0;
constexpr double kPeriodFactor = 4.3402777777;

uint8_t hi(int v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}
uint8_t lo(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}

} // namespace

double LegacyConsoleDevice::frequencyOf(uint16_t period) {
    return period == 0 ? 0.0 : kPeriodClock / (kPeriodFactor * period);
}

// Higher frequencies give smaller counts, and the fraction is cut: 51.5 Hz becomes 17895. hz must
// lie above about 14.07, or the count no longer fits 16 bits.
uint16_t LegacyConsoleDevice::periodOf(double hz) {
    return static_cast<uint16_t>(kPeriodClock / (hz * kPeriodFactor));
}

// Milliseconds per step of frequencyTimes: 20 for firmware 80 and up without zilo, otherwise 30.
// It reads zilo and firmwareBcd, so the constructor may call it only after both are set.
int LegacyConsoleDevice::timeUnit() const {
    return !zilo && fromBcd(firmwareBcd) >= 80 ? 20 : 30;
}

LegacyConsoleDevice::LegacyConsoleDevice(bool zilo_)
    : zilo(zilo_), firmwareBcd(zilo_ ? 0x75 : 0x82), serial(zilo_ ? 5120 : 4711),
      oldFmaxPeriod(periodOf(50.2)), oldFminPeriod(periodOf(47.5)),
      measurementLength(zilo_ ? 35 : 36) {
    // The grid-protection settings a device leaves the factory with (VDE-AR-N 4105).
    const int t = timeUnit();
    // Stored as volts less 46, which brings 290 V down to 244 and so into a byte.
    voltages = {264 - 46, 290 - 46, 150 - 46, 184 - 46};
    periods = {periodOf(51.5), periodOf(52.0), periodOf(46.0), periodOf(47.5)};
    voltageTimes = {100 / 20, static_cast<uint16_t>(zilo ? 100 / 20 : 60000 / 20), 500 / 20,
                    100 / 20};
    // Integer division drops the remainder: 90 ms is 4 steps of 20 ms but 3 steps of 30 ms.
    frequencyTimes = {static_cast<uint16_t>(90 / t), static_cast<uint16_t>(480 / t),
                      static_cast<uint16_t>(480 / t), static_cast<uint16_t>(90 / t)};
    recoveryTimes = {60 / 4, 60 / 4};
    averageVoltage = 253 - 46;
    // Holds what a single byte of voltageTimes[1] leaves out: 3000 is 0x0BB8, so the high part is
    // 0x0B, with slot 0 in the top two bits.
    extension = zilo ? 0 : static_cast<uint8_t>(0 * 64 | ((60000 / 20) >> 8));
    dcMax = 460 - 300;
    dcMin = 320 - 300;
    dcTime = 100 / 20;
    gradientCount = 0xFFFF;
    gradientTime = 900 / 30;
    averageTime = 10; // 8.0 s
    errorDetails = {1, 0, 2, 0x01, 0x2C, 25, 30, 0,   4,   0,  0,
                    1, 0, 0, 0x00, 0x64, 7,  22, 100, 101, 99, 3};
    datedRecords = {12, 3, 9, 14, 35, 2, 11, 10, 6, 5};
    history = {7,  1,  2,  9, 8, 15, 3,  4, 5, 10, 12, 30, 9,  28, 2,
               11, 17, 45, 2, 6, 6,  11, 9, 0, 1,  7,  7,  12, 23, 59};
}

std::vector<uint8_t> LegacyConsoleDevice::frame(uint8_t code,
                                                const std::vector<uint8_t> &data) const {
    return legacyFrame(kPc,
                       faults.answerFrom >= 0 ? static_cast<uint8_t>(faults.answerFrom) : kAddress,
                       code, data);
}

void LegacyConsoleDevice::send(std::vector<uint8_t> bytes, double at,
                               std::vector<Transmission> &out) {
    sendLegacy(faults, std::move(bytes), at, out);
}

void LegacyConsoleDevice::answer(uint8_t command, const std::vector<uint8_t> &data, double at,
                                 std::vector<Transmission> &out) {
    send(frame(static_cast<uint8_t>(command | 0x80), data), at, out);
}

void LegacyConsoleDevice::onHostBytes(const uint8_t *data, size_t length, double t,
                                      std::vector<Transmission> &out) {
    assembler_.feed(data, length, t, [&](const std::vector<uint8_t> &f) { handle(f, t, out); });
}

void LegacyConsoleDevice::handle(const std::vector<uint8_t> &f, double t,
                                 std::vector<Transmission> &out) {
    const uint8_t c = f[5];
    // Whole frames have at least 8 bytes, so p may be empty but its bounds are valid; b then
    // yields 0 for a missing byte.
    const std::vector<uint8_t> p(f.begin() + 6, f.end() - 2);
    requests.push_back({c, p});
    auto b = [&](size_t i) -> uint8_t { return i < p.size() ? p[i] : 0; };
    const double at = t + answerLatency;
    // The first frame heard starts the clock; before that measurementData counts no elapsed time.
    // Command 0x12 moves the start again.
    if (!clockSetAt_)
        clockSetAt_ = t;

    switch (c) {
    case 0x11: // night-shutdown times
        nightOff = fromBcd(b(0));
        nightOn = fromBcd(b(1));
        answer(c, {}, at, out);
        break;
    case 0x12: // clock
        for (size_t i = 0; i < 5; ++i)
            clockBcd[i] = b(i);
        clockSetAt_ = t;
        if (oldClockFirmware)
            answer(c, {}, at, out);
        else
            answer(c,
                   {clockBcd[0], clockBcd[1], clockBcd[2], clockBcd[3], clockBcd[4], 0, 0, 0, 0, 0},
                   at, out);
        break;
    case 0x13: // device data
        answer(c,
               {firmwareBcd, hi(serial), lo(serial), dayBcd, monthBcd, centuryBcd, yearBcd,
                hi(valueA), lo(valueA), valueB},
               at, out);
        break;
    case 0x14: {
        std::vector<uint8_t> d;
        for (uint16_t v : errorCounters) {
            d.push_back(hi(v));
            d.push_back(lo(v));
        }
        answer(c, d, at, out);
        break;
    }
    case 0x1C:
        answer(c, std::vector<uint8_t>(errorDetails.begin(), errorDetails.end()), at, out);
        break;
    case 0x24: {
        // The flag byte behind the records says which of them count; clearing errors only resets
        // the flag, the ten record bytes stay.
        std::vector<uint8_t> d(datedRecords.begin(), datedRecords.end());
        d.push_back(datedValid);
        answer(c, d, at, out);
        break;
    }
    case 0x1E: {
        std::vector<uint8_t> d(history.begin(), history.end());
        d.push_back(historyValid ? 0xEE : 0x00);
        answer(c, d, at, out);
        break;
    }
    case 0x15: // calibrate
    case 0x19: // fast recovery
        answer(c, {}, at, out);
        break;
    case 0x16:
        // nextFrame_ is set only when switching on, measured from the answer's time, so the first
        // frame follows the answer. Switching off leaves it stale, which does no harm as poll and
        // nextWake test broadcastOn first.
        broadcastOn = b(0) != 0;
        answer(c, {}, at, out);
        if (broadcastOn)
            nextFrame_ = at + firstFrameDelay;
        break;
    case 0x17: // clear errors: the device takes its time
        errorCounters.fill(0);
        // Only the counters and this flag are cleared; errorDetails and history keep their
        // contents.
        datedValid = 0;
        answer(c, {}, t + clearErrorsDelay, out);
        break;
    case 0x18:
        serial = static_cast<uint16_t>(b(0) << 8 | b(1));
        dayBcd = b(2);
        monthBcd = b(3);
        centuryBcd = b(4);
        yearBcd = b(5);
        answer(c, {}, at, out);
        break;
    case 0x1D:
        valueA = static_cast<uint16_t>(b(0) << 8 | b(1));
        answer(c, {}, at, out);
        break;
    case 0x1B:
        variant = b(0);
        answer(c, {}, at, out);
        break;
    case 0x1F:
        answer(c,
               {oldVoltages[0], oldVoltages[1], oldVoltages[2], oldVoltages[3], hi(oldFmaxPeriod),
                lo(oldFmaxPeriod), hi(oldFminPeriod), lo(oldFminPeriod), oldAverage, oldReaction},
               at, out);
        break;
    case 0x20:
        oldAverage = b(0);
        oldFmaxPeriod = periodOf(b(1) ? 51.5 : 50.2);
        oldReaction = b(2);
        answer(c, {}, at, out);
        break;
    case 0x21:
        for (size_t i = 0; i < serviceConfig.size(); ++i)
            serviceConfig[i] = b(i);
        answer(c, {}, at, out);
        break;
    case 0x22:
        answer(c, std::vector<uint8_t>(serviceConfig.begin(), serviceConfig.end()), at, out);
        break;
    case 0x25:
        for (size_t i = 0; i < 4; ++i)
            voltages[i] = b(i);
        periods[0] = static_cast<uint16_t>(b(4) << 8 | b(5));
        answer(c, {}, at, out);
        break;
    case 0x26:
        for (size_t i = 0; i < 3; ++i)
            periods[1 + i] = static_cast<uint16_t>(b(2 * i) << 8 | b(2 * i + 1));
        answer(c, {}, at, out);
        break;
    case 0x27:
        // Assigning a single byte also clears bits 8 and up, so 0x28 has to come after this
        // command to put the long time's high part back.
        for (size_t i = 0; i < 4; ++i)
            voltageTimes[i] = b(i);
        frequencyTimes[0] = b(4);
        frequencyTimes[1] = b(5);
        answer(c, {}, at, out);
        break;
    case 0x28: {
        frequencyTimes[2] = b(0);
        frequencyTimes[3] = b(1);
        recoveryTimes = {b(2), b(3)};
        averageVoltage = b(4);
        if (!zilo) {
            // The extension byte carries bits 8..13 of one long time, named by its slot.
            extension = b(5);
            const uint16_t high = static_cast<uint16_t>((extension & 0x3F) << 8);
            // The top two bits pick the slot. With 0x4B the slot is 1 and high is 0x0B00; a low
            // byte of 0xB8 in voltageTimes[2] then gives 3000 steps, or 60 s.
            switch (extension >> 6) {
            case 0:
                voltageTimes[1] |= high;
                break;
            case 1:
                voltageTimes[2] |= high;
                break;
            case 2:
                frequencyTimes[1] |= high;
                break;
            default:
                frequencyTimes[2] |= high;
                break;
            }
        }
        answer(c, {}, at, out);
        break;
    }
    case 0x2A:
        // Only one of the two models knows this command; the other stays silent, though the
        // request is already logged.
        if (zilo)
            return;
        dcMax = b(0);
        dcMin = b(1);
        dcTime = b(2);
        gradientCount = static_cast<uint16_t>(b(3) << 8 | b(4));
        gradientTime = b(5);
        answer(c, {}, at, out);
        break;
    case 0x2C:
        if (!zilo)
            return;
        averageTime = b(0);
        answer(c, {}, at, out);
        break;
    case 0x29: {
        // Lays out 4 + 8 + 4 + 4 + 3 = 23 data bytes. Each time gets only its low byte here; the
        // high part of a long one is read from extension through 0x2B.
        std::vector<uint8_t> d(voltages.begin(), voltages.end());
        for (uint16_t per : periods) {
            d.push_back(hi(per));
            d.push_back(lo(per));
        }
        for (uint16_t v : voltageTimes)
            d.push_back(lo(v));
        for (uint16_t v : frequencyTimes)
            d.push_back(lo(v));
        d.push_back(recoveryTimes[0]);
        d.push_back(recoveryTimes[1]);
        d.push_back(averageVoltage);
        answer(c, d, at, out);
        break;
    }
    case 0x2B:
        answer(c,
               {dcMax, dcMin, dcTime, hi(gradientCount), lo(gradientCount), gradientTime,
                zilo ? uint8_t{0} : extension, zilo ? averageTime : uint8_t{0}},
               at, out);
        break;
    case 0x34:
        if (!zilo)
            return;
        answer(c, {}, at, out);
        break;
    default:
        break; // unknown commands stay unanswered
    }
}

std::vector<uint8_t> LegacyConsoleDevice::measurementData(double t) const {
    const double s = std::sin(t * 0.7);
    const double c = std::cos(t * 0.31);
    // The device clock runs on from the moment it was set.
    const int elapsedMinutes = static_cast<int>((t - clockSetAt_.value_or(t)) / 60.0);
    // Minutes since midnight, which may pass 1440: 23:50 plus 15 minutes is 1445, and the
    // divisions below turn that into 00:05.
    const int minutes = fromBcd(clockBcd[0]) * 60 + fromBcd(clockBcd[1]) + elapsedMinutes;
    const uint16_t period = static_cast<uint16_t>(18432 + std::lround(3.0 * c));
    // Now and then the reference voltage drifts out of its range for two seconds.
    const bool drift = std::fmod(t, 20.0) >= 17.0;
    std::vector<uint8_t> d = {0,
                              0,
                              0,
                              static_cast<uint8_t>(230 + std::lround(2.0 * s)),
                              static_cast<uint8_t>(229 + std::lround(2.0 * c)),
                              static_cast<uint8_t>(231 - std::lround(1.5 * s)),
                              static_cast<uint8_t>(202 + std::lround(2.0 * c)),
                              static_cast<uint8_t>(203 - std::lround(2.0 * s)),
                              static_cast<uint8_t>(196 + std::lround(2.0 * s)),
                              static_cast<uint8_t>(18 + std::lround(3.0 * c)),
                              hi(period),
                              lo(period),
                              static_cast<uint8_t>(154 + std::lround(4.0 * s)),
                              static_cast<uint8_t>(drift ? 15 : 5),
                              128,
                              12,
                              toBcd((minutes / 60) % 24),
                              toBcd(minutes % 60),
                              0,
                              static_cast<uint8_t>(200 + std::lround(5.0 * s)),
                              0,
                              16,
                              7,
                              211,
                              variant,
                              static_cast<uint8_t>(nightOff),
                              static_cast<uint8_t>(nightOn),
                              0};
    return d;
}

void LegacyConsoleDevice::poll(double t, std::vector<Transmission> &out) {
    // Each overdue frame gets the values and the time stamp of its own due moment, so a late poll
    // loses none. frameInterval must be above zero for the loop to end.
    while (broadcastOn && nextFrame_ <= t) {
        std::vector<uint8_t> d = measurementData(nextFrame_);
        // The vector has 28 entries, which fits 36 bytes with 8 of framing; at a length of 35 the
        // trailing zero is cut.
        d.resize(measurementLength - 8);
        send(frame(0x96, d), nextFrame_, out);
        ++measurementFramesSent;
        nextFrame_ += frameInterval;
    }
}

std::optional<double> LegacyConsoleDevice::nextWake() const {
    // No wake time while the broadcast is off: answers are put straight into out by handle and
    // need no later poll.
    if (broadcastOn)
        return nextFrame_;
    return std::nullopt;
}

} // namespace sim
