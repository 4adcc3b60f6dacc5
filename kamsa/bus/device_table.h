// The devices found on the bus and the one selected; every device command goes to
// netid_table[netid_index].
#pragma once

#include <cstdint>
#include <string>

namespace kamsa {

inline constexpr int kMaxDevices = 31;
inline constexpr int kMaxNetId = 246;

struct DeviceTable {
    uint8_t netid_table[255] = {}; // IDs in the order found; entries past the count keep old values
    uint8_t netid_count = 0;       // at most 31
    int netid_found = 0;           // found by the last search; those past 31 are not polled
    int netid_index = 0;           // selected device
    int max_netid = kMaxNetId;     // highest ID searched

    uint8_t selected() const {
        return netid_table[netid_index >= 0 && netid_index < 255 ? netid_index : 0];
    }
    // The entry of a found device with this ID (the last one if found twice), or -1; entries
    // past the count are leftovers of earlier searches and never match.
    int foundIndex(int id) const;
    // The found ID `steps` places above (or below) `current` in ascending order, stopping at
    // the ends; `current` itself need not have been found. Without devices: `current`.
    int stepFoundId(int current, int steps) const;
    // The found IDs in the order found, "1, 3, 8"; empty without devices.
    std::string foundIdList() const;
};

} // namespace kamsa
