// Puts Burnix together: the shell's core and its panels.
#pragma once

#include "burnix/flash/burnix_shell.h"
#include "flash_panel.h"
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

    // Ends the event loop.
    std::function<void()> onQuit;

private:
    void refresh();
    bz::BurnixShell shell_;
    std::unique_ptr<StartPanel> start_;
    std::unique_ptr<ConfirmPanel> confirm_;
    std::unique_ptr<SplashPanel> splash_;
    std::unique_ptr<FlashPanelWidget> flash_;
    std::unique_ptr<BurnixMessagePanel> message_;
};

} // namespace ui
