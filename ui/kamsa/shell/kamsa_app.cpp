/*
 * Joins the core to its windows in both directions. The core loads, shows, hides and titles panels
 * through the interfaces implemented here, and its change hooks, set in loadPanel, lead back to
 * the windows' refresh methods. The main window has to be loaded before the other panels, which
 * are its children. Fast changes of a running measurement gather in two bit masks that a timer
 * empties; other changes are drawn at once. On destruction the hooks are emptied before any window
 * goes.
 */
#include "kamsa_app.h"

#include "common/messages.h"
#include "common/panel_placement.h"
#include "kamsa/panel_ids.h"
#include "ui/widgets/window_mapped.h"
#include "ui_debugger_window.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace ui {

namespace {
// With a change every 10 ms, about four of them share one redraw.
constexpr int kLiveRefreshMs = 40;

// The core receives its platform on construction, so the panel display has to be entered before
// that. The copy leaves the caller's platform as it is.
plat::Platform withPanels(plat::Platform p, plat::PanelDisplay *panels) {
    p.panels = panels;
    return p;
}
} // namespace

// The core gets a pointer to an object still under construction: main_ and panels_ are declared
// after core_ and do not exist yet, so the core may only keep the pointer at this point.
KamsaApp::KamsaApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes)
    : core_(withPanels(std::move(platform), this), port, std::move(codes)) {
    liveRefresh_.setSingleShot(true);
    liveRefresh_.setInterval(kLiveRefreshMs);
    connect(&liveRefresh_, &QTimer::timeout, this, &KamsaApp::flushLiveRefresh);
}

// Changes within one interval are joined by OR into a single redraw that covers them all. A
// running timer is not started again: with changes every 10 ms, a restart would keep pushing the
// 40 ms expiry ahead and nothing would be drawn.
void KamsaApp::deferLiveRefresh(unsigned debugger, unsigned measurement) {
    pendingDebugger_ |= debugger;
    pendingMeasurement_ |= measurement;
    if (!liveRefresh_.isActive())
        liveRefresh_.start();
}

// Called by the timer or directly. Stopping the timer first spares a direct call a second, empty
// run.
void KamsaApp::flushLiveRefresh() {
    liveRefresh_.stop();
    const unsigned d = pendingDebugger_, m = pendingMeasurement_;
    // Cleared before drawing, so that a change deferred during the redraw waits for the next
    // interval instead of being wiped.
    pendingDebugger_ = pendingMeasurement_ = 0;
    if (d)
        debuggerChanged(d);
    if (m)
        measurementChanged(m);
}

KamsaApp::~KamsaApp() {
    // The core outlives the windows: from here on it reaches none of them.
    closing_ = true;
    // The hooks live in core_ and capture this. main_ is declared after core_ and so is destroyed
    // before it; a hook left set could then call into a deleted window.
    for (const auto &unhook : unhooks_)
        unhook();
}

int KamsaApp::start() {
    return core_.startup(*this);
}

void KamsaApp::quit() {
    if (quitting_)
        return;
    // Set before the core is called and never reset, so a request that arrives while the quit
    // sequence runs is dropped as well.
    quitting_ = true;
    core_.Quit(*this);
}

// The main window is not in panels_ and is looked up apart. The result is nullptr for a panel not
// loaded and for one loaded without a window; callers then do nothing.
QWidget *KamsaApp::panel(int resource) const {
    if (resource == kamsa::panel::Main)
        return main_.get();
    auto it = panels_.find(resource);
    return it == panels_.end() ? nullptr : it->second;
}

// Computes in outer frame sizes, because the frames are what must fit beside each other on the
// screen. The main window has to exist.
void KamsaApp::attach(QWidget *w, int resource) {
    const QRect mf = main_->frameGeometry();
    const QRect mg = main_->geometry();
    // The window manager's frame, as the main window has it, is added to every panel.
    const QSize decor(mf.width() - mg.width(), mf.height() - mg.height());
    QScreen *screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    auto box = [](const QRect &g) { return cmn::Box{g.x(), g.y(), g.width(), g.height()}; };

    cmn::PlacementRequest r;
    r.main = box(mf);
    r.screen = box(avail);
    // A hint of 300 x 200 with a minimum of 320 x 150 and a frame of 8 x 30 gives a wanted size of
    // 328 x 230 and a least size of 328 x 180.
    const QSize want = w->sizeHint().expandedTo(w->minimumSizeHint()) + decor;
    const QSize least = w->minimumSizeHint() + decor;
    r.wantW = want.width();
    r.wantH = want.height();
    r.minW = least.width();
    r.minH = least.height();
    // The panel itself, hidden panels and the message window do not count as occupied places.
    for (const auto &[res, other] : panels_)
        if (other != w && other->isVisible() && res != kamsa::panel::MessageWindow)
            r.open.push_back(box(other->frameGeometry()));
    // The connect panel is a tall log: it goes beside the main window and leaves the place
    // below it to the production panel that follows a successful search.
    r.besideFirst = resource == kamsa::panel::Connect;
    const cmn::Box b = cmn::placePanel(r);
    // resize() takes the size without the frame, so the frame is subtracted again; move() takes
    // the corner of the frame, so the position is used as it is.
    w->resize(b.w - decor.width(), b.h - decor.height());
    w->move(b.x, b.y);
}

void KamsaApp::showPanel(int resource) {
    if (closing_)
        return;
    // The watch window exists only once the debugger built it; the debugger says so.
    if (resource == kamsa::panel::WatchWindow)
        return core_.debugger.menuwatchwindow();
    // The options panels are brought up to date just before they appear; a further request for a
    // visible one does not redraw it.
    if (resource == kamsa::panel::MeasurementOptions && options_ && !options_->isVisible())
        options_->refresh();
    // No change hook set here refreshes this panel, so this is where it takes over the
    // calibrator's state.
    if (resource == kamsa::panel::CalibOptions && calibOptions_ && !calibOptions_->isVisible())
        calibOptions_->refresh();
    QWidget *w = panel(resource);
    if (!w)
        return;
    // A panel already on the screen stays where the user has it.
    if (resource != kamsa::panel::Main && !w->isVisible())
        attach(w, resource);
    w->show();
    // Brings a panel that was already visible, but covered, to the front.
    w->raise();
    // The network center is tall: it is moved up where the place below runs off the screen.
    if (resource == kamsa::panel::NetworkCenter && network_)
        network_->keepOnScreen();
}

void KamsaApp::hide(int resource) {
    if (closing_)
        return;
    if (QWidget *w = panel(resource))
        w->hide();
}

bool KamsaApp::visible(int resource) const {
    // When core_ is destroyed, panels_ and main_ are already gone. closing_ is declared ahead of
    // core_, can still be read then, and keeps panel() from touching them.
    if (closing_)
        return false;
    const QWidget *w = panel(resource);
    return w && w->isVisible();
}

void KamsaApp::showFrameInspector() {
    if (!main_)
        return;
    if (!inspector_)
        inspector_ = new FrameInspector(core_.link.frames, *core_.platform.dialogs, main_.get());
    // The inspector has no panel number and is not in panels_. attach() uses the number only to
    // recognise the connect panel, so -1 means ordinary placement.
    if (!inspector_->isVisible())
        attach(inspector_, -1);
    inspector_->show();
    inspector_->raise();
}

// Stores the typed pointer, which the hooks and refresh methods use, and returns the same widget
// for panels_. The main window is the parent and deletes the widgets; the raw pointers own
// nothing. An unknown number gives nullptr, which loadPanel turns into -1.
QWidget *KamsaApp::createPanel(int resource) {
    switch (resource) {
    case kamsa::panel::Connect: {
        connect_ = new ConnectPanel(core_.connection, core_.link, main_.get());
        return connect_;
    }
    case kamsa::panel::MessageWindow: {
        message_ = new MessageWindowPanel(core_.messageWindow, main_.get());
        return message_;
    }
    case kamsa::panel::Production: {
        production_ = new ProductionPanelWidget(core_.production, main_.get());
        return production_;
    }
    case kamsa::panel::Service: {
        service_ = new ServicePanelWidget(core_.service, main_.get());
        return service_;
    }
    case kamsa::panel::NetworkCenter: {
        network_ = new NetworkCenterWidget(core_.network, main_.get());
        return network_;
    }
    case kamsa::panel::Debugger: {
        debugger_ = new DebuggerWindow(core_.debugger, core_.logs.debuggerLog, main_.get());
        return debugger_;
    }
    case kamsa::panel::WatchWindow: {
        watch_ = new WatchWindow(core_.debugger, main_.get());
        return watch_;
    }
    case kamsa::panel::MeasurementOptions: {
        options_ = new MeasureOptionsPanel(core_.debugger, main_.get());
        return options_;
    }
    case kamsa::panel::Calibrator: {
        calibrator_ = new CalibratorPanel(core_.calibrator, core_.logs.calibrationLog, main_.get());
        connect(calibrator_, &CalibratorPanel::aboutRequested, this,
                [this] { core_.About_Kamsa(); });
        connect(calibrator_, &CalibratorPanel::optionsRequested, this,
                [this] { core_.calibrator.opencalibratoroption(); });
        return calibrator_;
    }
    case kamsa::panel::CalibOptions: {
        calibOptions_ = new CalibOptionsPanel(core_.calibrator, main_.get());
        return calibOptions_;
    }
    case kamsa::panel::TransferIndicator: {
        indicator_ = new TransferIndicatorPanel(core_.calibrator, main_.get());
        return indicator_;
    }
    case kamsa::panel::UnitConversion: {
        calculator_ = new ConversionCalculatorPanel(core_.debugger, main_.get());
        return calculator_;
    }
    case kamsa::panel::Graph: {
        graph_ = new GraphWindow(core_.measurement, core_.debugger, main_.get());
        return graph_;
    }
    case kamsa::panel::MeasurementSave: {
        save_ = new SaveMeasurementPanel(core_.measurement, core_.debugger, main_.get());
        return save_;
    }
    case kamsa::panel::Analyzer: {
        analyzer_ = new AnalyzerWindow(core_.analyzer, *core_.platform.dialogs, main_.get());
        connect(analyzer_, &AnalyzerWindow::colourPanelRequested, this,
                [this] { core_.analyzer.opencolours(); });
        return analyzer_;
    }
    case kamsa::panel::AnalyzerColours: {
        colours_ = new AnalyzerColourPanel(core_.analyzer, main_.get());
        return colours_;
    }
    default:
        return nullptr;
    }
}

// Makes one panel's window, hides it, enters it in panels_ and only then sets the core's hook. The
// order matters, because most hooks use their window's pointer without a test.
int KamsaApp::loadPanel(int resource) {
    if (resource == kamsa::panel::Main) {
        main_ = std::make_unique<MainWindow>(core_);
        connect(main_.get(), &MainWindow::quitRequested, this, &KamsaApp::quit);
        connect(main_.get(), &MainWindow::showPanelRequested, this, &KamsaApp::showPanel);
        connect(main_.get(), &MainWindow::frameInspectorRequested, this,
                &KamsaApp::showFrameInspector);
        hook(core_.link.onIndicators, [this] {
            main_->refreshIndicators();
            main_->refreshDevice();
        });
        return 0;
    }
    if (!main_)
        return -1;
    // The product panel is loaded with the others but never shown: it has no window here.
    if (resource == kamsa::panel::Product)
        return 0;
    QWidget *w = createPanel(resource);
    if (!w)
        return -1;
    w->hide();
    panels_[resource] = w;

    if (resource == kamsa::panel::Connect) {
        hook(core_.connection.onChange, [this] {
            connect_->refresh();
            main_->refreshDevice();
        });
    } else if (resource == kamsa::panel::MessageWindow) {
        hook(core_.messageWindow.onChange, [this] { message_->refresh(); });
    } else if (resource == kamsa::panel::Production) {
        hook(core_.production.onChange, [this] { production_->refresh(); });
    } else if (resource == kamsa::panel::Service) {
        hook(core_.service.onChange, [this] { service_->refresh(); });
    } else if (resource == kamsa::panel::NetworkCenter) {
        hook(core_.network.onChange, [this] { network_->refresh(); });
    } else if (resource == kamsa::panel::Graph) {
        hook(core_.measurement.graph.onChange, [this](unsigned what) { graph_->refresh(what); });
    } else if (resource == kamsa::panel::Analyzer) {
        hook(core_.analyzer.onChange, [this](unsigned what) {
            analyzer_->refresh(what);
            namespace ac = kamsa::ana::change;
            // The colour panel is loaded by a call of its own and may not exist yet when the
            // analyzer changes.
            if (colours_ && (what & (ac::Settings | ac::Signals)))
                colours_->refresh();
        });
    } else if (resource == kamsa::panel::Calibrator) {
        hook(core_.calibrator.onChange, [this](unsigned what) {
            if (calibrator_)
                calibrator_->refresh(what);
            if (indicator_ && (what & kamsa::cal::change::Indicator))
                indicator_->refresh();
        });
    } else if (resource == kamsa::panel::Debugger) {
        // The measure bar has no panel number; it is made along with the debugger window, which
        // must therefore exist already.
        measureBar_ = new MeasureBar(core_.measurement, debugger_);
        debugger_->addToolBar(Qt::TopToolBarArea, measureBar_);
        measureBar_->installMenu(debugger_->menuBar());
        // Values and figures of a running measurement are shown at the live refresh's pace.
        namespace mc = kamsa::dbg::measure_change;
        hook(core_.measurement.onChange, [this](unsigned what) {
            const unsigned live = mc::Figures | mc::Indicators;
            // The mask is split: of Figures | Raster, Figures waits for the timer while Raster is
            // drawn at once.
            if (what & live)
                deferLiveRefresh(0, what & live);
            if (what & ~live)
                measurementChanged(what & ~live);
        });
        hook(core_.debugger.onChange, [this](unsigned what) {
            // Tested for equality on purpose: only a change of values alone may wait. Values
            // together with another bit is drawn at once, as a whole.
            if (what == kamsa::dbg::change::Values)
                return deferLiveRefresh(what, 0);
            debuggerChanged(what);
        });
    }
    return 0;
}

// Spreads one change mask over the windows it concerns. Panels are loaded one after another, so
// each pointer is tested: a change may arrive before a window exists.
void KamsaApp::debuggerChanged(unsigned what) {
    namespace dc = kamsa::dbg::change;

    if (debugger_)
        debugger_->refresh(what);
    if (watch_) {
        // rebuild() takes precedence: with Watch | Values set, showValues() is not called.
        if (what & dc::Watch)
            watch_->rebuild();
        else if (what & (dc::List | dc::Values))
            watch_->showValues();
    }
    if (options_ && (what & dc::Options))
        options_->refresh();
    if (save_ && (what & dc::Options))
        save_->refresh();
    if (calculator_ && (what & dc::Calculator))
        calculator_->refresh();
}

void KamsaApp::measurementChanged(unsigned what) {
    namespace mc = kamsa::dbg::measure_change;
    if (measureBar_)
        measureBar_->refresh(what);
    if (debugger_ && (what & mc::Raster))
        debugger_->form()->rasterLabel->setText(
            QString("Measure raster: %1")
                .arg(QString::fromStdString(core_.measurement.rasterText)));
    if (save_ && (what & mc::SaveWindow))
        save_->refresh();
    // Label and enabled state both come from the measurement, so the watch window's button keeps
    // no running state of its own.
    if (watch_ && (what & mc::Running)) {
        const auto button = core_.measurement.startStopButton();
        watch_->startStop()->setEnabled(button.enabled);
        watch_->startStop()->setText(QString::fromStdString(button.label));
    }
}

void KamsaApp::putMenuCheckMark() {
    main_->putMenuCheckMark();
}

void KamsaApp::setPanelTitle(int resource, const std::string &title) {
    // A title for a panel without a window is dropped.
    if (QWidget *w = panel(resource))
        w->setWindowTitle(QString::fromStdString(title));
}

void KamsaApp::hideStartupControl() {
    main_->hideStartupControl();
}

// Needs the main window and the connect panel loaded, since both are used without a test.
void KamsaApp::showMainWindow() {
    // The main window is a bar of buttons: it opens in the top left corner of the free screen
    // area (a manager would centre it and leave no room for the panels around it); where the
    // user moves it later, the panels follow.
    if (!main_->isVisible()) {
        // Only a hidden main window is moved; showing it again while visible leaves it where the
        // user put it.
        QScreen *screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
        if (screen)
            main_->move(screen->availableGeometry().topLeft());
    }
    main_->show();
    // The panels that follow (the search's connect panel first) go beside the main window's
    // real place, which a window manager decides only now.
    waitUntilMapped(main_.get());
    main_->refreshIndicators();
    main_->refreshDevice();
    connect_->refresh();
    // Called last, when the window is on the screen and its displays are filled.
    if (onMainWindowShown)
        onMainWindowShown();
}

void KamsaApp::endEventLoop() {
    // Without a callback the call has no effect, and ending the event loop is left to the program.
    if (onQuit)
        onQuit();
}

} // namespace ui
