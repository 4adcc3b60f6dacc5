// What the console windows share. ConsoleWindow: the connection panel, the buttons of
// operations (dimmed while one runs), the busy cursor, the quit button and the window's close
// button, which end the console. InverterConsoleWindow adds what the MERO, ZILO and KURO
// windows share: the page tabs, the trace and fast-recovery options, the help panel beside
// the window and the trace window. A window builds its pages and refreshes them; the rest of
// the refresh is done here.
#pragma once

#include "burnix/consoles/console_core.h"
#include "console_panels.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace ui {

class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    ~ConsoleWindow() override;
    // Renders the console's records.
    void refresh();
    ConsoleConnectPanel &connectPanel() { return *connect_; }

protected:
    ConsoleWindow(bz::con::ConsoleCore &console, QWidget *parent);
    // The window's own controls (while this runs, their change signals are not user edits).
    virtual void refreshContents() = 0;
    // Windows beside this one, after the connection panel.
    virtual void refreshSideWindows() {}
    // A button that starts an operation of the console: dimmed while one runs.
    QPushButton *operationButton(QWidget *parent, const char *name, const QString &text,
                                 std::function<void()> clicked);
    void addOperationControl(QWidget *w) { operationControls_.push_back(w); }
    // "Beenden": ends the console, as the window's close button does.
    QPushButton *quitButton(QWidget *parent);
    void closeEvent(QCloseEvent *e) override;

    bool refreshing_ = false;

private:
    bz::con::ConsoleCore &console_;
    std::unique_ptr<ConsoleConnectPanel> connect_;
    std::vector<QWidget *> operationControls_;
};

class InverterConsoleWindow : public ConsoleWindow {
    Q_OBJECT
public:
    ~InverterConsoleWindow() override;
    ConsoleHelpPanel &helpPanel() { return *help_; }
    TraceWindow &traceWindow() { return *traceWindow_; }

protected:
    explicit InverterConsoleWindow(bz::con::InverterConsole &console, QWidget *parent);
    // The tab of each page, in the order of bz::con::Page.
    void bindPages(QTabWidget *pages);
    void bindOptions(QCheckBox *trace, QCheckBox *fastRecovery);
    // "Trace-Fenster": shows the trace window.
    QPushButton *traceWindowButton(QWidget *parent);
    // "Hilfe" of a page: its topic in the help panel.
    QPushButton *helpButton(QWidget *parent, bz::con::HelpTopic topic);
    // The window's pages.
    virtual void refreshPages() = 0;
    void moveEvent(QMoveEvent *e) override;

private:
    void refreshContents() final;
    void refreshSideWindows() final;

    bz::con::InverterConsole &console_;
    std::unique_ptr<ConsoleHelpPanel> help_;
    std::unique_ptr<TraceWindow> traceWindow_;
    QTabWidget *pages_ = nullptr;
    QCheckBox *traceOption_ = nullptr, *fastRecoveryOption_ = nullptr;
};

} // namespace ui
