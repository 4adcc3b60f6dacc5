// Kamsa's main window: link indicators, the trace switch, the device-ID field, the
// connection, firmware-update and About icons, and the buttons that show the other windows.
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
    // Redraws the device-ID field and its dimming from the connection state.
    void refreshDevice();
    // The start-up check mark on the menu bar.
    void putMenuCheckMark();
    // The control that start-up hides (the product panel has no way in).
    void hideStartupControl();
    Ui::KamsaMainWindow *form() { return ui_; }

signals:
    void quitRequested();
    // A button asks for panel `resource` below the main window.
    void showPanelRequested(int resource);
    // Link menu: the frame inspector.
    void frameInspectorRequested();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    kamsa::KamsaCore &core_;
    Ui::KamsaMainWindow *ui_;
    bool refreshing_ = false;
};

} // namespace ui
