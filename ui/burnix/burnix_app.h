// Puts Burnix together: the shell's core and its panels.
#pragma once

#include "burnix/consoles/display_console.h"
#include "burnix/consoles/kuro_console.h"
#include "burnix/consoles/mero_console.h"
#include "burnix/flash/burnix_shell.h"
#include "display_console_window.h"
#include "flash_panel.h"
#include "kuro_console_window.h"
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
    // The KURO console and the display console once chosen (null before).
    bz::con::KuroConsole *kuroConsole() { return kuro_.get(); }
    KuroConsoleWindow *kuroWindow() { return kuroWindow_.get(); }
    bz::con::DisplayConsole *displayConsole() { return display_.get(); }
    DisplayConsoleWindow *displayWindow() { return displayWindow_.get(); }

    // Ends the event loop.
    std::function<void()> onQuit;

private:
    void refresh();
    void startConsole(int code);
    void startMeroConsole(bool zilo);
    void startKuroConsole();
    void startDisplayConsole();
    // Hooks a console to its window and to the flash programmer, and places the window.
    void hookUp(bz::con::ConsoleCore &console, ConsoleWindow &window);
    void consoleEnded();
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
    std::unique_ptr<bz::con::KuroConsole> kuro_;
    std::unique_ptr<KuroConsoleWindow> kuroWindow_;
    std::unique_ptr<bz::con::DisplayConsole> display_;
    std::unique_ptr<DisplayConsoleWindow> displayWindow_;
};

} // namespace ui
