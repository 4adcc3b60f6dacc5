// The calibration access of a simulated control board: reading and writing single values of
// its RAM (0x72, 0x71), the addresses of the firmware's two calibration ranges (0x75), and
// the copy of the RAM that the store command keeps for the next restart.
//
// A read answers the datasize, the address and four value bytes, most significant first; a
// value narrower than four bytes is read from RAM in the board's byte order and sent
// zero-extended. A write stores the value's low `datasize` bytes and echoes the request.
#pragma once

#include "ram.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

namespace func {
inline constexpr uint8_t WriteValue = 0x71;
inline constexpr uint8_t ReadValue = 0x72;
inline constexpr uint8_t RangeAddresses = 0x75;
} // namespace func

// Ways the calibration access misbehaves on request.
struct CalibFaults {
    bool wrongSize = false;     // echoes datasize + 1
    bool wrongAddress = false;  // echoes address + 1
    bool wrongValue = false;    // echoes (or reads) the value with its lowest bit flipped
    bool wrongFunction = false; // answers with the next function code
    bool shortAnswer = false;   // leaves out the last two data bytes of the answer
    bool silent = false;        // never answers the three requests
    bool noStore = false;       // never answers (nor does) the store into the EEPROM
    // Range addresses reported instead of those of the map (another firmware build).
    std::optional<std::pair<uint16_t, uint16_t>> ranges;
};

// Parses "calib-size", "calib-addr", "calib-value", "calib-func", "calib-short",
// "calib-silent", "calib-nostore", "nvrange=0x200,0x210" and "calib-none" into `faults`;
// false for anything else.
bool parseCalibFault(const std::string &spec, CalibFaults &faults);

// The valid calibration-access fault specs, for messages.
inline constexpr const char *kCalibFaultSpecs =
    "calib-size, calib-addr, calib-value, calib-func, calib-short, calib-silent, "
    "calib-nostore, nvrange=ADDR1,ADDR2, calib-none (=off turns one off)";

class CalibAccess {
public:
    CalibFaults faults;
    ByteOrder order = ByteOrder::BigEndian;
    // The RAM a restart comes back with.
    DeviceRam stored;

    // Answers a calibrator request. False when `fn` is none of the three, or when the board
    // stays silent; otherwise fills the answer.
    bool handle(uint8_t fn, const uint8_t *data, size_t n, DeviceRam &ram, const RamLayout &layout,
                uint8_t &answerFunc, std::vector<uint8_t> &answer);

    void store(const DeviceRam &ram) { stored = ram; }
    void restore(DeviceRam &ram) const { ram = stored; }

    // Statistics for tests.
    int reads = 0;
    int writes = 0;
    int rangeQueries = 0;
};

} // namespace sim
