/*
 * Models the shared line in simulated time. schedule() turns the devices' transmissions into bytes
 * with arrival times in line_, and advance() counts how many at its front have arrived. take() and
 * dropArrived() remove bytes from that front only, so they and available() reflect the time of the
 * last advance().
 */
#include "sim_bus.h"

#include <algorithm>

namespace sim {

void SimBus::schedule(std::vector<Transmission> &out) {
    std::stable_sort(out.begin(), out.end(), [](const Transmission &a, const Transmission &b) {
        return a.start < b.start;
    });
    const double bt = byteTime();
    for (auto &tx : out) {
        // Answers queue rather than collide: on a free line, two one-byte answers both due at 1 s
        // arrive about 0.174 ms and 0.347 ms later.
        double t = std::max(tx.start, lineFreeAt_);
        for (uint8_t b : tx.bytes) {
            t += bt;
            line_.push_back({t, b});
        }
        lineFreeAt_ = t;
    }
    out.clear();
}

void SimBus::hostWrite(const uint8_t *data, size_t length, double t) {
    if (length == 0)
        return;
    // Device events due by `t` come before the new bytes are heard.
    advance(t);
    const double done = t + byteTime() * static_cast<double>(length);
    std::vector<Transmission> out;
    for (auto &d : devices_)
        d->onHostBytes(data, length, done, out);
    schedule(out);
    advance(t);
}

void SimBus::advance(double t) {
    // Time never runs backwards; an earlier `t` polls the devices at now_ again.
    if (t > now_)
        now_ = t;
    std::vector<Transmission> out;
    for (auto &d : devices_)
        d->poll(now_, out);
    if (!out.empty())
        schedule(out);
    while (arrivedCount_ < line_.size() && line_[arrivedCount_].arrival <= now_ + 1e-12)
        ++arrivedCount_;
}

size_t SimBus::take(uint8_t *data, size_t length) {
    size_t n = std::min(length, arrivedCount_);
    for (size_t i = 0; i < n; ++i) {
        data[i] = line_.front().byte;
        line_.pop_front();
    }
    arrivedCount_ -= n;
    return n;
}

void SimBus::dropArrived() {
    for (size_t i = 0; i < arrivedCount_; ++i)
        line_.pop_front();
    arrivedCount_ = 0;
}

std::optional<double> SimBus::nextEvent() const {
    std::optional<double> best;
    if (arrivedCount_ < line_.size())
        best = line_[arrivedCount_].arrival;
    for (const auto &d : devices_) {
        auto w = d->nextWake();
        if (w && (!best || *w < *best))
            best = w;
    }
    return best;
}

std::optional<double> SimBus::burstEnd() const {
    if (arrivedCount_ >= line_.size())
        return std::nullopt;
    // The burst ends where the gap to the next byte exceeds two byte times.
    const double gap = std::max(2.0 * byteTime(), 1e-6);
    // With wire timing off two byte times are 0, so the floor of 1 microsecond decides which bytes
    // belong together.
    size_t i = arrivedCount_;
    while (i + 1 < line_.size() && line_[i + 1].arrival - line_[i].arrival <= gap)
        ++i;
    return line_[i].arrival;
}

} // namespace sim
