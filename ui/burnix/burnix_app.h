// Puts Burnix together: the shell's core and its panels.
#pragma once

#include "burnix/consoles/mero_console.h"
#include "burnix/flash/burnix_shell.h"
#include "flash_panel.h"
#include "mero_console_window.h"
#include "small_panels.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ui {

class BurnixApp : public QObject {
    Q_OBJECT
public:
    BurnixApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);
    ~BurnixApp() override;

    // Start-up up to the shown start panel.
    void start();

    bz::BurnixShell &shell() { return shell_; }
    StartPanel &startPanel() { return *start_; }
    ConfirmPanel &confirmPanel() { return *confirm_; }
    SplashPanel &splashPanel() { return *splash_; }
    FlashPanelWidget &flashPanel() { return *flash_; }
    BurnixMessagePanel &messagePanel() { return *message_; }
    // The MERO or ZILO console once the start panel chose it (null before).
    bz::con::MeroConsole *console() { return console_.get(); }
    MeroConsoleWindow *consoleWindow() { return consoleWindow_.get(); }

    // Ends the event loop.
    std::function<void()> onQuit;

private:
    void refresh();
    void startConsole(int code);
    plat::Platform platform_;
    plat::SerialPort &port_;
    cmn::BuildCodes codes_;
    bz::BurnixShell shell_;
    std::unique_ptr<StartPanel> start_;
    std::unique_ptr<ConfirmPanel> confirm_;
    std::unique_ptr<SplashPanel> splash_;
    std::unique_ptr<FlashPanelWidget> flash_;
    std::unique_ptr<BurnixMessagePanel> message_;
    std::unique_ptr<bz::con::MeroConsole> console_;
    std::unique_ptr<MeroConsoleWindow> consoleWindow_;
};

} // namespace ui
