// bzflash: flashes an Intel HEX file into a control board or a display board from the
// command line, with the same sequence and log as the flash programmer's Flash button; given
// several ports it flashes every board at the same time (a flashing station).
#include "burnix/flash/bzflash.h"
#include "burnix/flash/flash_publishing.h"
#include "burnix/flash/flash_station.h"
#include "common/cli_args.h"
#include "common/package_version.h"
#include "common/work_folder.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_port_workers.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/signals.h"

#include <QCoreApplication>
#include <QDir>

#include <iostream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A closed pipe on the output (| head) must never end a run half-way.
    plat::ignoreBrokenPipe();
    std::vector<std::string> args(argv + 1, argv + argc);
    bz::BzflashArgs a;
    const std::string problem = bz::parseBzflashArgs(args, a);
    if (!problem.empty()) {
        std::cerr << cmn::argumentErrorLine("bzflash", problem) << std::endl;
        return bz::kBzflashBadArguments;
    }
    if (a.help) {
        std::cout << bz::bzflashUsage();
        return 0;
    }
    if (a.version) {
        std::cout << "bzflash " << cmn::kPackageVersion << std::endl;
        return 0;
    }

    const std::string workDir = QDir::currentPath().toStdString();
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    // comports.cfg and codes.cfg come from the folder Burnix uses; the HEX file and the JSON
    // results are taken as named, from the working folder.
    const std::string configDir =
        cmn::chooseWorkFolder(cmn::workFolderRequest(workDir, programDir, false)).path;
    const cmn::BuildCodes codes = cmn::loadBuildCodes(configDir, programDir);
    if (!codes.problem.empty())
        std::cerr << "bzflash: " << codes.problem << "\n";
    if (!codes.loaded)
        std::cerr << "bzflash: no codes.cfg found; the restart command carries no guard bytes\n";

    plat::RealClock clock;
    // --mqtt: the configuration is checked before any port is opened.
    bz::FlashPublishing publishing;
    if (a.mqtt) {
        // mqtt.cfg sits with the other settings; a file named with --mqtt-config is taken
        // from the working folder.
        const std::string config =
            a.mqttConfig.empty()
                ? QDir(QString::fromStdString(configDir))
                      .absoluteFilePath(QString::fromStdString(fleet::kMqttConfigFile))
                      .toStdString()
                : QDir(QString::fromStdString(workDir))
                      .absoluteFilePath(QString::fromStdString(a.mqttConfig))
                      .toStdString();
        if (const std::string problem = publishing.start(config); !problem.empty()) {
            std::cerr << "bzflash: mqtt: " << problem << std::endl;
            return bz::kBzflashFailed;
        }
    }
    auto published = [&](int status) {
        return publishing.finish(std::cerr) ? status : bz::kBzflashFailed;
    };

    if (a.station()) {
        // Ctrl+C ends every board's run, closes its port and still prints the summary.
        plat::catchStopSignals();
        plat::QtPortWorkers workers(configDir);
        bz::StationIo io{std::cout, std::cerr, [] { return plat::stopRequested(); }};
        io.boardDone = [&](const bz::BoardResult &b) {
            publishing.publish(a, b, clock.localTime());
        };
        const int status = published(bz::runStation(a, workers, codes, io));
        // Stopped by a signal: the summary and the results are out; the exit status tells
        // the signal as shells do (130 Ctrl+C, 143 SIGTERM).
        if (status != bz::kBzflashOk && plat::stopRequested())
            return plat::stopExitStatus(plat::stopSignals().first);
        return status;
    }

    plat::QtEventLoop events;
    plat::QtSerialPort port(configDir);
    plat::Platform p;
    p.clock = &clock;
    p.events = &events;
    p.out = &std::cout;
    p.workDir = workDir;

    bz::BoardResult result;
    const int status = bz::runBzflash(a, p, port, codes, std::cout, std::cerr, &result);
    if (a.mqtt)
        publishing.publish(a, result, clock.localTime());
    return published(status);
}
