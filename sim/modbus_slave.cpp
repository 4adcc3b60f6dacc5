/*
 * Parses textual fault settings and runs the receive and answer path of a simulated Modbus slave.
 * onHostBytes collects bytes and cuts frames by their length byte, processFrame checks CRC and
 * address, handle fills in the answer, and sendAnswer frames it and applies the faults. assembly_
 * and lastByte_ carry a half-received frame from one call to the next, until silence or a raw
 * exchange discards it.
 */
#include "modbus_slave.h"

#include <cmath>
#include <cstdlib>

#include "common/crc16.h"

#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// A whole decimal number lo..hi, nothing else.
bool wholeNumber(const std::string &text, int lo, int hi, int &out) {
    // At most six digits keep strtol well inside the range of long; signs and blanks are refused,
    // leading zeros pass.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

bool parseSeconds(const std::string &text, double &out) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end check refuses text such as 1.2.3 or a lone dot, which strtod does not consume fully;
    // out is written only on success.
    if (*end != '\0' || !std::isfinite(v) || v < 0.0 || v > kMaxFaultDelay)
        return false;
    out = v;
    return true;
}

bool parseFault(const std::string &spec, ModbusFaults &faults) {
    const auto eq = spec.find('=');
    const std::string name = spec.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string val = hasValue ? spec.substr(eq + 1) : "";
    const bool off = val == "off";
    // A switch takes no value but "off" (or "on").
    auto onOff = [&](bool &field) {
        // A bare name switches on; an empty value after the equals sign is refused.
        if (hasValue && val != "on" && !off)
            return false;
        field = !off;
        return true;
    };
    ModbusFaults f = faults; // only a valid spec changes anything
    if (name == "none" && !hasValue) {
        f = ModbusFaults{};
    } else if (name == "silent") {
        if (!onOff(f.silent))
            return false;
    } else if (name == "crc") {
        if (!onOff(f.corruptCrc))
            return false;
    } else if (name == "late") {
        if (off)
            f.lateBy = 0.0;
        else if (!parseSeconds(val, f.lateBy))
            return false;
    } else if (name == "from") {
        if (off)
            f.answerFrom = -1;
        else if (!wholeNumber(val, 0, 255, f.answerFrom))
            return false;
    } else if (name == "stray") {
        f.stray.clear();
        if (!off) {
            std::stringstream ss(val);
            std::string item;
            // Each item is one or two hex digits: 0A,ff gives two bytes. An empty item between
            // commas fails the whole spec, but getline yields none after a trailing comma.
            while (std::getline(ss, item, ',')) {
                if (item.empty() || item.size() > 2 ||
                    item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return false;
                f.stray.push_back(static_cast<uint8_t>(std::strtoul(item.c_str(), nullptr, 16)));
            }
            if (f.stray.empty())
                return false;
        }
    } else if (name == "drop") {
        if (off)
            f.dropBytes = 0;
        else if (!wholeNumber(val, 0, 255, f.dropBytes))
            return false;
    } else {
        return false;
    }
    faults = f;
    return true;
}

void ModbusSlave::onHostBytes(const uint8_t *data, size_t length, double t,
                              std::vector<Transmission> &out) {
    // takeRaw gets the bytes first; if it claims them, a half-received frame is dropped so that
    // later bytes cannot be joined to it.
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
        // Address, function, length and two CRC bytes surround the data: a length of 4 needs 9
        // bytes.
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
    // Counted before handle runs, so requests that it leaves unanswered count too.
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
    // Computed over the possibly replaced address, so a wrong sender alone does not spoil the CRC.
    cmn::ModRTU_CRC(f.data(), static_cast<int>(f.size()), lo, hi);
    if (faults.corruptCrc)
        lo ^= 0x5A;
    f.push_back(lo);
    f.push_back(hi);
    // A drop count beyond the frame length just empties it; stray bytes are added afterwards and
    // so are not dropped.
    for (int i = 0; i < faults.dropBytes && !f.empty(); ++i)
        f.pop_back();
    f.insert(f.end(), faults.stray.begin(), faults.stray.end());
    out.push_back({t + responseLatency + faults.lateBy, std::move(f)});
}

} // namespace sim
