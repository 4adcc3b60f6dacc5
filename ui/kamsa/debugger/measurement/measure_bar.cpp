/*
 * Builds the measurement tool bar and keeps it in step with the Measurement it holds by reference.
 * Input goes one way: the buttons call Measurement methods, while the rate box and the trace box
 * write its fields directly. Output goes the other way: refresh() reads the fields back and
 * redraws the groups named by the flag bits it is given. The button handlers change no label or
 * lamp themselves, so a change becomes visible once refresh() runs with the matching bit. The
 * Measurement must outlive the bar.
 */
#include "measure_bar.h"

#include "ui/widgets/led.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

namespace mc = kamsa::dbg::measure_change;

namespace {

// Adding w to the layout also makes box its parent, so the returned wrapper owns w from then on,
// whatever parent w was created with.
QWidget *labelled(const QString &text, QWidget *w, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(new QLabel(text, box));
    l->addWidget(w);
    return box;
}

} // namespace

MeasureBar::MeasureBar(kamsa::dbg::Measurement &m, QWidget *parent)
    : QToolBar("Measurement", parent), m_(m) {
    setObjectName("measureBar");
    setMovable(false);
    setFloatable(false);

    startStop_ = new QPushButton("Start", this);
    startStop_->setObjectName("measureStartStop");
    startStop_->setMinimumWidth(90);
    startStop_->setToolTip("Start the measurement of the debugger list, or stop it (F9)");
    // The click does not touch the button's text; that follows from refresh() with the Running
    // bit.
    connect(startStop_, &QPushButton::clicked, this, [this] { m_.Measurement_ON_OFF(); });
    addWidget(startStop_);

    status_ = new QLabel(" ", this);
    status_->setObjectName("measureStatus");
    status_->setAlignment(Qt::AlignCenter);
    // The fixed size keeps the controls to its right in place when the status text changes length.
    status_->setFixedSize(110, 34);
    status_->setToolTip("Syncing: looking for the stream's frames. Recording (red) or Running "
                        "(green) blinks while frames come in.");
    addWidget(status_);

    auto *lamps = new QWidget(this);
    auto *ll = new QHBoxLayout(lamps);
    ll->setContentsMargins(6, 0, 6, 0);
    ll->setSpacing(3);
    tx_ = new Led(lamps);
    tx_->setOnColor(QColor(0x00, 0xC0, 0x00));
    tx_->setToolTip("Tx: a frame went to the device");
    rx_ = new Led(lamps);
    rx_->setOnColor(QColor(0xFF, 0xA0, 0x00));
    rx_->setToolTip("Rx: stream bytes came in");
    activity_ = new Led(lamps);
    activity_->setOnColor(QColor(0x00, 0x80, 0xFF));
    activity_->setToolTip("Activity: data in one of the last five COM ticks");
    for (auto *w : {tx_, rx_, activity_})
        ll->addWidget(w);
    addWidget(lamps);
    addSeparator();

    rate_ = new QDoubleSpinBox(this);
    rate_->setObjectName("displayRate");
    rate_->setRange(kamsa::dbg::kMinDisplayRate, kamsa::dbg::kMaxDisplayRate);
    rate_->setDecimals(2);
    rate_->setSingleStep(0.05);
    rate_->setSuffix(" s");
    // Set after the range and the decimals, so the value is clamped and rounded to what the box
    // can show, and before the connect below, so this first value is not written back to DispRate.
    rate_->setValue(m_.DispRate);
    rate_->setToolTip("How often the stream is read and the values shown (0.01 to 1 s)");
    connect(rate_, &QDoubleSpinBox::valueChanged, this, [this](double v) { m_.DispRate = v; });
    addWidget(labelled("Display rate", rate_, this));

    trace_ = new QCheckBox("Trace", this);
    trace_->setObjectName("debuggerTrace");
    trace_->setToolTip("Print every frame to the device on standard output");
    connect(trace_, &QCheckBox::toggled, this, [this](bool on) { m_.traceOn = on; });
    addWidget(trace_);
    addSeparator();

    figures_ = new QLabel(this);
    figures_->setObjectName("measureFigures");
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(figures_);

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName("fileSizeGauge");
    gauge_->setFixedWidth(110);
    gauge_->setFormat("%v kB");
    gauge_->setToolTip("Size of the recording; the scale is the warning size");
    addWidget(gauge_);

    // With all bits set, each group is drawn once and the bar starts out with the current state.
    refresh(~0u);
}

// F9 and the menu entry run the same call as the bar's button. The bar is the context object of
// the connections, so they end when it is destroyed, even if the menu lives on.
void MeasureBar::installMenu(QMenuBar *menus) {
    QMenu *menu = menus->addMenu("&Measure");
    QAction *start = menu->addAction("Start / stop measurement");
    start->setShortcut(QKeySequence(Qt::Key_F9));
    connect(start, &QAction::triggered, this, [this] { m_.Measurement_ON_OFF(); });
    connect(menu->addAction("Graph"), &QAction::triggered, this, [this] { m_.openGraph(); });
    connect(menu->addAction("View last measurement file"), &QAction::triggered, this,
            [this] { m_.viewmeasuredatafile(); });
}

// The bits are tested independently, so one call can redraw several groups, and groups whose bit
// is clear keep what they showed.
void MeasureBar::refresh(unsigned what) {
    if (what & mc::Running) {
        const auto button = m_.startStopButton();
        startStop_->setText(QString::fromStdString(button.label));
        startStop_->setEnabled(button.enabled);
    }
    if (what & mc::Status) {
        const auto &s = m_.status;
        status_->setText(QString::fromStdString(s.text));
        // The mask drops bits above the 24 colour bits, and the zero padding to six hex digits is
        // needed for a valid colour: 0x00FF00 becomes 00ff00, where an unpadded ff00 would not
        // parse.
        status_->setStyleSheet(QString("background: #%1; color: black; font-weight: bold;")
                                   .arg(s.colour & 0xFFFFFF, 6, 16, QChar('0')));
    }
    if (what & mc::Indicators) {
        tx_->setOn(m_.debuggerTx > 0);
        rx_->setOn(m_.debuggerRx > 0);
        activity_->setOn(m_.activityLamp > 0);
    }
    if (what & mc::Figures) {
        const auto &f = m_.figures;
        // Each arg() fills the lowest-numbered marker left, so the calls must follow the numbers,
        // not the text: lostFrames comes last because it belongs to %7, though it is shown second.
        figures_->setText(
            QString("Frames %1   Lost %7   Errors %2   No data %3\n%4 s   Rate %5 ms   Bytes %6")
                .arg(f.goodFrames)
                .arg(f.frameErrors)
                .arg(f.ticksWithoutData)
                .arg(f.elapsed, 0, 'f', 1)
                .arg(f.measuredRate)
                .arg(f.decodedBytes)
                .arg(f.lostFrames));
        // The lower limit of 1 matters because a range of 0 to 0 turns a QProgressBar into a busy
        // indicator.
        gauge_->setRange(0, static_cast<int>(std::max(1.0, m_.fileSizeGaugeMax)));
        // QProgressBar ignores a value outside its range, so a larger size is cut to the maximum:
        // 1500 on a scale of 1000 shows a full bar. The range must be set first, since the cut
        // reads it.
        gauge_->setValue(static_cast<int>(std::min<double>(m_.fileSizeGauge, gauge_->maximum())));
    }
    // A rate changed elsewhere is taken over, but not while the user is typing in the box. When
    // setValue changes the box, valueChanged writes the rounded and clamped value back to
    // DispRate, so 0.126 becomes 0.13 there.
    if ((what & mc::Running) && !rate_->hasFocus() && rate_->value() != m_.DispRate)
        rate_->setValue(m_.DispRate);
}

} // namespace ui
