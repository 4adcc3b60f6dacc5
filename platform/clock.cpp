/*
 * Turns local time into texts and second counts, and supplies a clock on the system's time and one
 * that moves only by calls. Both get their local time through localTimeWithOffset, which works out
 * the distance from UTC itself. The real clock measures seconds() on the steady clock, so its
 * values can't be compared with the time of day.
 */
#include "clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

namespace plat {

std::string Clock::timeStr() {
    LocalTime t = localTime();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string Clock::dateStr() {
    LocalTime t = localTime();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

// 08:30:05 gives 28800 + 1800 + 5 = 30605.
int Clock::secondsOfDay() {
    LocalTime t = localTime();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

double RealClock::seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::delay(double seconds) {
    // Waits of zero or less return at once; delayUntil() relies on this when its moment has
    // passed.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

std::tm localTm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::tm utcTm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
    // Years start in March here, which puts the leap day last; January and February count to the
    // year before.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years too.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 era is 4 and doe 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The local time of `t` with its distance from UTC, taken from the two broken-down times of
// the same moment (portable: no tm_gmtoff on Windows).
LocalTime localTimeWithOffset(std::time_t t) {
    const std::tm l = localTm(t);
    const std::tm u = utcTm(t);
    // Counting the days in keeps the difference right across midnight: 00:30 local against 23:30
    // UTC the day before gives +60, not -1380.
    const long local =
        daysFromCivil(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday) * 1440 + l.tm_hour * 60 + l.tm_min;
    const long utc =
        daysFromCivil(u.tm_year + 1900, u.tm_mon + 1, u.tm_mday) * 1440 + u.tm_hour * 60 + u.tm_min;
    return {l.tm_year + 1900,
            l.tm_mon + 1,
            l.tm_mday,
            l.tm_hour,
            l.tm_min,
            l.tm_sec,
            static_cast<int>(local - utc)};
}

} // namespace

LocalTime RealClock::localTime() {
    return localTimeWithOffset(std::time(nullptr));
}

double RealClock::timeOfDay() {
    using namespace std::chrono;
    // Whole seconds and fraction come from one reading, so no second boundary can fall between
    // them.
    const auto now = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(now);
    const std::tm tm = localTm(whole);
    const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + fraction;
}

double ManualClock::timeOfDay() {
    return start_.hour * 3600 + start_.minute * 60 + start_.second + std::fmod(now_, 86400.0);
}

void ManualClock::delay(double seconds) {
    if (seconds > 0)
        now_ += seconds;
}

void ManualClock::advance(double seconds) {
    if (seconds > 0)
        now_ += seconds;
}

LocalTime ManualClock::localTime() {
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    // May go far past 59, as mktime carries the excess into minutes, hours and date: 08:00:00 with
    // now_ at 3725.9 becomes 09:02:05.
    tm.tm_sec = start_.second + static_cast<int>(std::floor(now_));
    // Lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return localTimeWithOffset(std::mktime(&tm));
}

} // namespace plat
