// A device on the simulated bus that answers whatever the host sends with the next of a list
// of byte strings, so that a reader of answers meets the fuzzer's bytes through its real port
// and transaction.
#pragma once

#include "sim/sim_bus.h"

#include <deque>
#include <string>
#include <vector>

namespace fuzz {

class ReplyDevice : public sim::SimDevice {
public:
    std::deque<std::string> replies;
    // When true, the last reply is repeated once the list is used up.
    bool repeatLast = false;

    void onHostBytes(const uint8_t *, size_t, double t,
                     std::vector<sim::Transmission> &out) override {
        if (replies.empty())
            return;
        const std::string r = replies.front();
        if (replies.size() > 1 || !repeatLast)
            replies.pop_front();
        if (!r.empty())
            out.push_back({t + 0.001, std::vector<uint8_t>(r.begin(), r.end())});
    }
};

} // namespace fuzz
