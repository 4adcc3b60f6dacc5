/*
 * Copies recorded frames into a limited number of slots and keeps counters per device beside them.
 * record() does both: once the slots are full it overwrites the oldest frame, while the counters
 * add up until clear(), so totals can cover more frames than can still be read. setClock() pairs a
 * clock reading with the time of day, from which timeOfDay() places later or earlier readings.
 */
#include "frame_ring.h"

#include <algorithm>
#include <cstdio>

namespace kamsa {

const char *frameOutcomeName(int outcome) {
    switch (outcome) {
    case 0:
        return "valid";
    case -1:
        return "nothing";
    case 1:
        return "short";
    case 2:
        return "CRC";
    case 3:
        return "count";
    case 4:
        return "address";
    case kFrameStale:
        return "stale";
    case kFrameSentOnly:
        return "sent";
    case kFrameRefused:
        return "refused";
    default:
        return "?";
    }
}

uint64_t DeviceCounters::failureTotal() const {
    uint64_t n = 0;
    for (uint64_t f : failures)
        n += f;
    return n;
}

FrameRing::FrameRing(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
    // The slots are reserved once; pages are only touched as frames come in.
    slots_.reserve(capacity_);
}

void FrameRing::setClock(plat::Clock *clock) {
    clock_ = clock;
    if (clock_) {
        anchorClock_ = clock_->seconds();
        anchorDay_ = clock_->timeOfDay();
    }
}

// Clock 100 paired with 86390 s puts clock 120 at 86410, which wraps to 10 s after midnight. fmod
// keeps the sign, so a time before the previous midnight needs a day added.
double FrameRing::timeOfDay(double at) const {
    double t = std::fmod(anchorDay_ + (at - anchorClock_), 86400.0);
    return t < 0 ? t + 86400.0 : t;
}

void FrameRing::record(const FrameRecord &f) {
    // slots_ holds min(end_, capacity_) entries: frame n lives in slot n % capacity_.
    FrameEntry *e = slots_.size() < capacity_ ? &slots_.emplace_back() : &slots_[end_ % capacity_];
    e->number = end_++;
    // With capacity 4, the fifth frame (number 4) has overwritten slot 0, so begin_ moves to 1.
    if (end_ - begin_ > capacity_)
        begin_ = end_ - capacity_;
    e->at = f.at;
    e->firstAfter = f.firstAfter;
    e->lastAfter = f.lastAfter;
    e->bytes.assign(f.bytes, f.bytes + (f.bytes ? f.length : 0));
    // The clamp also keeps the failures index below within 0 to 8.
    e->outcome = static_cast<int8_t>(std::clamp(f.outcome, kFrameOutcomeMin, kFrameOutcomeMax));
    e->device = f.device;
    e->function = f.function;
    e->direction = f.direction;
    e->protocol = f.protocol;
    e->retry = f.retry;

    seen_[f.device] = true;
    DeviceCounters &c = counters_[f.device];
    if (f.direction == FrameDirection::Sent) {
        ++c.requests;
        if (f.retry)
            ++c.retries;
        return;
    }
    if (e->outcome == 0) {
        ++c.answers;
        // One NaN would spoil the sum for good, so an untimed answer counts as an answer but not
        // in the mean.
        if (!std::isnan(f.lastAfter)) {
            c.answerTimeSum += f.lastAfter;
            ++c.answerTimes;
            c.answerTimeMax = std::max(c.answerTimeMax, f.lastAfter);
        }
    } else if (frameOutcomeFailed(e->outcome)) {
        ++c.failures[e->outcome - kFrameOutcomeMin];
    }
}

// The slots stay filled but lie outside begin_ to end_. Keeping end_ preserves the match between
// frame number and slot.
void FrameRing::clear() {
    begin_ = end_;
    counters_ = {};
    seen_ = {};
}

std::vector<uint8_t> FrameRing::devices() const {
    std::vector<uint8_t> d;
    for (int i = 0; i < 256; ++i)
        if (seen_[i])
            d.push_back(static_cast<uint8_t>(i));
    return d;
}

std::string timeOfDayText(double s) {
    // Rounding can reach a full day: 86399.9996 s becomes 86400000 ms, which the modulo turns into
    // 00:00:00.000.
    long ms = std::lround(s * 1000.0) % (86400L * 1000);
    if (ms < 0)
        ms += 86400L * 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

} // namespace kamsa
