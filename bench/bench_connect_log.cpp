// What one line of the connect panel's search log costs as the log fills up. A device search
// adds two lines per probe and redraws the panel after each; this measures probes per second
// of that work alone (the bus wait excluded) with a short log and with the log at its
// 20,000-line limit, on the offscreen platform.
#include "kamsa/bus/connection.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/sim_port.h"
#include "ui/kamsa/bus/connect_panel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sstream>

namespace {

struct Rig {
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    plat::ScriptedDialogs dialogs;
    std::ostringstream trace;
    sim::SimPort port{clock};
    kamsa::BusLink link{port, clock, dialogs, trace};
    kamsa::DeviceTable devices;
    cmn::BuildCodes codes;
    kamsa::DeviceCommands commands{link, devices, codes};
    cmn::MessageWindow messages;
    plat::NoPanels panels;
    kamsa::ConnectionManager conn{link, devices, commands, events, messages, panels};
};

// Adds `probes` probes' worth of lines (as Search_Devices logs them) with a redraw after each,
// and returns the probes per second.
double probesPerSecond(Rig &r, ui::ConnectPanel &panel, int probes) {
    QElapsedTimer t;
    t.start();
    for (int id = 0; id < probes; ++id) {
        r.conn.panel.log.insertTop(" ");
        char line[64];
        std::snprintf(line, sizeof line, "Look for Device address %02d", id % 247);
        r.conn.panel.log.insertTop(line);
        panel.refresh();
        QCoreApplication::processEvents(); // the search lets events (and painting) run
    }
    return probes / (t.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int probes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    Rig r;
    ui::ConnectPanel panel(r.conn, r.link);
    panel.resize(700, 500);
    panel.show();
    QCoreApplication::processEvents();

    const double shortLog = probesPerSecond(r, panel, probes);
    const size_t shortLines = r.conn.panel.log.size();
    // Fill the log to its limit, then measure again: every new line now also drops the oldest.
    while (r.conn.panel.log.size() < 20000)
        r.conn.panel.log.insertTop("** No Response");
    panel.refresh();
    QCoreApplication::processEvents();
    const double fullLog = probesPerSecond(r, panel, probes);

    std::printf("connect log, %d probes of 2 lines each, redraw after every probe\n", probes);
    std::printf("  log of %5zu lines:  %8.0f probes/s\n", shortLines, shortLog);
    std::printf("  log of %5zu lines:  %8.0f probes/s\n", r.conn.panel.log.size(), fullLog);
    std::printf("  cost ratio full/short: %.2f\n", shortLog / fullLog);
    return 0;
}
