// The real-time graph window: the signal list with colour swatches and ticks, the plotting
// and pause switches, the six chart settings and the strip chart (QCustomPlot). The chart is
// drawn from the graph's bounded model at most twenty times a second, and only when new points
// came in, so drawing never holds up the stream. While paused the chart stands still and can
// be zoomed and panned with the mouse; the stream and the recording go on, and releasing the
// pause jumps back to the live end.
#pragma once

#include "kamsa/debugger/measurement/measurement.h"

#include <QWidget>

class QCheckBox;
class QCustomPlot;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace ui {

class GraphWindow : public QWidget {
    Q_OBJECT
public:
    GraphWindow(kamsa::dbg::Measurement &m, kamsa::dbg::Debugger &dbg, QWidget *parent = nullptr);

    // Redraws what `what` (kamsa::dbg::graph_change flags) names.
    void refresh(unsigned what);
    // Draws the chart now if new points came in (the redraw timer calls it).
    void redraw();

    QCustomPlot *chart() const { return plot_; }
    QListWidget *signalList() const { return signals_; }
    QCheckBox *plottingSwitch() const { return plotting_; }
    QPushButton *pauseButton() const { return pause_; }
    QSpinBox *pointsField() const { return points_; }
    QSpinBox *yMaxField() const { return yMax_; }
    QSpinBox *yMinField() const { return yMin_; }
    QSpinBox *lineField() const { return line_; }
    QCheckBox *gridField() const { return grid_; }
    QCheckBox *legendField() const { return legend_; }
    QPushButton *fitButton() const { return fit_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void rebuildSignals();
    void rebuildTraces();
    void showSettings();
    void takeSettings();
    void applyLook();

    kamsa::dbg::Measurement &m_;
    kamsa::dbg::Debugger &dbg_;
    QListWidget *signals_;
    QCheckBox *plotting_;
    QPushButton *pause_;
    QPushButton *untick_;
    QPushButton *fit_;
    QSpinBox *points_, *yMax_, *yMin_, *line_;
    QCheckBox *grid_, *legend_;
    QCustomPlot *plot_;
    QTimer *redrawTimer_;
    uint64_t drawn_ = ~0ull;
    bool updating_ = false;
};

} // namespace ui
