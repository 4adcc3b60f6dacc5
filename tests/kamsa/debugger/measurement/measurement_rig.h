// Kamsa's core measuring a simulated inverter in process: a map file and a .deg file written
// on the spot, the device's RAM laid out from the same map, its debugger stream on the bus,
// and a manual clock whose timers drive the COM task.
#pragma once

#include "kamsa/debugger/deg_file.h"
#include "kamsa/shell/kamsa_core.h"
#include "sim/debug_stream.h"
#include "sim/inverter.h"
#include "tests/kamsa/debugger/debugger_rig.h"
#include "tests/support/manual_platform.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A map of a few variables of every kind (laid out from 0x0100).
inline const std::vector<std::pair<std::string, int>> kMeasureVars = {
    {"_nvKp", 2},   {"_Mode", 1},      {"_Temp1", 2},     {"_EnergyTotal", 4},
    {"_Adc_uw", 8}, {"_Heartbeat", 1}, {"_Signed_ul", 4}, {"_Tail", 1}};

struct MeasureRig : ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<sim::Inverter> device = std::make_shared<sim::Inverter>(1);
    std::shared_ptr<sim::DebugStream> stream = std::make_shared<sim::DebugStream>(device);
    std::unique_ptr<kamsa::KamsaCore> core;
    std::string mapText;

    explicit MeasureRig(const std::vector<std::pair<std::string, int>> &vars = kMeasureVars) {
        mapText = iccMap(vars);
        dir.write("fw.mp", mapText);
        device->setRamLayout(*sim::ramLayoutFromMap(mapText));
        bus->add(device);
        bus->add(stream);
        port.attach(3, bus);
        core = std::make_unique<kamsa::KamsaCore>(platform(), port, cmn::BuildCodes{});
        auto &d = core->debugger;
        d.mpfilename_cb = dir.file("fw.mp");
        d.B_mpfileloaded = 1;
        d.degfilename_cb = dir.file("fw.deg");
        d.B_degfileloaded = 1;
        d.options.txGap = 10;
        core->measurement.DispRate = 0.1;
        core->connection.connectTo(3, 1);
    }
    kamsa::dbg::Debugger &dbg() { return core->debugger; }
    kamsa::dbg::Measurement &m() { return core->measurement; }

    // Writes the .deg file that ticks `names` and reads it as the debugger's refresh does.
    void select(const std::vector<std::string> &names, const kamsa::dbg::PlotSettings &plot = {}) {
        dir.write("fw.deg", kamsa::dbg::degFileText(plot, names));
        dbg().Debugger_Refresh();
    }
    // Starts a measurement; true when it is requested afterwards.
    bool start() {
        m().Measurement_ON_OFF();
        return m().requested();
    }
    void run(double seconds) { events.runFor(seconds); }
    // Stops and lets the off stream go out.
    void stopAndSettle() {
        if (m().requested())
            m().Measurement_ON_OFF();
        for (int i = 0; i < 400 && !m().idle(); ++i)
            events.runFor(0.05);
    }
    bool logged(const std::string &text) const {
        const auto &l = core->logs.debuggerLog.lines();
        return std::any_of(l.begin(), l.end(), [&](const std::string &line) {
            return line.size() >= text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }
    // Frames written to the port with command byte `command` (0xF0 or 0xF1).
    std::vector<std::vector<uint8_t>> framesWritten(uint8_t command) const {
        std::vector<std::vector<uint8_t>> f;
        for (const auto &w : port.written)
            if (w.size() == 14 && w[0] == 0x02 && w[1] == 0xC0 && w[5] == command)
                f.push_back(w);
        return f;
    }
    std::string temp() const { return dir.readText("tempmeasfile.txt"); }
};

inline std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace testsupport
