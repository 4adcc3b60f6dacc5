// The devices found on the bus and the one selected; every device command goes to
// netid_table[netid_index].
#pragma once

#include <cstdint>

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
};

} // namespace kamsa
