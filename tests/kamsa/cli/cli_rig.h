// kamsa-cli in process, on a manual clock over the in-process port: its environment, and runs
// with what they printed.
#pragma once

#include "kamsa/cli/cli.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct CliRig {
    ManualPlatform mp;
    std::ostringstream out, err;
    kamsa::cli::Environment env;
    // The words every run starts with (a subcommand the test is about).
    std::vector<std::string> prefix;

    explicit CliRig(std::vector<std::string> prefixWords = {}) : prefix(std::move(prefixWords)) {
        env.clock = &mp.clock;
        env.events = &mp.events;
        env.workDir = mp.dir.str();
        env.port = &mp.port;
        env.out = &out;
        env.err = &err;
    }
    // A bus of simulated inverters with network IDs `ids` on COM`com`.
    std::shared_ptr<sim::SimBus> busOn(int com, const std::vector<int> &ids) {
        auto bus = std::make_shared<sim::SimBus>();
        for (int id : ids)
            bus->add(std::make_shared<sim::Inverter>(static_cast<uint8_t>(id)));
        mp.port.attach(com, bus);
        return bus;
    }
    // Runs `args` after the prefix; what it prints replaces what the last run printed.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return kamsa::cli::runCli(args, env);
    }
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(out.str()); }
};

} // namespace testsupport
