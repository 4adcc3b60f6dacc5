// Puts Kamsa together: the core, its panels and the wiring between them. The panels are
// created in the core's start-up order (the panel table) and only shown and hidden later.
#pragma once

#include "kamsa/shell/kamsa_core.h"
#include "kamsa/shell/shell_ui.h"
#include "main_window.h"
#include "message_window.h"
#include "platform/panels.h"
#include "ui/kamsa/analyzer/analyzer_window.h"
#include "ui/kamsa/bus/connect_panel.h"
#include "ui/kamsa/calibrator/calib_options_panel.h"
#include "ui/kamsa/calibrator/calibrator_panel.h"
#include "ui/kamsa/debugger/conversion_calculator.h"
#include "ui/kamsa/debugger/debugger_window.h"
#include "ui/kamsa/debugger/measure_options_panel.h"
#include "ui/kamsa/debugger/measurement/graph_window.h"
#include "ui/kamsa/debugger/measurement/measure_bar.h"
#include "ui/kamsa/debugger/measurement/save_measurement_panel.h"
#include "ui/kamsa/debugger/watch_window.h"
#include "ui/kamsa/inspector/frame_inspector.h"
#include "ui/kamsa/production/network_center.h"
#include "ui/kamsa/production/production_panel.h"
#include "ui/kamsa/production/service_panel.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui {

// The application is the program's panel display: the core shows and hides the panels
// through it.
class KamsaApp : public QObject, public kamsa::ShellUi, public plat::PanelDisplay {
    Q_OBJECT
public:
    KamsaApp(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);
    ~KamsaApp() override;

    // The start-up sequence: panels, settings, titles, main window, connection attempt.
    // Returns 0, or -1 when a panel cannot be made.
    int start();
    // The quit sequence; ends with onQuit (the event loop's end in the program).
    void quit();
    bool quitting() const { return quitting_; }

    kamsa::KamsaCore &core() { return core_; }
    MainWindow &mainWindow() { return *main_; }
    MessageWindowPanel &messagePanel() { return *message_; }
    ConnectPanel &connectPanel() { return *connect_; }
    ProductionPanelWidget &productionPanel() { return *production_; }
    ServicePanelWidget &servicePanel() { return *service_; }
    NetworkCenterWidget &networkCenter() { return *network_; }
    DebuggerWindow &debuggerWindow() { return *debugger_; }
    WatchWindow &watchWindow() { return *watch_; }
    MeasureOptionsPanel &measureOptionsPanel() { return *options_; }
    ConversionCalculatorPanel &calculatorPanel() { return *calculator_; }
    MeasureBar &measureBar() { return *measureBar_; }
    GraphWindow &graphWindow() { return *graph_; }
    SaveMeasurementPanel &savePanel() { return *save_; }
    CalibratorPanel &calibratorPanel() { return *calibrator_; }
    CalibOptionsPanel &calibOptionsPanel() { return *calibOptions_; }
    TransferIndicatorPanel &transferIndicator() { return *indicator_; }
    AnalyzerWindow &analyzerWindow() { return *analyzer_; }
    AnalyzerColourPanel &analyzerColours() { return *colours_; }
    // Panel `resource` (nullptr before start-up loaded it).
    QWidget *panel(int resource) const;
    // Shows panel `resource` below the main window (the panel display's show; the main
    // window's buttons call it too).
    void showPanel(int resource);

    // PanelDisplay
    void show(int panel) override { showPanel(panel); }
    void hide(int panel) override;
    bool visible(int panel) const override;
    // Link menu: the frame inspector, made on its first showing.
    void showFrameInspector();
    FrameInspector *frameInspector() { return inspector_; }

    // Shows the measurement's values and figures that wait for the live refresh now.
    void flushLiveRefresh();

    std::function<void()> onQuit;
    // Called right after the main window is shown (the program parents its dialogs to it).
    std::function<void()> onMainWindowShown;

    // ShellUi
    int loadPanel(int resource) override;
    void putMenuCheckMark() override;
    void setPanelTitle(int resource, const std::string &title) override;
    void hideStartupControl() override;
    void showMainWindow() override;
    void endEventLoop() override;

private:
    // Sets one of the core's hooks into the panels; the destructor unsets every hook set so.
    template <class Signature, class Fn> void hook(std::function<Signature> &slot, Fn fn) {
        slot = std::move(fn);
        unhooks_.push_back([&slot] { slot = nullptr; });
    }
    // Makes the widget of panel `resource`; nullptr for a panel without a window.
    QWidget *createPanel(int resource);
    // Places panel `resource` (hidden) for showing: below the main window when that place is
    // free, else beside it or beside the panels open, sized to the screen.
    void attach(QWidget *w, int resource);
    // Redraws the debugger's windows after a change of the debugger's state.
    void debuggerChanged(unsigned what);
    // Redraws the measurement's controls after a change of its state.
    void measurementChanged(unsigned what);

    // Set while the application is taken down: the core then reaches no window any more.
    bool closing_ = false;
    std::vector<std::function<void()>> unhooks_;
    kamsa::KamsaCore core_;
    std::unique_ptr<MainWindow> main_;
    MessageWindowPanel *message_ = nullptr;
    ConnectPanel *connect_ = nullptr;
    ProductionPanelWidget *production_ = nullptr;
    ServicePanelWidget *service_ = nullptr;
    NetworkCenterWidget *network_ = nullptr;
    DebuggerWindow *debugger_ = nullptr;
    WatchWindow *watch_ = nullptr;
    MeasureOptionsPanel *options_ = nullptr;
    ConversionCalculatorPanel *calculator_ = nullptr;
    MeasureBar *measureBar_ = nullptr;
    GraphWindow *graph_ = nullptr;
    SaveMeasurementPanel *save_ = nullptr;
    CalibratorPanel *calibrator_ = nullptr;
    CalibOptionsPanel *calibOptions_ = nullptr;
    TransferIndicatorPanel *indicator_ = nullptr;
    AnalyzerWindow *analyzer_ = nullptr;
    AnalyzerColourPanel *colours_ = nullptr;
    FrameInspector *inspector_ = nullptr;
    std::map<int, QWidget *> panels_; // all but the main window are its children
    bool quitting_ = false;
    // A running measurement changes its values and figures on every COM tick (up to 100 times
    // a second); the windows show the latest of them at most 25 times a second.
    QTimer liveRefresh_;
    unsigned pendingDebugger_ = 0, pendingMeasurement_ = 0;
    void deferLiveRefresh(unsigned debugger, unsigned measurement);
};

} // namespace ui
