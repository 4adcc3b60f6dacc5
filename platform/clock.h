// Time as the programs use it: seconds as a real number, blocking waits, time-of-day texts.
#pragma once

#include <string>

namespace plat {

struct LocalTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // Minutes east of UTC at that moment (+60 for CET, +120 for CEST).
    int utcOffsetMinutes = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary origin.
    virtual double seconds() = 0;
    // Blocks the calling thread; no events run meanwhile.
    virtual void delay(double seconds) = 0;
    // Blocks until seconds() reaches `t` (returns at once when it has).
    virtual void delayUntil(double t) { delay(t - seconds()); }
    virtual LocalTime localTime() = 0;
    // Seconds since midnight with their fraction (frame time stamps).
    virtual double timeOfDay() { return secondsOfDay(); }

    // "hh:mm:ss"
    std::string timeStr();
    // "MM-DD-YYYY"
    std::string dateStr();
    // Seconds since midnight.
    int secondsOfDay();
};

class RealClock : public Clock {
public:
    double seconds() override;
    void delay(double seconds) override;
    LocalTime localTime() override;
    double timeOfDay() override;
};

// A clock that only moves when told to; delay() moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(LocalTime start = {2026, 12, 15, 8, 0, 0}) : start_(start) {}
    double seconds() override { return now_; }
    void delay(double seconds) override;
    void delayUntil(double t) override {
        if (t > now_)
            now_ = t;
    }
    LocalTime localTime() override;
    double timeOfDay() override;
    void advance(double seconds);
    void set(double now) { now_ = now; }

private:
    double now_ = 0.0;
    LocalTime start_;
};

} // namespace plat
