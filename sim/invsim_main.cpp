// invsim: a bus of simulated devices on a pseudo-terminal, registered as a COM number in
// comports.cfg so that the programs open it like a real port.
#include "inverter.h"
#include "invsim_options.h"
#include "platform/port_map.h"
#include "pty_host.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

} // namespace

int main(int argc, char **argv) {
    sim::InvsimOptions opt;
    std::string err = sim::parseInvsimOptions(argc, argv, opt);
    if (!err.empty()) {
        std::cerr << "invsim: " << err << "\n" << sim::invsimUsage();
        return 2;
    }
    if (opt.help) {
        std::cout << sim::invsimUsage();
        return 0;
    }

    auto bus = std::make_shared<sim::SimBus>();
    bus->setWireTiming(opt.wireTiming);
    std::map<int, std::shared_ptr<sim::ModbusSlave>> byId;
    for (int id : opt.ids) {
        auto inv = std::make_shared<sim::Inverter>(static_cast<uint8_t>(id));
        byId[id] = inv;
        bus->add(inv);
    }
    for (auto &[id, spec] : opt.faults) {
        auto it = byId.find(id);
        if (it == byId.end() || !sim::parseFault(spec, it->second->faults)) {
            std::cerr << "invsim: cannot apply fault '" << spec << "' to device " << id << "\n";
            return 2;
        }
    }

    sim::PtyHost pty;
    if (pty.create() != 0) {
        std::perror("invsim: cannot create a pseudo-terminal");
        return 1;
    }
    if (plat::writePortMapEntry(opt.workDir, opt.com, pty.slavePath()) != 0) {
        std::cerr << "invsim: cannot write " << opt.workDir << "/comports.cfg\n";
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << "invsim: COM" << opt.com << " -> " << pty.slavePath() << " devices";
    for (int id : opt.ids)
        std::cout << ' ' << id;
    std::cout << (opt.wireTiming ? " (57600 baud wire timing)" : " (no wire timing)") << std::endl;

    bool quit = false;
    auto onLine = [&](const std::string &line) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") {
            quit = true;
        } else if (cmd == "fault") {
            int id = -1;
            std::string spec;
            in >> id >> spec;
            auto it = byId.find(id);
            if (it != byId.end() && sim::parseFault(spec, it->second->faults))
                std::cout << "ok" << std::endl;
            else
                std::cout << "error: fault ID SPEC" << std::endl;
        } else if (!cmd.empty()) {
            std::cout << "error: unknown command " << cmd << std::endl;
        }
    };

    pty.run(*bus, [&] { return g_stop != 0 || quit; }, STDIN_FILENO,
            onLine);

    plat::writePortMapEntry(opt.workDir, opt.com, "");
    std::cout << "invsim: stopped, COM" << opt.com << " removed from comports.cfg" << std::endl;
    return 0;
}
