/*
 * Creates the windows on top of the core, routes the core's change callbacks to them and lets the
 * quit sequence run once, whoever asks for it.
 */
#include "kamsa_app.h"

#include <QTimer>

namespace ui {

KamsaApp::KamsaApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes)
    : core_(std::move(platform), port, std::move(codes)) {}

// Members go in reverse order, so message_ is deleted before main_, its Qt parent, which would
// otherwise delete it a second time.
KamsaApp::~KamsaApp() = default;

void KamsaApp::start() {
    core_.readSettings();
    main_ = std::make_unique<MainWindow>(core_);
    message_ = std::make_unique<MessageWindowPanel>(core_.messageWindow, main_.get());
    // The callbacks use message_ and main_ unchecked, so they are set once both windows exist.
    core_.messageWindow.onChange = [this] { message_->refresh(); };
    core_.link.onIndicators = [this] { main_->refreshIndicators(); };
    connect(main_.get(), &MainWindow::quitRequested, this, &KamsaApp::quit);
    main_->show();
    main_->refreshIndicators();
    core_.startHeartbeat();
}

void KamsaApp::quit() {
    if (quitting_)
        return;
    quitting_ = true;
    core_.quit();
    if (onQuit)
        onQuit();
}

} // namespace ui
