// kamsa-cli: Kamsa's device jobs from the command line (see cli.h).
#include "cli.h"
#include "common/work_folder.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/signals.h"

#include <QCoreApplication>
#include <QDir>

#include <iostream>

int main(int argc, char **argv) {
    // A reader that goes away (kamsa-cli ... | head) must not kill a run half-way; the lost
    // results are reported through the exit status instead.
    plat::ignoreBrokenPipe();
    // Ctrl+C and SIGTERM end a job as its own end would (the device left safe, the files and
    // the results written), then the program exits with 130 or 143.
    plat::catchStopSignals();
    QCoreApplication app(argc, argv);

    kamsa::cli::Environment env;
    env.workDir = QDir::currentPath().toStdString();
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    // comports.cfg and codes.cfg come from the folder Kamsa uses; the files a run reads and
    // writes stay in the working folder.
    env.configDir =
        cmn::chooseWorkFolder(cmn::workFolderRequest(env.workDir, programDir, false)).path;
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::QtSerialPort port(env.configDir);
    env.clock = &clock;
    env.events = &events;
    env.port = &port;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.codes = cmn::loadBuildCodes(env.configDir, programDir);
    if (!env.codes.problem.empty())
        std::cerr << "kamsa-cli: " << env.codes.problem << std::endl;
    env.stopSignals = [] { return plat::stopSignals(); };

    return kamsa::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), env);
}
