// Answer frames as a MERO or ZILO device sends them, for decoder tests.
#pragma once

#include "common/crc8_frame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testsupport {

// STX, PC, device, count, 0, `code`, `data`, CRC-8, ETX.
inline std::vector<uint8_t> answerFrame(uint8_t code, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> f(6 + data.size() + 2, 0);
    f[1] = 0xF0;
    f[2] = 0xC0;
    f[3] = static_cast<uint8_t>(f.size() - 5);
    f[5] = code;
    std::copy(data.begin(), data.end(), f.begin() + 6);
    cmn::finishCrc8Frame(f.data(), f.size());
    return f;
}

} // namespace testsupport
