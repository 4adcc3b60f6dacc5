// A simulated RS-485 bus: devices hear every byte the host sends and put their answers on
// the one line, where they arrive at the host at the pace of the baud rate.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

inline constexpr double kBaud = 57600.0;
inline constexpr double kBitsPerByte = 10.0;
// Silence on the line after which a device drops a half-received frame.
inline constexpr double kFrameGap = 0.015;

// What a device puts on the line: `bytes`, starting no earlier than `start`.
struct Transmission {
    double start = 0.0;
    std::vector<uint8_t> bytes;
};

class SimDevice {
public:
    virtual ~SimDevice() = default;
    // Bytes from the host; the last of them has fully arrived at time `t`.
    virtual void onHostBytes(const uint8_t *data, size_t length, double t,
                             std::vector<Transmission> &out) = 0;
    // Time passes: a device may send on its own (streams) or change state.
    virtual void poll(double t, std::vector<Transmission> &out) {}
    // The next time at which poll() would do something, if any.
    virtual std::optional<double> nextWake() const { return std::nullopt; }
};

class SimBus {
public:
    SimBus() = default;
    SimBus(const SimBus &) = delete;
    SimBus &operator=(const SimBus &) = delete;

    void add(std::shared_ptr<SimDevice> device) { devices_.push_back(std::move(device)); }
    const std::vector<std::shared_ptr<SimDevice>> &devices() const { return devices_; }

    // Emulate the wire time of each byte (on by default).
    void setWireTiming(bool on) { wireTiming_ = on; }
    bool wireTiming() const { return wireTiming_; }
    double byteTime() const { return wireTiming_ ? kBitsPerByte / kBaud : 0.0; }

    // The host starts sending `length` bytes at time `t`.
    void hostWrite(const uint8_t *data, size_t length, double t);
    // Moves the bus to time `t`: devices poll, answers become available.
    void advance(double t);
    // Bytes that have arrived at the host by the last advance().
    size_t available() const { return arrivedCount_; }
    // Takes up to `length` arrived bytes.
    size_t take(uint8_t *data, size_t length);
    // Drops the bytes that have arrived (later ones keep coming).
    void dropArrived();
    // Everything not yet taken, arrived or not.
    size_t pendingTotal() const { return line_.size(); }
    // Arrival time of the next byte not yet arrived, or of the next device wake-up.
    std::optional<double> nextEvent() const;
    // Arrival time of the last byte of the current burst (for writers that batch).
    std::optional<double> burstEnd() const;

private:
    void schedule(std::vector<Transmission> &out);

    struct TimedByte {
        double arrival;
        uint8_t byte;
    };
    std::vector<std::shared_ptr<SimDevice>> devices_;
    std::deque<TimedByte> line_; // in arrival order
    size_t arrivedCount_ = 0;
    double lineFreeAt_ = 0.0;
    double now_ = 0.0;
    bool wireTiming_ = true;
};

} // namespace sim
