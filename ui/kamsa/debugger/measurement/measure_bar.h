// The debugger window's measurement controls: start/stop, the status display with its blink,
// the debugger's transmit and receive lamps and the activity lamp, the display rate (the COM
// tick), the traffic trace switch, the figures of the running measurement with the file-size
// gauge, and a "Measure" menu. A tool bar of the debugger window; renders
// kamsa::dbg::Measurement.
#pragma once

#include "kamsa/debugger/measurement/measurement.h"

#include <QToolBar>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace ui {

class Led;

class MeasureBar : public QToolBar {
    Q_OBJECT
public:
    MeasureBar(kamsa::dbg::Measurement &m, QWidget *parent = nullptr);

    // Adds the "Measure" menu to `menus`.
    void installMenu(QMenuBar *menus);
    // Redraws what `what` (kamsa::dbg::measure_change flags) names.
    void refresh(unsigned what);

    QPushButton *startStop() const { return startStop_; }
    QLabel *statusDisplay() const { return status_; }
    QLabel *figures() const { return figures_; }
    QDoubleSpinBox *displayRate() const { return rate_; }
    QProgressBar *fileGauge() const { return gauge_; }
    Led *txLamp() const { return tx_; }
    Led *rxLamp() const { return rx_; }

private:
    kamsa::dbg::Measurement &m_;
    QPushButton *startStop_;
    QLabel *status_;
    Led *tx_, *rx_, *activity_;
    QDoubleSpinBox *rate_;
    QCheckBox *trace_;
    QLabel *figures_;
    QProgressBar *gauge_;
};

} // namespace ui
