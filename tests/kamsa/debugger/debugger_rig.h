// A debugger on a manual clock with scripted dialogs and a scratch working folder, and small
// map files written on the spot.
#pragma once

#include "common/messages.h"
#include "kamsa/debugger/debugger.h"
#include "tests/support/manual_platform.h"

#include <algorithm>
#include <string>

namespace testsupport {

// An ICCAVR map of `vars` (name, size) laid out from 0x0100, lines ending in `eol`.
inline std::string iccMap(const std::vector<std::pair<std::string, int>> &vars,
                          const std::string &eol = "\r\n") {
    std::string t = "Area listing" + eol + "       0100  __bss_start" + eol;
    int addr = 0x100;
    char buf[128];
    for (const auto &[name, size] : vars) {
        std::snprintf(buf, sizeof buf, "       %04X  ", addr);
        t += buf + name + eol;
        addr += size;
    }
    std::snprintf(buf, sizeof buf, "       %04X  __bss_end", addr);
    return t + buf + eol;
}

struct DebuggerRig : ManualPlatform {
    cmn::MessageWindow messages;
    cmn::LogOutlets logs{clock};
    kamsa::dbg::MeasurementGate gate;
    kamsa::dbg::Debugger dbg{{logs, messages, dialogs, panels, system, clock, gate, dir.str()}};

    // Writes `text` as `name` and opens it with the .mp command.
    void openMp(const std::string &name, const std::string &text) {
        dir.write(name, text);
        dialogs.fileAnswers.push_back(dir.file(name));
        dbg.OpenMpFile();
    }
    bool logged(const std::string &text) const {
        const auto &l = logs.debuggerLog.lines();
        return std::any_of(l.begin(), l.end(), [&](const std::string &line) {
            return line.size() >= text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> n;
        for (const auto &r : dbg.symbols)
            n.push_back(r.name);
        return n;
    }
    std::vector<std::string> entryNames() const {
        std::vector<std::string> n;
        for (const auto &e : dbg.list)
            n.push_back(e.name);
        return n;
    }
    void tick(const std::string &name, bool on = true) {
        dbg.tickRow(kamsa::dbg::findRow(dbg.symbols, name), on);
    }
};

} // namespace testsupport
