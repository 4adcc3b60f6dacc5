/*
 * Simulates a display board that speaks two protocols on one line. Frames starting with STX are
 * collected and given to handleLegacy; other bytes go to ModbusSlave, for which handle takes just
 * the restart into the boot loader. While the loader is active all bytes go the ModbusSlave way,
 * and takeRaw offers them to the loader. handleLegacy keeps the board's settings in members and
 * answers after answerLatency, while poll adds the display's own exchange with its inverter.
 */
#include "display_board.h"

#include "common/crc8_frame.h"
#include "control_board.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr uint8_t kDisplayWrite = 0xCC;
constexpr uint8_t kDisplayLength = 0x01;
constexpr double kColdVolts = 2.5;
constexpr double kWarmVolts = 3.6;
constexpr double kWarmUpSeconds = 20.0;
constexpr double kVoltsPerCount = 51.0;

uint8_t hi(int v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}
uint8_t lo(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}

} // namespace

DisplayBoard::DisplayBoard(cmn::BuildCodes codes)
    : ModbusSlave(0x00), bootGuard_(codes.bootGuardDisplay),
      loader_(kDisplayWrite, kDisplayLength, kPageSize, kFlashSize) {}

bool DisplayBoard::handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                          uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    if (!isBootRestart(func, data, n, bootGuard_))
        return false;
    loader_.acknowledgeRestart(func, data, t, answerFunc, answer);
    return true;
}

bool DisplayBoard::takeRaw(const uint8_t *data, size_t length, double t,
                           std::vector<Transmission> &out) {
    return loader_.takeWhileActive(data, length, t, out);
}

void DisplayBoard::onHostBytes(const uint8_t *data, size_t length, double t,
                               std::vector<Transmission> &out) {
    // Running, the board takes the legacy frames (they start with STX, a Modbus request with
    // address 0 does not); in its boot loader everything goes to the loader.
    const bool running = !loader_.active(t);
    // A frame may arrive in pieces, and only the first piece starts with STX. A frame already
    // begun therefore claims the next bytes whatever they start with.
    if (running && (legacy_.midFrame() || (length > 0 && data[0] == cmn::kStx))) {
        legacy_.feed(data, length, t,
                     [&](const std::vector<uint8_t> &f) { handleLegacy(f, t, out); });
        return;
    }
    ModbusSlave::onHostBytes(data, length, t, out);
}

double DisplayBoard::sensorVolts(double t) const {
    // The voltage approaches its target exponentially from where it stood at the last switch.
    // Heated from 2.5 V, it reaches 3.6 - 1.1 / e, about 3.2 V, after 20 s; the sine adds a ripple
    // of 0.02 V.
    const double target = heaterOn ? kWarmVolts : kColdVolts;
    const double since = std::max(0.0, t - heaterChangedAt_);
    return target + (voltsAtChange_ - target) * std::exp(-since / kWarmUpSeconds) +
           0.02 * std::sin(t * 0.9);
}

void DisplayBoard::answerLegacy(uint8_t command, const std::vector<uint8_t> &data, double at,
                                std::vector<Transmission> &out) {
    std::vector<uint8_t> d = data;
    if (d.size() < 6)
        d.resize(6, 0); // a 14-byte answer at least
    // A negative answerFrom means the board answers under its own address.
    const uint8_t from =
        faults.answerFrom >= 0 ? static_cast<uint8_t>(faults.answerFrom) : kAddress;
    // The answer's command is the request's with the top bit set: 0x36 is answered as 0xB6.
    sendLegacy(faults, legacyFrame(kLegacyPc, from, static_cast<uint8_t>(command | 0x80), d), at,
               out);
}

void DisplayBoard::handleLegacy(const std::vector<uint8_t> &f, double t,
                                std::vector<Transmission> &out) {
    const uint8_t c = f[5];
    // The payload lies between the command byte and the last two bytes: six bytes in a 14-byte
    // frame, eight in a 16-byte one.
    const std::vector<uint8_t> p(f.begin() + 6, f.end() - 2);
    // Recorded before the length check, so requests that go unanswered are listed too.
    requests.push_back({c, p, f.size()});
    // Reads 0 beyond the payload, so a command can ask for a byte the frame did not bring.
    auto b = [&](size_t i) -> uint8_t { return i < p.size() ? p[i] : 0; };
    const double at = t + answerLatency;
    // The device-data write comes in a 16-byte frame, everything else in 14 bytes.
    if ((c == 0x38) != (f.size() == 16) || (c != 0x38 && f.size() != 14))
        return;
    switch (c) {
    case 0x33: // identification
        answerLegacy(c, {}, at, out);
        break;
    case 0x34:
        testOn = b(0) != 0;
        testPattern = b(1) & 0x03;
        testOption = b(2) != 0;
        answerLegacy(c, {}, at, out);
        break;
    case 0x35:
        backlight = b(0);
        // Modes above 2 are taken as mode 1.
        backlightMode = b(1) > 2 ? 1 : b(1);
        answerLegacy(c, {}, at, out);
        break;
    case 0x36: {
        // The volts are multiplied by 51, so 3.6 V gives 183.6 and is sent as 184; the clamp keeps
        // the result within one byte.
        const long count = std::lround(sensorVolts(t) * kVoltsPerCount);
        answerLegacy(c, {static_cast<uint8_t>(std::clamp(count, 0L, 255L))}, at, out);
        break;
    }
    case 0x38:
        value1 = static_cast<uint16_t>(b(0) << 8 | b(1));
        value2 = b(2);
        value3 = b(3);
        value4 = static_cast<uint16_t>(b(4) << 8 | b(5));
        value5 = static_cast<uint16_t>(b(6) << 8 | b(7));
        answerLegacy(c, {}, at, out);
        break;
    case 0x39:
        // Returns what 0x38 stored, in the same order, followed by value6 and value7, which that
        // command does not set.
        answerLegacy(c,
                     {hi(value1), lo(value1), value2, value3, hi(value4), lo(value4), hi(value5),
                      lo(value5), value6, value7},
                     at, out);
        break;
    case 0x3A: {
        const bool on = b(0) != 0;
        // Only a real change starts a new curve. The voltage has to be taken before
        // heaterChangedAt_ and heaterOn change, because sensorVolts computes from both; otherwise
        // the curve would jump at the switch.
        if (on != heaterOn) {
            voltsAtChange_ = sensorVolts(t);
            heaterChangedAt_ = t;
            heaterOn = on;
        }
        answerLegacy(c, {}, at, out);
        break;
    }
    default:
        break; // unknown commands stay unanswered
    }
}

void DisplayBoard::setTraffic(double interval, double t) {
    trafficInterval = interval;
    // The first burst comes one interval after t, not at once.
    nextBurst_ = t + interval;
}

void DisplayBoard::sendBurst(double t, std::vector<Transmission> &out) {
    // The display asks its inverter for the values it shows; the inverter answers.
    ++burstCount_;
    // The count is raised first, so the pages run 1, 2, 3, 0 and round again.
    const uint8_t page = static_cast<uint8_t>(burstCount_ % 4);
    // Default faults are passed here, so those set for the board's answers leave this traffic
    // alone.
    sendLegacy({}, legacyFrame(kInverter, kAddress, 0x30, {page, 0, 0, 0, 0, 0}), t, out);
    const double s = std::sin(t * 0.4);
    std::vector<uint8_t> values = {page,
                                   static_cast<uint8_t>(230 + std::lround(2.0 * s)),
                                   hi(1500 + static_cast<int>(std::lround(400.0 * s))),
                                   lo(1500 + static_cast<int>(std::lround(400.0 * s))),
                                   50,
                                   static_cast<uint8_t>(burstCount_ & 0xFF)};
    sendLegacy({}, legacyFrame(kAddress, kInverter, 0xB0, values), t + trafficAnswerGap, out);
    ++burstsSent;
}

void DisplayBoard::poll(double t, std::vector<Transmission> &out) {
    while (trafficInterval > 0 && nextBurst_ <= t) {
        if (!loader_.inBootMode())
            sendBurst(nextBurst_, out);
        // Advances in boot mode too, so the bursts left out there are not made up for afterwards.
        nextBurst_ += trafficInterval;
    }
}

std::optional<double> DisplayBoard::nextWake() const {
    if (trafficInterval > 0)
        return nextBurst_;
    return std::nullopt;
}

} // namespace sim
