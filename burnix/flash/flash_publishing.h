// bzflash --mqtt: the result of every board, one message each, at
// <prefix>/<station>/flash/COMn on the broker of mqtt.cfg (or --mqtt-config FILE).
#pragma once

#include "flash_station.h"
#include "fleet/payloads.h"
#include "fleet/publisher.h"

#include <memory>
#include <ostream>
#include <string>

namespace bz {

// The message's content for a board's result.
fleet::FlashReport flashReport(const BzflashArgs &args, const BoardResult &board);

// How long the results get to reach the broker at the end of a run.
inline constexpr double kFlashPublishFlushSeconds = 5.0;

class FlashPublishing {
public:
    // Reads the configuration at `configPath`; "" or the problem (with its line).
    std::string start(const std::string &configPath,
                      fleet::ClientFactory clients = fleet::mosquittoClientFactory());
    // Queues the result of one board (never waits for the broker).
    void publish(const BzflashArgs &args, const BoardResult &board, const plat::LocalTime &now);
    // Gives the queue kFlashPublishFlushSeconds, writes the publisher's notes and, when a
    // result did not reach the broker, a line saying so to `err`. True when all went out.
    bool finish(std::ostream &err);

private:
    std::unique_ptr<fleet::Publisher> publisher_;
};

} // namespace bz
