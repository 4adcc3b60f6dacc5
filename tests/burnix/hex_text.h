// Builds Intel HEX text for tests: data records of a chosen size, extended-linear-address
// records where the upper address changes, and single records with a chosen checksum.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// One record line (without line end). `checksumDelta` spoils the checksum when not 0.
inline std::string hexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t> &data,
                             int checksumDelta = 0) {
    std::vector<uint8_t> body{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address & 0xFF), type};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : body)
        sum += b;
    body.push_back(static_cast<uint8_t>((256 - sum % 256) % 256 + checksumDelta));
    std::string s = ":";
    char buf[3];
    for (uint8_t b : body) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

inline std::string elaRecord(uint16_t upper) {
    return hexRecord(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}

inline std::string eofRecord() {
    return ":00000001FF";
}

struct HexBlock {
    uint32_t address;
    std::vector<uint8_t> data;
};

// Records of `recordSize` bytes for each block; an extended-linear-address record precedes
// every change of the upper 16 address bits (and the first record when `leadingEla`).
inline std::string hexFile(const std::vector<HexBlock> &blocks, size_t recordSize = 16,
                           bool leadingEla = false, const char *lineEnd = "\n") {
    std::string out;
    long upper = leadingEla ? -1 : 0;
    for (const auto &b : blocks) {
        for (size_t off = 0; off < b.data.size(); off += recordSize) {
            const uint32_t a = b.address + static_cast<uint32_t>(off);
            if (static_cast<long>(a >> 16) != upper) {
                upper = a >> 16;
                out += elaRecord(static_cast<uint16_t>(upper)) + lineEnd;
            }
            const size_t n = std::min(recordSize, b.data.size() - off);
            std::vector<uint8_t> d(b.data.begin() + static_cast<long>(off),
                                   b.data.begin() + static_cast<long>(off + n));
            out += hexRecord(0x00, static_cast<uint16_t>(a & 0xFFFF), d) + lineEnd;
        }
    }
    out += eofRecord() + lineEnd;
    return out;
}

inline std::vector<uint8_t> bytesOf(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

} // namespace testsupport
