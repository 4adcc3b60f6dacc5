/*
 * Draws the analyzer's signals, cursors and texts on two stacked plots and turns mouse events on
 * them into cursor moves. The state lives in the shared DataAnalyzer: refresh reads it and
 * rebuilds the parts its flags name, in the order look, layout, curves, axes, cursors, texts.
 * Input runs the other way, from eventFilter through mouseEvent and moveTo into the DataAnalyzer.
 * Cursors are numbered 1 to 4 across both plots, graph g owning g * 2 + 1 and g * 2 + 2, while the
 * arrays holding them are indexed from 0.
 */
#include "analyzer_graphs.h"

#include "ui/kamsa/debugger/debugger_models.h"
#include "ui/widgets/colours.h"

#include <qcustomplot.h>

#include <QMouseEvent>

#include <cmath>

namespace ui {

namespace ch = kamsa::ana::change;
using kamsa::ana::GraphId;

namespace {

constexpr int kPickPixels = 8;
// The sizes the ratio rule starts from: at ratio 0 the digital graph has 200 of 640 pixels
// (so ratio 20 leaves it none); both scale with the height the graphs really get.
constexpr int kReferenceDigital = 10 * kamsa::ana::kNoDigitalRatio;
constexpr int kReferenceHeight = 640;
constexpr int kGap = 2;
const QColor kPlotBackground(16, 16, 24);
const QColor kGridColour(70, 70, 80);
const QColor kCursorColours[2] = {QColor(0, 230, 0), QColor(255, 230, 0)};

QCustomPlot *makePlot(QWidget *parent, const char *name) {
    auto *p = new QCustomPlot(parent);
    p->setObjectName(name);
    p->axisRect()->setBackground(kPlotBackground);
    p->xAxis->setLabel(kamsa::ana::kTimeAxisLabel);
    // QCustomPlot's own dragging, zooming and selecting stay off, because the mouse is handled in
    // AnalyzerGraphs::eventFilter.
    p->setInteractions(QCP::Interactions());
    p->setNoAntialiasingOnDrag(true);
    p->legend->setFont(QFont(p->font().family(), 8));
    p->legend->setBrush(QColor(255, 255, 255, 200));
    p->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    for (QCPAxis *axis : {p->xAxis, p->yAxis}) {
        axis->grid()->setPen(QPen(kGridColour, 1, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(kGridColour, 1));
    }
    return p;
}

} // namespace

AnalyzerGraphs::AnalyzerGraphs(kamsa::ana::DataAnalyzer &a, QWidget *parent)
    : QWidget(parent), a_(a) {
    setObjectName("analyzerGraphs");
    plots_[0] = makePlot(this, "mainGraph");
    plots_[1] = makePlot(this, "digitalGraph");
    // Digital ticks are 2 units apart; on a crowded axis ssMultiples widens the step to a whole
    // multiple of 2.
    plots_[1]->yAxis->setTicker(QSharedPointer<QCPAxisTickerFixed>::create());
    plots_[1]->yAxis->ticker().staticCast<QCPAxisTickerFixed>()->setTickStep(2.0);
    plots_[1]->yAxis->ticker().staticCast<QCPAxisTickerFixed>()->setScaleStrategy(
        QCPAxisTickerFixed::ssMultiples);
    // The two graphs' plot areas start at the same x, so the shared time axis lines up.
    auto *group = new QCPMarginGroup(plots_[0]);
    for (QCustomPlot *p : plots_)
        p->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, group);

    // Index c is cursor number minus 1: c / 2 picks the plot and c % 2 the colour, so c = 2 is
    // cursor 3, the green one of the digital graph.
    for (int c = 0; c < 4; ++c) {
        QCustomPlot *p = plots_[static_cast<size_t>(c / 2)];
        const QColor colour = kCursorColours[c % 2];
        auto *line = new QCPItemStraightLine(p);
        line->setPen(QPen(colour, 1));
        line->setClipToAxisRect(true);
        cursorLines_[static_cast<size_t>(c)] = line;
        auto *mark = new QCPItemTracer(p);
        mark->setStyle(QCPItemTracer::tsPlus);
        mark->setSize(14);
        mark->setPen(QPen(colour, 1));
        cursorMarks_[static_cast<size_t>(c)] = mark;
    }
    for (QCustomPlot *p : plots_)
        p->installEventFilter(this);
    setMinimumSize(560, 380);
    refresh(ch::All);
}

void AnalyzerGraphs::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutGraphs();
}

void AnalyzerGraphs::layoutGraphs() {
    if (width() <= 0 || height() <= 0)
        return;
    // The first layout stores the reference sizes, 640 - 200 - 2 = 438 pixels for the main graph
    // and 200 for the digital one; later calls start from memory_ instead.
    if (!remembered_) {
        memory_ = {width(), kReferenceHeight - kReferenceDigital - kGap,
                   width(), kReferenceDigital,
                   width(), kReferenceHeight};
        remembered_ = true;
    }
    const auto s = kamsa::ana::graphSizes(memory_, a_.graphRatio, width(), height());
    // The main graph is served first and the digital graph gets what is left. With a height of
    // 400, a main height of 438 and a gap of 2, mainH becomes 400 and 400 - 400 - 2 = -2 is raised
    // to 0, which hides the digital plot.
    const int mainH = std::min(s.mainH, height());
    const int digitalH = std::max(0, std::min(s.digitalH, height() - mainH - s.gap));
    plots_[0]->setGeometry(0, 0, s.mainW, mainH);
    plots_[1]->setGeometry(0, mainH + s.gap, s.digitalW, digitalH);
    plots_[1]->setVisible(digitalH >= 40);
}

// The order matters: drawCurves takes its pixel count from the main plot, so the layout comes
// first. An axis change redraws the curves too, since their points cover the visible range only.
void AnalyzerGraphs::refresh(unsigned what) {
    if (what & ch::Settings) {
        applyLook();
        layoutGraphs();
    }
    if (what & (ch::Curves | ch::Axes | ch::Settings))
        drawCurves();
    if (what & (ch::Axes | ch::Curves | ch::Settings))
        applyAxes();
    if (what & (ch::Cursors | ch::Axes | ch::Curves))
        placeCursors();
    if (what & (ch::Texts | ch::Curves | ch::Axes | ch::Cursors))
        drawTexts();
    // Queued replots run once control is back in the event loop, so several refreshes in a row
    // cost one painting.
    for (QCustomPlot *p : plots_)
        p->replot(QCustomPlot::rpQueuedReplot);
}

void AnalyzerGraphs::applyLook() {
    for (QCustomPlot *p : plots_) {
        p->xAxis->grid()->setVisible(a_.showGrid);
        p->yAxis->grid()->setVisible(a_.showGrid);
        p->legend->setVisible(a_.showLegend);
    }
}

// Returns the cached points of a signal's column, recomputing them when the table generation, time
// range, pixel count or place differs. A new entry has 0 pixels and drawCurves asks for at least
// 100, so it cannot pass for a hit. The reference stays valid while other columns are added to the
// map, but the next miss for the same column overwrites its points.
const AnalyzerGraphs::Thinned &AnalyzerGraphs::thinned(const kamsa::ana::Signal &s, int position,
                                                       int pixels) {
    Thinned &t = thinned_[s.column];
    if (t.generation == a_.tableGeneration && t.range == a_.timeRange && t.pixels == pixels &&
        t.position == position)
        return t;
    const auto &d = a_.data;
    t = {a_.tableGeneration, a_.timeRange, pixels, position, {}, {}};
    if (s.column >= d.columnCount())
        return t;
    const auto &column = d.columns[static_cast<size_t>(s.column)];
    if (position < 0) {
        kamsa::ana::thinPoints(d.columns[0], column, d.timeSorted, a_.timeRange, pixels, false,
                               t.xs, t.ys);
    } else {
        // The levels are worked out for the whole column before thinning, a pass over every row
        // that a cache hit saves.
        std::vector<double> levels(column.size());
        for (size_t r = 0; r < column.size(); ++r)
            levels[r] = kamsa::ana::digitalLevel(column[r], position);
        kamsa::ana::thinPoints(d.columns[0], levels, d.timeSorted, a_.timeRange, pixels, true, t.xs,
                               t.ys);
    }
    return t;
}

void AnalyzerGraphs::drawCurves() {
    for (QCustomPlot *p : plots_)
        p->clearGraphs();
    drawnPoints_ = 0;
    // The old curves are already cleared here, so without drawable data the plots end up empty.
    if (!a_.drawable())
        return;
    const int pixels = std::max(100, plots_[0]->axisRect()->width());
    auto add = [&](QCustomPlot *p, const kamsa::ana::Signal &s, int position) {
        const Thinned &t = thinned(s, position, pixels);
        QCPGraph *g = p->addGraph();
        g->setName(labelText(s.name));
        g->setPen(QPen(rgbColour(a_.colourOf(s)), 1));
        // The points are thinned already, so QCustomPlot need not reduce them again.
        g->setAdaptiveSampling(false);
        // Binary signals are steps whatever the plot style. For the others, 0 keeps the plain
        // line, 1 adds circles and 2 shows discs without a line, matching the item order of the
        // style box in AnalyzerWindow.
        if (position >= 0) {
            g->setLineStyle(QCPGraph::lsStepLeft);
        } else if (a_.plotStyle == 2) {
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
        } else if (a_.plotStyle == 1) {
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
        }
        g->setData(QVector<double>(t.xs.begin(), t.xs.end()),
                   QVector<double>(t.ys.begin(), t.ys.end()), true);
        drawnPoints_ += static_cast<int>(t.xs.size());
    };
    for (const kamsa::ana::Signal *s : a_.tickedAnalogue())
        add(plots_[0], *s, -1);
    // Places count the ticked binary signals only. Unticking the first of three moves the others
    // from places 1 and 2 to 0 and 1, which makes thinned recompute their levels.
    int k = 0;
    for (const kamsa::ana::Signal *s : a_.tickedBinary())
        add(plots_[1], *s, k++);
}

void AnalyzerGraphs::applyAxes() {
    for (QCustomPlot *p : plots_)
        p->xAxis->setRange(a_.timeRange.lower, a_.timeRange.upper);
    plots_[0]->yAxis->setRange(a_.valueRange.lower, a_.valueRange.upper);
    // An upper end below 1 is raised, so a digital range of 0 to 0 still shows as 0 to 1.
    plots_[1]->yAxis->setRange(a_.digitalRange.lower, std::max(a_.digitalRange.upper, 1.0));
}

void AnalyzerGraphs::placeCursors() {
    for (int c = 0; c < 4; ++c) {
        const auto &cur = a_.cursors[static_cast<size_t>(c)];
        auto *line = cursorLines_[static_cast<size_t>(c)];
        // Two points with the same x make the line vertical; their y values only have to differ.
        line->point1->setCoords(cur.x, 0);
        line->point2->setCoords(cur.x, 1);
        line->setVisible(a_.loaded);
        auto *mark = cursorMarks_[static_cast<size_t>(c)];
        mark->position->setCoords(cur.x, cur.y);
        mark->setVisible(a_.loaded && c < 2);
    }
}

void AnalyzerGraphs::drawTexts() {
    // removeItem also deletes the item, so the list must be emptied afterwards. It mixes items of
    // both plots, hence parentPlot().
    for (QCPAbstractItem *item : texts_)
        item->parentPlot()->removeItem(item);
    texts_.clear();
    auto put = [&](const kamsa::ana::PlotText &t, Qt::Alignment align) {
        QCustomPlot *p = plots_[t.graph == GraphId::Main ? 0 : 1];
        auto *item = new QCPItemText(p);
        item->setClipToAxisRect(true);
        item->position->setCoords(t.x, t.y);
        item->setPositionAlignment(align);
        item->setText(labelText(t.text));
        item->setColor(rgbColour(t.colour));
        if (!t.transparent)
            item->setBrush(rgbColour(t.background));
        item->setPadding(QMargins(2, 1, 2, 1));
        texts_.push_back(item);
    };
    for (const auto &t : a_.labels)
        put(t, Qt::AlignLeft | Qt::AlignVCenter);
    for (const auto &t : a_.comments)
        put(t, Qt::AlignLeft | Qt::AlignBottom);
    const auto &o = a_.overlay;
    if (o.shown) {
        auto *line = new QCPItemLine(plots_[0]);
        line->setPen(QPen(QColor(255, 255, 0), 2));
        line->start->setCoords(o.from.x, o.from.y);
        line->end->setCoords(o.to.x, o.to.y);
        texts_.push_back(line);
        // The alignment says which part of the text sits on its point: atFrom ends there, atTo
        // starts there, and all three stand above it.
        put(o.distance, Qt::AlignHCenter | Qt::AlignBottom);
        put(o.atFrom, Qt::AlignRight | Qt::AlignBottom);
        put(o.atTo, Qt::AlignLeft | Qt::AlignBottom);
    }
}

QPoint AnalyzerGraphs::cursorPixel(int which) const {
    const auto &c = a_.cursors[static_cast<size_t>(which - 1)];
    QCustomPlot *p = plots_[which <= 2 ? 0 : 1];
    // Digital cursors are taken at mid height: a range of 0 to 6 gives y = 3.
    const double y = which <= 2 ? c.y : (a_.digitalRange.lower + a_.digitalRange.upper) / 2;
    return QPoint(static_cast<int>(std::lround(p->xAxis->coordToPixel(c.x))),
                  static_cast<int>(std::lround(p->yAxis->coordToPixel(y))));
}

int AnalyzerGraphs::cursorNear(int g, int px) const {
    int best = 0;
    // Starting at 9 accepts distances below 9 pixels, and the strict comparison lets the lower
    // number win a tie. With cursors at pixels 100 and 106, a press at 104 gives 4 and then 2, so
    // the second is picked.
    double bestDist = kPickPixels + 1;
    for (int k = 1; k <= 2; ++k) {
        const int which = g * 2 + k;
        const double d = std::fabs(plots_[static_cast<size_t>(g)]->xAxis->coordToPixel(
                                       a_.cursors[static_cast<size_t>(which - 1)].x) -
                                   px);
        if (d < bestDist) {
            bestDist = d;
            best = which;
        }
    }
    return best;
}

// Clamps the pixel to the plot area before converting it, so a drag beyond the edge leaves the
// cursor on the border: with an area from 50 to 600, x = 700 counts as 600.
void AnalyzerGraphs::moveTo(int which, int g, const QPointF &pixel) {
    QCustomPlot *p = plots_[static_cast<size_t>(g)];
    const QRect r = p->axisRect()->rect();
    const double px = std::clamp(pixel.x(), double(r.left()), double(r.right()));
    const double py = std::clamp(pixel.y(), double(r.top()), double(r.bottom()));
    a_.moveCursor(which, p->xAxis->pixelToCoord(px), p->yAxis->pixelToCoord(py));
}

bool AnalyzerGraphs::eventFilter(QObject *watched, QEvent *event) {
    const int g = watched == plots_[0] ? 0 : (watched == plots_[1] ? 1 : -1);
    if (g < 0 || !a_.loaded)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return mouseEvent(g, event->type(), static_cast<QMouseEvent *>(event));
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool AnalyzerGraphs::mouseEvent(int g, QEvent::Type type, QMouseEvent *m) {
    switch (type) {
    case QEvent::MouseButtonPress:
        if (m->button() == Qt::LeftButton) {
            // The grabbed cursor is kept for the whole drag, so passing close to the other one
            // does not switch to it.
            dragging_ = cursorNear(g, static_cast<int>(m->position().x()));
            if (!dragging_)
                dragging_ = g * 2 + 1;
            moveTo(dragging_, g, m->position());
        } else if (m->button() == Qt::RightButton) {
            moveTo(g * 2 + 2, g, m->position());
        }
        return true;
    case QEvent::MouseMove:
        // A move event carries no single button, so the held buttons are tested instead.
        if (dragging_ && (m->buttons() & Qt::LeftButton))
            moveTo(dragging_, g, m->position());
        return true;
    case QEvent::MouseButtonRelease:
        dragging_ = 0;
        return true;
    case QEvent::MouseButtonDblClick:
        // Qt delivers a normal press before the double click, so a cursor has already moved to
        // this spot when the value text is placed or the colour panel is requested.
        if (m->button() == Qt::RightButton)
            emit colourPanelRequested();
        else if (g == 0)
            a_.placeCursorValueText();
        return true;
    default:
        return false;
    }
}

} // namespace ui
