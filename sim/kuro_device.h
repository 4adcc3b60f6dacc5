// A KURO inverter on the bus (family address 0xE0): it takes 28-byte CRC-8 frames (and the
// 14-byte fast recovery), answers with 28-byte frames, keeps its device data in BCD, clock,
// night-shutdown times, variant, switching configuration (output matrix or numeric form),
// inverter type, event records and further values, and sends 36-byte measurement frames
// every quarter second while the broadcast is on.
#pragma once

#include "legacy_frames.h"
#include "modbus_slave.h"
#include "sim_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class KuroDevice : public SimDevice {
public:
    static constexpr uint8_t kAddress = 0xE0;
    static constexpr size_t kAnswerData = 20; // data bytes of a 28-byte answer
    static constexpr size_t kMeasurementLength = 36;
    static constexpr size_t kEventSize = 9;
    static constexpr uint8_t kGuard = 0xFF; // byte 6 of configuration writes and event reads

    KuroDevice();

    // --- device data (BCD where the frames carry BCD) ---
    uint8_t firmwareBcd = 0x42;
    uint16_t serial = 3150;
    uint8_t dayBcd = 0x07, monthBcd = 0x11, centuryBcd = 0x20, yearBcd = 0x12;
    uint16_t valueA = 777;
    uint8_t valueB = 9;

    std::array<uint8_t, 5> clockBcd{0x08, 0x00, 0x15, 0x12, 0x26}; // h, min, day, month, year
    int nightOff = 22, nightOn = 5;
    uint8_t variant = 3;
    int calibrations = 0;
    int fastRecoveries = 0;

    // --- switching configuration ---
    bool numericForm = false;
    std::array<uint8_t, 15> matrix{};  // pattern of output number p at index p - 1
    std::array<uint8_t, 16> numeric{}; // bytes 7..22 of the numeric form as written
    uint8_t inverterType = 0;          // 0: none set

    // --- events (newest first) and further values ---
    std::vector<std::array<uint8_t, kEventSize>> events;
    size_t eventsInAnswer = 4; // records per answer; empty slots are 0xFF
    std::array<uint8_t, 6> furtherBytes{12, 0, 3, 250, 1, 64};
    std::array<uint16_t, 4> furtherWords{1000, 2345, 65000, 17};

    // --- broadcast ---
    bool broadcastOn = false;
    double frameInterval = 0.25;
    double firstFrameDelay = 0.05;
    double answerLatency = 0.02;
    double clearDelay = 1.0; // clearing the errors and events takes the device this long

    ModbusFaults faults; // applied to answers and measurement frames

    struct Request {
        uint8_t command;
        std::vector<uint8_t> parameters;
        size_t length; // of the whole frame
    };
    std::vector<Request> requests;
    int framesRejected() const { return assembler_.framesRejected; }
    int measurementFramesSent = 0;

    void onHostBytes(const uint8_t *data, size_t length, double t,
                     std::vector<Transmission> &out) override;
    void poll(double t, std::vector<Transmission> &out) override;
    std::optional<double> nextWake() const override;

    // The ten measurement values at time t.
    std::array<uint8_t, 10> measurementValues(double t) const;

private:
    void handle(const std::vector<uint8_t> &frame, double t, std::vector<Transmission> &out);
    void answer(uint8_t command, std::vector<uint8_t> data, double at,
                std::vector<Transmission> &out, bool pad = true);

    LegacyFrameAssembler assembler_{kAddress};
    double nextFrame_ = 0.0;
};

} // namespace sim
