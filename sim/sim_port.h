// An in-process serial port whose peer is a simulated bus; time comes from a clock, so with
// a manual clock every exchange is deterministic and costs no real time.
#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim_bus.h"

#include <map>
#include <memory>
#include <set>

namespace sim {

class SimPort : public plat::SerialPort {
public:
    explicit SimPort(plat::Clock &clock) : clock_(clock) {}

    // Port `number` leads to `bus`.
    void attach(int number, std::shared_ptr<SimBus> bus) { buses_[number] = std::move(bus); }
    // Port `number` opens but nothing is connected to it.
    void addEmptyPort(int number) { empty_.insert(number); }

    int open(int number, const plat::SerialSettings &settings) override;
    void close() override;
    bool isOpen() const override { return open_ >= 0; }
    int write(const uint8_t *data, int length) override;
    int bytesWaiting() override;
    int read(uint8_t *data, int length) override;
    // Moves the clock to the next byte's arrival (or the next device wake-up) within the time.
    int waitForBytes(double seconds) override;
    void flushInput() override;
    int outputQueueLength() override { return isOpen() ? 0 : -1; }
    int number() const override { return open_; }
    std::string errorText() const override { return error_; }

    // The line goes away while the port is open (adapter unplugged, peer hung up): the port
    // closes itself and says so, as a real port does.
    void hangUp();

    SimBus *bus() { return bus_.get(); }
    // Next time something arrives at this port (a wake-up source for a manual event loop).
    std::optional<double> nextArrival();

    // Statistics for tests.
    int opens = 0;
    int closes = 0;
    std::vector<std::vector<uint8_t>> written;
    std::vector<int> openAttempts;

private:
    plat::Clock &clock_;
    std::map<int, std::shared_ptr<SimBus>> buses_;
    std::set<int> empty_;
    std::shared_ptr<SimBus> bus_;
    int open_ = -1;
    std::string error_;
};

} // namespace sim
