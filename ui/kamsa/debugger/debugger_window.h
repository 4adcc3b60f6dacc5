// The debugger window: search, symbol table, transfer and remove, debugger list, statistics
// with the byte gauge, and the debugger log. Renders kamsa::dbg::Debugger and forwards the
// user's actions to it.
#pragma once

#include "common/messages.h"
#include "debugger_models.h"
#include "kamsa/debugger/debugger.h"
#include "ui/widgets/log_list_model.h"

#include <QMainWindow>

namespace Ui {
class DebuggerWindow;
}

namespace ui {

class DebuggerWindow : public QMainWindow {
    Q_OBJECT
public:
    DebuggerWindow(kamsa::dbg::Debugger &dbg, cmn::LogList &log, QWidget *parent = nullptr);
    ~DebuggerWindow() override;

    // Redraws what `what` (kamsa::dbg::change flags) names.
    void refresh(unsigned what);
    Ui::DebuggerWindow *form() { return ui_; }
    SymbolTableModel &symbolModel() { return *symbols_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void connectControls();
    void showCurrent();
    void showSearch();
    void showStatistics();
    void showFiles();

    kamsa::dbg::Debugger &dbg_;
    cmn::LogList &log_;
    Ui::DebuggerWindow *ui_;
    SymbolTableModel *symbols_;
    DebuggerListModel *list_;
    LogListModel *logModel_;
};

} // namespace ui
