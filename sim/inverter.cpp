/*
 * Answers the host's bus commands from a simulated device state that is brought up to date only on
 * demand. Both poll() and handle() first call settle(), which integrates energy, operating time
 * and temperature up to the given time, so a command's change counts only from its own moment on.
 * Commands alter the working values; WriteEeprom copies them to the stored ones, and a restart
 * copies them back, dropping what was not stored. The restart itself is just an end time that a
 * later settle() finds passed. Function codes not known here go to the calibrator access, which
 * shares the RAM and its layout.
 */
#include "inverter.h"

#include <algorithm>
#include <cmath>

namespace sim {

// The start values are stored at once, because finishRestart() restores the RAM from calib and
// would otherwise bring back the contents of the previous layout. The network ID goes into the
// start values, so it has to be set before; the constructor calls setIdentity() first for that
// reason.
void Inverter::setRamLayout(RamLayout layout) {
    ramLayout = std::move(layout);
    ram = DeviceRam{};
    fillStartValues(ram, ramLayout, id());
    calib.store(ram);
}

namespace {

// Counters that real faults drive, with how often each comes up (the three reserved ones
// never grow).
constexpr std::array<int, kErrorCounters> kErrorWeights = {4, 4, 2, 3, 3, 3, 1, 1, 1, 1,
                                                           1, 2, 5, 2, 1, 1, 2, 0, 0, 0};

// High byte first, the order in which handle() also reads words from requests.
void put16(std::vector<uint8_t> &d, uint16_t v) {
    d.push_back(static_cast<uint8_t>(v >> 8));
    d.push_back(static_cast<uint8_t>(v & 0xFF));
}

} // namespace

// The generator is seeded from the ID, so each device has its own but repeatable run of errors.
// The xorshift steps need a nonzero state, which this seed gives for every ID; ID 1, for example,
// yields 9.
Inverter::Inverter(uint8_t id, cmn::BuildCodes codes)
    : ModbusSlave(id), codes_(std::move(codes)), rng_(0x9E3779B9u ^ (id * 2654435761u) ^ 1u) {
    ProductionRecord p;
    p.serial = static_cast<uint16_t>(2000 + id);
    p.b1 = 26;
    p.b2 = static_cast<uint8_t>(id % 12 + 1);
    p.b3 = 1;
    p.bom = 3;
    p.swid = 60;
    p.bbid = 7;
    p.netId = id;
    ConfigRecord c;
    c.type = static_cast<uint8_t>((id + 2) % 3 + 1); // 1, 2, 3 for IDs 1, 2, 3
    c.volt = c.type == 2 ? 6 : 5;
    c.pnom = c.type == 3 ? 5 : 4;
    c.pgen = c.type == 3 ? 15 : 10;
    c.pred = 100;
    c.phase = static_cast<uint8_t>(id % 3 + 1);
    setIdentity(p, c);
    setRamLayout(demoRamLayout());
    run.jumper = static_cast<uint8_t>((id * 5) & 0x0F);
    run.timeShift = 17.3 * id;
    // In the unit of energyRaw, watt-hours x 36000: ID 1 starts with 1537 Wh, held as 55332000.
    run.energyRaw = 36000.0 * (1500.0 + 37.0 * id); // some watt-hours already produced
    run.operatingSeconds = 3600.0 * (20 + id) + 17 * id;
    // Start counts lie between 0 and 6; counters with weight 0 begin at 0, as no event will raise
    // them.
    for (size_t i = 0; i < kErrorCounters; ++i)
        errorCounters[i] = kErrorWeights[i] ? static_cast<uint16_t>((id * (i + 3)) % 7) : 0;
}

void Inverter::setIdentity(const ProductionRecord &production, const ConfigRecord &config) {
    working.production = production;
    working.config = config;
    stored = working;
    setId(production.netId);
}

// The comparison runs over the guard's full length and takes no length for data, so callers must
// check the byte count first. They do it with need() in the same condition, ahead of this call.
bool Inverter::guardOk(const cmn::Guard &guard, const uint8_t *data) const {
    // Without a codes file the pattern is unset (all zeros) and nothing matches it.
    const bool unset = std::all_of(guard.begin(), guard.end(), [](uint8_t b) { return b == 0; });
    return !unset && std::equal(guard.begin(), guard.end(), data);
}

double Inverter::nextErrorGap() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // u runs from 1/10001 to 10000/10001 and so never reaches 0 or 1: the logarithm stays finite
    // and the gap above zero, which lets the catch-up loop in settle() end. With a mean of 45 s
    // the gaps range from about 0.0045 s to 414 s.
    const double u = (rng_ % 10000 + 1) / 10001.0;
    return -std::log(u) * errorInterval; // exponential gaps around the mean
}

// The argument is the planned end of the restart, not the time of the poll that notices it, so the
// start-up delays count from the right moment. An ID not yet in effect is dropped in favour of the
// stored one. Energy, operating time, temperature and error counters carry on, and the start count
// wraps from 255 to 0.
void Inverter::finishRestart(double at) {
    restartUntil_.reset();
    working = stored;
    calib.restore(ram);
    setId(stored.production.netId);
    pendingId_.reset();
    run.running = true;
    run.runningSince = at;
    run.pwmOn = true;
    run.constantVoltage = false;
    run.brummOn = false;
    run.powerLimitRaw = 0;
    run.startCount = static_cast<uint8_t>(run.startCount + 1);
    ++restarts;
}

void Inverter::settle(double t) {
    // The first call only sets the time base; otherwise the whole span from time 0 would be
    // integrated as operation.
    if (!settled_) {
        settled_ = true;
        lastSettle_ = t;
        nextError_ = t + (errorInterval > 0 ? nextErrorGap() : 0.0);
    }
    // A new ID is taken over at the first settle() after the command that wrote it, since handle()
    // settles before it looks at the command.
    if (pendingId_) {
        setId(*pendingId_);
        working.production.netId = *pendingId_;
        pendingId_.reset();
    }
    if (restartUntil_ && t >= *restartUntil_) {
        lastSettle_ = *restartUntil_; // nothing ran while the device restarted
        finishRestart(*restartUntil_);
    }
    if (restartUntil_) {
        // Moving the mark along keeps the silent time out of energy and operating seconds. Error
        // events falling due meanwhile are not lost: nextError_ stays put and the loop below
        // catches up after the restart.
        lastSettle_ = std::max(lastSettle_, t);
        return;
    }
    double dt = t - lastSettle_;
    if (dt > 0) {
        // Integrate in steps of at most a second (coarser over very long gaps).
        const int steps = static_cast<int>(std::min(3600.0, std::ceil(dt)));
        const double h = dt / steps;
        const double rated = ratedWatts(working.config);
        for (int i = 0; i < steps; ++i) {
            // The middle of the step stands for the whole step, which follows the slow waves
            // better than either end.
            const double ti = lastSettle_ + (i + 0.5) * h;
            const OperatingPoint p = operatingPoint(working.config, run, ti);
            // One hour at 1000 W adds 36000000, which is 1000 Wh in this unit. Power is a
            // magnitude, so charging a battery counts upwards too.
            run.energyRaw += p.power * h * 10.0; // watt-hours x 36000 = watt-seconds x 10
            if (run.running)
                run.operatingSeconds += h;
            // The temperature heads for 25 degrees when idle and 60 at rated power, with a time
            // constant of 60 s. The exponential form cannot overshoot however long the step is:
            // from 25 degrees at full load it reaches about 47 after a minute.
            const double target = 25.0 + 35.0 * (rated > 0 ? p.power / rated : 0.0);
            run.temperature += (target - run.temperature) * (1.0 - std::exp(-h / 60.0));
        }
        lastSettle_ = t;
    }
    while (errorInterval > 0 && nextError_ <= t) {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        int total = 0;
        for (int w : kErrorWeights)
            total += w;
        // Weighted choice: the weights add up to 37, and pick is reduced by each weight until it
        // falls inside one. A pick of 9 becomes 5, then 1, and hits the third counter. A weight of
        // 0 can never be hit.
        int pick = static_cast<int>(rng_ % static_cast<uint32_t>(total));
        for (size_t i = 0; i < kErrorCounters; ++i) {
            if (pick < kErrorWeights[i]) {
                // Full counters stay at 65535 instead of wrapping to 0.
                if (errorCounters[i] < 0xFFFF)
                    ++errorCounters[i];
                break;
            }
            pick -= kErrorWeights[i];
        }
        // Counted from the event's own time rather than from t, so the number of events does not
        // depend on how often the device is polled.
        nextError_ += nextErrorGap();
    }
}

void Inverter::poll(double t, std::vector<Transmission> &out) {
    settle(t);
}

// Returning false means that no answer is sent, which is how short requests are treated. Echoed
// data are the request's bytes, not the values kept.
bool Inverter::handle(uint8_t address, uint8_t fn, const uint8_t *data, size_t n, double t,
                      uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    settle(t);
    auto need = [n](size_t count) { return n >= count; };
    auto echo = [&](size_t count) { answer.assign(data, data + std::min(n, count)); };

    switch (fn) {
    case func::QuickReport:
        answer = {0xFF};
        return true;

    case func::CmdReport:
        // Sent without an answer; with the right pattern the device notes it.
        if (!need(4) || !guardOk(codes_.guardReport, data)) {
            ++guardRejections;
            return false;
        }
        ++reportsSeen;
        return false;

    case func::CmdDynaaddr:
        if (!need(4))
            return false;
        echo(4);
        return true;

    case func::WriteProductionData: {
        // Bytes 7 to 9 are required and echoed but not used. The two read-only fields, swid and
        // bbid, keep their values.
        if (!need(10))
            return false;
        auto &p = working.production;
        p.serial = static_cast<uint16_t>(data[0] << 8 | data[1]);
        p.b1 = data[2];
        p.b2 = data[3];
        p.b3 = data[4];
        p.bom = data[5];
        // The new network ID takes effect once this answer (from the old ID) is out.
        if (data[6] != 0xFF)
            pendingId_ = data[6];
        echo(10);
        return true;
    }

    case func::ReadProductionData: {
        const auto &p = working.production;
        answer.clear();
        put16(answer, p.serial);
        answer.insert(answer.end(), {p.b1, p.b2, p.b3, p.bom, p.swid, p.bbid});
        return true;
    }

    case func::ReadAdc: {
        const OperatingPoint p = pointAt(t);
        answer.clear();
        // Voltages go out in tenths of a volt: 230.0 V becomes 2300, sent as 08 FC.
        put16(answer, static_cast<uint16_t>(std::lround(p.udc * 10)));
        put16(answer, static_cast<uint16_t>(std::lround(p.usol * 10)));
        put16(answer, static_cast<uint16_t>(std::lround(p.uac * 10)));
        answer.push_back(temperatureRaw(p.temperature));
        answer.push_back(p.dac1);
        return true;
    }

    case func::ReadOpValues1:
        answer = encodeOpValues1(working.config, run, pointAt(t));
        return true;

    case func::InverterStop:
        run.running = false;
        answer = {1};
        return true;
    case func::InverterStart:
        // A start while already running must not touch runningSince, or the power would drop to
        // zero and go through the start-up delays again.
        if (!run.running) {
            run.running = true;
            run.runningSince = t;
            run.startCount = static_cast<uint8_t>(run.startCount + 1);
        }
        answer = {1};
        return true;
    case func::PwmOff:
        run.pwmOn = false;
        answer = {1};
        return true;
    case func::ResumePwm:
        run.pwmOn = true;
        answer = {1};
        return true;
    case func::ConstantVoltage:
        if (!need(6))
            return false;
        run.constantVoltage = true;
        echo(6);
        return true;
    case func::ResumeMpp:
        run.constantVoltage = false;
        answer = {1};
        return true;

    case func::ReadSetpoints: {
        const auto &c = working.config;
        answer = {c.pgen, c.pred, run.cosPhi};
        put16(answer, run.powerLimitRaw);
        return true;
    }
    case func::SetCosPhi:
        if (!need(2))
            return false;
        // Values outside 60 to 140 leave the setting as it was, though the echo still shows them.
        if (data[0] >= 60 && data[0] <= 140)
            run.cosPhi = data[0];
        echo(2);
        return true;
    case func::PacControl:
        if (!need(10))
            return false;
        // Tenths of watts: 13 88 is 5000 and limits to 500 W, while 0 lifts the limit. A restart
        // clears it.
        run.powerLimitRaw = static_cast<uint16_t>(data[0] << 8 | data[1]);
        echo(2);
        return true;
    case func::WatchdogTrigger:
        if (!need(5))
            return false;
        echo(1);
        return true;

    case func::ReadOpValues2:
        answer = encodeOpValues2(working.production, working.config, run);
        return true;

    case func::ReadErrorCounters:
        answer.clear();
        for (uint16_t c : errorCounters)
            put16(answer, c);
        return true;
    case func::ClearErrorCounters:
        errorCounters.fill(0);
        answer = {1};
        return true;

    case func::SetVariant: {
        if (!need(6))
            return false;
        auto &c = working.config;
        c.type = data[0];
        c.volt = data[1];
        c.pnom = data[2];
        c.pgen = data[3];
        c.pred = data[4];
        c.phase = data[5];
        echo(6);
        return true;
    }
    case func::GetVariant: {
        const auto &c = working.config;
        // Byte 5 is the phase as written, byte 6 the phase the power stage is locked to;
        // both hold the same value.
        answer = {c.type, c.volt, c.pnom, c.pgen, c.pred, c.phase, c.phase};
        return true;
    }

    case func::BrummOnOff:
        if (!need(1))
            return false;
        run.brummOn = data[0] != 0;
        echo(1);
        return true;

    case func::ResetHw:
        // Byte 0 is returned in the answer and the guard starts at byte 1, hence five bytes.
        if (!need(5) || !guardOk(codes_.guardResetHW, data + 1)) {
            ++guardRejections;
            return false;
        }
        answer = {data[0]};
        restartUntil_ = t + kRestartSeconds; // silent from after this answer
        return true;

    case func::EnergyOfLastHour: {
        const OperatingPoint p = pointAt(t);
        answer.clear();
        // This is the present power held for an hour, not a metered sum: 1000 W gives 36000000,
        // sent as 02 25 51 00.
        const auto lastHour = static_cast<uint32_t>(p.power * 3600.0 * 10.0);
        put16(answer, static_cast<uint16_t>(lastHour >> 16));
        put16(answer, static_cast<uint16_t>(lastHour & 0xFFFF));
        return true;
    }
    case func::WindKl:
        if (!need(21))
            return false;
        answer = {1};
        return true;
    case func::AnalogValues2: {
        const OperatingPoint p = pointAt(t);
        answer.clear();
        put16(answer, static_cast<uint16_t>(std::lround(p.frequency * 100)));
        put16(answer, static_cast<uint16_t>(std::lround(p.uacRaw * 10)));
        put16(answer, static_cast<uint16_t>(std::lround(p.temperature * 10)));
        return true;
    }
    case func::UFactoryAdjust:
        if (!need(9))
            return false;
        answer = {1};
        return true;
    case func::DacAdjust:
        if (!need(12))
            return false;
        answer = {1};
        return true;
    case func::BrummKl:
        if (!need(8))
            return false;
        answer = {1};
        return true;

    case func::WriteEeprom:
        if (!need(4) || !guardOk(codes_.guardWriteEep, data)) {
            ++guardRejections;
            return false;
        }
        if (calib.faults.noStore)
            return false; // the store never happens and is never confirmed
        // finishRestart() reads back both halves, the records from stored and the variables
        // through calib, so they are saved together.
        stored = working;
        calib.store(ram);
        // An ID written and not yet in effect is stored as well.
        if (pendingId_)
            stored.production.netId = *pendingId_;
        ++eepromWrites;
        answer = {1};
        return true;

    default:
        (void)address;
        return calib.handle(fn, data, n, ram, ramLayout, answerFunc, answer);
    }
}

} // namespace sim
