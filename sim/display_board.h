// The front-panel display board on the bus. Running, it speaks the legacy CRC-8 frames under
// its family address 0xD0 (identification, test patterns, backlight, temperature sensor,
// heater, device data) and can replay the traffic it has with its inverter, so that a
// monitor on the line sees the bursts. On the broadcast restart command (address 0) carrying
// the display board's boot guard bytes it restarts into its boot loader, which takes 128-byte
// page frames like the control board's.
#pragma once

#include "boot_loader.h"
#include "common/build_codes.h"
#include "legacy_frames.h"
#include "modbus_slave.h"

#include <array>

namespace sim {

class DisplayBoard : public ModbusSlave {
public:
    static constexpr size_t kPageSize = 128;
    static constexpr size_t kFlashSize = 0x8000;
    static constexpr uint8_t kAddress = 0xD0;
    static constexpr uint8_t kInverter = 0xC0;

    explicit DisplayBoard(cmn::BuildCodes codes = {});

    BootLoader &bootLoader() { return loader_; }
    const BootLoader &bootLoader() const { return loader_; }

    // --- state the PC sets ---
    bool testOn = false;
    int testPattern = 0;
    bool testOption = false;
    int backlight = 128;
    int backlightMode = 1; // 0 off, 1 on, 2 maximum
    bool heaterOn = false;
    // Device data: values 1 (16-bit), 2, 3 (bytes), 4, 5 (16-bit); 6 and 7 are read only.
    uint16_t value1 = 4100;
    uint8_t value2 = 3, value3 = 1;
    uint16_t value4 = 2024, value5 = 1;
    uint8_t value6 = 21, value7 = 7;

    // The temperature sensor's voltage at time t: it warms up while the heater is on.
    double sensorVolts(double t) const;

    // --- traffic with the inverter, replayed on the line ---
    double trafficInterval = 0.0;   // seconds between bursts; 0: no traffic
    double trafficAnswerGap = 0.03; // between the display's request and the inverter's answer
    int burstsSent = 0;

    double answerLatency = 0.02;
    struct Request {
        uint8_t command;
        std::vector<uint8_t> parameters;
        size_t length;
    };
    std::vector<Request> requests; // legacy frames taken

    void onHostBytes(const uint8_t *data, size_t length, double t,
                     std::vector<Transmission> &out) override;
    void poll(double t, std::vector<Transmission> &out) override;
    std::optional<double> nextWake() const override;
    // Switches the replayed traffic on (interval > 0) or off from time t.
    void setTraffic(double interval, double t);

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override;
    bool accepts(uint8_t address) const override { return address == 0x00; }
    bool takeRaw(const uint8_t *data, size_t length, double t,
                 std::vector<Transmission> &out) override;

private:
    void handleLegacy(const std::vector<uint8_t> &frame, double t, std::vector<Transmission> &out);
    void answerLegacy(uint8_t command, const std::vector<uint8_t> &data, double at,
                      std::vector<Transmission> &out);
    void sendBurst(double t, std::vector<Transmission> &out);

    cmn::Guard bootGuard_;
    BootLoader loader_;
    LegacyFrameAssembler legacy_{kAddress};
    double heaterChangedAt_ = 0.0;
    double voltsAtChange_ = 2.5;
    double nextBurst_ = 0.0;
    int burstCount_ = 0;
};

} // namespace sim
