// The simulated inverter behind the device command set: identity, EEPROM semantics, guarded
// commands, the restart, moving operating values and error counters.
#include "common/build_codes.h"
#include "kamsa/bus/commands.h"
#include "kamsa/production/decoders.h"
#include "sim/boot_loader.h"
#include "sim/inverter.h"
#include "sim/invsim_options.h"
#include "tests/kamsa/link_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs DeviceCommands and the production decoders against a simulated inverter and checks what the
// device does over time. DeviceRig joins link, bus and clock from LinkRig with one device; a
// command fills link.ModBus_Response, the reading helpers decode it, and wait moves the clock on.
// Commands go to the ID in netid_table[0], so a test that changes the device's ID must change the
// table too. `codes` is declared before `cmd` because members are initialised in that order and
// cmd is built from it. Some tests need no rig and call the simulator's model and option parsers
// directly.
struct DeviceRig : testsupport::LinkRig {
    kamsa::DeviceTable devices;
    cmn::BuildCodes codes = cmn::loadBuildCodesFile(KAMSA_SOURCE_DIR "/config/codes.cfg");
    kamsa::DeviceCommands cmd{link, devices, codes};
    std::shared_ptr<sim::Inverter> dev;

    explicit DeviceRig(uint8_t id = 4) {
        dev = std::make_shared<sim::Inverter>(id, codes);
        bus->add(dev);
        devices.netid_table[0] = id;
        connect();
    }
    const uint8_t *data() const { return link.ModBus_Response.data; }
    int status() const { return link.ModBus_Response.status; }
    // Only non-fatal checks are possible here, since gtest's ASSERT macros need a void function. A
    // failed decode is recorded and the test goes on with default values.
    kamsa::prod::OpValues1 op1() {
        cmd.ReadOPValues1();
        EXPECT_EQ(status(), 0);
        auto v = kamsa::prod::decodeOpValues1(data(), link.ModBus_Response.count);
        EXPECT_TRUE(v.has_value());
        return v.value_or(kamsa::prod::OpValues1{});
    }
    kamsa::prod::OpValues2 op2() {
        cmd.ReadOPValues2();
        EXPECT_EQ(status(), 0);
        auto v = kamsa::prod::decodeOpValues2(data(), link.ModBus_Response.count);
        EXPECT_TRUE(v.has_value());
        return v.value_or(kamsa::prod::OpValues2{});
    }
    // config and production do not check the decode itself; a failure shows up as default values
    // in the caller's checks.
    kamsa::prod::Configuration config() {
        cmd.Get_Variant();
        EXPECT_EQ(status(), 0);
        return kamsa::prod::decodeConfiguration(data(), link.ModBus_Response.count)
            .value_or(kamsa::prod::Configuration{});
    }
    kamsa::prod::ProductionData production() {
        cmd.ReadProductionData();
        EXPECT_EQ(status(), 0);
        return kamsa::prod::decodeProductionData(data(), link.ModBus_Response.count)
            .value_or(kamsa::prod::ProductionData{});
    }
    void wait(double s) { clock.advance(s); }
};

// Charging power is positive as well; the direction comes from isCharging.
double watts(const kamsa::prod::OpValues1 &v) {
    return kamsa::prod::powerWatts(v.powerRaw);
}

} // namespace

TEST(SimInverter, ProductionDataAndTheNewNetworkIdAfterTheAnswer) {
    DeviceRig r(4);
    auto pd = r.production();
    EXPECT_EQ(pd.serialNumber, 2004);
    EXPECT_EQ(r.link.ModBus_Response.addr, 4);

    r.cmd.WriteProductionData(4321, 1, 2, 3, 9, 17);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.link.ModBus_Response.addr, 4); // the answer still comes from the old ID
    r.wait(0.05);
    EXPECT_EQ(r.quickReport(4), -1);
    EXPECT_EQ(r.quickReport(17), 0);
    // Without this the next command would still go to ID 4, where nobody answers any more.
    r.devices.netid_table[0] = 17;
    pd = r.production();
    EXPECT_EQ(pd.serialNumber, 4321);
    EXPECT_EQ(pd.bom, 9);
    EXPECT_EQ(pd.swid, 60); // read only
}

TEST(SimInverter, WorkingValuesSurviveARestartOnlyWhenStored) {
    for (bool store : {false, true}) {
        DeviceRig r(4);
        // Changes the working values only; WRITE_EEP copies them to the EEPROM, and a restart
        // loads the EEPROM again.
        r.cmd.Set_Variant(3, 7, 6, 25, 80, 3);
        ASSERT_EQ(r.status(), 0);
        EXPECT_EQ(r.config().type, 3);
        if (store) {
            r.cmd.WRITE_EEP();
            EXPECT_EQ(r.status(), 0);
            EXPECT_EQ(r.dev->eepromWrites, 1);
        }
        r.cmd.ResetHW(2);
        EXPECT_EQ(r.status(), 0); // answered before the restart
        r.wait(1.0);
        EXPECT_EQ(r.quickReport(4), -1) << "silent while restarting";
        // 1.0 s has passed already, so this ends about 1.0 s after the device is back.
        r.wait(sim::kRestartSeconds);
        EXPECT_EQ(r.quickReport(4), 0);
        const auto c = r.config();
        EXPECT_EQ(c.type, store ? 3 : 1) << store; // device 4 starts as a solar inverter
        EXPECT_EQ(c.voltageClass, store ? 7 : 5);
        EXPECT_EQ(c.generatorPowerHundreds, store ? 25 : 10);
        EXPECT_EQ(c.byte5, store ? 3 : 2);
        EXPECT_EQ(c.byte6, c.byte5);
        EXPECT_EQ(r.dev->restarts, 1);
    }
}

TEST(SimInverter, AStoredNetworkIdIsWhatTheDeviceComesBackWith) {
    DeviceRig r(4);
    r.cmd.WriteProductionData(2004, 26, 5, 1, 3, 30);
    // WRITE_EEP has to reach the device under its new ID, 30. The later change to 31 stays in the
    // working values, so the restart brings 30 back.
    r.devices.netid_table[0] = 30;
    r.cmd.WRITE_EEP();
    ASSERT_EQ(r.status(), 0);
    r.cmd.WriteProductionData(2004, 26, 5, 1, 3, 31); // not stored
    r.devices.netid_table[0] = 31;
    r.cmd.ResetHW(10);
    r.wait(sim::kRestartSeconds + 0.5);
    EXPECT_EQ(r.quickReport(31), -1);
    EXPECT_EQ(r.quickReport(30), 0);
}

TEST(SimInverter, WrongGuardPatternsDoNothing) {
    DeviceRig r(4);
    cmn::BuildCodes wrong = r.codes;
    // One flipped bit in each guard is enough for a refusal.
    wrong.guardWriteEep[0] ^= 1;
    wrong.guardResetHW[3] ^= 0x80;
    wrong.guardReport[1] ^= 2;
    kamsa::DeviceCommands bad{r.link, r.devices, wrong};

    // Sets type 2 without storing it; the refused WRITE_EEP must not save it either, so the
    // restart at the end gives type 1 again.
    r.cmd.Set_Variant(2, 3, 3, 12, 100, 1);
    bad.WRITE_EEP();
    EXPECT_EQ(r.status(), -1);
    bad.ResetHW(2);
    EXPECT_EQ(r.status(), -1);
    bad.CMD_Report();
    EXPECT_EQ(r.dev->eepromWrites, 0);
    EXPECT_EQ(r.dev->reportsSeen, 0);
    // A lower bound: an unanswered exchange is sent again, so one refused command can count more
    // than once.
    EXPECT_GE(r.dev->guardRejections, 3);
    EXPECT_EQ(r.quickReport(4), 0); // not restarting

    r.cmd.CMD_Report();
    // The report is checked on the device object and not through an answer, so the bus is advanced
    // by hand to deliver the frame.
    r.wait(0.05);
    r.bus->advance(r.clock.seconds());
    EXPECT_EQ(r.dev->reportsSeen, 1);
    r.cmd.ResetHW(2);
    r.wait(sim::kRestartSeconds + 0.1);
    EXPECT_EQ(r.config().type, 1); // the unstored configuration is gone
}

TEST(SimInverter, OperatingValuesArePlausibleAndFollowTheSwitches) {
    DeviceRig r(1); // a solar inverter, voltage class 5
    // Long enough for the start-up to finish; the same sequence is timed step by step further
    // down.
    r.wait(20.0);
    auto v = r.op1();
    const double f = *kamsa::prod::voltageClassFactor(5);
    EXPECT_NEAR(kamsa::prod::frequencyHz(v.frequencyRaw), 50.0, 0.05);
    EXPECT_NEAR(kamsa::prod::acVoltage(v.uacByte), 230.0, 6.0);
    // usolRaw and udcRaw have to be multiplied by the voltage class factor; the AC voltage above
    // does not.
    EXPECT_NEAR(v.usolRaw * f, 70.0, 10.0);
    EXPECT_NEAR(v.udcRaw * f, 370.0, 10.0);
    const double t = kamsa::prod::temperatureCelsius(v.temperatureRaw);
    EXPECT_GT(t, 15.0);
    EXPECT_LT(t, 70.0);
    EXPECT_GT(watts(v), 100.0);
    EXPECT_FALSE(kamsa::prod::isCharging(v.powerRaw));
    EXPECT_EQ(v.statusWord & 0x7, 0x7);
    EXPECT_EQ(v.mppState, 3);
    EXPECT_GT(v.dac1, 0);
    EXPECT_EQ(kamsa::prod::brummValue(v.brmKlRaw), 0);

    // Values move with time.
    r.wait(7.0);
    auto w = r.op1();
    EXPECT_NE(v.powerRaw, w.powerRaw);

    // Stop: no power, relays out.
    r.cmd.InverterStop();
    v = r.op1();
    EXPECT_EQ(watts(v), 0.0);
    EXPECT_EQ(v.statusWord & 0x2, 0);
    // Start: the relays, then the MOSFETs, then tracking.
    r.cmd.InverterStart();
    // Read right after the start and compared at the end: going through the stages must not count
    // as another start.
    const uint8_t starts = r.op1().startCounter;
    r.wait(2.0);
    // The low status bits fill up as 0x2 after 2.0 s, 0x3 after 3.5 s and 0x7 by 13.5 s.
    EXPECT_EQ(r.op1().statusWord & 0x3, 0x2); // relays in, bit 0 still clear
    r.wait(1.5);
    EXPECT_EQ(r.op1().statusWord & 0x7, 0x3);
    r.wait(10.0);
    v = r.op1();
    EXPECT_EQ(v.statusWord & 0x7, 0x7);
    EXPECT_GT(watts(v), 0.0);
    EXPECT_EQ(v.startCounter, starts);

    r.cmd.PWMOff();
    // PWMOff acts without any wait and clears bit 2.
    v = r.op1();
    EXPECT_EQ(watts(v), 0.0);
    EXPECT_EQ(v.statusWord & 0x4, 0);
    r.cmd.ResumePWM();
    r.cmd.SetVoltageForConstantVoltageMode(0, 0, 0);
    // Two independent modes are on at once; each is undone by its own command below.
    r.cmd.BrummOnOff(1);
    r.wait(10.0);
    v = r.op1();
    EXPECT_EQ(v.mppState, 5);
    EXPECT_NE(kamsa::prod::brummValue(v.brmKlRaw), 0);
    r.cmd.ResumeMPP();
    r.cmd.BrummOnOff(0);
    v = r.op1();
    EXPECT_EQ(v.mppState, 3);
    EXPECT_EQ(kamsa::prod::brummValue(v.brmKlRaw), 0);
}

TEST(SimInverter, BatteryInvertersChargeAtTimes) {
    DeviceRig r(3); // battery
    bool charging = false, feeding = false;
    // 40 readings 5 s apart cover 200 s. Zero power counts for neither direction.
    for (int i = 0; i < 40; ++i) {
        r.wait(5.0);
        const auto v = r.op1();
        if (watts(v) > 0)
            (kamsa::prod::isCharging(v.powerRaw) ? charging : feeding) = true;
        EXPECT_TRUE(v.mppState == 9 || v.mppState == 11) << int(v.mppState);
    }
    EXPECT_TRUE(charging);
    EXPECT_TRUE(feeding);
}

TEST(SimInverter, EnergyAndOperatingTimeGrow) {
    DeviceRig r(2);
    const auto a = r.op2();
    r.wait(600.0);
    const auto b = r.op2();
    EXPECT_EQ(b.serialNumber, 2002);
    EXPECT_EQ(b.type, 2);
    EXPECT_NEAR(b.operatingSeconds - a.operatingSeconds, 600.0, 1.0);
    const double wh =
        kamsa::prod::energyWattHours(b.energyRaw) - kamsa::prod::energyWattHours(a.energyRaw);
    // 10 to 200 Wh in 600 s is a mean of 60 to 1200 W.
    EXPECT_GT(wh, 10.0); // some hundreds of watts for ten minutes
    EXPECT_LT(wh, 200.0);
}

TEST(SimInverter, DevicesOfOneTypeOnABusDoNotMoveInStep) {
    // IDs 1 and 4 are both solar inverters with the same configuration.
    const sim::Inverter a(1), b(4);
    ASSERT_EQ(a.working.config.type, b.working.config.type);
    EXPECT_NE(a.working.production.serial, b.working.production.serial);
    int differ = 0;
    // pointAt gives the operating point for a time without a bus or clock. Twelve samples are
    // taken, from 60 to 115 s, and in at least ten the two must lie more than 5 W apart.
    for (double t = 60.0; t < 120.0; t += 5.0)
        differ += std::fabs(a.pointAt(t).power - b.pointAt(t).power) > 5.0;
    EXPECT_GE(differ, 10);
}

TEST(SimInverter, ErrorCountersGrowNowAndThenAndClear) {
    DeviceRig r(5);
    auto total = [&] {
        r.cmd.ReadErrorCounters();
        EXPECT_EQ(r.status(), 0);
        auto c = kamsa::prod::decodeErrorCounters(r.data(), r.link.ModBus_Response.count);
        EXPECT_TRUE(c.has_value());
        int sum = 0;
        for (auto x : c.value_or(kamsa::prod::ErrorCounters{}))
            sum += x;
        EXPECT_EQ(c.value_or(kamsa::prod::ErrorCounters{})[17], 0); // reserved
        return sum;
    };
    const int before = total();
    // Cleared first, so the hour that follows is counted from zero whatever the device started
    // with.
    r.cmd.ClearErrorCounters();
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(total(), 0);
    r.wait(3600.0);
    const int later = total();
    EXPECT_GT(later, 10);
    EXPECT_LT(later, 200);
    (void)before;
}

TEST(SimInverter, InvsimTakesATypePerDevice) {
    const char *argv[] = {"invsim", "--ids", "1-4", "--types", "3,0,2"};
    sim::InvsimOptions o;
    // The parser takes char **, hence the cast; it must not write to these string literals. Three
    // types for four IDs are accepted.
    EXPECT_EQ(sim::parseInvsimOptions(5, const_cast<char **>(argv), o), "");
    EXPECT_EQ(o.types, (std::vector<int>{3, 0, 2}));
    const char *bad[] = {"invsim", "--types", "1,4"};
    EXPECT_NE(sim::parseInvsimOptions(3, const_cast<char **>(bad), o), "");
}

TEST(SimInverter, FaultSpecsAreCheckedWhole) {
    for (const char *good : {"none", "silent", "silent=off", "late=0.3", "late=off", "crc",
                             "from=7", "from=255", "stray=AA,5", "drop=2", "drop=off"}) {
        sim::ModbusFaults f;
        EXPECT_TRUE(sim::parseFault(good, f)) << good;
    }
    for (const char *bad :
         {"late=abc", "late=", "late", "late=inf", "late=-1", "late=1e9", "from=300", "from=x",
          "drop=2x", "stray=", "stray=GG", "stray=123", "silent=maybe", "none=1", "loud", ""}) {
        sim::ModbusFaults f;
        // A mark that must survive: for drop=2x, a parser that stored the 2 before it saw the x
        // would leave 2 here.
        f.dropBytes = 4;
        EXPECT_FALSE(sim::parseFault(bad, f)) << bad;
        EXPECT_EQ(f.dropBytes, 4) << bad; // a refused spec changes nothing
    }
    sim::BootFaults b;
    // 1.2 s late, from page 3 on, for one page.
    EXPECT_TRUE(sim::parseBootFault("late=1.2@3x1", b));
    EXPECT_DOUBLE_EQ(b.lateBy, 1.2);
    for (const char *bad : {"late=abc", "late=", "echo=1", "late=nan@2"})
        EXPECT_FALSE(sim::parseBootFault(bad, b)) << bad;
}

TEST(SimInverter, InvsimCommandLine) {
    auto parse = [](std::vector<std::string> words, sim::InvsimOptions &o) {
        // `words` is a copy, so its strings are writable and live through the call. The name goes
        // in first because the insert may move the strings and leave pointers taken before it
        // dangling.
        words.insert(words.begin(), "invsim");
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(w.data());
        return sim::parseInvsimOptions(static_cast<int>(argv.size()), argv.data(), o);
    };
    sim::InvsimOptions o;
    // Options work as --name=value and as two words. Only the first = separates name and value, so
    // --fault=2:late=0.5 gives ID 2 and the spec late=0.5.
    EXPECT_EQ(parse({"--com=7", "--ids=1-3", "--fault=2:late=0.5", "--boot-fault=display:echo@3",
                     "--display", "--fault", "3:nvrange=0x200,0x210"},
                    o),
              "");
    EXPECT_EQ(o.com, 7);
    EXPECT_EQ(o.ids, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.faults[0], (std::pair<int, std::string>{2, "late=0.5"}));
    EXPECT_EQ(o.faults[1], (std::pair<int, std::string>{3, "nvrange=0x200,0x210"}));
    EXPECT_EQ(o.bootFaults[0], (std::pair<std::string, std::string>{"display", "echo@3"}));
    sim::InvsimOptions v;
    EXPECT_EQ(parse({"--version"}, v), "");
    EXPECT_TRUE(v.version);

    const struct {
        std::vector<std::string> words;
        std::string problemStart;
    } bad[] = {
        {{"--fault", "2:late=abc"}, "--fault: 'late=abc' is not a fault; valid: silent, late="},
        {{"--fault", "x:silent"}, "--fault needs ID:SPEC"},
        {{"--fault", "2:nvrange=0x200"}, "--fault: 'nvrange=0x200' is not a fault; valid: silent"},
        {{"--boot-fault", "1:loud"}, "--boot-fault: 'loud' is not a boot-loader fault; valid:"},
        {{"--display=yes"}, "--display takes no value"},
        {{"--com="}, "--com needs a number"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto &c : bad) {
        sim::InvsimOptions b;
        const std::string problem = parse(c.words, b);
        // rfind at position 0 is a prefix test, so the list of valid faults that follows is not
        // compared in full.
        EXPECT_EQ(problem.rfind(c.problemStart, 0), 0u) << problem;
    }
    EXPECT_EQ(sim::listOfIds({1, 5}, true), "1, 5, display");
}

TEST(SimInverter, WithoutCodesGuardedCommandsAreIgnored) {
    testsupport::LinkRig r;
    auto dev = r.addInverter(6); // no codes: every guard unset
    kamsa::DeviceTable devices;
    devices.netid_table[0] = 6;
    cmn::BuildCodes none;
    kamsa::DeviceCommands cmd{r.link, devices, none};
    r.connect();
    // Neither side has a guard set, so the two do not differ; the device must still refuse,
    // because an unset guard closes the command instead of leaving it open.
    cmd.WRITE_EEP(); // four zero bytes
    EXPECT_EQ(r.link.ModBus_Response.status, -1);
    EXPECT_EQ(dev->eepromWrites, 0);
    EXPECT_EQ(dev->guardRejections, 2); // the exchange is tried twice
}
