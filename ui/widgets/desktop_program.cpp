#include "desktop_program.h"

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
    qt_.emplace();
    codes = cmn::loadBuildCodes(qt_->workDir, plat::QtPlatform::programDir());
}

} // namespace ui
