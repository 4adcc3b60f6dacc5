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

int Clock::secondsOfDay() {
    LocalTime t = localTime();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

double RealClock::seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::delay(double seconds) {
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

} // namespace

LocalTime RealClock::localTime() {
    const std::tm tm = localTm(std::time(nullptr));
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

double RealClock::timeOfDay() {
    using namespace std::chrono;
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
    tm.tm_sec = start_.second + static_cast<int>(std::floor(now_));
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

} // namespace plat
