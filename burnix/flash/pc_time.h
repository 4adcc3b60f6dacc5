// Burnix's clock sampler: the PC clock split into its fields, plus the date and time texts
// that the flash log and the consoles show.
#pragma once

#include <string>

namespace plat {
class Clock;
}

namespace bz {

struct PcTime {
    int hour = 0, minute = 0, second = 0;
    int day = 1, month = 1, year = 2000;
    int year2000 = 0;     // year - 2000
    std::string dateText; // "15-Dez-2026"
    std::string timeText; // "08:03:09"
};

// German month abbreviation, "---" outside 1..12.
const char *GET_MONTHSTRING_FROM_NUMERIC(int month);

PcTime GET_PC_TIME_ALL_FORMAT(plat::Clock &clock);

} // namespace bz
