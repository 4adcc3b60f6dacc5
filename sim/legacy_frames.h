// The CRC-8 frames of the legacy devices (MERO, ZILO, KURO inverters and the display board)
// as a device sees them: whole frames assembled from what it hears, answers built with their
// CRC, and the switchable faults applied on the way out.
#pragma once

#include "modbus_slave.h"
#include "sim_bus.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

inline constexpr uint8_t kLegacyPc = 0xF0;

// Collects the bytes a device hears into frames: STX, count, ETX at the end and a right
// CRC-8. Silence ends a half-received frame; anything else is passed over byte by byte.
class LegacyFrameAssembler {
public:
    explicit LegacyFrameAssembler(uint8_t address) : address_(address) {}

    // Calls `take` with every whole frame from the PC to this device.
    void feed(const uint8_t *data, size_t length, double t,
              const std::function<void(const std::vector<uint8_t> &frame)> &take);
    // A frame has started and is not complete yet.
    bool midFrame() const { return !assembly_.empty(); }

    int framesRejected = 0; // corrupt or for another address

private:
    uint8_t address_;
    std::vector<uint8_t> assembly_;
    double lastByte_ = -1.0;
};

// STX, `destination`, `source`, count, 0, `code`, `data`, CRC-8, ETX.
std::vector<uint8_t> legacyFrame(uint8_t destination, uint8_t source, uint8_t code,
                                 const std::vector<uint8_t> &data);

// Puts `bytes` on the line at `at`, with `faults` applied (silent, late, corrupt CRC,
// dropped bytes, stray bytes).
void sendLegacy(const ModbusFaults &faults, std::vector<uint8_t> bytes, double at,
                std::vector<Transmission> &out);

// BCD helpers of the devices.
inline int fromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}
inline uint8_t toBcd(int v) {
    return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

} // namespace sim
