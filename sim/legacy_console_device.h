// A MERO or ZILO inverter on the bus (family address 0xC0): it takes CRC-8 frames from the
// PC, answers every command of its family with the layout the device uses, keeps its state
// (device data in BCD, clock, night-shutdown times, error memory and history, variant,
// protection parameters in its own units, service configuration) and, while the broadcast is
// on, sends a measurement frame with moving values every quarter second.
#pragma once

#include "legacy_frames.h"
#include "modbus_slave.h"
#include "sim_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class LegacyConsoleDevice : public SimDevice {
public:
    static constexpr uint8_t kAddress = 0xC0;
    static constexpr uint8_t kPc = 0xF0;

    explicit LegacyConsoleDevice(bool zilo = false);

    const bool zilo;

    // --- device data (as stored: BCD where the frames carry BCD) ---
    uint8_t firmwareBcd;
    uint16_t serial;
    uint8_t dayBcd = 0x15, monthBcd = 0x03, centuryBcd = 0x20, yearBcd = 0x09;
    uint16_t valueA = 1234;
    uint8_t valueB = 56;

    // --- clock (BCD as set) and the moment it was set ---
    std::array<uint8_t, 5> clockBcd{0x08, 0x00, 0x15, 0x12, 0x26};
    bool oldClockFirmware = false; // answers the clock command without the clock

    int nightOff = 4, nightOn = 4; // hours
    uint8_t variant = 11;

    // --- error memory ---
    std::array<uint16_t, 11> errorCounters{3, 0, 1, 0, 12, 0, 0, 2, 0, 0, 1};
    std::array<uint8_t, 22> errorDetails{}; // bytes 6..27 of the 0x1C answer
    std::array<uint8_t, 10> datedRecords{}; // two records of five bytes
    uint8_t datedValid = 0xE1;              // 0xE1 both, 0xE0 first, else none
    std::array<uint8_t, 30> history{};      // five records of six bytes
    bool historyValid = true;

    // --- protection parameters in the device's units ---
    std::array<uint8_t, 4> voltages{};        // U - 46
    std::array<uint16_t, 4> periods{};        // FMAX2, FMAX1, FMIN1, FMIN2 as period counts
    std::array<uint16_t, 4> voltageTimes{};   // TUMAX2..TUMIN2 in 20 ms steps
    std::array<uint16_t, 4> frequencyTimes{}; // TFMAX2..TFMIN2 in the time unit
    std::array<uint8_t, 2> recoveryTimes{};   // TWIDERU, TWIDERF in 4 s steps
    uint8_t averageVoltage = 0;               // UMIT - 46
    uint8_t extension = 0;                    // as last written
    uint8_t dcMax = 0, dcMin = 0, dcTime = 0; // UDMAX-300, UDMIN-300, TUD/20
    uint16_t gradientCount = 0xFFFF;
    uint8_t gradientTime = 0; // TFGRAD/30
    uint8_t averageTime = 0;  // ZILO: TUAVG/0.8

    // --- older protection page ---
    std::array<uint8_t, 4> oldVoltages{82, 95, 25, 42}; // (U - 100) / 2
    uint16_t oldFmaxPeriod, oldFminPeriod;
    uint8_t oldAverage = 0x4D; // 0x4D: 253 V
    uint8_t oldReaction = 0;   // reaction time - 100

    std::array<uint8_t, 6> serviceConfig{1, 2, 3, 0, 0, 6};

    // --- broadcast ---
    bool broadcastOn = false;
    size_t measurementLength; // 36 (MERO) or 35 (ZILO)
    double frameInterval = 0.25;
    double firstFrameDelay = 0.05;
    double answerLatency = 0.02;
    double clearErrorsDelay = 1.0;

    ModbusFaults faults; // applied to answers and measurement frames

    // Statistics for tests: every whole frame taken (command and parameter bytes).
    struct Request {
        uint8_t command;
        std::vector<uint8_t> parameters;
    };
    std::vector<Request> requests;
    int framesRejected() const { return assembler_.framesRejected; }
    int measurementFramesSent = 0;

    void onHostBytes(const uint8_t *data, size_t length, double t,
                     std::vector<Transmission> &out) override;
    void poll(double t, std::vector<Transmission> &out) override;
    std::optional<double> nextWake() const override;

    // The 27 raw data bytes of a measurement frame at time t.
    std::vector<uint8_t> measurementData(double t) const;
    // Physical view of what is stored (tests compare against it).
    static double frequencyOf(uint16_t period);
    static uint16_t periodOf(double hz);
    int timeUnit() const;

private:
    void handle(const std::vector<uint8_t> &frame, double t, std::vector<Transmission> &out);
    void answer(uint8_t command, const std::vector<uint8_t> &data, double at,
                std::vector<Transmission> &out);
    std::vector<uint8_t> frame(uint8_t code, const std::vector<uint8_t> &data) const;
    void send(std::vector<uint8_t> bytes, double at, std::vector<Transmission> &out);

    LegacyFrameAssembler assembler_{kAddress};
    std::optional<double> clockSetAt_; // the clock starts with the first frame heard
    double nextFrame_ = 0.0;
};

} // namespace sim
