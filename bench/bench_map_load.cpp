// Measures loading a map file of 2,000 symbols: the reader alone, the whole menu command
// (reader, conversion file, statistics), and the debugger window's table filled and drawn.
// Prints the figures (median of several rounds, milliseconds).
#include "kamsa/debugger/debugger.h"
#include "kamsa/debugger/map_grammars.h"
#include "platform/fakes/scripted_dialogs.h"
#include "ui/kamsa/debugger/debugger_window.h"
#include "ui_debugger_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Builds a map text of made-up symbols, then times three nested amounts of work on it in each
// round: parsing the text in memory, the whole OpenMpFile command, and that command with the
// window painted. The debugger reports changes through onChange, which refreshes the window, so
// the window has to exist before the callback is set. The scripted dialogs supply the file name
// that a user would pick.
std::string mapOf(int symbols) {
    std::string t = "Global symbols\r\n       0100  __bss_start\r\n";
    int addr = 0x100;
    char line[128];
    for (int i = 0; i < symbols; ++i) {
        // Sizes repeat as 1, 2, 4, so the addresses run 0100, 0101, 0103, 0107. With 2,000 symbols
        // they add up to 4,665 bytes and the end marker stands at 1339 hex.
        const int size = 1 << (i % 3);
        std::snprintf(line, sizeof line, "       %04X  _module%02d_variable_%04d\r\n", addr, i % 40,
                      i);
        t += line;
        addr += size;
    }
    std::snprintf(line, sizeof line, "       %04X  __bss_end\r\n", addr);
    return t + line;
}

// Sorts its own copy and takes the middle element, index 4 of 9 rounds. The list must not be
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int symbols = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = 9;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-map";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.mp").string();
    const std::string text = mapOf(symbols);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << text;
    // The source text occurs in the generated name _module07_variable_0007, which exists from 8
    // symbols upward.
    std::ofstream((dir / "umrechnung.txt").string(), std::ios::binary)
        << "<start>\nsource=variable_0007\ntarget=Seven\nx1val=0\nx2val=10\ny1val=0\ny2val=1\n"
           "unit=V\ndecpoint=2\n<end>\n";

    plat::RealClock clock;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    cmn::MessageWindow messages;
    cmn::LogOutlets logs(clock);
    kamsa::dbg::MeasurementGate gate;
    plat::NoPanels panels;
    kamsa::dbg::Debugger dbg({logs, messages, dialogs, panels, system, clock, gate, dir.string()});
    ui::DebuggerWindow window(dbg, logs.debuggerLog);
    dbg.onChange = [&](unsigned what) { window.refresh(what); };
    window.resize(1340, 640);
    window.show();
    app.processEvents();

    std::vector<double> parse, command, drawn;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        const auto r = kamsa::dbg::parseIccAvrMap(text);
        parse.push_back(t.nsecsElapsed() / 1e6);
        // The reader is expected to give one row more than there are variables, 2,001 for 2,000.
        // Any other count ends the run, as its times would not be comparable.
        if (static_cast<int>(r.rows.size()) != symbols + 1) {
            std::fprintf(stderr, "bench_map_load: %zu rows instead of %d\n", r.rows.size(),
                         symbols + 1);
            return 1;
        }

        // One answer is queued per round, before the command that asks for the file.
        dialogs.fileAnswers.push_back(path);
        t.start();
        dbg.OpenMpFile();
        command.push_back(t.nsecsElapsed() / 1e6);
        // Drawn: the events that paint the window after the load.
        app.processEvents();
        window.repaint();
        // The timer was not restarted after the command, so this figure includes the command's
        // time. repaint() paints at once instead of waiting for a later event.
        drawn.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("map file: %d symbols, %zu bytes, %zu table rows\n", symbols, text.size(),
                dbg.symbols.size());
    std::printf("reader alone:                    %8.2f ms\n", median(parse));
    std::printf("menu command (read, conversion,  %8.2f ms\n", median(command));
    std::printf("  statistics, table model)\n");
    std::printf("loaded and the window drawn:     %8.2f ms\n", median(drawn));
    std::filesystem::remove_all(dir);
    return 0;
}
