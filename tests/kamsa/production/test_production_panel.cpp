// The production panel: production data and configuration, the switches, and the cyclic
// reading with its counters, on a simulated device and a manual clock.
#include "kamsa/production/production_panel.h"
#include "panel_rig.h"

#include <gtest/gtest.h>

using testsupport::PanelRig;
using Bytes = std::vector<uint8_t>;

namespace {

// Function codes of the requests. The simulated device looks up its scripted answers by them, and
// a code without an answer stays silent, which makes the exchange send the request a second time.
constexpr uint8_t kWritePd = 0x30, kReadPd = 0x31, kOp1 = 0x33, kOp2 = 0x3E, kSetVariant = 0x42,
                  kGetVariant = 0x43, kResetHW = 0x4F, kWriteEep = 0x64;

// An operating values 1 answer of 21 bytes, high byte first. 0x01F4 is 500 raw for Udc, 0x1388 is
// 5000 for 50.0 Hz, 0x8064 is 100 with the top bit set and shows as 10 W (Charge), and 0x03E8 is
// 1000 raw for Usol. The parameters are the fields that decide the state text and the LEDs.
Bytes op1(uint16_t status = 0x0007, uint8_t mpp = 3, uint8_t dac1 = 7) {
    return {0x01,
            0xF4,
            51,
            120,
            201,
            0x13,
            0x88,
            0x80,
            0x64,
            dac1,
            mpp,
            static_cast<uint8_t>(status >> 8),
            static_cast<uint8_t>(status),
            8,
            9,
            25,
            0xF6,
            42,
            100,
            0x03,
            0xE8};
}
// An operating values 2 answer of 19 bytes. 0x04D2 is serial number 1234, 0x00057E40 is 360000 and
// shows as 10.000 Wh, 0x3039 is 12345 tenths and shows as 1234 W, 0x0001518F is 86415 seconds,
// that is 24 h and 15 s. The 9 near the end is binary 1001, shown as the jumpers 1-0-0-1.
Bytes op2(uint8_t type = 1, uint8_t cls = 5) {
    return {0x04, 0xD2, type, cls,  4,    90,          0x00, 0x05, 0x7E, 0x40,
            0x30, 0x39, 0x00, 0x01, 0x51, 0x80 + 0x0F, 2,    9,    17};
}

} // namespace

TEST(ProductionPanel, ReadsProductionDataIntoTheControls) {
    PanelRig r;
    // Eight bytes: the serial number high byte first, 0x04D2 = 1234, then b1, b2, b3, bom, swid
    // and bbid in this order. The device ID is not among them; the panel shows the address it read
    // from.
    r.device->answers[kReadPd] = {0x04, 0xD2, 11, 22, 33, 44, 51, 66};
    r.devices.max_netid = 3; // the device's own ID 7 lies above it
    int shownHighest = -1;
    r.panel.showHighestId = [&](int id) { shownHighest = id; };

    EXPECT_FALSE(r.panel.ctl.productionDataLive);
    EXPECT_EQ(r.panel.Read_ProductionData_And_Update_controls(), 0);
    const auto &c = r.panel.ctl;
    EXPECT_TRUE(c.productionDataLive);
    EXPECT_EQ(c.serialNumber, 1234);
    EXPECT_EQ(c.b1, 11);
    EXPECT_EQ(c.b2, 22);
    EXPECT_EQ(c.b3, 33);
    EXPECT_EQ(c.bom, 44);
    EXPECT_EQ(c.swid, 51);
    EXPECT_EQ(c.bbid, 66);
    EXPECT_EQ(c.deviceId, 7);
    EXPECT_EQ(r.devices.max_netid, 7);
    EXPECT_EQ(shownHighest, 7);
    EXPECT_EQ(r.panel.lastSwid, 51);
    EXPECT_FALSE(r.messages.visible());
    // The device goes (the port lost, a Disconnect, a new search): its data stays, dimmed.
    r.panel.clearOperatingValues();
    EXPECT_FALSE(c.productionDataLive);
    EXPECT_EQ(c.serialNumber, 1234);
}

TEST(ProductionPanel, ProductionDataFromAnAddressAbove246Shows246) {
    PanelRig r;
    // The device answers at 250 and the table points there, so the read succeeds; 246 is the cap
    // for the shown ID and for max_netid, not for the address used.
    r.device->setId(250);
    r.devices.netid_table[0] = 250;
    r.device->answers[kReadPd] = {0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.panel.Read_ProductionData_And_Update_controls(), 0);
    EXPECT_EQ(r.panel.ctl.deviceId, 246);
    EXPECT_EQ(r.devices.max_netid, 246);
}

TEST(ProductionPanel, FailedOrShortProductionDataReadKeepsTheFields) {
    for (bool shortAnswer : {false, true}) {
        SCOPED_TRACE(shortAnswer ? "short answer" : "no answer");
        PanelRig r;
        // A value that neither case delivers. The short answer starts with 0x12, 0x34, so taking
        // over its first two bytes before checking the length would show 4660 here.
        r.panel.ctl.serialNumber = 99;
        if (shortAnswer)
            r.device->answers[kReadPd] = {0x12, 0x34, 5};
        EXPECT_EQ(r.panel.Read_ProductionData_And_Update_controls(), -1);
        EXPECT_EQ(r.panel.ctl.serialNumber, 99);
        EXPECT_TRUE(r.messages.visible());
        EXPECT_EQ(r.messages.title(), "Read Error");
        EXPECT_EQ(r.messages.text(), "Error while Reading.");
        EXPECT_EQ(r.messages.priority(), 3);
    }
}

TEST(ProductionPanel, WriteProductionDataAsksWritesStoresAndOffersReconnect) {
    PanelRig r;
    r.device->answers[kWritePd] = {1};
    r.devices.max_netid = 10;
    // The new ID 12 lies above both starting values of 10, so the write has to raise max_netid and
    // the highest-ID field together.
    int highestField = 10, connects = 0;
    r.panel.highestIdField = [&] { return highestField; };
    r.panel.showHighestId = [&](int id) { highestField = id; };
    r.panel.Connect = [&] { ++connects; };
    r.panel.ctl = {};
    r.panel.ctl.serialNumber = 1234;
    r.panel.ctl.b1 = 1;
    r.panel.ctl.b2 = 2;
    r.panel.ctl.b3 = 3;
    r.panel.ctl.bom = 4;
    r.panel.ctl.deviceId = 12;
    r.panel.ctl.cyclicOn = true;
    r.dialogs.buttonAnswers = {1, 1};

    r.panel.WriteproductionData();

    EXPECT_FALSE(r.panel.ctl.cyclicOn);
    ASSERT_EQ(r.dialogs.shown.size(), 2u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Warning");
    EXPECT_EQ(r.dialogs.shown[0].text,
              "Do not write the configuration data when several devices in network.\n\nEnsure "
              "only one control device is connected to Kamsa.\n\nReconnect after change of "
              "Device ID");
    EXPECT_EQ(r.dialogs.shown[0].buttons, (std::vector<std::string>{"OK", "Cancel", ""}));
    EXPECT_EQ(r.dialogs.shown[1].title, "Re-Connect");
    EXPECT_EQ(r.dialogs.shown[1].text,
              "You Device ID is changed !\n\nWe recommend you to re-connect with new ID");

    ASSERT_EQ(r.device->funcs(), (Bytes{kWritePd}));
    // 1234 as 0x04, 0xD2, then b1, b2, b3, bom and the new ID 12; three zero bytes fill the record
    // to ten.
    EXPECT_EQ(r.device->frames[0].data, (Bytes{0x04, 0xD2, 1, 2, 3, 4, 12, 0, 0, 0}));
    // The store command goes to the new ID, which the simulated device does not carry.
    const auto &eep = r.port.written.back();
    // A raw frame starts with the address, the function and the data count; the four data bytes
    // follow from index 3.
    EXPECT_EQ(eep[0], 12);
    EXPECT_EQ(eep[1], kWriteEep);
    EXPECT_EQ(Bytes(eep.begin() + 3, eep.begin() + 7), (Bytes{0x99, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(r.devices.netid_table[0], 12);
    EXPECT_EQ(r.devices.max_netid, 12);
    EXPECT_EQ(highestField, 12);
    // The store command got no answer, yet the new ID is taken over and the re-connect still
    // offered: after the first write the device is expected at the new address.
    EXPECT_EQ(connects, 1);
}

TEST(ProductionPanel, WriteProductionDataCancelledOrFailed) {
    {
        SCOPED_TRACE("cancel");
        PanelRig r;
        r.dialogs.buttonAnswers = {2};
        r.panel.WriteproductionData();
        EXPECT_TRUE(r.port.written.empty());
        EXPECT_EQ(r.dialogs.shown.size(), 1u);
    }
    {
        SCOPED_TRACE("no answer");
        PanelRig r;
        // No answer is scripted, so the write of ID 20 fails. The table must keep the old ID,
        // since the device never confirmed the new one.
        r.panel.ctl.deviceId = 20;
        r.panel.WriteproductionData();
        EXPECT_EQ(r.device->funcs(), (Bytes{kWritePd, kWritePd})); // the exchange's retry
        EXPECT_EQ(r.port.written.size(), 2u);                      // and no store command
        EXPECT_EQ(r.messages.title(), "Write Error");
        EXPECT_EQ(r.messages.text(), "Error while writing. ");
        EXPECT_EQ(r.messages.priority(), 3);
        EXPECT_EQ(r.devices.netid_table[0], PanelRig::kId);
        EXPECT_EQ(r.dialogs.shown.size(), 1u); // no re-connect question
    }
    {
        SCOPED_TRACE("same ID, re-connect declined");
        PanelRig r;
        r.device->answers[kWritePd] = {1};
        r.device->answers[kWriteEep] = {1};
        r.panel.ctl.deviceId = PanelRig::kId;
        int connects = 0;
        r.panel.Connect = [&] { ++connects; };
        r.dialogs.buttonAnswers = {1, 2};
        r.panel.WriteproductionData();
        EXPECT_EQ(r.device->funcs(), (Bytes{kWritePd, kWriteEep}));
        EXPECT_EQ(r.dialogs.count("Re-Connect"), 1u); // asked although the ID did not change
        EXPECT_EQ(connects, 0);
    }
}

TEST(ProductionPanel, WriteConfigurationCutsGeneratorPowerAndResets) {
    PanelRig r;
    r.device->answers[kSetVariant] = {1};
    r.device->answers[kWriteEep] = {1};
    r.device->answers[kResetHW] = {1};
    auto &c = r.panel.ctl;
    c.type = 2;
    c.voltageClass = 6;
    c.nominalPower = 5;
    // The generator power is sent in hundreds in one byte: 1250 becomes 12, and the control is set
    // to 1200 so that it shows what was sent.
    c.generatorPower = 1250;
    c.reducedPower = 80;
    c.phase = 3;
    c.cyclicOn = true;
    r.dialogs.buttonAnswers = {1, 1};

    r.panel.WriteWRconfiguration();

    EXPECT_FALSE(c.cyclicOn);
    EXPECT_EQ(c.generatorPower, 1200);
    ASSERT_EQ(r.device->funcs(), (Bytes{kSetVariant, kWriteEep, kResetHW}));
    // Type, voltage class, nominal power, generator power in hundreds, reduced power, phase: the
    // order Get_Variant answers in as well.
    EXPECT_EQ(r.device->frames[0].data, (Bytes{2, 6, 5, 12, 80, 3}));
    EXPECT_EQ(r.device->frames[2].data, (Bytes{2, 0x55, 0x66, 0x77, 0x88}));
    // One second between the store command and the reset question.
    EXPECT_GE(r.device->frames[2].t - r.device->frames[1].t, 1.0);
    ASSERT_EQ(r.dialogs.shown.size(), 3u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Write?");
    EXPECT_EQ(r.dialogs.shown[0].text, "Are you sure to write the configuration?");
    EXPECT_EQ(r.dialogs.shown[0].buttons, (std::vector<std::string>{"Yes", "Cancel", ""}));
    EXPECT_EQ(r.dialogs.shown[1].title, "Reset");
    EXPECT_EQ(r.dialogs.shown[1].text, "Configuration written!\n\nHW needs to be restarted after "
                                       "config write...\nWould you like to perform Reset now?");
    EXPECT_EQ(r.dialogs.shown[1].buttons, (std::vector<std::string>{"Reset Now", "Cancel", ""}));
    EXPECT_EQ(r.dialogs.shown[2].kind, "message");
    EXPECT_EQ(r.dialogs.shown[2].title, "Wait");
    EXPECT_EQ(r.dialogs.shown[2].text,
              "Reset command is sent.\n\nPlease wait for 5sec before performing any operation!");
}

TEST(ProductionPanel, WriteConfigurationCancelledOrFailed) {
    {
        SCOPED_TRACE("cancelled: the cut value is shown, nothing is sent");
        PanelRig r;
        r.panel.ctl.generatorPower = 1299;
        r.dialogs.buttonAnswers = {2};
        r.panel.WriteWRconfiguration();
        EXPECT_EQ(r.panel.ctl.generatorPower, 1200);
        EXPECT_TRUE(r.port.written.empty());
    }
    {
        SCOPED_TRACE("no reset");
        PanelRig r;
        r.device->answers[kSetVariant] = {1};
        r.device->answers[kWriteEep] = {1};
        // Yes to the write, then Cancel to the reset. No answer is scripted for kResetHW because
        // the request must not go out.
        r.dialogs.buttonAnswers = {1, 2};
        r.panel.WriteWRconfiguration();
        EXPECT_EQ(r.port.written.size(), 2u); // Set_Variant and the store command
        EXPECT_EQ(r.dialogs.count("Wait"), 0u);
    }
    {
        SCOPED_TRACE("failed");
        PanelRig r;
        r.panel.WriteWRconfiguration();
        // Set_Variant and its retry go unanswered, so neither the store command nor the reset
        // question follows. The failure appears in a dialog, where the production data write uses
        // the message window.
        EXPECT_EQ(r.device->funcs(), (Bytes{kSetVariant, kSetVariant}));
        ASSERT_EQ(r.dialogs.shown.size(), 2u);
        EXPECT_EQ(r.dialogs.shown[1].kind, "message");
        EXPECT_EQ(r.dialogs.shown[1].title, "Error");
        EXPECT_EQ(r.dialogs.shown[1].text, "Write failed !");
    }
}

TEST(ProductionPanel, ReadConfigurationFillsTheSelectors) {
    PanelRig r;
    r.device->answers[kGetVariant] = {3, 4, 9, 12, 75, 2, 1};
    int variantSelects = 0;
    r.panel.VariantSelect = [&] { ++variantSelects; };
    r.panel.ctl.configNoticesVisible = true;

    EXPECT_EQ(r.panel.Read_Configuration_And_Update_controls(), 0);
    const auto &c = r.panel.ctl;
    EXPECT_EQ(c.type, 3);
    EXPECT_EQ(c.voltageClass, 4);
    EXPECT_EQ(c.nominalPower, 9);
    EXPECT_EQ(c.generatorPower, 1200);
    EXPECT_EQ(c.reducedPower, 75);
    EXPECT_EQ(c.phase, 2); // the byte Set_Variant writes the phase into
    EXPECT_FALSE(c.configNoticesVisible);
    // Type 3 sets constant voltage mode and locks the operating mode switch. The label texts
    // follow the type as well, so entry 4 shows that the new type was applied to the list.
    EXPECT_TRUE(c.constantVoltageMode);
    EXPECT_TRUE(c.operatingModeDimmed);
    EXPECT_EQ(c.voltageClassEntries[4].label, "004_36V");
    EXPECT_EQ(variantSelects, 1);
    EXPECT_EQ(r.device->funcs(), (Bytes{kGetVariant})); // the switch change sends nothing
}

TEST(ProductionPanel, ReadConfigurationWithAnInvalidTypeClearsAndShowsNotices) {
    // 0 and 4 are the neighbours of the valid range 1 to 3.
    for (uint8_t type : {0, 4}) {
        SCOPED_TRACE(int(type));
        PanelRig r;
        r.device->answers[kGetVariant] = {type, 4, 9, 12, 75, 2, 1};
        int variantSelects = 0;
        r.panel.VariantSelect = [&] { ++variantSelects; };
        auto &c = r.panel.ctl;
        c.type = 1;
        c.voltageClass = 3;
        c.nominalPower = 2;
        c.generatorPower = 500;
        c.reducedPower = 50;
        c.phase = 1;
        // 0 although the type is invalid: the return value tells whether the exchange worked, and
        // the notices tell that the contents are unusable.
        EXPECT_EQ(r.panel.Read_Configuration_And_Update_controls(), 0);
        EXPECT_EQ(r.panel.configurationSelectors(), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(c.configNoticesVisible);
        EXPECT_EQ(variantSelects, 0);
    }
    PanelRig r;
    r.device->answers[kGetVariant] = {1, 2, 3, 4, 5, 6}; // one byte short of the record
    r.panel.ctl.type = 2;
    EXPECT_EQ(r.panel.Read_Configuration_And_Update_controls(), -1);
    EXPECT_EQ(r.panel.ctl.type, 2);
    EXPECT_EQ(r.messages.title(), "Read Error");
}

TEST(ProductionPanel, TypeChangesMoveTheOperatingModeSwitchWithoutCommands) {
    PanelRig r;
    int variantSelects = 0;
    r.panel.VariantSelect = [&] { ++variantSelects; };
    auto &c = r.panel.ctl;
    c.voltageClass = 7;
    c.configNoticesVisible = true;

    // Type 3 comes first so that the change to 1 has to undo it: the mode goes back and the switch
    // is released, while the wind calibration gets dimmed.
    r.panel.wrtype(3);
    EXPECT_TRUE(c.constantVoltageMode);
    EXPECT_TRUE(c.operatingModeDimmed);
    EXPECT_FALSE(c.windCalibrationDimmed);
    EXPECT_FALSE(c.configNoticesVisible);
    // Labels depend on the type: entry 2 is 18V for type 3 and 17V for type 1. The texts change,
    // the selected index 7 stays.
    EXPECT_EQ(c.voltageClassEntries[2].label, "002_18V");

    r.panel.wrtype(1);
    EXPECT_FALSE(c.constantVoltageMode);
    EXPECT_FALSE(c.operatingModeDimmed);
    EXPECT_TRUE(c.windCalibrationDimmed);
    EXPECT_EQ(c.voltageClassEntries[2].label, "002_17V");
    EXPECT_EQ(c.voltageClass, 7); // the selector keeps its value

    r.panel.wrtype(2);
    EXPECT_FALSE(c.windCalibrationDimmed);
    EXPECT_EQ(c.voltageClassEntries[1].label, "001_8V");
    EXPECT_EQ(variantSelects, 3);
    EXPECT_TRUE(r.port.written.empty());
}

// On and off have function codes of their own for the inverter, the PWM and the operating mode;
// brummonoff uses 0x45 for both and tells them apart by the data byte.
TEST(ProductionPanel, SwitchesSendTheirCommands) {
    PanelRig r;
    r.panel.inverteronoff(true);
    r.panel.inverteronoff(false);
    r.panel.pwmonoff(true);
    r.panel.pwmonoff(false);
    r.panel.opmode(true);
    r.panel.opmode(false);
    r.panel.brummonoff(1);
    r.panel.brummonoff(0);
    std::vector<Bytes> sent;
    // Drops the address in front and the last two bytes, so that just the command itself is
    // compared.
    for (const auto &f : r.port.written)
        sent.push_back(Bytes(f.begin() + 1, f.end() - 2)); // function, count, data
    // No answer: each goes out twice (the exchange's retry) and nothing is reported.
    const std::vector<Bytes> expected = {
        {0x35, 1, 1}, {0x34, 1, 1}, {0x37, 1, 1}, {0x36, 1, 1}, {0x38, 6, 0, 0, 0, 0, 0, 0},
        {0x39, 1, 1}, {0x45, 1, 1}, {0x45, 1, 0}};
    // ASSERT, because the loop below reads index 2 * i, past the retry of the command before, and
    // would run off the end if a command were lost.
    ASSERT_EQ(sent.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sent[2 * i], expected[i]) << i;
    EXPECT_FALSE(r.messages.visible());
    EXPECT_TRUE(r.dialogs.shown.empty());
}

TEST(ProductionPanel, CtrlKUnlocksWriting) {
    PanelRig r;
    EXPECT_FALSE(r.panel.ctl.writeEnabled);
    r.panel.CtrlK_WriteEna();
    EXPECT_TRUE(r.panel.ctl.writeEnabled);
}

// A round has four beats: values 2, then values 1 three times. The one-second flag rises on the
// fourth beat.
TEST(ProductionPanel, CyclicReadingPhasesBlinkAndOneSecondFlag) {
    PanelRig r;
    r.device->answers[kOp1] = op1();
    r.device->answers[kOp2] = op2();
    int networkTasks = 0;
    r.panel.Network_Timer_Task = [&] { ++networkTasks; };

    // With the switch off the timer task still runs Network_Timer_Task, which is why the count
    // below is 10 and not 8.
    r.beats(2); // switch off: nothing read
    EXPECT_TRUE(r.port.written.empty());
    EXPECT_TRUE(r.panel.ctl.listsDimmed);
    EXPECT_EQ(r.panel.ctl.activityColour, kamsa::kActivityWhite);

    r.panel.setCyclic(true);
    std::vector<uint32_t> colours;
    std::vector<bool> flags;
    for (int i = 0; i < 8; ++i) {
        r.beats(1);
        colours.push_back(r.panel.ctl.activityColour);
        flags.push_back(r.panel.oneSecondFlag);
        // Lowered here so that a true in the next beat can only be a new one.
        r.panel.oneSecondFlag = false;
    }
    EXPECT_EQ(r.device->funcs(), (Bytes{kOp2, kOp1, kOp1, kOp1, kOp2, kOp1, kOp1, kOp1}));
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, false, false, false, true}));
    EXPECT_EQ(colours[0], kamsa::kActivityGreen);
    EXPECT_EQ(colours[1], kamsa::kActivityWhite);
    EXPECT_EQ(colours[2], kamsa::kActivityGreen);
    EXPECT_FALSE(r.panel.ctl.listsDimmed);
    EXPECT_EQ(networkTasks, 10);

    r.panel.setCyclic(false);
    r.beats(1);
    EXPECT_TRUE(r.panel.ctl.listsDimmed);
    // Switching off puts the round back to its start, so the next start begins with values 2
    // again.
    EXPECT_EQ(r.panel.phaseCounter, 0);
    EXPECT_EQ(r.panel.ctl.activityColour, kamsa::kActivityWhite);
    EXPECT_EQ(r.device->frames.size(), 8u);
}

TEST(ProductionPanel, SixFailedReadingsStopTheCyclicReadingOnce) {
    PanelRig r; // the device answers nothing
    r.panel.setCyclic(true);
    r.beats(7); // OP2, OP1 x3, OP2, OP1 x2: five failures of operating values 1
    EXPECT_TRUE(r.panel.ctl.cyclicOn);
    // Seven readings failed but the counter says 5: the two of values 2 are not counted.
    EXPECT_EQ(r.panel.noResponseCounter, 5);
    r.beats(1); // the sixth, two seconds after the start
    EXPECT_FALSE(r.panel.ctl.cyclicOn);
    EXPECT_EQ(r.panel.noResponseCounter, 0);
    r.beats(8);
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].kind, "message");
    EXPECT_EQ(r.dialogs.shown[0].title, "No Response");
    EXPECT_EQ(r.dialogs.shown[0].text, "No Response!\n\nCyclic request is off");
    EXPECT_TRUE(r.dialogs.shown[0].warning);
}

TEST(ProductionPanel, FailuresDoNotCountWhileTheNetworkCenterPolls) {
    PanelRig r;
    // While this callback returns true, failures are left out of the count. Without it the polling
    // would end at beat 8, so 40 beats go well beyond that.
    r.panel.networkCyclicReadingRuns = [] { return true; };
    r.panel.setCyclic(true);
    r.beats(40);
    EXPECT_TRUE(r.panel.ctl.cyclicOn);
    EXPECT_EQ(r.panel.noResponseCounter, 0);
    EXPECT_TRUE(r.dialogs.shown.empty());
}

TEST(ProductionPanel, SpreadFailuresAndShortAnswersStillStopThePolling) {
    PanelRig r;
    r.device->answers[kOp2] = op2();
    r.device->answers[kOp1] = op1();
    int op1Requests = 0;
    // Every other reading of operating values 1 comes back three bytes long (a failed
    // reading), the rest are good.
    r.device->onFrame = [&](const testsupport::ScriptedDevice::Frame &f) {
        if (f.func != kOp1)
            return;
        // The short answer is queued while its own request is being handled, and a queued answer
        // goes before the standing one, so requests 2, 4, 6 and so on fail.
        if (++op1Requests % 2 == 0)
            r.device->nextAnswers[kOp1].push_back({1, 2, 3});
    };
    r.panel.setCyclic(true);
    int beats = 0;
    // The limit ends the loop if the polling never stops. Twelve readings of values 1 need 16
    // beats, at three in a round of four.
    while (r.panel.ctl.cyclicOn && beats < 100) {
        r.beats(1);
        ++beats;
    }
    EXPECT_FALSE(r.panel.ctl.cyclicOn);
    // Good readings in between do not reset the counter, or the sixth failure would never be
    // reached. A short answer is not retried, so requests and readings are the same number.
    EXPECT_EQ(op1Requests, 12); // six short answers among twelve readings
    EXPECT_EQ(r.dialogs.count("No Response"), 1u);
    // The good readings were shown; the short ones never overwrote them.
    EXPECT_EQ(r.panel.ctl.opValues1List[3], "Uac-raw : 101 V");
}

TEST(ProductionPanel, HoldOffKeepsTheSwitchOffAndDimmedFor30Ticks) {
    PanelRig r;
    r.device->answers[kOp1] = op1();
    r.device->answers[kOp2] = op2();
    r.panel.setCyclic(true);
    // 30 ticks of a quarter second are 7.5 s. A beat takes one off, and while the countdown runs
    // the switch is forced off and dimmed.
    r.panel.holdOffCountdown = kamsa::kCalibratorHoldOffTicks;
    for (int i = 0; i < 29; ++i) {
        r.panel.ctl.cyclicOn = true; // the user tries to switch it back on
        r.beats(1);
        ASSERT_FALSE(r.panel.ctl.cyclicOn) << i;
        ASSERT_TRUE(r.panel.ctl.cyclicDimmed) << i;
    }
    // The thirtieth beat releases the switch but does not turn it on: the user has to start the
    // reading again.
    r.beats(1); // 7.5 s
    EXPECT_FALSE(r.panel.ctl.cyclicOn);
    EXPECT_FALSE(r.panel.ctl.cyclicDimmed);
    EXPECT_TRUE(r.port.written.empty());
    r.panel.setCyclic(true);
    r.beats(1);
    EXPECT_EQ(r.device->funcs(), (Bytes{kOp2}));
}

TEST(ProductionPanel, OperatingValuesLists) {
    PanelRig r;
    r.device->answers[kOp1] = op1();
    r.device->answers[kOp2] = op2(3, 5);
    // The first reading of values 2 gets no answer, nor does its retry.
    r.device->nextAnswers[kOp2] = {{}, {}};
    r.panel.lastSwid = 52;
    r.panel.setCyclic(true);
    r.beats(2); // values 2 (lost), values 1

    using L = std::vector<std::string>;
    // No voltage class yet: the voltages are not shown.
    EXPECT_EQ(r.panel.ctl.opValues1List, (L{" ",
                                            "Udc : ----",
                                            " ",
                                            "Uac-raw : 101 V",
                                            " ",
                                            "Uac : 170 V",
                                            " ",
                                            "Temp. : 20 \xC2\xB0"
                                            "C",
                                            " ",
                                            "Freq. : 50.0 Hz",
                                            " ",
                                            "Power : 10 W (Charge)",
                                            " ",
                                            "DAC : 007 , 008 , 009",
                                            " ",
                                            "Brm_KL : 5",
                                            " ",
                                            "Brm_G : -30",
                                            " ",
                                            "St_cnt : 42",
                                            " ",
                                            "Tnightoff : 514 sec",
                                            " ",
                                            "Usol : ----"}));
    EXPECT_EQ(r.panel.ctl.mppState, 3);
    // Lit because dac1 is 7; the state text test passes 0 and finds it dark.
    EXPECT_TRUE(r.panel.ctl.dacLed);
    EXPECT_EQ(r.panel.ctl.stateText, "MPP search ongoing..");
    // Status 0x0007 has bits 0 to 2 set, and LED n shows bit n.
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(r.panel.ctl.statusLeds[bit], bit <= 2) << bit;

    r.beats(3); // values 1, values 1, values 2 (class 5)
    // Type 3 shows as BAT and nominal power index 4 as 1000 W. The cosPHI falls by 0.005 per step
    // away from 100, so 90 gives 1 - 10 x 0.005 = 0.95.
    EXPECT_EQ(r.panel.ctl.opValues2List,
              (L{" ", "S/N : 1234",       " ", "Type : BAT",           " ", "Volt : 005_48V",
                 " ", "Pnom : 1000 W",    " ", "cosPHI: 0.95(ind)",    " ", "Energy : 10.000 Wh",
                 " ", "P_MAX : 1234 W",   " ", "Time : 24h :00m :15s", " ", "Phase :L2",
                 " ", "Jumper : 1-0-0-1", " ", "BIDACzero : 017"}));
    // The voltage class came with the last beat; this values 1 reading is the first that can scale
    // Udc and Usol, at 0.108 V per step.
    r.beats(1);
    EXPECT_EQ(r.panel.ctl.opValues1List[1], "Udc : 54.0 V");    // 500 x 0.108
    EXPECT_EQ(r.panel.ctl.opValues1List[23], "Usol : 108.0 V"); // 1000 x 0.108
    EXPECT_EQ(r.panel.networkLogValues[0], "1234");
    EXPECT_EQ(r.panel.networkTexts[0], "S/N : 1234");
}

TEST(ProductionPanel, OperatingValues2Variants) {
    PanelRig r;
    // A record filled by hand for Put_OP_values2, without an exchange, to reach the branches that
    // op2() does not: no voltage class, unknown power, no limit, no phase.
    kamsa::prod::OpValues2 v;
    v.serialNumber = 7;
    v.type = 1;
    v.voltageClass = 0;
    v.nominalPower = 200; // not an entry of the selector
    v.cosPhiRaw = 100;
    v.powerLimitRaw = 0;
    // 11045 seconds. Minutes and seconds are padded to two digits, the hours are not.
    v.operatingSeconds = 3 * 3600 + 4 * 60 + 5;
    v.phase = 0;
    r.panel.Put_OP_values2(v);
    // A reference to the list in the controls, so after the second Put_OP_values2 the same indexes
    // show the new texts.
    const auto &l = r.panel.ctl.opValues2List;
    EXPECT_EQ(l[1], "S/N : 0007");
    EXPECT_EQ(l[3], "Type : SOL");
    EXPECT_EQ(l[5], "Volt :  ");
    EXPECT_EQ(l[7], "Pnom : 200");
    EXPECT_EQ(l[9], "cosPHI: 1.00");
    EXPECT_EQ(l[13], "P_MAX : Not Active");
    EXPECT_EQ(l[15], "Time : 3h :04m :05s");
    EXPECT_EQ(l[17], "Phase : ");
    // Ten above 100 gives the same 0.95 as ten below, but marked kap where 90 is marked ind.
    v.cosPhiRaw = 110;
    v.phase = 3;
    r.panel.Put_OP_values2(v);
    EXPECT_EQ(l[9], "cosPHI: 0.95(kap)");
    EXPECT_EQ(l[17], "Phase :L3");
}

// The rules in order: no connection, then status bit 11, then a clear bit among 0 to 2, and the
// MPP state last. The first two rows share status 0x0807 and MPP state 3, so just the connection
// decides between their texts.
TEST(ProductionPanel, StateTextFollowsTheFirstRuleThatApplies) {
    const struct {
        bool connected;
        uint16_t status;
        uint8_t mpp;
        const char *text;
    } cases[] = {
        {false, 0x0807, 3, "HW not connected!"},
        {true, 0x0807, 3, "FBOFF detected..\nMay be Islanding..."},
        {true, 0x0005, 3, "Waiting for Relais ON.."},
        {true, 0x0006, 3, "Relay On.."},
        {true, 0x0003, 3, "Relais ON\nWaiting to enable MOSFETS"},
        {true, 0x0007, 0, "MPP init state.."},
        {true, 0x0007, 1, "Going to UMIN.."},
        {true, 0x0007, 2, "Reserved"},
        {true, 0x0007, 4, "Low Udc mode"},
        {true, 0x0007, 5, "PC request..\nConstant Voltage Mode"},
        {true, 0x0007, 6, "Too low DC power...Waiting for Pdc to go up..."},
        {true, 0x0007, 7, "Wind inverter...\nusol from WINDKL"},
        {true, 0x0007, 8, "DAC controlled by PC"},
        {true, 0x0007, 9, "Battery Mode:"},
        {true, 0x0007, 10, "Battery Mode:\nSafety"},
        {true, 0x0007, 11, "Battery Mode:\nCharging"},
        {true, 0x0007, 12, "previous"},
    };
    for (const auto &c : cases) {
        PanelRig r;
        r.link.B_connected = c.connected;
        // State 12 has no text of its own, and the last row expects this one to remain.
        r.panel.ctl.stateText = "previous";
        const auto b = op1(c.status, c.mpp, 0);
        r.panel.Put_OP_values1(*kamsa::prod::decodeOpValues1(b.data(), b.size()));
        EXPECT_EQ(r.panel.ctl.stateText, c.text) << c.status << "/" << int(c.mpp);
        EXPECT_FALSE(r.panel.ctl.dacLed);
    }
}

TEST(ProductionPanel, OldOperatingValuesNeverLookLive) {
    PanelRig r;
    r.device->answers[kOp1] = op1(0x0807, 3, 7);
    r.device->answers[kOp2] = op2();
    r.panel.setCyclic(true);
    r.beats(4);
    ASSERT_TRUE(r.panel.ctl.valuesLive());
    ASSERT_TRUE(r.panel.ctl.statusLeds[11]);
    ASSERT_FALSE(r.panel.ctl.stateText.empty());

    // The device stops answering: what is shown stays, but no longer looks live.
    r.device->answers.clear();
    // The fifth beat asks for values 2. Its failure marks the display stale at once, although it
    // does not count towards the six that stop the reading.
    r.beats(1);
    EXPECT_TRUE(r.panel.ctl.valuesStale);
    EXPECT_FALSE(r.panel.ctl.valuesLive());
    EXPECT_TRUE(r.panel.ctl.statusLeds[11]);
    // It answers again: live again.
    r.device->answers[kOp1] = op1(0x0807, 3, 7);
    r.device->answers[kOp2] = op2();
    r.beats(4);
    EXPECT_TRUE(r.panel.ctl.valuesLive());

    // Another device (a new scan) or none (Disconnect): the values of this one are gone.
    r.panel.clearOperatingValues();
    const auto &c = r.panel.ctl;
    EXPECT_TRUE(c.opValues1List.empty());
    EXPECT_TRUE(c.opValues2List.empty());
    EXPECT_EQ(std::count(c.statusLeds.begin(), c.statusLeds.end(), true), 0);
    EXPECT_FALSE(c.dacLed);
    EXPECT_EQ(c.mppState, 0);
    EXPECT_EQ(c.stateText, "");
    EXPECT_EQ(r.panel.lastVoltageClass, 0); // Udc shows "----" until the new device's class
}
