/*
 * Offers a simulated bus through the serial port interface. No thread runs here: calls bring the
 * bus up to the clock's time before they look at its bytes. open_ holds the port number or -1, and
 * bus_ stays null for an empty port, which opens and accepts writes but has no input.
 */
#include "sim_port.h"

namespace sim {

int SimPort::open(int number, const plat::SerialSettings &) {
    // Closing first means that a failed open leaves the port closed, even if another number was
    // open before.
    close();
    error_.clear();
    openAttempts.push_back(number);
    auto it = buses_.find(number);
    if (it == buses_.end() && !empty_.count(number)) {
        error_ = "no such device";
        return -1;
    }
    bus_ = it == buses_.end() ? nullptr : it->second;
    open_ = number;
    ++opens;
    if (bus_) {
        // Bytes that arrived before the opening are lost, but those still on the line will come
        // in.
        bus_->advance(clock_.seconds());
        bus_->dropArrived();
    }
    return 0;
}

void SimPort::hangUp() {
    if (open_ < 0)
        return;
    // close() leaves error_ alone, so the text lasts until the next open() clears it.
    error_ = "connection lost (hung up)";
    close();
}

void SimPort::close() {
    if (open_ >= 0)
        ++closes;
    open_ = -1;
    bus_.reset();
}

int SimPort::write(const uint8_t *data, int length) {
    if (!isOpen())
        return -1;
    written.emplace_back(data, data + length);
    if (bus_)
        bus_->hostWrite(data, static_cast<size_t>(length), clock_.seconds());
    return length;
}

int SimPort::bytesWaiting() {
    if (!isOpen())
        return -1;
    if (!bus_)
        return 0;
    bus_->advance(clock_.seconds());
    return static_cast<int>(bus_->available());
}

int SimPort::read(uint8_t *data, int length) {
    if (!isOpen() || !bus_ || length <= 0)
        return 0;
    bus_->advance(clock_.seconds());
    return static_cast<int>(bus_->take(data, static_cast<size_t>(length)));
}

int SimPort::waitForBytes(double seconds) {
    if (!isOpen())
        return -1;
    const double end = clock_.seconds() + seconds;
    if (bus_) {
        bus_->advance(clock_.seconds());
        // Bytes already waiting do not end the wait: with 3 waiting, it takes a fourth to return
        // early.
        const size_t had = bus_->available();
        while (true) {
            const auto next = bus_->nextEvent();
            const double now = clock_.seconds();
            // An event that is not later than now cannot move the clock, so the loop ends instead
            // of spinning. A device wake-up that brings no byte just leads to another round.
            if (!next || *next > end || *next <= now)
                break;
            clock_.delayUntil(*next);
            bus_->advance(*next);
            if (bus_->available() > had)
                return static_cast<int>(bus_->available());
        }
    }
    clock_.delayUntil(end);
    return bytesWaiting();
}

void SimPort::flushInput() {
    if (!isOpen() || !bus_)
        return;
    bus_->advance(clock_.seconds());
    bus_->dropArrived();
}

std::optional<double> SimPort::nextArrival() {
    if (!isOpen() || !bus_)
        return std::nullopt;
    // Count what has arrived by now first, or a byte nobody has read yet would be reported
    // as the next event again and again.
    bus_->advance(clock_.seconds());
    return bus_->nextEvent();
}

} // namespace sim
