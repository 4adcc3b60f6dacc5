/*
 * Computes the CRC bit by bit, then splits it into the two bytes that appendModbusCrc stores
 * behind the data.
 */
#include "crc16.h"

namespace cmn {

uint16_t crc16Modbus(const uint8_t *data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

void ModRTU_CRC(const uint8_t *data, int length, uint8_t &low, uint8_t &high) {
    if (length < 0)
        length = 0;
    if (length > 255)
        length = 255;
    uint16_t crc = crc16Modbus(data, static_cast<size_t>(length));
    low = static_cast<uint8_t>(crc & 0xFF);
    high = static_cast<uint8_t>(crc >> 8);
}

int appendModbusCrc(uint8_t *frame, int length) {
    // The buffer needs room for length + 2 bytes: with length 6 the CRC lands at indexes 6 and 7.
    ModRTU_CRC(frame, length, frame[length], frame[length + 1]);
    return length + 2;
}

} // namespace cmn
