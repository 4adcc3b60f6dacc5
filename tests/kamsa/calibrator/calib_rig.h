// Kamsa's core on a manual clock with a simulated board on the bus, a map file, and the
// dataset and variable files of one variant written beside it.
#pragma once

#include "kamsa/calibrator/secure_code.h"
#include "kamsa/production/selectors.h"
#include "kamsa/shell/kamsa_core.h"
#include "sim/inverter.h"
#include "tests/kamsa/calibrator/calib_text.h"
#include "tests/kamsa/debugger/debugger_rig.h"
#include "tests/support/manual_platform.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace testsupport {

// The rig hands this set to both the simulated board and the core, so a change here reaches both
// sides. No byte occurs twice in the three guard arrays, so one cannot pass for another.
inline cmn::BuildCodes calibCodes() {
    cmn::BuildCodes c;
    c.enaSecure = 4242;
    c.guardReport = {0x11, 0x22, 0x33, 0x44};
    c.guardResetHW = {0x55, 0x66, 0x77, 0x88};
    c.guardWriteEep = {0x99, 0xAA, 0xBB, 0xCC};
    return c;
}

// The firmware: its variables in address order from 0x0100.
inline const std::vector<std::pair<std::string, int>> kCalibVars = {
    {"_nvrange1", 16}, {"_nvrange2", 16}, {"_gain", 2},    {"_offset", 1}, {"_limit", 4},
    {"_w3", 4},        {"_curve_x", 8},   {"_curve_y", 8}, {"_locked", 2}, {"_after", 1}};
// Their addresses.
inline constexpr int kGainAddress = 0x120;
// The addresses are worked out by hand from the widths in kCalibVars, packed without gaps: 16 + 16
// = 0x20 puts _gain at 0x120, and its 2 bytes put _offset at 0x122. Changing a width or the order
// above means changing these too.
inline constexpr int kOffsetAddress = 0x122;
inline constexpr int kLimitAddress = 0x123;
inline constexpr int kW3Address = 0x127;
// _w3 ends at 0x12B, where the 8 bytes of _curve_x begin, and 0x12B + 8 = 0x133.
inline constexpr int kCurveYAddress = 0x133;

inline std::string calibVariables() {
    // The two ranges of _gain, 0 to 1000 and 0 to 100, set ten raw steps to one unit, so 12.5 in
    // the dataset stands for raw 125. _w3 is described with datatype 3 and a 24-bit maximum though
    // the map gives it 4 bytes. _nvrange1, _nvrange2 and _after are in the map only.
    return "Variables of the test firmware\n" + varRecord("_gain", 2, 0, 1000, 0, 100, 1, "%") +
           varRecord("_offset", 1, -128, 127, -12.8, 12.7, 1, "A") +
           varRecord("_limit", 4, 0, 4294967295.0, 0, 4294967295.0, 0, "Wh") +
           varRecord("_w3", 3, 0, 16777215, 0, 16777215, 0, "") +
           varRecord("_curve_x", 2, 0, 1000, 0, 100, 1, "V") +
           varRecord("_curve_y", 2, 0, 5000, 0, 5000, 0, "W") +
           varRecord("_locked", 2, 0, 100, 0, 100, 0, "");
}

inline std::string calibDataset() {
    // 4000000000 fits the unsigned range of _limit but not a signed 32-bit integer. The curve has
    // four points an axis, matching 8 bytes of 2-byte values.
    return "Dataset of the test firmware\n" + paraRecord("P_GAIN", "_gain", "12.5", "0", "Grid") +
           paraRecord("P_OFFSET", "_offset", "-0.4", "1", "Grid") +
           paraRecord("P_LIMIT", "_limit", "4000000000", "0", "Energy") + spaceRecord("SP") +
           curveRecord("C_K", "_curve_x", "10.0,20.0,30.0,40.0,", "_curve_y", "0,100,400,900,",
                       "Wind") +
           paraRecord("P_LOCK", "_locked", "5", "9", "Service");
}

// Puts the core in a connected state without running a connection. A test then calls loadStandard,
// or openMap, writeVariant and VariantSelect itself to use other files. core is declared last, so
// it is destroyed while the bus, the board and the base class still exist.
struct CalibRig : ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<sim::Inverter> board = std::make_shared<sim::Inverter>(1, calibCodes());
    std::unique_ptr<kamsa::KamsaCore> core;

    CalibRig() {
        // The port number has to equal link.comport below, and the board's number 1 has to equal
        // the entry in netid_table.
        port.attach(3, bus);
        bus->add(board);
        core = std::make_unique<kamsa::KamsaCore>(platform(), port, calibCodes());
        auto &c = *core;
        c.link.comport = 3;
        c.link.B_connected = true;
        c.devices.netid_table[0] = 1;
        c.devices.netid_count = 1;
        c.devices.netid_index = 0;
        variant(1, 3); // SOL, "003_35V"
    }

    kamsa::cal::Calibrator &cal() { return core->calibrator; }

    // The map file, read by the debugger, with the board's RAM laid out from it.
    void openMap(const std::vector<std::pair<std::string, int>> &vars = kCalibVars) {
        // The same text goes to the debugger and to the board's RAM layout, so both agree on every
        // address.
        const std::string text = iccMap(vars);
        dir.write("fw.mp", text);
        // The answer must be queued before OpenMpFile asks for a file.
        dialogs.fileAnswers.push_back(dir.file("fw.mp"));
        core->debugger.OpenMpFile();
        board->setRamLayout(*sim::ramLayoutFromMap(text));
        // Drops what opening the map showed and logged, so a test sees only what comes after.
        dialogs.shown.clear();
        clearLog();
    }
    void variant(int type, int voltageClass) {
        auto &ctl = core->production.ctl;
        ctl.type = type;
        ctl.voltageClass = voltageClass;
        // The list depends on the type, so it is refilled with it. A test choosing another class
        // must also pass the matching folder to writeVariant.
        ctl.voltageClassEntries = kamsa::prod::voltageClassEntries(type);
    }
    // The variant's folder beside the map file; `footers` appends the secure footers.
    void writeVariant(const std::string &dataset, const std::string &variables, bool footers = true,
                      const std::string &folder = "003_35V") {
        std::filesystem::create_directories(dir.file(folder));
        dir.write(folder + "/DataSet.txt", dataset);
        dir.write(folder + "/variable.umr", variables);
        if (footers) {
            // Runs after both files are written, as the footer is added to finished content.
            kamsa::cal::Put_securefile_code(dir.file(folder + "/DataSet.txt"));
            kamsa::cal::Put_securefile_code(dir.file(folder + "/variable.umr"));
        }
    }
    // Map, files and VariantSelect: the calibrator as after connecting to the board.
    void loadStandard() {
        openMap();
        writeVariant(calibDataset(), calibVariables());
        // Comes last because it needs the map and the files in place. What it logs stays in the
        // log, since openMap has cleared it earlier.
        cal().VariantSelect();
    }

    // Returns the first item with this label, or -1 if there is none, so check the result before
    // using it as an index.
    int row(const std::string &label) const {
        const auto &items = core->calibrator.items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Label == label)
                return static_cast<int>(i);
        return -1;
    }
    // Calibration log lines, oldest first, without their time stamps and blank lines.
    std::vector<std::string> calibLog() const {
        std::vector<std::string> out;
        const auto &l = core->logs.calibrationLog.lines();
        for (auto it = l.rbegin(); it != l.rend(); ++it) {
            if (it->empty())
                continue;
            // Cuts after the first colon with three blanks, 4 characters in all: "x:   done" gives
            // "done". A line without it is kept whole.
            const size_t cut = it->find(":   ");
            out.push_back(cut == std::string::npos ? *it : it->substr(cut + 4));
        }
        return out;
    }
    bool logged(const std::string &text) const {
        const auto l = calibLog();
        // The whole line has to match; a part of it is not enough.
        return std::find(l.begin(), l.end(), text) != l.end();
    }
    void clearLog() { core->logs.calibrationLog.clear(); }
    // Reads the board's memory directly and not over the bus, so it shows what really arrived
    // there.
    uint32_t ram(int address, int width) const { return board->ram.read(address, width); }
    void beats(int n) {
        for (int i = 0; i < n; ++i) {
            // Time moves before each heartbeat, so no beat sees the old time; beats(4) advances
            // the clock by 1.0 in all.
            clock.advance(0.25);
            core->heartbeat();
        }
    }
};

} // namespace testsupport
