/*
 * Turns fault specs into switches and answers the three calibration requests out of the board's
 * RAM. handle consults the switches on its way: silent before the request is looked at, the value
 * faults while the fields are packed, the function and length faults on the finished answer. RAM
 * is read and written with the true address and value, so an echo fault spoils only what the host
 * sees. The counters advance only for requests that get an answer.
 */
#include "calib_access.h"

#include <cstdlib>

namespace sim {

bool parseCalibFault(const std::string &spec, CalibFaults &f) {
    const auto eq = spec.find('=');
    const std::string name = spec.substr(0, eq);
    const std::string val = eq == std::string::npos ? "" : spec.substr(eq + 1);
    // Without '=' the value is empty and counts as on, so "calib-size" sets the fault and
    // "calib-size=off" clears it.
    const bool on = val != "off";
    if (name == "calib-none") {
        f = CalibFaults{};
    } else if (name == "calib-size") {
        f.wrongSize = on;
    } else if (name == "calib-addr") {
        f.wrongAddress = on;
    } else if (name == "calib-value") {
        f.wrongValue = on;
    } else if (name == "calib-func") {
        f.wrongFunction = on;
    } else if (name == "calib-short") {
        f.shortAnswer = on;
    } else if (name == "calib-silent") {
        f.silent = on;
    } else if (name == "calib-nostore") {
        f.noStore = on;
    } else if (name == "nvrange") {
        if (!on) {
            f.ranges.reset();
            return true;
        }
        const auto comma = val.find(',');
        if (comma == std::string::npos)
            return false;
        char *end = nullptr;
        // Base 0 takes hex as well as decimal. The first number has to stop exactly at the comma,
        // and f.ranges is set only after both numbers have passed.
        const unsigned long a = std::strtoul(val.c_str(), &end, 0);
        if (end != val.c_str() + comma)
            return false;
        const unsigned long b = std::strtoul(val.c_str() + comma + 1, &end, 0);
        // The comparison with the start of the second number catches "0x200,", which would
        // otherwise read as address 0.
        if (*end != '\0' || end == val.c_str() + comma + 1 || a > 0xFFFF || b > 0xFFFF)
            return false;
        f.ranges = std::make_pair(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
    } else {
        return false;
    }
    return true;
}

namespace {

// Most significant byte first: 0x1234 becomes 0x12, 0x34. Higher bits are dropped, so address
// 0xFFFF + 1 goes out as 0x0000.
void put16(std::vector<uint8_t> &d, uint32_t v) {
    d.push_back(static_cast<uint8_t>(v >> 8));
    d.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t> &d, uint32_t v) {
    put16(d, v >> 16);
    put16(d, v & 0xFFFF);
}

uint16_t addressOf(const RamLayout &layout, const char *name) {
    const RamVariable *v = layout.find(name);
    return v ? static_cast<uint16_t>(v->address) : 0;
}

} // namespace

bool CalibAccess::handle(uint8_t fn, const uint8_t *data, size_t n, DeviceRam &ram,
                         const RamLayout &layout, uint8_t &answerFunc,
                         std::vector<uint8_t> &answer) {
    if (fn != func::ReadValue && fn != func::WriteValue && fn != func::RangeAddresses)
        return false;
    if (faults.silent)
        return false;
    answer.clear();
    if (fn == func::RangeAddresses) {
        if (n < 1)
            return false;
        ++rangeQueries;
        uint16_t a = addressOf(layout, "_nvrange1");
        uint16_t b = addressOf(layout, "_nvrange2");
        if (faults.ranges) {
            a = faults.ranges->first;
            b = faults.ranges->second;
        }
        put16(answer, a);
        put16(answer, b);
    } else {
        // Width and address make three bytes; a write always adds four value bytes, however narrow
        // the variable.
        const size_t need = fn == func::ReadValue ? 3 : 7;
        if (n < need)
            return false;
        const int width = data[0];
        // The firmware knows widths of 1 to 4 bytes; anything else goes unanswered.
        if (width < 1 || width > 4)
            return false;
        const uint32_t address = static_cast<uint32_t>(data[1]) << 8 | data[2];
        uint32_t value = 0;
        if (fn == func::ReadValue) {
            ++reads;
            value = ram.read(address, width, order);
        } else {
            ++writes;
            value = static_cast<uint32_t>(data[3]) << 24 | static_cast<uint32_t>(data[4]) << 16 |
                    static_cast<uint32_t>(data[5]) << 8 | data[6];
            ram.write(address, width, value, order);
        }
        answer.push_back(static_cast<uint8_t>(faults.wrongSize ? width + 1 : width));
        put16(answer, faults.wrongAddress ? address + 1 : address);
        put32(answer, faults.wrongValue ? value ^ 1u : value);
    }
    if (faults.wrongFunction)
        answerFunc = static_cast<uint8_t>(fn + 1);
    // Runs last, on the packed answer: seven bytes become five, the four of a range answer two.
    if (faults.shortAnswer && answer.size() >= 2)
        answer.resize(answer.size() - 2);
    return true;
}

} // namespace sim
