// A bus link wired to an in-process simulated bus on a manual clock.
#pragma once

#include "kamsa/bus/link.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"

#include <memory>
#include <sstream>

namespace testsupport {

struct LinkRig {
    plat::ManualClock clock{{2026, 12, 15, 8, 0, 0}};
    plat::ScriptedDialogs dialogs;
    std::ostringstream trace;
    sim::SimPort port{clock};
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    kamsa::BusLink link{port, clock, dialogs, trace};
    std::vector<std::string> calibLog;

    LinkRig() {
        port.attach(3, bus);
        link.comport = 3;
        link.LogCalib = [this](const std::string &t) { calibLog.push_back(t); };
    }
    std::shared_ptr<sim::Inverter> addInverter(uint8_t id) {
        auto d = std::make_shared<sim::Inverter>(id);
        bus->add(d);
        return d;
    }
    // Connected as after a successful device search (port not yet opened by the link).
    void connect() { link.B_connected = true; }
    int quickReport(uint8_t addr) {
        link.ModBus_Request.addr = addr;
        link.ModBus_Request.func = 0x23;
        link.ModBus_Request.data[0] = 1;
        link.Transmit_ModBus_Frame_Read_as_option(1, 1);
        return link.ModBus_Response.status;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(0.25);
            link.Timer_Task_Release_COM();
            link.indicatorTick();
        }
    }
};

} // namespace testsupport
