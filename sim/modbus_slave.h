// A Modbus RTU slave on the simulated bus: it assembles frames from the bytes it hears,
// stays silent on frames that are corrupt or not its own, and answers through a set of
// switchable faults.
#pragma once

#include "sim_bus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ModbusFaults {
    bool silent = false;        // never answers
    double lateBy = 0.0;        // extra seconds before answering
    bool corruptCrc = false;    // answers with a wrong CRC
    int answerFrom = -1;        // answers with this address instead of its own
    std::vector<uint8_t> stray; // bytes appended after each answer
    int dropBytes = 0;          // bytes cut from the end of each answer
};

// Parses "silent", "late=0.3", "crc", "from=7", "stray=AA,55", "drop=2", "none" (each but
// "none" also "=off") into `faults`; false, with `faults` unchanged, for anything else,
// "late=abc" or "from=300" included.
bool parseFault(const std::string &spec, ModbusFaults &faults);

// The valid fault specs, for messages.
inline constexpr const char *kFaultSpecs =
    "silent, late=SECONDS, crc, from=ADDR, stray=HEX,HEX.., drop=N, none (=off turns one off)";

// Longest delay a fault may add, seconds.
inline constexpr double kMaxFaultDelay = 60.0;
// Seconds as a fault takes them: a plain decimal number 0..kMaxFaultDelay.
bool parseSeconds(const std::string &text, double &out);

class ModbusSlave : public SimDevice {
public:
    explicit ModbusSlave(uint8_t id) : id_(id) {}

    uint8_t id() const { return id_; }
    void setId(uint8_t id) { id_ = id; }
    ModbusFaults faults;
    double responseLatency = 0.001; // processing time before the answer starts

    void onHostBytes(const uint8_t *data, size_t length, double t,
                     std::vector<Transmission> &out) override;

    // Frames seen that were addressed to this device and had a good CRC.
    int framesHandled = 0;

protected:
    // A valid frame for this device. Fill `answer` (data bytes) and `answerFunc` and return
    // true to answer; false stays silent.
    virtual bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                        uint8_t &answerFunc, std::vector<uint8_t> &answer) = 0;
    // While true, the device ignores Modbus frames (for example while restarting).
    virtual bool deaf(double t) const { return false; }
    // Whether this device takes a frame sent to `address`.
    virtual bool accepts(uint8_t address) const { return address == id_ || address == 0xFF; }
    // Raw access for devices that leave Modbus (boot loaders): return true when the bytes were
    // consumed by another protocol.
    virtual bool takeRaw(const uint8_t *data, size_t length, double t,
                         std::vector<Transmission> &out) {
        return false;
    }

    // Builds the answer frame with the faults applied and puts it on the line.
    void sendAnswer(uint8_t func, const std::vector<uint8_t> &answer, double t,
                    std::vector<Transmission> &out);

private:
    void processFrame(const std::vector<uint8_t> &frame, double t, std::vector<Transmission> &out);
    uint8_t id_;
    std::vector<uint8_t> assembly_;
    double lastByte_ = -1.0;
};

} // namespace sim
