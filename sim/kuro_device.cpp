/*
 * Plays an inverter on a simulated serial bus: host bytes go in, timed answer frames come out.
 * onHostBytes feeds the assembler, which calls handle for each whole frame; handle logs the
 * request, changes or reads the public state and replies through answer. Measurement frames take a
 * second path, from poll, which shares nextFrame_ with nextWake and with the broadcast command
 * that starts the schedule. Both paths end in sendLegacy, so the configured faults affect them
 * alike.
 */
#include "kuro_device.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

uint8_t hi(int v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}
uint8_t lo(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}

} // namespace

KuroDevice::KuroDevice() {
    // A device as it leaves the factory: three outputs in the matrix and a few events.
    matrix[0] = 0x01;
    matrix[1] = 0x06;
    matrix[4] = 0x30;
    inverterType = 2;
    events = {
        {12, 3, 26, 14, 35, 14, 52, 0x07, 0x9E}, // value 0.95
        {11, 3, 26, 9, 2, 0, 60, 0x80, 0x32},    // no second time, 50 %
        {28, 2, 26, 23, 59, 0, 7, 0x03, 0xE8},   // 0.00
    };
}

// Sets the top bit of the command to mark the reply, so 0x41 is answered with 0xC1. Padding to 20
// data bytes gives 6 + 20 + 2 = 28 bytes; longer data is not cut.
void KuroDevice::answer(uint8_t command, std::vector<uint8_t> data, double at,
                        std::vector<Transmission> &out, bool pad) {
    if (pad && data.size() < kAnswerData)
        data.resize(kAnswerData, 0);
    const uint8_t from =
        faults.answerFrom >= 0 ? static_cast<uint8_t>(faults.answerFrom) : kAddress;
    sendLegacy(faults, legacyFrame(kLegacyPc, from, static_cast<uint8_t>(command | 0x80), data), at,
               out);
}

void KuroDevice::onHostBytes(const uint8_t *data, size_t length, double t,
                             std::vector<Transmission> &out) {
    assembler_.feed(data, length, t, [&](const std::vector<uint8_t> &f) { handle(f, t, out); });
}

void KuroDevice::handle(const std::vector<uint8_t> &f, double t, std::vector<Transmission> &out) {
    const uint8_t c = f[5];
    // The assembler passes on frames of at least 8 bytes, so both iterators stay in range and p
    // may be empty.
    const std::vector<uint8_t> p(f.begin() + 6, f.end() - 2);
    requests.push_back({c, p, f.size()});
    // Missing parameter bytes read as 0, so a short frame cannot index past p.
    auto b = [&](size_t i) -> uint8_t { return i < p.size() ? p[i] : 0; };
    const double at = t + answerLatency;
    // Every command but the fast recovery comes in a 28-byte frame.
    if ((c == 0x19) != (f.size() == 14))
        return;

    switch (c) {
    case 0x19: // fast recovery
        ++fastRecoveries;
        answer(c, {}, at, out, false);
        break;
    case 0x41: // night-shutdown times
        nightOff = fromBcd(b(0));
        nightOn = fromBcd(b(1));
        answer(c, {}, at, out);
        break;
    case 0x42: // clock
        for (size_t i = 0; i < clockBcd.size(); ++i)
            clockBcd[i] = b(i);
        answer(c, {}, at, out);
        break;
    case 0x43: // identification and device data
        answer(c,
               {firmwareBcd, hi(serial), lo(serial), dayBcd, monthBcd, centuryBcd, yearBcd,
                hi(valueA), lo(valueA), valueB},
               at, out);
        break;
    case 0x44:
        ++calibrations;
        answer(c, {}, at, out);
        break;
    case 0x45:
        // Any nonzero byte switches on. With the default delays the first measurement frame is due
        // 0.02 + 0.05 s after the request, behind the answer, and a repeated switch-on restarts
        // that schedule.
        broadcastOn = b(0) != 0;
        answer(c, {}, at, out);
        if (broadcastOn)
            nextFrame_ = at + firstFrameDelay;
        break;
    case 0x46: // clear errors and the event records: the device takes its time
        events.clear();
        answer(c, {}, t + clearDelay, out);
        break;
    case 0x47:
        serial = static_cast<uint16_t>(b(0) << 8 | b(1));
        dayBcd = b(2);
        monthBcd = b(3);
        centuryBcd = b(4);
        yearBcd = b(5);
        valueA = static_cast<uint16_t>(b(6) << 8 | b(7));
        answer(c, {}, at, out);
        break;
    case 0x49:
        variant = b(0);
        answer(c, {}, at, out);
        break;
    case 0x4B: // matrix form: byte 7 is 0, bytes 8..22 the patterns of outputs 1..15
        // Without the guard byte the write is dropped unanswered and the stored configuration
        // stays as it was.
        if (b(0) != kGuard)
            return;
        numericForm = false;
        // Only the low six bits of a pattern are kept: 0xC1 is stored as 0x01. The numeric array
        // is left alone, just as a numeric write leaves matrix alone.
        for (size_t i = 0; i < matrix.size(); ++i)
            matrix[i] = b(2 + i) & 0x3F;
        answer(c, {}, at, out);
        break;
    case 0x4C: // numeric form: bytes 7..22
        if (b(0) != kGuard)
            return;
        numericForm = true;
        for (size_t i = 0; i < numeric.size(); ++i)
            numeric[i] = b(1 + i);
        answer(c, {}, at, out);
        break;
    case 0x4D: {
        // The first byte tells the reader which form follows; either way 16 bytes come after it,
        // 17 in all before padding.
        std::vector<uint8_t> d{static_cast<uint8_t>(numericForm ? 0xEF : 0xEE)};
        if (numericForm) {
            d.insert(d.end(), numeric.begin(), numeric.end());
        } else {
            d.push_back(0);
            d.insert(d.end(), matrix.begin(), matrix.end());
        }
        answer(c, d, at, out);
        break;
    }
    case 0x4E: {
        std::vector<uint8_t> d(furtherBytes.begin(), furtherBytes.end());
        for (uint16_t w : furtherWords) {
            d.push_back(hi(w));
            d.push_back(lo(w));
        }
        answer(c, d, at, out);
        break;
    }
    case 0x4F: {
        if (b(0) != kGuard)
            return;
        // Four slots of 9 bytes make 36 data bytes, more than a padded answer holds, hence a
        // 44-byte frame without padding.
        std::vector<uint8_t> d;
        for (size_t k = 0; k < eventsInAnswer; ++k) {
            if (k < events.size())
                d.insert(d.end(), events[k].begin(), events[k].end());
            else
                d.insert(d.end(), kEventSize, 0xFF);
        }
        answer(c, d, at, out, false);
        break;
    }
    case 0x50:
        if (b(0) < 1 || b(0) > 10)
            return;
        inverterType = b(0);
        answer(c, {}, at, out);
        break;
    default:
        break; // unknown commands stay unanswered
    }
}

std::array<uint8_t, 10> KuroDevice::measurementValues(double t) const {
    const double s = std::sin(t * 0.6);
    const double c = std::cos(t * 0.23);
    return {static_cast<uint8_t>(230 + std::lround(2.0 * s)),
            static_cast<uint8_t>(229 + std::lround(2.0 * c)),
            static_cast<uint8_t>(231 - std::lround(1.5 * s)),
            static_cast<uint8_t>(120 + std::lround(30.0 * c)),
            static_cast<uint8_t>(42 + std::lround(3.0 * s)),
            static_cast<uint8_t>(50),
            static_cast<uint8_t>(35 + std::lround(2.0 * c)),
            inverterType,
            variant,
            static_cast<uint8_t>(numericForm ? 2 : 1)};
}

void KuroDevice::poll(double t, std::vector<Transmission> &out) {
    // Catches up after a long step: each overdue frame is computed for and stamped with its own
    // due time, not t. frameInterval has to be positive for the loop to end.
    while (broadcastOn && nextFrame_ <= t) {
        const auto v = measurementValues(nextFrame_);
        std::vector<uint8_t> d(v.begin(), v.end());
        // 28 data bytes and 8 of framing give the 36-byte frame; the ten values lead and zeros
        // fill the rest.
        d.resize(kMeasurementLength - 8, 0);
        const uint8_t from =
            faults.answerFrom >= 0 ? static_cast<uint8_t>(faults.answerFrom) : kAddress;
        sendLegacy(faults, legacyFrame(kLegacyPc, from, 0xC5, d), nextFrame_, out);
        ++measurementFramesSent;
        nextFrame_ += frameInterval;
    }
}

std::optional<double> KuroDevice::nextWake() const {
    if (broadcastOn)
        return nextFrame_;
    return std::nullopt;
}

} // namespace sim
