/*
 * Turns a raw byte stream into checked frames for the device simulations and builds the frames
 * they send back. feed keeps leftover bytes between calls, so a frame may arrive in pieces;
 * sendLegacy is the last step for outgoing bytes, where faults are applied.
 */
#include "legacy_frames.h"

#include "common/crc8_frame.h"

#include <algorithm>

namespace sim {

void LegacyFrameAssembler::feed(const uint8_t *data, size_t length, double t,
                                const std::function<void(const std::vector<uint8_t> &)> &take) {
    if (lastByte_ >= 0 && t - lastByte_ > kFrameGap + 0.05)
        assembly_.clear(); // silence ends a half-received frame
    lastByte_ = t;
    assembly_.insert(assembly_.end(), data, data + length);
    while (!assembly_.empty()) {
        if (assembly_[0] != cmn::kStx) {
            assembly_.erase(assembly_.begin());
            continue;
        }
        if (assembly_.size() < 4)
            break;
        // The count leaves out 5 bytes of the frame: 23 stands for 28 bytes. Below 8 the fields
        // that handlers read would be missing, so such an STX is skipped.
        const size_t need = static_cast<size_t>(assembly_[3]) + 5;
        if (need < 8) {
            assembly_.erase(assembly_.begin());
            continue;
        }
        if (assembly_.size() < need)
            break;
        std::vector<uint8_t> f(assembly_.begin(), assembly_.begin() + static_cast<long>(need));
        const bool whole =
            f[need - 1] == cmn::kEtx && f[need - 2] == cmn::Calc_CRC8(f.data(), need);
        if (!whole) {
            // Only one byte goes, since a real frame may begin inside the corrupt one.
            assembly_.erase(assembly_.begin()); // resynchronise on the next STX
            ++framesRejected;
            continue;
        }
        assembly_.erase(assembly_.begin(), assembly_.begin() + static_cast<long>(need));
        if (f[1] != address_ || f[2] != kLegacyPc) {
            ++framesRejected;
            continue;
        }
        take(f);
    }
}

std::vector<uint8_t> legacyFrame(uint8_t destination, uint8_t source, uint8_t code,
                                 const std::vector<uint8_t> &data) {
    std::vector<uint8_t> f(6 + data.size() + 2, 0);
    f[1] = destination;
    f[2] = source;
    f[3] = static_cast<uint8_t>(f.size() - 5);
    f[4] = 0x00;
    f[5] = code;
    std::copy(data.begin(), data.end(), f.begin() + 6);
    cmn::finishCrc8Frame(f.data(), f.size());
    return f;
}

void sendLegacy(const ModbusFaults &faults, std::vector<uint8_t> bytes, double at,
                std::vector<Transmission> &out) {
    if (faults.silent)
        return;
    // The CRC byte is altered before bytes are dropped, while it still sits second from the end;
    // stray bytes come last, so dropping cannot remove them.
    if (faults.corruptCrc && bytes.size() >= 2)
        bytes[bytes.size() - 2] ^= 0x5A;
    for (int i = 0; i < faults.dropBytes && !bytes.empty(); ++i)
        bytes.pop_back();
    bytes.insert(bytes.end(), faults.stray.begin(), faults.stray.end());
    out.push_back({at + faults.lateBy, std::move(bytes)});
}

} // namespace sim
