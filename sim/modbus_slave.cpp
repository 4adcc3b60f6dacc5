#include "modbus_slave.h"

#include "common/crc16.h"

#include <cstdlib>
#include <sstream>

namespace sim {

bool parseFault(const std::string &spec, ModbusFaults &f) {
    auto eq = spec.find('=');
    std::string name = spec.substr(0, eq);
    std::string val = eq == std::string::npos ? "" : spec.substr(eq + 1);
    if (name == "none") {
        f = ModbusFaults{};
    } else if (name == "silent") {
        f.silent = val != "off";
    } else if (name == "late") {
        f.lateBy = val == "off" ? 0.0 : std::strtod(val.c_str(), nullptr);
    } else if (name == "crc") {
        f.corruptCrc = val != "off";
    } else if (name == "from") {
        f.answerFrom = val == "off" ? -1 : std::atoi(val.c_str()) & 0xFF;
    } else if (name == "stray") {
        f.stray.clear();
        if (val != "off") {
            std::stringstream ss(val);
            std::string item;
            while (std::getline(ss, item, ','))
                if (!item.empty())
                    f.stray.push_back(static_cast<uint8_t>(std::strtoul(item.c_str(), nullptr, 16)));
        }
    } else if (name == "drop") {
        f.dropBytes = val == "off" ? 0 : std::atoi(val.c_str());
    } else {
        return false;
    }
    return true;
}

void ModbusSlave::onHostBytes(const uint8_t *data, size_t length, double t,
                              std::vector<Transmission> &out) {
    if (takeRaw(data, length, t, out)) {
        assembly_.clear();
        lastByte_ = t;
        return;
    }
    if (lastByte_ >= 0 && t - lastByte_ > kFrameGap + 0.05)
        assembly_.clear(); // silence on the line ends any half-received frame
    lastByte_ = t;
    assembly_.insert(assembly_.end(), data, data + length);
    while (assembly_.size() >= 3) {
        size_t need = static_cast<size_t>(assembly_[2]) + 5;
        if (assembly_.size() < need)
            break;
        std::vector<uint8_t> frame(assembly_.begin(), assembly_.begin() + static_cast<long>(need));
        assembly_.erase(assembly_.begin(), assembly_.begin() + static_cast<long>(need));
        processFrame(frame, t, out);
    }
}

void ModbusSlave::processFrame(const std::vector<uint8_t> &frame, double t,
                               std::vector<Transmission> &out) {
    const size_t n = frame.size();
    uint8_t lo = 0, hi = 0;
    cmn::ModRTU_CRC(frame.data(), static_cast<int>(n - 2), lo, hi);
    if (lo != frame[n - 2] || hi != frame[n - 1])
        return; // corrupt: a device stays silent
    if (!accepts(frame[0]) || deaf(t))
        return;
    ++framesHandled;
    uint8_t func = frame[1];
    std::vector<uint8_t> answer;
    if (!handle(frame[0], frame[1], frame.data() + 3, frame[2], t, func, answer))
        return;
    sendAnswer(func, answer, t, out);
}

void ModbusSlave::sendAnswer(uint8_t func, const std::vector<uint8_t> &answer, double t,
                             std::vector<Transmission> &out) {
    if (faults.silent)
        return;
    std::vector<uint8_t> f;
    f.push_back(faults.answerFrom >= 0 ? static_cast<uint8_t>(faults.answerFrom) : id_);
    f.push_back(func);
    f.push_back(static_cast<uint8_t>(answer.size()));
    f.insert(f.end(), answer.begin(), answer.end());
    uint8_t lo = 0, hi = 0;
    cmn::ModRTU_CRC(f.data(), static_cast<int>(f.size()), lo, hi);
    if (faults.corruptCrc)
        lo ^= 0x5A;
    f.push_back(lo);
    f.push_back(hi);
    for (int i = 0; i < faults.dropBytes && !f.empty(); ++i)
        f.pop_back();
    f.insert(f.end(), faults.stray.begin(), faults.stray.end());
    out.push_back({t + responseLatency + faults.lateBy, std::move(f)});
}

} // namespace sim
