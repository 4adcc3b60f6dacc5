// The analyzer's two graphs on QCustomPlot: the main graph (analogue signals) above the
// digital graph (binary signals as steps), sharing the time axis, laid out by the graph ratio.
// Each graph has two cursors, green (1) and yellow (2), dragged with the left mouse button; a
// left click away from them puts cursor 1 there, a right click cursor 2. Curves are drawn from
// a thinned copy of the visible rows, so zoom, pan and cursor moves never draw every row.
#pragma once

#include "kamsa/analyzer/analyzer.h"

#include <QEvent>
#include <QWidget>

#include <array>
#include <map>
#include <vector>

class QCustomPlot;
class QCPAbstractItem;
class QCPItemStraightLine;
class QCPItemTracer;
class QMouseEvent;

namespace ui {

class AnalyzerGraphs : public QWidget {
    Q_OBJECT
public:
    explicit AnalyzerGraphs(kamsa::ana::DataAnalyzer &a, QWidget *parent = nullptr);

    // Redraws what `what` (kamsa::ana::change flags) names.
    void refresh(unsigned what);

    QCustomPlot *mainGraph() const { return plots_[0]; }
    QCustomPlot *digitalGraph() const { return plots_[1]; }
    // Pixel position of cursor `which` (1 to 4) in its graph.
    QPoint cursorPixel(int which) const;
    // Points the curves of the main graph were last drawn from (all curves together).
    int drawnPoints() const { return drawnPoints_; }

signals:
    void colourPanelRequested();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A mouse event on graph `g` (0 main, 1 digital): cursors are placed and dragged.
    bool mouseEvent(int g, QEvent::Type type, QMouseEvent *m);
    void layoutGraphs();
    void drawCurves();
    void applyAxes();
    void placeCursors();
    void drawTexts();
    void applyLook();
    // Cursor of graph `g` (0 main, 1 digital) near pixel x, or 0.
    int cursorNear(int g, int px) const;
    void moveTo(int which, int g, const QPointF &pixel);

    // The thinned points of one curve, kept while the table, the visible range, the width and
    // the curve's place stay: a redraw for colours or styles reuses them.
    struct Thinned {
        uint64_t generation = 0;
        kamsa::ana::Range range;
        int pixels = 0;
        int position = -1; // -1 analogue, else the binary signal's place
        std::vector<double> xs, ys;
    };
    const Thinned &thinned(const kamsa::ana::Signal &s, int position, int pixels);

    kamsa::ana::DataAnalyzer &a_;
    std::map<int, Thinned> thinned_; // by column
    std::array<QCustomPlot *, 2> plots_{};
    std::array<QCPItemStraightLine *, 4> cursorLines_{};
    std::array<QCPItemTracer *, 4> cursorMarks_{};
    std::vector<QCPAbstractItem *> texts_;
    kamsa::ana::LayoutMemory memory_;
    bool remembered_ = false;
    int dragging_ = 0;
    int drawnPoints_ = 0;
};

} // namespace ui
