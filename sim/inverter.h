// A simulated inverter control board: a Modbus slave with the device command set. It keeps
// working values in RAM and stored values in its EEPROM: writes change the working values,
// the guarded store command copies them into the EEPROM, and a guarded hardware reset makes
// the device fall silent for a few seconds and come back with the stored values. Its
// operating values move with time and follow the start/stop, PWM, operating-mode and Brumm
// commands; its error counters grow now and then.
#pragma once

#include "calib_access.h"
#include "common/build_codes.h"
#include "inverter_model.h"
#include "modbus_slave.h"
#include "ram.h"

#include <array>
#include <optional>

namespace sim {

inline constexpr uint8_t kFuncQuickReport = 0x23;

namespace func {
inline constexpr uint8_t CmdReport = 0x20;
inline constexpr uint8_t CmdDynaaddr = 0x21;
inline constexpr uint8_t QuickReport = 0x23;
inline constexpr uint8_t WriteProductionData = 0x30;
inline constexpr uint8_t ReadProductionData = 0x31;
inline constexpr uint8_t ReadAdc = 0x32;
inline constexpr uint8_t ReadOpValues1 = 0x33;
inline constexpr uint8_t InverterStop = 0x34;
inline constexpr uint8_t InverterStart = 0x35;
inline constexpr uint8_t PwmOff = 0x36;
inline constexpr uint8_t ResumePwm = 0x37;
inline constexpr uint8_t ConstantVoltage = 0x38;
inline constexpr uint8_t ResumeMpp = 0x39;
inline constexpr uint8_t ReadSetpoints = 0x3A;
inline constexpr uint8_t SetCosPhi = 0x3B;
inline constexpr uint8_t PacControl = 0x3C;
inline constexpr uint8_t WatchdogTrigger = 0x3D;
inline constexpr uint8_t ReadOpValues2 = 0x3E;
inline constexpr uint8_t ReadErrorCounters = 0x40;
inline constexpr uint8_t ClearErrorCounters = 0x41;
inline constexpr uint8_t SetVariant = 0x42;
inline constexpr uint8_t GetVariant = 0x43;
inline constexpr uint8_t BrummOnOff = 0x45;
inline constexpr uint8_t ResetHw = 0x4F;
inline constexpr uint8_t EnergyOfLastHour = 0x54;
inline constexpr uint8_t WindKl = 0x5B;
inline constexpr uint8_t AnalogValues2 = 0x60;
inline constexpr uint8_t UFactoryAdjust = 0x61;
inline constexpr uint8_t DacAdjust = 0x62;
inline constexpr uint8_t BrummKl = 0x63;
inline constexpr uint8_t WriteEeprom = 0x64;
} // namespace func

inline constexpr size_t kErrorCounters = 20;
// How long the device stays silent while it restarts.
inline constexpr double kRestartSeconds = 3.0;

class Inverter : public ModbusSlave {
public:
    // A device with a plausible identity derived from its network ID: serial number
    // 2000 + id, type 1/2/3 for IDs 1/2/3 (and on in turn), configured and running.
    explicit Inverter(uint8_t id, cmn::BuildCodes codes = {});

    // Working values (RAM) and stored values (EEPROM). Setting both gives a device that
    // starts with those values.
    EepromImage working;
    EepromImage stored;
    RunState run;
    std::array<uint16_t, kErrorCounters> errorCounters{};
    // Mean seconds between two error events (0: counters never grow on their own).
    double errorInterval = 45.0;

    // The firmware's variables: laid out from the demo firmware's map unless set otherwise.
    DeviceRam ram;
    RamLayout ramLayout;
    // Reading and writing single RAM values for the calibrator; the store command keeps the
    // RAM for the next restart.
    CalibAccess calib;
    // Lays the RAM out anew and gives its variables their start values (stored as well).
    void setRamLayout(RamLayout layout);

    // Sets the production record and configuration in RAM and EEPROM alike.
    void setIdentity(const ProductionRecord &production, const ConfigRecord &config);
    // The operating values at time t, as the device would answer them.
    OperatingPoint pointAt(double t) const { return operatingPoint(working.config, run, t); }
    bool restarting(double t) const { return restartUntil_ && t < *restartUntil_; }

    // Statistics for tests.
    int eepromWrites = 0;
    int restarts = 0;
    int reportsSeen = 0;
    int guardRejections = 0;

    // Time-dependent state is brought up to date lazily; nothing is sent on its own, so
    // the device asks for no wake-ups.
    void poll(double t, std::vector<Transmission> &out) override;

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override;
    bool deaf(double t) const override { return restarting(t); }

    // Brings time-dependent state (energy, operating time, temperature, error counters,
    // a finished restart, a new network ID) up to time t.
    void settle(double t);
    bool guardOk(const cmn::Guard &guard, const uint8_t *data) const;
    const cmn::BuildCodes &codes() const { return codes_; }

private:
    void finishRestart(double at);
    double nextErrorGap();

    cmn::BuildCodes codes_;
    double lastSettle_ = 0.0;
    bool settled_ = false;
    std::optional<double> restartUntil_;
    std::optional<uint8_t> pendingId_;
    double nextError_ = 0.0;
    uint32_t rng_;
};

} // namespace sim
