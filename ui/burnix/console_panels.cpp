#include "console_panels.h"

#include "console_widgets.h"
#include "ui_console_connect_panel.h"

#include <QCloseEvent>
#include <QFontDatabase>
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
// Connection panel

ConsoleConnectPanel::ConsoleConnectPanel(const bz::con::ConsoleView &view, const QString &title,
                                         std::function<void()> cancel, QWidget *parent)
    : QWidget(parent), view_(view), cancel_(std::move(cancel)), ui_(new Ui::ConsoleConnectPanel) {
    ui_->setupUi(this);
    setWindowTitle(title);
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { cancel_(); });
}

ConsoleConnectPanel::~ConsoleConnectPanel() {
    delete ui_;
}

void ConsoleConnectPanel::refresh() {
    setText(ui_->portText, number(view_.portField));
    if (ui_->progressBar->value() != view_.progress)
        ui_->progressBar->setValue(view_.progress);
    enable(ui_->cancelButton, view_.searching);
    showIf(this, view_.connectionPanelVisible);
}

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
    if (shownTag_ != view_.helpTag || text_->document()->isEmpty() != view_.helpLines.empty()) {
        shownTag_ = view_.helpTag;
        // "<Tag_Mero_Messwerte>" -> "Hilfe: Messwerte"
        QString t = q(view_.helpTag);
        t.remove('<').remove('>').remove("Tag_").remove("Mero_").remove("ZILO_").remove("KURO_");
        title_->setText("Hilfe: " + t);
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
        at.setX(std::min(at.x(), r.right() - frameGeometry().width()));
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
    text_->setMaximumBlockCount(5000);
    current_ = new QLabel(this);
    current_->setObjectName("traceCurrentLine");
    current_->setFont(fixed);
    current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *clear = new QPushButton("Leeren", this);
    clear->setObjectName("traceClearButton");
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(current_, 1);
    bottom->addWidget(clear);
    column->addWidget(text_, 1);
    column->addLayout(bottom);
    connect(clear, &QPushButton::clicked, this, [this] { text_->clear(); });
}

void TracePanel::refresh() {
    const size_t total = trace_.lineCount();
    if (shownLines_ < trace_.firstKept())
        shownLines_ = trace_.firstKept();
    if (shownLines_ < total) {
        QScrollBar *bar = text_->verticalScrollBar();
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

} // namespace ui
