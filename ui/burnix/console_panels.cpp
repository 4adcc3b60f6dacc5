/*
 * Widgets that render a console's records and hand the user's actions back through callbacks. The
 * connection and help panels keep a reference to the ConsoleView and the trace panel one to the
 * TraceOutput, so these records must outlive the widgets. Nothing here polls or subscribes: a
 * change appears when the owner calls refresh(). The connect, cancel and help-close buttons only
 * run the callback given at construction, and its effect shows once a later refresh() reads the
 * changed view. The trace panel works incrementally and remembers how far into the trace it has
 * got.
 */
#include "console_panels.h"

#include "console_widgets.h"
#include "ui/widgets/led.h"
#include "ui_console_connect_panel.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

using namespace cw;

// ---------------------------------------------------------------------------------------------
// Header

ConsoleHeader::ConsoleHeader(std::function<void()> connectClicked, QWidget *parent)
    : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->addWidget(new QLabel("COM-Port", this));
    port_ = new QLabel(this);
    port_->setObjectName("portText");
    port_->setMinimumWidth(30);
    row_->addWidget(port_);
    connect_ = new QPushButton("Verbindung", this);
    connect_->setObjectName("connectButton");
    // The callback is moved into the lambda, so it lives as long as the connection and the header
    // needs no member for it.
    connect(connect_, &QPushButton::clicked, this, [f = std::move(connectClicked)] { f(); });
    row_->addWidget(connect_);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(110);
    row_->addWidget(progress_);
    txLed_ = new Led(this);
    rxLed_ = new Led(this);
    row_->addWidget(txLed_);
    row_->addWidget(new QLabel("Tx", this));
    row_->addWidget(rxLed_);
    row_->addWidget(new QLabel("Rx", this));
    row_->addSpacing(12);
    date_ = new QLabel(this);
    time_ = new QLabel(this);
    row_->addWidget(date_);
    row_->addWidget(time_);
    row_->addStretch();
}

// The port comes as its own argument because the caller chooses its source; view.portField is what
// the connection panel shows.
void ConsoleHeader::refresh(const bz::con::ConsoleView &v, int port) {
    setText(port_, number(port));
    if (progress_->value() != v.progress)
        progress_->setValue(v.progress);
    lamp(txLed_, v.txLamp, QColor(255, 170, 0));
    lamp(rxLed_, v.rxLamp, Qt::green);
    setText(date_, q(v.dateText));
    setText(time_, q(v.timeText));
}

// ---------------------------------------------------------------------------------------------
// Connection panel

ConsoleConnectPanel::ConsoleConnectPanel(const bz::con::ConsoleView &view,
                                         std::function<void()> cancel, QWidget *parent)
    : QWidget(parent), view_(view), cancel_(std::move(cancel)), ui_(new Ui::ConsoleConnectPanel) {
    ui_->setupUi(this);
    setWindowTitle(q(view.connectionTitle));
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { cancel_(); });
}

ConsoleConnectPanel::~ConsoleConnectPanel() {
    // The Ui object is no QObject child, so Qt does not free it. The widgets it points to are
    // children of this panel and go with the QWidget base afterwards.
    delete ui_;
}

void ConsoleConnectPanel::refresh() {
    setText(ui_->portText, number(view_.portField));
    if (ui_->progressBar->value() != view_.progress)
        ui_->progressBar->setValue(view_.progress);
    // The button works only during a search, but closing the window calls cancel_ at any time, so
    // the callback must cope with no search running.
    enable(ui_->cancelButton, view_.searching);
    showIf(this, view_.connectionPanelVisible);
}

// The close is refused because visibility belongs to view_.connectionPanelVisible. Hiding the
// panel here would let the next refresh() bring it back while the flag is still set.
void ConsoleConnectPanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    cancel_();
}

// ---------------------------------------------------------------------------------------------
// Help panel

ConsoleHelpPanel::ConsoleHelpPanel(const bz::con::ConsoleView &view, std::function<void()> close,
                                   QWidget *parent)
    : QWidget(parent), view_(view), close_(std::move(close)) {
    setObjectName("helpPanel");
    setWindowTitle("Hilfe");
    resize(400, 560);
    auto *column = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setStyleSheet("font-weight: bold;");
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("helpText");
    text_->setReadOnly(true);
    auto *closeButton = new QPushButton("Schließen", this);
    closeButton->setObjectName("helpCloseButton");
    column->addWidget(title_);
    column->addWidget(text_);
    column->addWidget(closeButton, 0, Qt::AlignRight);
    connect(closeButton, &QPushButton::clicked, this, [this] { close_(); });
}

void ConsoleHelpPanel::refresh() {
    // The text is refilled only for a new tag, or when one side is empty and the other is not,
    // because setPlainText() would reset the reader's scroll position and selection. Other changes
    // to the lines under an unchanged tag are not noticed.
    if (shownTag_ != view_.helpTag || text_->document()->isEmpty() != view_.helpLines.empty()) {
        shownTag_ = view_.helpTag;
        title_->setText(q(view_.helpTitle));
        QStringList lines;
        for (const auto &l : view_.helpLines)
            lines << q(l);
        text_->setPlainText(lines.join('\n'));
    }
    showIf(this, view_.helpVisible);
}

void ConsoleHelpPanel::alignTo(const QWidget &console) {
    const QRect frame = console.frameGeometry();
    QPoint at(frame.left() + frame.width() + 7, frame.top());
    if (QScreen *s = console.screen()) {
        const QRect r = s->availableGeometry();
        // Example: with r.right() at 1919 and a panel 400 wide, x is at most 1519. A console at
        // 900 with width 800 asks for 1707 and gets 1519, so the panel then overlaps the console.
        at.setX(std::min(at.x(), r.right() - frameGeometry().width()));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A panel 900 high on a screen from 0 to 799 would give -101; the bound
        // becomes 0 and the title bar stays reachable.
        at.setY(
            std::clamp(at.y(), r.top(), std::max(r.top(), r.bottom() - frameGeometry().height())));
    }
    move(at);
}

void ConsoleHelpPanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    close_();
}

// ---------------------------------------------------------------------------------------------
// Trace

TracePanel::TracePanel(const bz::con::TraceOutput &trace, QWidget *parent)
    : QWidget(parent), trace_(trace) {
    setObjectName("tracePanel");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("traceText");
    text_->setReadOnly(true);
    text_->setFont(fixed);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Beyond 5000 lines the widget drops its oldest ones, so a long session does not grow it
    // without limit.
    text_->setMaximumBlockCount(5000);
    current_ = new QLabel(this);
    current_->setObjectName("traceCurrentLine");
    current_->setFont(fixed);
    current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long line being written is cut at the panel's edge instead of widening the window.
    current_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *clear = new QPushButton("Leeren", this);
    clear->setObjectName("traceClearButton");
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(current_, 1);
    bottom->addWidget(clear);
    column->addWidget(text_, 1);
    column->addLayout(bottom);
    // Only the display is emptied. shownLines_ stays as it is, so the next refresh() does not
    // bring the cleared lines back.
    connect(clear, &QPushButton::clicked, this, [this] { text_->clear(); });
}

void TracePanel::refresh() {
    const size_t total = trace_.lineCount();
    if (shownLines_ < trace_.firstKept())
        shownLines_ = trace_.firstKept();
    if (shownLines_ < total) {
        QScrollBar *bar = text_->verticalScrollBar();
        // This has to be read before appending, which raises the maximum. Within two steps of the
        // end the view follows new output; further up it stays where the user is reading.
        const bool atEnd = bar->value() >= bar->maximum() - 2;
        QStringList lines;
        for (size_t n = shownLines_; n < total; ++n)
            lines << q(trace_.line(n));
        shownLines_ = total;
        text_->appendPlainText(lines.join('\n'));
        if (atEnd)
            bar->setValue(bar->maximum());
    }
    setText(current_, q(trace_.currentLine()));
}

TraceWindow::TraceWindow(const bz::con::TraceOutput &trace, const QString &title) {
    setObjectName("traceWindow");
    setWindowTitle(title);
    resize(720, 420);
    auto *column = new QVBoxLayout(this);
    panel_ = new TracePanel(trace, this);
    column->addWidget(panel_);
}

// Skipping the work while hidden is harmless: the panel's position stays put, and the next refresh
// of the visible window catches up with the lines still kept.
void TraceWindow::refresh() {
    if (isVisible())
        panel_->refresh();
}

void TraceWindow::showNear(const QWidget &near) {
    // Only a hidden window is placed, so pressing the button again raises an open one without
    // undoing where the user moved it.
    if (!isVisible())
        if (QScreen *s = near.screen()) {
            const QRect r = s->availableGeometry();
            move(r.right() - frameGeometry().width(), r.bottom() - frameGeometry().height());
        }
    show();
    raise();
    panel_->refresh();
}

} // namespace ui
