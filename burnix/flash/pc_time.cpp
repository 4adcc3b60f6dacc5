/*
 * Turns one reading of the PC clock into separate fields and ready-made German date and time
 * texts.
 */
#include "pc_time.h"

#include "platform/clock.h"

#include <cstdio>

namespace bz {

const char *GET_MONTHSTRING_FROM_NUMERIC(int month) {
    static const char *const names[] = {"Jan", "Feb", "März", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sept", "Okt", "Nov", "Dez"};
    if (month < 1 || month > 12)
        return "---";
    return names[month - 1];
}

PcTime GET_PC_TIME_ALL_FORMAT(plat::Clock &clock) {
    // Read just once, so that fields and texts describe the same moment.
    plat::LocalTime t = clock.localTime();
    PcTime p;
    p.hour = t.hour;
    p.minute = t.minute;
    p.second = t.second;
    p.day = t.day;
    p.month = t.month;
    p.year = t.year;
    p.year2000 = t.year - 2000;
    char buf[64];
    // The width of two is a minimum: day 5 becomes "05", while the year 2026 keeps its four
    // digits.
    std::snprintf(buf, sizeof buf, "%02d%s%s%s%02d", p.day, "-",
                  GET_MONTHSTRING_FROM_NUMERIC(p.month), "-", p.year);
    p.dateText = buf;
    std::snprintf(buf, sizeof buf, "%02d%s%02d%s%02d", p.hour, ":", p.minute, ":", p.second);
    p.timeText = buf;
    return p;
}

} // namespace bz
