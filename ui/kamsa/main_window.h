// Kamsa's main window: the link indicators, the trace switch and the program's commands.
#pragma once

#include "kamsa/shell/kamsa_core.h"

#include <QMainWindow>

namespace Ui {
class KamsaMainWindow;
}

namespace ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(kamsa::KamsaCore &core, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Redraws the COM, Tx and Rx indicators from the link state.
    void refreshIndicators();
    Ui::KamsaMainWindow *form() { return ui_; }

signals:
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    kamsa::KamsaCore &core_;
    Ui::KamsaMainWindow *ui_;
};

} // namespace ui
