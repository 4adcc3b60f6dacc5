/*
 * Connects the application's shell, which holds the state, to the Qt panels that show it. Clicks
 * go from the panels into the shell, and its change callbacks make the panels copy its state
 * again. When the shell asks for a console, one console core and its window are created and joined
 * by callbacks, and a console can hand control back to the flash programmer. The callbacks are
 * connected before the shell or a console is started, so changes during start-up are shown too.
 */
#include "burnix_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace ui {

namespace {

// On a 1920x1080 area at the origin the centre is (959, 539), so a 400x300 widget goes to (759,
// 389). Without a screen it stays where it is.
void centre(QWidget &w) {
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        w.move(r.center() - QPoint(w.width() / 2, w.height() / 2));
    }
}

} // namespace

// shell_ moves out of both parameters, so platform_ and codes_ must be declared ahead of it to get
// their copies first; the consoles are built from these copies later. The flash and message panels
// refer to parts of shell_ and must be declared after it.
BurnixApp::BurnixApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes)
    : platform_(platform), port_(port), codes_(codes),
      shell_(std::move(platform), port, std::move(codes)), start_(std::make_unique<StartPanel>()),
      confirm_(std::make_unique<ConfirmPanel>()), splash_(std::make_unique<SplashPanel>()),
      flash_(std::make_unique<FlashPanelWidget>(shell_.flash)),
      message_(std::make_unique<BurnixMessagePanel>(shell_.messageWindow)) {
    start_->onControlBoard = [this] { shell_.chooseControlBoard(); };
    start_->onDisplayBoard = [this] { shell_.chooseDisplayBoard(); };
    start_->onQuit = [this] { shell_.chooseQuit(); };
    start_->onMero = [this] { shell_.mero_enable(); };
    start_->onZilo = [this] { shell_.ZILO_enable(); };
    start_->onKuro = [this] { shell_.KURO_enable(); };
    start_->onDisplayConsole = [this] { shell_.DISPLAY_enable(); };
    shell_.onConsoleStart = [this](int code) {
        // The console starts after the click has returned: its start-up waits and searches.
        QTimer::singleShot(0, this, [this, code] { startConsole(code); });
    };
    confirm_->onAgree = [this] { shell_.Iagree(); };
    confirm_->onDisagree = [this] { shell_.Idontagree(); };
    flash_->onClose = [this] { shell_.CloseBZ(); };
    shell_.onChange = [this] { refresh(); };
    // onQuit is looked up when the shell quits, so the owner may set it after construction.
    shell_.onQuit = [this] {
        if (onQuit)
            onQuit();
    };
    shell_.flash.panel.onChange = [this] { flash_->refresh(); };
    shell_.messageWindow.onChange = [this] { message_->refresh(); };
    for (QWidget *w : std::initializer_list<QWidget *>{start_.get(), confirm_.get(), splash_.get(),
                                                       flash_.get(), message_.get()})
        centre(*w);
}

// The callbacks are cleared before the members are destroyed, so a late change notice cannot reach
// a widget that is already gone.
BurnixApp::~BurnixApp() {
    for (bz::con::ConsoleCore *c : {static_cast<bz::con::ConsoleCore *>(console_.get()),
                                    static_cast<bz::con::ConsoleCore *>(kuro_.get()),
                                    static_cast<bz::con::ConsoleCore *>(display_.get())})
        if (c)
            c->onChange = nullptr;
    shell_.onChange = nullptr;
    shell_.flash.panel.onChange = nullptr;
    shell_.messageWindow.onChange = nullptr;
}

void BurnixApp::start() {
    shell_.main();
}

// Starts are queued by the timer, so a second one can arrive after a console exists; it is dropped
// here.
void BurnixApp::startConsole(int code) {
    if (console_ || kuro_ || display_)
        return; // one console per run
    switch (code) {
    case bz::kSelectMeroConsole:
    case bz::kSelectZiloConsole:
        startMeroConsole(code == bz::kSelectZiloConsole);
        break;
    case bz::kSelectKuroConsole:
        startKuroConsole();
        break;
    case bz::kSelectDisplayConsole:
        startDisplayConsole();
        break;
    default:
        break;
    }
}

void BurnixApp::consoleEnded() {
    if (onQuit)
        onQuit();
}

// The callbacks keep references to the window and to this object, so both must outlive the
// console's use of them. It has to run before the console's own start call.
void BurnixApp::hookUp(bz::con::ConsoleCore &console, ConsoleWindow &window) {
    window.move(16, 16);
    centre(window.connectPanel());
    console.onChange = [&window] { window.refresh(); };
    console.flashing = [this] { return shell_.flash.flashing; };
    console.onQuit = [this] { consoleEnded(); };
    console.handOver = [this](bz::ConsoleKind kind, int port) {
        // The display board has a port field of its own in the flash programmer.
        (kind == bz::ConsoleKind::Display ? shell_.flash.displayPort : shell_.flash.consolePort) =
            port;
        // The port is stored first, so it is in place when the shell opens the programmer.
        shell_.openFromConsole(kind);
    };
}

// Both variants share one class, told apart by the `zilo` flag. The window is built on the
// finished console, and MERO_INI comes last, when its changes can already be displayed.
void BurnixApp::startMeroConsole(bool zilo) {
    console_ = std::make_unique<bz::con::MeroConsole>(platform_, port_, codes_,
                                                      shell_.messageWindow, zilo);
    consoleWindow_ = std::make_unique<MeroConsoleWindow>(*console_);
    hookUp(*console_, *consoleWindow_);
    centre(consoleWindow_->parameterWindow());
    console_->MERO_INI();
}

void BurnixApp::startKuroConsole() {
    kuro_ = std::make_unique<bz::con::KuroConsole>(platform_, port_, shell_.messageWindow);
    kuroWindow_ = std::make_unique<KuroConsoleWindow>(*kuro_);
    hookUp(*kuro_, *kuroWindow_);
    kuro_->KURO_INI();
}

void BurnixApp::startDisplayConsole() {
    display_ =
        std::make_unique<bz::con::DisplayConsole>(platform_, port_, codes_, shell_.messageWindow);
    displayWindow_ = std::make_unique<DisplayConsoleWindow>(*display_);
    hookUp(*display_, *displayWindow_);
    display_->DISPLAY_INI();
}

// Copies the whole state instead of single changes, so repeated calls do no harm. The confirmation
// is raised because other panels may cover it, and the flash panel gets its contents before it is
// shown.
void BurnixApp::refresh() {
    start_->show(shell_.versionText, shell_.versionVisible, shell_.startButtonsEnabled);
    start_->setVisible(shell_.startVisible);
    splash_->setText(shell_.splashText);
    splash_->setVisible(shell_.splashVisible);
    confirm_->setVisible(shell_.confirmationVisible);
    if (shell_.confirmationVisible)
        confirm_->raise();
    flash_->refresh();
    flash_->setVisible(shell_.flashPanelVisible);
}

} // namespace ui
