// The frame ring: every frame on the link, kept for the frame inspector and the command
// line's frame files. The link (and any other writer of the port) calls record() after each
// frame; that is a copy into a slot of a ring sized once, so recording goes on all the time
// at no cost worth measuring, and readers look at the ring on their own schedule.
//
// Frames are numbered from 0 in the order recorded; the ring keeps the newest `capacity`
// of them, so a reader remembers the number it has read up to and asks for what came since.
#pragma once

#include "platform/clock.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kamsa {

// Outcomes of a frame beyond the link's frame_status values (-1 .. 4, link.h).
inline constexpr int kFrameStale = 5;    // bytes found waiting before a request: a late answer
inline constexpr int kFrameSentOnly = 6; // a request that expects no answer
inline constexpr int kFrameRefused = 7;  // a stream frame whose header was refused
inline constexpr int kFrameOutcomeMin = -1;
inline constexpr int kFrameOutcomeMax = 7;
inline constexpr int kFrameOutcomeCount = kFrameOutcomeMax - kFrameOutcomeMin + 1;

// "valid", "nothing", "short", "CRC", "count", "address", "stale", "sent", "refused"
const char *frameOutcomeName(int outcome);
// Whether the outcome is a failure of the exchange.
inline bool frameOutcomeFailed(int outcome) {
    return outcome != 0 && outcome != kFrameSentOnly;
}

enum class FrameDirection : uint8_t { Sent, Received };
// Modbus RTU frames of the device commands, or the CRC-8 framed debugger commands and
// measurement stream.
enum class FrameProtocol : uint8_t { Modbus, Framed };

inline constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

// What a writer hands to record(). Times are seconds of the writer's clock.
struct FrameRecord {
    FrameProtocol protocol = FrameProtocol::Modbus;
    FrameDirection direction = FrameDirection::Sent;
    // The device the exchange is with: the request's address, for its answer as well (an
    // answer from another address counts against the device that was asked).
    uint8_t device = 0;
    uint8_t function = 0;
    int outcome = 0;
    // A sent frame: when it was written. A received frame: its first byte, or the end of the
    // wait when nothing came.
    double at = 0.0;
    // Received frames: seconds from the last byte sent to the first and the last byte
    // received (kNoTime when unknown).
    double firstAfter = kNoTime;
    double lastAfter = kNoTime;
    // The second attempt of an exchange (both its frames).
    bool retry = false;
    const uint8_t *bytes = nullptr;
    size_t length = 0;
};

struct FrameEntry {
    uint64_t number = 0;
    double at = 0.0;
    double firstAfter = kNoTime;
    double lastAfter = kNoTime;
    std::vector<uint8_t> bytes;
    int8_t outcome = 0;
    uint8_t device = 0;
    uint8_t function = 0;
    FrameDirection direction = FrameDirection::Sent;
    FrameProtocol protocol = FrameProtocol::Modbus;
    bool retry = false;
};

// Counters of one device since the start or the last clear.
struct DeviceCounters {
    uint64_t requests = 0; // frames sent to it, retries included
    uint64_t retries = 0;
    uint64_t answers = 0; // valid answers
    // Failures by outcome, indexed by outcome - kFrameOutcomeMin.
    std::array<uint64_t, kFrameOutcomeCount> failures{};
    // Time to the last byte of its valid answers, seconds.
    double answerTimeSum = 0.0;
    uint64_t answerTimes = 0;
    double answerTimeMax = 0.0;

    uint64_t failuresOf(int outcome) const { return failures[outcome - kFrameOutcomeMin]; }
    uint64_t failureTotal() const;
    double answerTimeMean() const {
        return answerTimes ? answerTimeSum / static_cast<double>(answerTimes) : kNoTime;
    }
};

class FrameRing {
public:
    static constexpr size_t kDefaultCapacity = 100000;

    explicit FrameRing(size_t capacity = kDefaultCapacity);

    // Gives the clock whose seconds the frames carry; frames then also have a time of day.
    void setClock(plat::Clock *clock);

    void record(const FrameRecord &frame);
    // Forgets every frame and counter; numbering goes on.
    void clear();

    size_t capacity() const { return capacity_; }
    // Number of the oldest frame kept and one past the newest.
    uint64_t begin() const { return begin_; }
    uint64_t end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    // Frame `number`, begin() <= number < end().
    const FrameEntry &at(uint64_t number) const { return slots_[number % capacity_]; }

    const DeviceCounters &counters(uint8_t device) const { return counters_[device]; }
    // Devices with frames since the start or the last clear, in ascending order.
    std::vector<uint8_t> devices() const;

    // Seconds since midnight at clock time `at` (with its fraction).
    double timeOfDay(double at) const;

private:
    size_t capacity_;
    std::vector<FrameEntry> slots_;
    uint64_t begin_ = 0;
    uint64_t end_ = 0;
    std::array<DeviceCounters, 256> counters_{};
    std::array<bool, 256> seen_{};
    plat::Clock *clock_ = nullptr;
    double anchorClock_ = 0.0;
    double anchorDay_ = 0.0;
};

// "hh:mm:ss.mmm" for seconds since midnight.
std::string timeOfDayText(double secondsOfDay);

} // namespace kamsa
