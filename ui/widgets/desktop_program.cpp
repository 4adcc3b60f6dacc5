#include "desktop_program.h"

#include "common/work_folder.h"

#include <iostream>

namespace ui {

DesktopProgramStart::DesktopProgramStart(int argc, char **argv, const plat::DesktopProgram &program,
                                         const char *applicationName) {
    exitStatus_ = plat::desktopStart(argc, argv, program, qtArgs_, std::cout, std::cerr);
    if (exitStatus_ >= 0)
        return;
    qtArgv_.emplace(qtArgs_);
    {
        plat::DisplayStartGuard displayGuard(program.name);
        app_.emplace(qtArgv_->argc, qtArgv_->argv());
    }
    app_->setApplicationName(applicationName);
    app_->setDesktopFileName(QString::fromStdString(program.name));
    // Started outside a folder that holds its files (from the menu), the program works in the
    // per-user folder.
    cmn::enterWorkFolder(program.name, plat::QtPlatform::programDir(), std::cerr);
    qt_.emplace();
    codes = cmn::loadBuildCodes(qt_->workDir, plat::QtPlatform::programDir());
    if (!codes.problem.empty())
        std::cerr << program.name << ": " << codes.problem << std::endl;
}

} // namespace ui
