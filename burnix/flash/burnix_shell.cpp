/*
 * Leads the user from the start panel to the flash panel or out of the program. main() prepares
 * the start panel, its buttons go through dispatch(), and SWUPDATE() shows a splash whose timer
 * brings up the confirmation; Iagree() then opens the flash panel, while Idontagree() and
 * CloseBZ() end in onQuit. The steps communicate through the public visibility flags, and
 * changed() reports them to the user interface after they are set. SWUPDATE() switches the flash
 * tick on, and declining or closing switches it off.
 */
#include "burnix_shell.h"

#include "platform/file_guard.h"

#include <filesystem>
#include <fstream>

namespace bz {

namespace {
constexpr double kMarkerWait = 0.5;
}

// Members are initialized in declaration order, flash before p_, so flash gets a copy of platform
// before it is moved into p_. The body must therefore use p_, not the parameter.
BurnixShell::BurnixShell(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes)
    : flash(platform, port, std::move(codes)), p_(std::move(platform)) {
    splashTimer_ = p_.events->createTimer([this] { splashDone(); });
}

BurnixShell::~BurnixShell() = default;

void BurnixShell::main() {
    ziloMode = false;
    flash.startTime = GET_PC_TIME_ALL_FORMAT(*p_.clock);

    versionVisible = false;
    versionText = std::string("V ") + kBurnixVersion;
    startVisible = true;
    // Announces the panel before the marker step, which can take half a second; the buttons are
    // enabled only after it.
    changed();

    // First start on this PC: leave the marker. The USB-serial driver installer exists only
    // for Windows; elsewhere the system's own driver serves the adapter.
    const auto marker = std::filesystem::path(p_.workDir) / kFirstStartMarker;
    if (!std::filesystem::exists(marker)) {
        p_.clock->delay(kMarkerWait);
        // The marker is written before the installer is launched, so a failed launch is not
        // repeated at the next start.
        plat::writeFileDurably(marker.string(), "");
#ifdef _WIN32
        const auto installer = std::filesystem::path(p_.workDir) / kDriverInstaller;
        if (p_.system && p_.system->launchExecutable(installer.string()) == 0)
            installerStarted = true;
#endif
    }

    startButtonsEnabled = true;
    versionVisible = true;

    // The file path and the port with its address are taken over independently; a part that was
    // not found leaves the current values alone.
    NvDatas nv = flash.GET_NV_DATAS();
    if (nv.nvFound)
        flash.hexfilepath = nv.hexfilepath;
    if (nv.pluginFound) {
        flash.panel.port = nv.bzcomport;
        flash.panel.deviceAddr = nv.deviceaddr;
    }
    flash.panel.changed();
    changed();
}

void BurnixShell::chooseControlBoard() {
    // Clearing all flags first keeps a target from an earlier choice from staying set beside the
    // new one.
    flash.targets = {};
    flash.targets.controlBoard = true;
    flash.panel.deviceAddrDimmed = false;
    dispatch(kSelectFlashProgrammer);
}

void BurnixShell::chooseDisplayBoard() {
    flash.targets = {};
    flash.targets.displayBoard = true;
    flash.panel.deviceAddrDimmed = true; // the display board is addressed by broadcast
    dispatch(kSelectFlashProgrammer);
}

void BurnixShell::chooseQuit() {
    dispatch(kSelectQuit);
}

void BurnixShell::mero_enable() {
    dispatch(kSelectMeroConsole);
}

void BurnixShell::KURO_enable() {
    dispatch(kSelectKuroConsole);
}

void BurnixShell::ZILO_enable() {
    dispatch(kSelectZiloConsole);
}

void BurnixShell::DISPLAY_enable() {
    dispatch(kSelectDisplayConsole);
}

void BurnixShell::dispatch(int code) {
    selection = code;
    startVisible = false;
    changed();
    switch (code) {
    case kSelectQuit:
        quit();
        break;
    case kSelectFlashProgrammer:
        SWUPDATE();
        break;
    case kSelectZiloConsole:
        // Set before the fall-through, so onConsoleStart already sees the ZILO mode.
        ziloMode = true;
        [[fallthrough]];
    default:
        if (onConsoleStart)
            onConsoleStart(code);
        break;
    }
}

void BurnixShell::SWUPDATE() {
    flash.setTickEnabled(true);
    const TargetFlags &t = flash.targets;
    // Consoles hand over their own port and the display board has a separate one. A control board
    // chosen on the start panel matches neither branch and keeps the port already in the panel.
    if (t.mero || t.zilo || t.kuro)
        flash.panel.port = flash.consolePort;
    else if (t.displayBoard)
        flash.panel.port = flash.displayPort;
    flash.panel.changed();

    splashText = std::string(kPluginPrefix) + kPluginName;
    splashVisible = true;
    changed();
    // Zero or negative seconds become 1 ms, so the confirmation still arrives through the timer
    // and not inside this call.
    splashTimer_->start(splashSeconds > 0 ? splashSeconds : 0.001);
}

void BurnixShell::splashDone() {
    splashTimer_->stop();
    // CloseBZ() hides the splash without stopping the timer; this test keeps a late expiry from
    // opening the confirmation.
    if (!splashVisible)
        return;
    splashVisible = false;
    confirmationAnswered = false;
    confirmationDeclined = false;
    confirmationVisible = true;
    changed();
}

void BurnixShell::openFromConsole(ConsoleKind kind) {
    flash.targets = {};
    switch (kind) {
    case ConsoleKind::Mero:
        flash.targets.mero = true;
        break;
    case ConsoleKind::Zilo:
        flash.targets.zilo = true;
        break;
    case ConsoleKind::Kuro:
        flash.targets.kuro = true;
        break;
    case ConsoleKind::Display:
        flash.targets.displayBoard = true;
        flash.panel.deviceAddrDimmed = true;
        break;
    }
    if (kind != ConsoleKind::Display)
        flash.panel.updateMarkerVisible = true;
    SWUPDATE();
}

void BurnixShell::Iagree() {
    // A second click, or one without an open confirmation, has no effect.
    if (!confirmationVisible)
        return;
    confirmationVisible = false;
    confirmationAnswered = true;
    flashPanelVisible = true;
    changed();
    flash.BZFUNCTIONS_INI();
    flash.COM_List();
}

void BurnixShell::Idontagree() {
    if (!confirmationVisible)
        return;
    confirmationVisible = false;
    confirmationDeclined = true;
    flash.setTickEnabled(false);
    changed();
    quit();
}

void BurnixShell::CloseBZ() {
    flashPanelVisible = false;
    splashVisible = false;
    confirmationVisible = false;
    flash.setTickEnabled(false);
    // Closing the port also ends an exchange that is still waiting, because the wait loops test
    // whether the port is open.
    flash.link.close();
    changed();
    quit();
}

void BurnixShell::Shutdown() {
    quit();
}

void BurnixShell::quit() {
    if (onQuit)
        onQuit();
}

} // namespace bz
