// Puts Kamsa together: the core, its panels and the wiring between them.
#pragma once

#include "kamsa/shell/kamsa_core.h"
#include "main_window.h"
#include "message_window.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ui {

class KamsaApp : public QObject {
    Q_OBJECT
public:
    KamsaApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);
    ~KamsaApp() override;

    // The start-up sequence up to the shown main window.
    void start();
    // The quit sequence; ends with onQuit (the event loop's end in the program).
    void quit();

    kamsa::KamsaCore &core() { return core_; }
    MainWindow &mainWindow() { return *main_; }
    MessageWindowPanel &messagePanel() { return *message_; }

    std::function<void()> onQuit;

private:
    kamsa::KamsaCore core_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<MessageWindowPanel> message_;
    bool quitting_ = false;
};

} // namespace ui
