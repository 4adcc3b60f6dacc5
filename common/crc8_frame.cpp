/*
 * Builds request frames and seals them. buildCrc8Frame lays out addresses, count, command and
 * parameters; finishCrc8Frame then adds the delimiters and the CRC.
 */
#include "crc8_frame.h"

namespace cmn {

uint8_t crc8MaximStep(uint8_t crc, uint8_t byte) {
    for (int i = 0; i < 8; ++i) {
        if ((crc ^ byte) & 0x01)
            crc = static_cast<uint8_t>((crc >> 1) ^ 0x8C);
        else
            crc = static_cast<uint8_t>(crc >> 1);
        byte = static_cast<uint8_t>(byte >> 1);
    }
    return crc;
}

uint8_t crc8Maxim(const uint8_t *data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = crc8MaximStep(crc, data[i]);
    return crc;
}

uint8_t Calc_CRC8(const uint8_t *frame, size_t length) {
    // Guards the unsigned length - 3 below, which would wrap around for lengths under 3.
    if (length < 4)
        return 0x80;
    return static_cast<uint8_t>(crc8Maxim(frame + 1, length - 3) | 0x80);
}

void finishCrc8Frame(uint8_t *frame, size_t length) {
    if (length < 4)
        return;
    frame[0] = kStx;
    frame[length - 1] = kEtx;
    frame[length - 2] = Calc_CRC8(frame, length);
}

std::vector<uint8_t> buildCrc8Frame(uint8_t destination, uint8_t source, uint8_t command,
                                    const std::vector<uint8_t> &parameters, size_t length) {
    // Eight bytes just hold the six leading bytes, CRC and ETX, with no parameters.
    if (length < 8)
        length = 8;
    std::vector<uint8_t> f(length, 0);
    f[1] = destination;
    f[2] = source;
    f[3] = static_cast<uint8_t>(length - 5);
    f[4] = 0x00;
    f[5] = command;
    // Stops before the CRC's place: 14 bytes leave indexes 6 to 11, so six parameters fit.
    for (size_t i = 0; i < parameters.size() && 6 + i < length - 2; ++i)
        f[6 + i] = parameters[i];
    finishCrc8Frame(f.data(), length);
    return f;
}

} // namespace cmn
