// The production and service panels on a simulated bus with one scripted device, a manual
// clock and scripted dialogs.
#pragma once

#include "kamsa/bus/commands.h"
#include "kamsa/production/production_panel.h"
#include "kamsa/production/service_panel.h"
#include "platform/fakes/recorded_panels.h"
#include "tests/kamsa/link_rig.h"
#include "tests/kamsa/scripted_device.h"

#include <memory>

namespace testsupport {

inline cmn::BuildCodes testCodes() {
    cmn::BuildCodes c;
    c.guardReport = {0x11, 0x22, 0x33, 0x44};
    c.guardResetHW = {0x55, 0x66, 0x77, 0x88};
    c.guardWriteEep = {0x99, 0xAA, 0xBB, 0xCC};
    return c;
}

struct PanelRig : LinkRig {
    static constexpr uint8_t kId = 7;
    kamsa::DeviceTable devices;
    cmn::BuildCodes codes = testCodes();
    kamsa::DeviceCommands commands{link, devices, codes};
    cmn::MessageWindow messages;
    plat::RecordedPanels panels;
    kamsa::ProductionPanel panel{link, commands, devices, messages, dialogs, clock, panels};
    kamsa::ServicePanel service{link, commands, clock};
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>(kId);

    PanelRig() {
        bus->add(device);
        devices.netid_table[0] = kId;
        devices.netid_count = 1;
        devices.netid_index = 0;
        connect();
    }
    // Runs `n` heartbeats of the production panel.
    void beats(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(0.25);
            panel.Production_Time_Tasks();
        }
    }
};

} // namespace testsupport
