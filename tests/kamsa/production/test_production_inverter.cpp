// The production panel against the simulated inverter: what is written comes back after the
// device's restart, and the cyclic reading follows the switches.
#include "panel_rig.h"
#include "sim/inverter.h"

#include <gtest/gtest.h>

namespace {

// Joins the panel to a simulated inverter with ID 2. The commands and the inverter get the same
// codes, so guarded writes are accepted. Members are built in the order they stand, and that order
// matters: commands needs devices and codes, and panel needs commands and the windows before it.
struct InverterRig : testsupport::LinkRig {
    kamsa::DeviceTable devices;
    cmn::BuildCodes codes = testsupport::testCodes();
    kamsa::DeviceCommands commands{link, devices, codes};
    cmn::MessageWindow messages;
    plat::RecordedPanels panels;
    kamsa::ProductionPanel panel{link, commands, devices, messages, dialogs, clock, panels};
    std::shared_ptr<sim::Inverter> inverter = std::make_shared<sim::Inverter>(2, codes);

    // The inverter joins the bus and its ID enters the device table before connect(), so the
    // panel's first request already has a device to address.
    InverterRig() {
        bus->add(inverter);
        devices.netid_table[0] = 2;
        devices.netid_count = 1;
        connect();
    }
    // One beat is a quarter second: the clock moves first, then the panel's timer task runs, then
    // the port is released for the next beat.
    void beats(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(0.25);
            panel.Production_Time_Tasks();
            link.Timer_Task_Release_COM();
        }
    }
};

} // namespace

TEST(ProductionInverter, WrittenConfigurationReadsBackAfterTheRestart) {
    InverterRig r;
    ASSERT_EQ(r.panel.Read_ProductionData_And_Update_controls(), 0);
    EXPECT_EQ(r.panel.ctl.serialNumber, 2002);
    EXPECT_EQ(r.panel.ctl.deviceId, 2);
    ASSERT_EQ(r.panel.Read_Configuration_And_Update_controls(), 0);
    EXPECT_EQ(r.panel.ctl.type, 2);

    auto &c = r.panel.ctl;
    c.type = 3;
    c.voltageClass = 7;
    c.nominalPower = 9;
    // Sent in hundreds, so 2345 travels as 23 and reads back as 2300 below.
    c.generatorPower = 2345;
    c.reducedPower = 60;
    c.phase = 3;
    r.dialogs.buttonAnswers = {1, 1}; // Yes, Reset Now
    r.panel.WriteWRconfiguration();
    EXPECT_EQ(r.inverter->eepromWrites, 1);
    EXPECT_EQ(r.dialogs.count("Wait"), 1u);
    EXPECT_EQ(r.inverter->guardRejections, 0);

    r.clock.advance(5.0); // the time the message asks for
    // c refers to the panel's own controls, so this blanks them; the values checked below then
    // have to come from the inverter.
    c = {};
    ASSERT_EQ(r.panel.Read_Configuration_And_Update_controls(), 0);
    EXPECT_EQ(r.inverter->restarts, 1);
    EXPECT_EQ(r.panel.configurationSelectors(), (std::array<int, 6>{3, 7, 9, 2300, 60, 3}));
    EXPECT_TRUE(c.constantVoltageMode);
}

TEST(ProductionInverter, NewDeviceIdAnswersAfterTheWrite) {
    InverterRig r;
    ASSERT_EQ(r.panel.Read_ProductionData_And_Update_controls(), 0);
    r.panel.ctl.deviceId = 40;
    r.panel.ctl.serialNumber = 777;
    r.dialogs.buttonAnswers = {1, 2}; // OK, no re-connect
    r.panel.WriteproductionData();
    EXPECT_FALSE(r.messages.visible());
    EXPECT_EQ(r.devices.selected(), 40);
    EXPECT_EQ(r.devices.max_netid, 246); // the highest ID searched was already above
    EXPECT_EQ(r.inverter->eepromWrites, 1);

    r.panel.ctl = {};
    ASSERT_EQ(r.panel.Read_ProductionData_And_Update_controls(), 0);
    EXPECT_EQ(r.panel.ctl.deviceId, 40);
    EXPECT_EQ(r.panel.ctl.serialNumber, 777);
}

TEST(ProductionInverter, CyclicReadingFollowsTheInverterSwitch) {
    InverterRig r;
    r.panel.setCyclic(true);
    r.beats(4 * 12); // twelve seconds: past the start-up of the power stage
    EXPECT_EQ(r.panel.ctl.opValues2List[3], "Type : WIND");
    // Udc stays at dashes until operating values 2 has delivered the voltage class.
    EXPECT_NE(r.panel.ctl.opValues1List[1], "Udc : ----");
    EXPECT_TRUE(r.panel.ctl.statusLeds[1]);
    const std::string energyBefore = r.panel.ctl.opValues2List[11];

    r.panel.inverteronoff(false);
    // One second covers a full round of four readings, one of them operating values 2, which
    // brings the energy.
    r.beats(4);
    EXPECT_EQ(r.panel.ctl.stateText, "Waiting for Relais ON..");
    EXPECT_FALSE(r.panel.ctl.statusLeds[1]);
    EXPECT_NE(r.panel.ctl.opValues2List[11], energyBefore); // energy grew meanwhile
    EXPECT_TRUE(r.panel.ctl.cyclicOn);
    EXPECT_TRUE(r.dialogs.shown.empty());
}
