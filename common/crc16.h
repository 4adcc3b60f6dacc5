// CRC-16/MODBUS as it goes into a Modbus RTU frame (low byte first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cmn {

uint16_t crc16Modbus(const uint8_t *data, size_t length);

// CRC over `length` bytes (0..255); yields the low and the high byte.
void ModRTU_CRC(const uint8_t *data, int length, uint8_t &low, uint8_t &high);

// Appends the CRC (low, high) after `length` bytes of `frame`; returns the new length.
int appendModbusCrc(uint8_t *frame, int length);

} // namespace cmn
