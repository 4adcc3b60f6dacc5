/*
 * Draws the live traces of a measurement and lets the user choose signals, axis range and look.
 * User input goes to the measurement's graph object, and refresh() brings its changes back into
 * the controls by flag. New points take another path: a timer polls the chart's revision while the
 * window is visible, and redraw() copies the points into the plot only if that revision differs
 * from the one last drawn. One index ties list row, signal, trace and template colour together, so
 * their order must stay the same.
 */
#include "graph_window.h"

#include "ui/kamsa/debugger/debugger_models.h"
#include "ui/widgets/colours.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace gc = kamsa::dbg::graph_change;

namespace {

constexpr int kRedrawMs = 50;

// The signal list's icon size in the constructor repeats these numbers; change both together.
constexpr QSize kSwatchSize(28, 12);

QSpinBox *spin(QWidget *parent, int min, int max, const char *name, const char *tip) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setToolTip(tip);
    // Without tracking, valueChanged comes only when the entry is finished, so typing 250 does not
    // first apply 2 and 25.
    s->setKeyboardTracking(false);
    return s;
}

} // namespace

GraphWindow::GraphWindow(kamsa::dbg::Measurement &m, kamsa::dbg::Debugger &dbg, QWidget *parent)
    : QWidget(parent, Qt::Window), m_(m), dbg_(dbg) {
    setObjectName("graphWindow");
    setWindowTitle("Real-time Graph");
    resize(1000, 600);

    auto *side = new QWidget(this);
    side->setFixedWidth(230);
    auto *sl = new QVBoxLayout(side);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new QLabel("Signals (tick to show)", side));
    signals_ = new QListWidget(side);
    signals_->setObjectName("graphSignals");
    signals_->setIconSize(QSize(28, 12));
    signals_->setToolTip("An unticked signal's trace is hidden; it is still fed");
    sl->addWidget(signals_, 1);
    untick_ = new QPushButton("Untick all", side);
    sl->addWidget(untick_);

    auto *switches = new QHBoxLayout;
    plotting_ = new QCheckBox("Plotting", side);
    plotting_->setObjectName("plottingSwitch");
    plotting_->setToolTip("Off: the chart stands still; the measurement and its recording go on");
    pause_ = new QPushButton("Pause", side);
    pause_->setObjectName("pauseButton");
    pause_->setCheckable(true);
    pause_->setToolTip("Freeze the chart to zoom (wheel) and pan (drag); the measurement and "
                       "its recording go on. Release to jump back to live.");
    switches->addWidget(plotting_);
    switches->addWidget(pause_);
    sl->addLayout(switches);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 6, 0, 0);
    points_ = spin(side, kamsa::dbg::kMinPointsPerScreen, kamsa::dbg::kMaxPointsPerScreen,
                   "pointsPerScreen", "Frames one screen shows (and the chart keeps)");
    yMax_ = spin(side, -1000000000, 1000000000, "valueMax", "Top of the value axis");
    yMin_ = spin(side, -1000000000, 1000000000, "valueMin", "Bottom of the value axis");
    line_ = spin(side, 1, kamsa::dbg::kMaxLineWidth, "lineWidth", "Line width of the traces");
    grid_ = new QCheckBox(side);
    grid_->setObjectName("gridSwitch");
    legend_ = new QCheckBox(side);
    legend_->setObjectName("legendSwitch");
    form->addRow("Points per screen", points_);
    form->addRow("Value axis max", yMax_);
    form->addRow("Value axis min", yMin_);
    form->addRow("Line width", line_);
    form->addRow("Grid", grid_);
    form->addRow("Legend", legend_);
    sl->addLayout(form);
    fit_ = new QPushButton("Fit value axis", side);
    fit_->setObjectName("fitButton");
    fit_->setToolTip("Set the value axis to the range of the shown traces");
    sl->addWidget(fit_);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName("stripChart");
    // Smaller than this the traces and the time axis cannot be read.
    plot_->setMinimumSize(560, 360);
    plot_->xAxis->setLabel("Time (s)");
    plot_->setNoAntialiasingOnDrag(true);
    plot_->legend->setFont(QFont(font().family(), 8));
    // Inset element 0 is the plot's default legend.
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    // The chart takes the window less its offsets and 10 pixels on the right and at the foot.
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(10, 10, 10, 10);
    main->addWidget(side);
    main->addWidget(plot_, 1);

    // itemChanged also fires when code sets an icon, a tip or a tick, hence the updating_ guard
    // that rebuildSignals() sets.
    connect(signals_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (updating_)
            return;
        m_.graph.gvarcheckchange(signals_->row(item), item->checkState() == Qt::Checked);
    });
    connect(untick_, &QPushButton::clicked, this, [this] { m_.graph.untickgraphitems(); });
    connect(fit_, &QPushButton::clicked, this, [this] { m_.graph.fitValueAxis(); });
    connect(plotting_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            m_.graph.setPlotting(on);
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        if (!updating_)
            m_.graph.setPaused(on);
    });
    // No guard is needed in these handlers, as takeSettings() tests updating_ itself.
    for (QSpinBox *s : {points_, yMax_, yMin_, line_})
        connect(s, &QSpinBox::valueChanged, this, [this] { takeSettings(); });
    for (QCheckBox *c : {grid_, legend_})
        connect(c, &QCheckBox::toggled, this, [this] { takeSettings(); });

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setInterval(kRedrawMs);
    connect(redrawTimer_, &QTimer::timeout, this, &GraphWindow::redraw);

    // All flags set, for the first full build. The timer must exist by now, because refresh()
    // starts or stops it.
    refresh(~0u);
}

// Refills the list with at most kMaxTraces signals. Each item joins the list on construction, so
// the setters after it emit itemChanged and would be taken for user ticks without updating_.
void GraphWindow::rebuildSignals() {
    updating_ = true;
    signals_->clear();
    const auto &list = dbg_.graphSignals;
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kamsa::dbg::kMaxTraces); ++i) {
        auto *item = new QListWidgetItem(labelText(list[i].name), signals_);
        item->setIcon(colourSwatch(kamsa::dbg::templateColour(static_cast<int>(i)), kSwatchSize));
        // Leaving out ItemIsSelectable makes the rows tickable but not selectable.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(list[i].shown ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(labelText(list[i].name));
    }
    updating_ = false;
}

// Matches the number of plot graphs to the chart's traces by adding or removing at the end, so the
// remaining graphs keep their index. With 5 graphs and 3 traces, graph 4 goes first, then graph 3.
void GraphWindow::rebuildTraces() {
    const auto &g = m_.graph;
    while (plot_->graphCount() > g.chart.traces())
        plot_->removeGraph(plot_->graphCount() - 1);
    while (plot_->graphCount() < g.chart.traces())
        plot_->addGraph();
    for (int i = 0; i < plot_->graphCount(); ++i) {
        QCPGraph *graph = plot_->graph(i);
        const auto index = static_cast<size_t>(i);
        // A trace without a colour entry, or with the transparent one, is hidden; redraw() still
        // hands it data.
        const bool shown =
            index < g.traceColours.size() && g.traceColours[index] != kamsa::dbg::kTransparent;
        // A trace with no matching signal is named by its number counted from 1, so index 2
        // becomes "3".
        graph->setName(index < dbg_.graphSignals.size() ? labelText(dbg_.graphSignals[index].name)
                                                        : QString::number(i + 1));
        graph->setVisible(shown);
        if (shown)
            graph->addToLegend();
        else
            graph->removeFromLegend();
    }
    // Graphs just added still have the default pen.
    applyLook();
    drawn_ = ~0ull;
}

void GraphWindow::applyLook() {
    const auto look = kamsa::dbg::chartLook(dbg_.plot);
    // Pens use the same template colours as the list's swatches; traceColours decides only whether
    // a trace is shown.
    for (int i = 0; i < plot_->graphCount(); ++i)
        plot_->graph(i)->setPen(QPen(rgbColour(kamsa::dbg::templateColour(i)), look.lineWidth));
    plot_->xAxis->grid()->setVisible(look.grid);
    plot_->yAxis->grid()->setVisible(look.grid);
    plot_->legend->setVisible(look.legend);
    plot_->yAxis->setRange(look.yMin, look.yMax);
    // A value that stands for "nothing drawn": redraw() skips a revision equal to drawn_, so this
    // makes the next tick draw even without new points, unless the graph is paused.
    drawn_ = ~0ull;
}

void GraphWindow::showSettings() {
    updating_ = true;
    const auto &p = dbg_.plot;
    const auto look = kamsa::dbg::chartLook(p);
    for (QSpinBox *s : {points_, yMax_, yMin_, line_})
        s->blockSignals(true);
    points_->setValue(static_cast<int>(look.pointsPerScreen));
    // The axis fields show the stored settings, while the chart itself uses the range chartLook()
    // derives from them.
    yMax_->setValue(p.yMax);
    yMin_->setValue(p.yMin);
    line_->setValue(look.lineWidth);
    for (QSpinBox *s : {points_, yMax_, yMin_, line_})
        s->blockSignals(false);
    {
        QSignalBlocker b1(grid_), b2(legend_);
        grid_->setChecked(look.grid);
        legend_->setChecked(look.legend);
    }
    updating_ = false;
}

void GraphWindow::takeSettings() {
    if (updating_)
        return;
    // Starts from the present settings, so members without a control here keep their values.
    kamsa::dbg::PlotSettings p = dbg_.plot;
    p.pointsPerScreen = points_->value();
    p.yMax = yMax_->value();
    p.yMin = yMin_->value();
    p.lineSetting = line_->value();
    // The two switches have opposite senses: displayA is 0 when the grid is on, displayB is 1 when
    // the legend is on. Grid ticked and legend unticked gives 0 and 0.
    p.displayA = grid_->isChecked() ? 0 : 1;
    p.displayB = legend_->isChecked() ? 1 : 0;
    m_.graph.scopesettings(p);
}

void GraphWindow::refresh(unsigned what) {
    const auto &g = m_.graph;
    if (what & gc::Traces) {
        rebuildSignals();
        rebuildTraces();
    }
    if (what & gc::Settings) {
        showSettings();
        applyLook();
    }
    if (what & gc::Switches) {
        updating_ = true;
        plotting_->setChecked(g.plotting);
        pause_->setChecked(g.paused);
        pause_->setText(g.paused ? "Live" : "Pause");
        updating_ = false;
        // Dragging and zooming are allowed only while paused, since a live redraw sets both axis
        // ranges anew and would undo them.
        plot_->setInteractions(g.paused ? QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom)
                                        : QCP::Interactions());
        drawn_ = ~0ull;
    }
    // An active timer is left alone: start() would begin its interval again, and refreshes coming
    // faster than 50 ms could put off the redraw indefinitely.
    if (isVisible() && !redrawTimer_->isActive())
        redrawTimer_->start();
    else if (!isVisible())
        redrawTimer_->stop();
}

void GraphWindow::redraw() {
    const auto &g = m_.graph;
    if (!isVisible() || g.paused || g.chart.revision() == drawn_)
        return;
    // The trace count may have changed since the last rebuild, and the loop below needs a graph
    // for each trace.
    if (plot_->graphCount() != g.chart.traces())
        rebuildTraces();
    // Set after rebuildTraces(), which resets drawn_; the other way round the next tick would draw
    // the same points again.
    drawn_ = g.chart.revision();
    std::vector<double> xs, ys;
    for (int i = 0; i < plot_->graphCount(); ++i) {
        g.chart.points(i, xs, ys);
        // The final true tells QCustomPlot that the times are already ascending, so it does not
        // sort them.
        plot_->graph(i)->setData(QVector<double>(xs.begin(), xs.end()),
                                 QVector<double>(ys.begin(), ys.end()), true);
    }
    // One screen: points per screen frames at the raster the device sends.
    const int raster = m_.requested() ? m_.runOptions().raster : dbg_.options.raster;
    // Frames times milliseconds per frame, in seconds: 500 frames at a device raster of 10 ms span
    // 5 s.
    const double span =
        static_cast<double>(g.chart.capacity()) * kamsa::dbg::deviceRaster(raster) / 1000.0;
    // Until one full span has passed the axis stays at its start. With a span of 5 s, a latest
    // time of 3 shows 0 to 5, and a latest time of 12 shows 7 to 12.
    const double end = std::max(g.chart.latestTime(), span);
    plot_->xAxis->setRange(end - span, end);
    plot_->yAxis->setRange(kamsa::dbg::chartLook(dbg_.plot).yMin,
                           kamsa::dbg::chartLook(dbg_.plot).yMax);
    // Queued, so the drawing happens when control returns to the event loop, and requests made
    // before then are merged into one.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void GraphWindow::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Forces a draw at once, as points may have come in while the window was hidden and the timer
    // stood still.
    drawn_ = ~0ull;
    redrawTimer_->start();
    redraw();
}

void GraphWindow::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    redrawTimer_->stop();
}

// The window refuses to close by itself; the graph object is told instead and takes it from there.
void GraphWindow::closeEvent(QCloseEvent *e) {
    e->ignore();
    m_.graph.closegraph();
}

} // namespace ui
