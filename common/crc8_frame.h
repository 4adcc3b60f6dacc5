// Frames with a CRC-8 (debugger stream and legacy consoles):
//   STX 0x02, destination, source (0xF0 = PC), count, 0x00, command, parameters...,
//   CRC-8, ETX 0x03
// The CRC-8 is Dallas/Maxim (reflected 0x8C, init 0, no final XOR) over bytes 1..length-3,
// sent with bit 7 forced so that it never equals STX or ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmn {

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kPcAddress = 0xF0;
inline constexpr size_t kShortFrame = 14;
inline constexpr size_t kLongFrame = 28;

// One bit-serial step of the CRC over one byte.
uint8_t crc8MaximStep(uint8_t crc, uint8_t byte);
// Plain CRC-8/MAXIM over a buffer (check value of "123456789" is 0xA1).
uint8_t crc8Maxim(const uint8_t *data, size_t length);
// The frame CRC: over bytes 1..length-3, with bit 7 set.
uint8_t Calc_CRC8(const uint8_t *frame, size_t length);

// Builds a 14- or 28-byte request. Parameters beyond the frame's room are dropped; missing
// ones are 0.
std::vector<uint8_t> buildCrc8Frame(uint8_t destination, uint8_t source, uint8_t command,
                                    const std::vector<uint8_t> &parameters,
                                    size_t length = kShortFrame);

// Sets STX, ETX and the CRC of a frame whose other bytes are filled.
void finishCrc8Frame(uint8_t *frame, size_t length);

} // namespace cmn
