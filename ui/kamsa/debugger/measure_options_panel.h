// The measure options panel: its controls are the debugger's measure options; Apply saves
// them to "MesoptHandle.hdl" and rebuilds, Close applies and hides.
#pragma once

#include "kamsa/debugger/debugger.h"

#include <QWidget>

namespace Ui {
class MeasureOptionsPanel;
}

namespace ui {

class MeasureOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit MeasureOptionsPanel(kamsa::dbg::Debugger &dbg, QWidget *parent = nullptr);
    ~MeasureOptionsPanel() override;
    void refresh();
    Ui::MeasureOptionsPanel *form() { return ui_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void take(); // controls -> options
    kamsa::dbg::Debugger &dbg_;
    Ui::MeasureOptionsPanel *ui_;
    bool refreshing_ = false;
};

} // namespace ui
