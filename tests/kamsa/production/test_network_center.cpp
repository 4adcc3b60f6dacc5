// The network center on Kamsa's core: the rotation through the devices of a simulated bus on
// the production panel's cyclic task, the slots and their labels, and the data logger's
// monthly file, on a manual clock.
#include "kamsa/panel_ids.h"
#include "kamsa/shell/kamsa_core.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

namespace {

using kamsa::kNetworkSlots;

// An inverter that never answers operating values 2 (its operating values 1 come through).
class NoOpValues2 : public sim::Inverter {
public:
    using sim::Inverter::Inverter;

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override {
        // Returning false leaves the request without an answer. All other requests go to the base
        // class, so the device is found by the search and fails only part of the way through a
        // reading.
        if (func == sim::func::ReadOpValues2)
            return false;
        return sim::Inverter::handle(address, func, data, n, t, answerFunc, answer);
    }
};

// The rig joins a simulated bus, a core and a manual clock, and records each slot update in order.
// Most tests connect, set the logger if they need it, open the network center and then ask for a
// number of updates.
struct NetworkRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::vector<std::shared_ptr<sim::Inverter>> inverters;
    std::unique_ptr<kamsa::KamsaCore> core;
    std::vector<int> updated; // slots in the order of their one-second updates (-1-slot: dimmed)

    // Without devices of its own a test gets three ordinary inverters with ids 1 to 3, whose
    // serial numbers are 2001 to 2003. An empty list means the same as no list.
    explicit NetworkRig(std::vector<std::shared_ptr<sim::Inverter>> devices = {}) {
        if (devices.empty())
            for (uint8_t id : {1, 2, 3})
                devices.push_back(std::make_shared<sim::Inverter>(id));
        inverters = devices;
        for (auto &d : inverters)
            bus->add(d);
        port.attach(3, bus);
        core = std::make_unique<kamsa::KamsaCore>(platform(), port, cmn::BuildCodes{});
        auto &n = core->network;
        // Failures are stored as -1 - slot because a plain minus sign would lose slot 0: a failed
        // slot 0 becomes -1 and a failed slot 1 becomes -2.
        n.onSlotUpdate = [this](int slot, bool ok) { updated.push_back(ok ? slot : -1 - slot); };
        core->hooks.createDataloggerControls();
        core->link.comport = 3;
        core->devices.max_netid = 5;
        core->link.searchWaitTime = 0.05;
    }
    kamsa::NetworkCenter &net() { return core->network; }
    // The network center and the production panel, which share the place below the main window.
    bool centerShown() const { return panels.visible(kamsa::panel::NetworkCenter); }
    bool productionShown() const { return panels.visible(kamsa::panel::Production); }
    const kamsa::NetworkSlot &slot(int k) const {
        return core->network.ctl.deviceSlots[static_cast<size_t>(k)];
    }
    void connect() {
        ASSERT_EQ(core->connection.Connect(), 0);
        // The search must have found every inverter on the bus; the slot numbers expected in the
        // tests depend on it.
        ASSERT_EQ(core->devices.netid_count, inverters.size());
    }
    void logger(double interval) {
        net().setLogger(true);
        net().setInterval(interval);
    }
    // Heartbeats of 250 ms until `n` more slot updates have happened.
    void updates(size_t n) {
        // The target counts from what has already been recorded, so calls add up: updates(1) and
        // then updates(6) leave seven entries. Failed updates count as well.
        const size_t target = updated.size() + n;
        for (int guard = 0; updated.size() < target && guard < 1000; ++guard)
            beat();
        ASSERT_EQ(updated.size(), target);
    }
    void beat() {
        // The clock moves before the heartbeat, so the core sees a quarter of a second gone by on
        // each call.
        clock.advance(0.25);
        core->heartbeat();
    }
    // The logger file's lines (the header first).
    std::vector<std::string> fileLines(const std::string &name) const {
        // Empty lines are kept, so a stray line feed in the file would upset the line counts in
        // the tests.
        std::vector<std::string> lines;
        std::istringstream in(dir.readText(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// "a,b," gives a, b and an empty string. A complete logger line thus has one field more than it
// has columns.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(cur); // after the last comma: empty on every line of the file
    return f;
}

// The seven logger fields of slot `slot` in a data line.
std::vector<std::string> slotFields(const std::string &line, int slot) {
    // Slot 1 covers the fields 9 to 15: the start is 2 + 7 and the end, 16, is not included. The
    // line must really have these columns, because nothing here checks its length.
    const auto f = fields(line);
    return {f.begin() + 2 + 7 * slot, f.begin() + 2 + 7 * (slot + 1)};
}

const std::vector<std::string> kDimmedFields(7, "--");
constexpr const char *kDecemberFile = "datalogger_12_2026.csv";

} // namespace

TEST(NetworkCenter, ThreeDevicesRotateOneSecondEachTheFirstForTwo) {
    NetworkRig r;
    r.connect();
    r.net().opennetwork();
    EXPECT_TRUE(r.net().networkActive);
    EXPECT_TRUE(r.centerShown());
    EXPECT_FALSE(r.productionShown());
    EXPECT_TRUE(r.core->connection.deviceControlsDimmed);
    // Slots beyond the three devices found show the placeholder label and are dimmed from the
    // moment of opening, before anything has been read.
    for (int k = 0; k < kNetworkSlots; ++k) {
        EXPECT_EQ(r.slot(k).label, k < 3 ? kamsa::slotLabel(k + 1) : "Device ID:--") << k;
        EXPECT_EQ(r.slot(k).dimmed, k >= 3) << k;
    }

    const double opened = r.clock.seconds();
    r.updates(1);
    // The production panel's cyclic reading runs for the network center; the first update
    // comes after its first whole second.
    EXPECT_TRUE(r.core->production.ctl.cyclicOn);
    EXPECT_LT(r.clock.seconds() - opened, 2.0);
    r.updates(6);
    // The first device comes twice at the start only; after that the round is 0, 1, 2.
    EXPECT_EQ(r.updated, (std::vector<int>{0, 0, 1, 2, 0, 1, 2}));

    for (int k = 0; k < 3; ++k) {
        const auto &s = r.slot(k);
        ASSERT_EQ(s.values.size(), 10u);
        // The texts shown in a slot carry a name in front of the value, while the logger's copy
        // holds the bare value, as it goes into the file.
        EXPECT_EQ(s.values[0], "S/N : 200" + std::to_string(k + 1));
        EXPECT_EQ(s.values[3].rfind("Udc : ", 0), 0u) << s.values[3];
        EXPECT_EQ(s.logger[0], "200" + std::to_string(k + 1));
        EXPECT_FALSE(s.dimmed);
        // Only the slot just read is coloured.
        EXPECT_EQ(s.labelColour, k == 2 ? kamsa::kSlotGreen : kamsa::kSlotGrey) << k;
    }
    for (int k = 3; k < kNetworkSlots; ++k) {
        EXPECT_TRUE(r.slot(k).dimmed);
        EXPECT_EQ(r.slot(k).label, "Device ID:--");
    }
    // The main window shows the device selected next.
    EXPECT_EQ(r.core->devices.netid_index, 0);
    EXPECT_EQ(r.core->connection.mainDeviceIdField, 1);
}

TEST(NetworkCenter, ReopeningStartsAgainAtTheFirstDevice) {
    NetworkRig r;
    r.connect();
    r.net().opennetwork();
    r.updates(3); // slots 0, 0, 1: device 3 is selected now
    ASSERT_EQ(r.core->devices.netid_index, 2);

    r.net().closenetwork();
    EXPECT_FALSE(r.centerShown());
    EXPECT_TRUE(r.productionShown());
    EXPECT_FALSE(r.core->connection.deviceControlsDimmed);
    // The panels change at once on closing, but the return to the first device is checked only
    // after a heartbeat.
    r.beat();
    EXPECT_EQ(r.core->devices.netid_index, 0);
    EXPECT_EQ(r.net().dwellCounter, 0);
    EXPECT_FALSE(r.core->production.ctl.cyclicOn);
    EXPECT_EQ(r.core->connection.mainDeviceIdField, 1);
    // Closed, nothing rotates.
    for (int i = 0; i < 12; ++i)
        r.beat();
    // Twelve heartbeats are three seconds, longer than an update takes, so a rotation still
    // running would have added an entry.
    EXPECT_EQ(r.updated.size(), 3u);

    r.net().opennetwork();
    r.updates(3);
    // The second opening repeats the pattern of the first, with the double turn of slot 0, instead
    // of going on with device 3.
    EXPECT_EQ(r.updated, (std::vector<int>{0, 0, 1, 0, 0, 1}));
}

TEST(NetworkCenter, ASilentDeviceIsDimmedAndLoggedAsDashesWhileTheRotationGoesOn) {
    NetworkRig r;
    r.connect();
    r.inverters[1]->faults.silent = true;
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(7);
    // The silent device keeps its turn: it is asked again in the next round, and the devices after
    // it are read as usual.
    EXPECT_EQ(r.updated, (std::vector<int>{0, 0, -2, 2, 0, -2, 2}));
    EXPECT_TRUE(r.slot(1).dimmed);
    EXPECT_EQ(r.slot(2).labelColour, kamsa::kSlotGreen);
    // Its failures do not stop the production panel's cyclic reading.
    EXPECT_TRUE(r.core->production.ctl.cyclicOn);
    EXPECT_EQ(r.dialogs.count("No Response"), 0u);

    // Only successful updates write lines: 0, 0, 2, 0, 2.
    const auto lines = r.fileLines(kDecemberFile);
    ASSERT_EQ(lines.size(), 1u + 5u);
    // The first line was written before slot 1 had its first turn. Not yet read gives spaces;
    // dashes stand for a device that was tried and failed.
    EXPECT_EQ(slotFields(lines[1], 1), (std::vector<std::string>(7, " "))); // not read yet
    EXPECT_EQ(slotFields(lines[3], 1), kDimmedFields);
    EXPECT_EQ(slotFields(lines[3], 2)[0], "2003");
    EXPECT_EQ(slotFields(lines[5], 1), kDimmedFields);

    // When it answers again, its slot comes back.
    r.inverters[1]->faults.silent = false;
    // The last of the seven updates was slot 2, so the next two are slot 0 and then slot 1, which
    // answers now.
    r.updates(2); // 0, 1
    EXPECT_EQ(r.updated.back(), 1);
    EXPECT_FALSE(r.slot(1).dimmed);
    EXPECT_EQ(r.slot(1).logger[0], "2002");
}

TEST(NetworkCenter, ADeviceWhoseSecondReadingFailsNeverShowsThePreviousDevicesValues) {
    // The second inverter answers the first request of a reading but not the second, which is
    // different from a silent device: half of its values do arrive.
    NetworkRig r({std::make_shared<sim::Inverter>(1), std::make_shared<NoOpValues2>(2)});
    r.connect();
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(5); // 0, 0, 1 (incomplete), 0, 1 (incomplete)
    // A reading that is only half complete counts as a failure, hence -2 and not 1.
    EXPECT_EQ(r.updated, (std::vector<int>{0, 0, -2, 0, -2}));
    EXPECT_TRUE(r.slot(1).dimmed);
    EXPECT_EQ(r.slot(1).labelColour, kamsa::kSlotRed);
    // The half that did arrive is not kept for the logger either, so a line cannot mix values from
    // two readings.
    EXPECT_TRUE(r.slot(1).logger.empty());
    // Lines from the three updates of device 1: its slot 1 neighbour is empty until it has
    // been read, then dashes; never device 1's values.
    const auto lines = r.fileLines(kDecemberFile);
    // The three lines come from slot 0. The last of them follows the first failure of slot 1,
    // which is why that one has dashes.
    ASSERT_EQ(lines.size(), 1u + 3u);
    EXPECT_EQ(slotFields(lines[1], 1), (std::vector<std::string>(7, " ")));
    EXPECT_EQ(slotFields(lines[3], 1), kDimmedFields);
    EXPECT_EQ(slotFields(lines[3], 0)[0], "2001");
}

TEST(NetworkCenter, OpeningIsRefusedWhileTheSearchStopsAtTheFirstDevice) {
    NetworkRig r;
    r.connect();
    // This is set after connecting, so three devices are known and the refusal can come only from
    // this setting.
    r.core->connection.panel.stopAtFirst = true;
    r.net().opennetwork();
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Connect window");
    EXPECT_EQ(r.dialogs.shown[0].text, kamsa::kStopAtFirstRefusal);
    EXPECT_FALSE(r.net().networkActive);
    EXPECT_FALSE(r.centerShown());
    EXPECT_TRUE(r.productionShown()); // as the connection left it
    for (int i = 0; i < 12; ++i)
        r.beat();
    // For three seconds nothing is read: the refusal leaves neither a rotation nor a cyclic
    // reading behind.
    EXPECT_TRUE(r.updated.empty());
    EXPECT_FALSE(r.core->production.ctl.cyclicOn);
}

TEST(NetworkCenter, WithoutADeviceNothingRotatesAndTheCyclicReadingStaysOff) {
    NetworkRig r;
    // The center is opened without connecting first, so there are no devices to give a slot to.
    r.net().opennetwork();
    for (int k = 0; k < kNetworkSlots; ++k)
        EXPECT_TRUE(r.slot(k).dimmed);
    for (int i = 0; i < 12; ++i)
        r.beat();
    EXPECT_TRUE(r.updated.empty());
    EXPECT_FALSE(r.core->production.ctl.cyclicOn);
    r.net().closenetwork();
    EXPECT_TRUE(r.core->connection.deviceControlsDimmed); // still no device
}

TEST(NetworkCenter, TheSettingsKeepTheIndexOfTheLastSuccessfulUpdateWhileOpen) {
    NetworkRig r;
    r.connect();
    r.logger(2.5);
    r.net().opennetwork();
    r.updates(3); // slot 1 was updated last; device 3 is selected now
    ASSERT_EQ(r.core->devices.netid_index, 2);
    r.core->writeSettings();
    kamsa::KamsaSettings s;
    kamsa::NV_READ(r.core->settingsPath(), s, 0);
    // The index stored is that of the slot last updated, 1, and not the current selection, which
    // has already moved on to 2.
    EXPECT_EQ(s.netwrokid, 1);
    EXPECT_EQ(s.B_datalogger, 1);
    EXPECT_DOUBLE_EQ(s.dataloggermeasrate, 2.5);
    EXPECT_EQ(s.dataloggerfilename_cb, kDecemberFile);

    r.net().closenetwork();
    // The heartbeat lets the selection go back to the first device before the settings are written
    // again.
    r.beat();
    r.core->writeSettings();
    kamsa::NV_READ(r.core->settingsPath(), s, 0);
    EXPECT_EQ(s.netwrokid, 0);
}

TEST(NetworkCenter, LoggerValuesFromTheSettingsAreTakenAsTheirFieldsTakeThem) {
    struct Case {
        double interval;
        std::string name;
        double expectInterval;
        std::string expectName;
    };
    // A negative interval becomes 0 and one that is too large becomes the maximum, but infinity
    // gives the default, not the maximum. A name the logger would not make itself is replaced by
    // an empty one, whatever the interval.
    const Case cases[] = {
        {0.0, "datalogger_05_2026.csv", 0.0, "datalogger_05_2026.csv"},
        {-5.0, "../datalogger_05_2026.csv", 0.0, ""},
        {1e9, "/etc/passwd", kamsa::kLoggerIntervalMax, ""},
        {std::numeric_limits<double>::infinity(), "datalogger_13_2026.csv",
         kamsa::kLoggerIntervalDefault, ""},
        {30.0, "datalogger_1_2026.csv", 30.0, ""},
    };
    for (const auto &c : cases) {
        // A new rig for each row, so that nothing taken from one row can hide a failure in the
        // next.
        NetworkRig r;
        r.net().applySettings(1, c.interval, c.name);
        // A refused name or a corrected interval does not switch the logger off.
        EXPECT_TRUE(r.net().ctl.loggerOn);
        EXPECT_DOUBLE_EQ(r.net().ctl.interval, c.expectInterval) << c.name;
        EXPECT_EQ(r.net().dataloggerfilename_cb, c.expectName) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Data logger

TEST(DataLogger, IntervalZeroWritesALinePerSuccessfulUpdate) {
    NetworkRig r;
    r.connect();
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(4);
    EXPECT_TRUE(r.net().loggerFileOpen()); // stays open between lines
    EXPECT_EQ(r.net().ctl.fileNameText, kDecemberFile);
    EXPECT_EQ(r.net().ctl.statusText.rfind("Recent File update @: 08:00:", 0), 0u)
        << r.net().ctl.statusText;

    const std::string text = r.dir.readText(kDecemberFile);
    EXPECT_NE(text.back(), '\n'); // the next line brings its own line feed
    const auto lines = r.fileLines(kDecemberFile);
    ASSERT_EQ(lines.size(), 1u + 4u);
    // The header in the file must be the one made from the device table as it is after the search.
    EXPECT_EQ(lines[0], kamsa::loggerHeader(r.core->devices));
    EXPECT_EQ(lines[0].rfind("Date,Time,N00-ID01:S/N,N00-ID01:Udc(V),N00-ID01:Pac(W),", 0), 0u);
    for (const auto &line : lines)
        EXPECT_EQ(fields(line).size(), 2u + 7u * kNetworkSlots + 1u);
    const auto first = fields(lines[1]);
    EXPECT_EQ(first[0], "12-15-2026");
    EXPECT_EQ(first[1].rfind("08:00:0", 0), 0u);
    // Slot 0 carries the DC link voltage of its device (about 370 V), not its solar voltage.
    const auto s0 = slotFields(lines[1], 0);
    EXPECT_EQ(s0[0], "2001");
    EXPECT_NEAR(std::stod(s0[1]), 370.0, 8.0);
    EXPECT_EQ(s0[5], " ");
    EXPECT_EQ(s0[6], " ");
    EXPECT_EQ(slotFields(lines[3], 1)[0], "2002");
    EXPECT_EQ(slotFields(lines[4], 2)[0], "2003");
    for (int k = 3; k < kNetworkSlots; ++k)
        EXPECT_EQ(slotFields(lines[4], k), kDimmedFields) << k;
}

TEST(DataLogger, TheIntervalIsAMinimumSpacing) {
    struct Case {
        double interval;
        int updates;
        size_t lines;
        // A null pointer means that the status text is not checked for this row.
        const char *status;
    };
    // Updates come every 1.4 s (four ticks of 0.35 s), the first line after one interval.
    const Case cases[] = {
        {3.0, 10, 3, nullptr},
        {60.0, 10, 0, "Datalogger on: File Created"},
    };
    for (const auto &c : cases) {
        NetworkRig r;
        r.connect();
        r.logger(c.interval);
        r.net().opennetwork();
        r.updates(static_cast<size_t>(c.updates));
        const auto lines = r.fileLines(kDecemberFile);
        // This must hold before 1 is taken away below, since the size is unsigned and would wrap
        // round at zero.
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines.size() - 1, c.lines) << c.interval;
        if (c.status) {
            EXPECT_EQ(r.net().ctl.statusText, c.status);
        }
    }
}

TEST(DataLogger, AMonthChangeClosesTheFileAndStartsTheNextMonthsWithAHeader) {
    NetworkRig r;
    r.connect();
    // To 23:59:56 on the 31st of December.
    r.clock.set(r.clock.seconds() + 16 * 86400.0 + 15 * 3600.0 + 59 * 60.0 + 56.0);
    r.logger(0.0);
    r.net().opennetwork();
    // At 1.4 s apart, six updates take about 8 s, enough to have lines on both sides of midnight.
    r.updates(6);
    EXPECT_EQ(r.net().dataloggerfilename_cb, "datalogger_01_2027.csv");

    const auto december = r.fileLines(kDecemberFile);
    const auto january = r.fileLines("datalogger_01_2027.csv");
    ASSERT_GE(december.size(), 2u);
    ASSERT_GE(january.size(), 2u);
    // Two headers and six data lines: the change of month neither loses a line nor writes one into
    // both files.
    EXPECT_EQ(december.size() + january.size(), 2u + 6u);
    EXPECT_EQ(january[0], december[0]);
    EXPECT_EQ(fields(december.back())[0], "12-31-2026");
    EXPECT_EQ(fields(january[1])[0], "01-01-2027");
    EXPECT_EQ(fields(january[1])[1].rfind("00:00:0", 0), 0u);
}

TEST(DataLogger, AppendsToTheFileOfTheMonthLineByLine) {
    NetworkRig r;
    r.connect();
    // The text ends without a line feed, just as the logger leaves its files, so the line feed in
    // front of the new line is what separates the two.
    const std::string earlier = "Date,Time,\n12-01-2026,10:00:00,";
    r.dir.write(kDecemberFile, earlier);
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(1);
    EXPECT_EQ(r.net().ctl.statusText.rfind("Recent File update @:", 0), 0u);
    const auto lines = r.fileLines(kDecemberFile);
    // Three lines and not four: a file that already has content gets no second header, even though
    // its header differs from the one the logger would write now.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Date,Time,");
    EXPECT_EQ(lines[1], "12-01-2026,10:00:00,");
    EXPECT_EQ(fields(lines[2])[0], "12-15-2026");
}

TEST(DataLogger, SwitchingOffClosingTheCenterAndQuittingLetTheFileGo) {
    NetworkRig r;
    r.connect();
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(1);
    ASSERT_TRUE(r.net().loggerFileOpen());
    r.net().setLogger(false);
    EXPECT_FALSE(r.net().loggerFileOpen());
    // The file is closed inside setLogger itself, and the text says so until the following updates
    // replace it.
    EXPECT_EQ(r.net().ctl.statusText, "Closing file..");
    r.updates(2);
    EXPECT_EQ(r.net().ctl.statusText, "DataLogger OFF");
    // The header and one line: the two updates made while the logger was off have written nothing.
    EXPECT_EQ(r.fileLines(kDecemberFile).size(), 2u);

    // Closing the network center lets the file go until it opens again.
    r.net().setLogger(true);
    r.updates(1);
    ASSERT_TRUE(r.net().loggerFileOpen());
    r.net().closenetwork();
    EXPECT_FALSE(r.net().loggerFileOpen());
    r.net().opennetwork();
    r.updates(1);
    EXPECT_TRUE(r.net().loggerFileOpen());
    // The header, one line from before the logger was switched off, one from after it came back
    // on, and one from after reopening the center. Each time the file is opened again it is
    // continued, not started anew.
    EXPECT_EQ(r.fileLines(kDecemberFile).size(), 4u);
    r.core->quit();
    EXPECT_FALSE(r.net().loggerFileOpen());
    EXPECT_EQ(r.net().ctl.statusText, "Closing file..");
}

TEST(DataLogger, AFileThatCannotBeOpenedSwitchesTheLoggerOffAndSaysSo) {
    NetworkRig r;
    r.connect();
    std::filesystem::create_directory(r.dir.file(kDecemberFile)); // in the way of the file
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(3);
    // A failed opening switches the logger off, so the updates that follow do not try again.
    EXPECT_FALSE(r.net().ctl.loggerOn);
    EXPECT_EQ(r.net().linesWritten, 0);
    // Only the start of the text is compared; the reason for the failure comes after the file
    // name.
    EXPECT_EQ(r.net().ctl.statusText.rfind(
                  "DataLogger OFF: cannot write " + std::string(kDecemberFile), 0),
              0u)
        << r.net().ctl.statusText;
    EXPECT_TRUE(r.core->messageWindow.visible());
    EXPECT_EQ(r.core->messageWindow.priority(), 3);

    // Once the way is free, switching it on again works.
    std::filesystem::remove(r.dir.file(kDecemberFile));
    // The interval is still 0 from the start of the test, so the very next update writes the
    // header and a line.
    r.net().setLogger(true);
    r.updates(1);
    EXPECT_EQ(r.net().linesWritten, 1);
    EXPECT_EQ(r.fileLines(kDecemberFile).size(), 2u);
}

TEST(DataLogger, DeletingClosesTheOpenFileFirstAndTheNextLineStartsAFreshOne) {
    NetworkRig r;
    r.connect();
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(2);
    // The logger stays switched on through this; only the file goes. That is why the next update
    // creates it again, header included.
    r.net().deldlfile();
    EXPECT_TRUE(r.dialogs.shown.empty());
    EXPECT_FALSE(r.net().loggerFileOpen());
    EXPECT_FALSE(std::filesystem::exists(r.dir.file(kDecemberFile)));
    r.updates(1);
    const auto lines = r.fileLines(kDecemberFile);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Date,Time,", 0), 0u);

    // Nothing there to delete.
    r.net().setLogger(false);
    r.updates(1);
    std::filesystem::remove(r.dir.file(kDecemberFile));
    r.net().deldlfile();
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Error");
    EXPECT_EQ(r.dialogs.shown[0].text, kamsa::kDeleteError);
}

TEST(DataLogger, OpensTheFileInTheEditorOnlyWhenThereIsOne) {
    NetworkRig r;
    // Before any logger file exists the call shows a message and hands nothing to the system.
    r.net().opendlfile();
    EXPECT_TRUE(r.system.opened.empty());
    EXPECT_EQ(r.dialogs.count("DataLogger"), 1u);

    r.connect();
    r.logger(0.0);
    r.net().opennetwork();
    r.updates(1);
    r.net().opendlfile();
    ASSERT_EQ(r.system.opened.size(), 1u);
    // The whole path is passed on, not the bare name, so the file is found whatever the current
    // folder is.
    EXPECT_EQ(r.system.opened[0], r.dir.file(kDecemberFile));
}
