/*
 * Base classes that tie a console object to its window. Control flows one way in each direction:
 * handlers call methods of the console, and refresh() copies the console's view into the widgets.
 * refresh() fixes the order for derived windows: operation controls and cursor first, then the
 * window's own contents under the refreshing_ flag, then the side windows, and the window's own
 * visibility last. The console is held by reference and must outlive the window.
 */
#include "console_window.h"

#include "console_widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace ui {

using namespace bz::con;
using namespace cw;

// ---------------------------------------------------------------------------------------------
// Every console window

ConsoleWindow::ConsoleWindow(ConsoleCore &console, QWidget *parent)
    : QWidget(parent), console_(console),
      connect_(std::make_unique<ConsoleConnectPanel>(console.view,
                                                     [&console] { console.cancelSearch(); })) {
    setWindowTitle(q(console.view.title));
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::refresh() {
    const ConsoleView &v = console_.view;
    // Setters such as setCurrentIndex() emit the same change signals as a user's edit. Handlers on
    // those signals test this flag, or the console would receive its own values back as commands.
    refreshing_ = true;
    // This runs before refreshContents(), so a window can narrow the state afterwards, for example
    // by disabling a control for a further reason.
    for (QWidget *w : operationControls_)
        enable(w, !v.busy);
    const Qt::CursorShape cursor = v.busy ? Qt::BusyCursor : Qt::ArrowCursor;
    if (cursor != this->cursor().shape())
        setCursor(cursor);
    refreshContents();
    refreshing_ = false;
    connect_->refresh();
    refreshSideWindows();
    showIf(this, v.mainVisible);
}

QPushButton *ConsoleWindow::operationButton(QWidget *parent, const char *name, const QString &text,
                                            std::function<void()> clicked) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [f = std::move(clicked)] { f(); });
    // The list holds plain pointers that every refresh() uses, so a registered widget must live as
    // long as the window.
    operationControls_.push_back(b);
    return b;
}

// It is not registered as an operation control, so it stays usable while the console is busy.
QPushButton *ConsoleWindow::quitButton(QWidget *parent) {
    auto *b = new QPushButton("Beenden", parent);
    b->setObjectName("quitButton");
    connect(b, &QPushButton::clicked, this, [this] { console_.quit(); });
    return b;
}

void ConsoleWindow::closeEvent(QCloseEvent *e) {
    e->ignore(); // the console decides: it ends the program (after saving its settings)
    console_.quit();
}

// ---------------------------------------------------------------------------------------------
// The MERO, ZILO and KURO windows

InverterConsoleWindow::InverterConsoleWindow(InverterConsole &console, QWidget *parent)
    : ConsoleWindow(console, parent), console_(console),
      help_(std::make_unique<ConsoleHelpPanel>(console.view,
                                               [&console] { console.HelpPopupClose(); })),
      traceWindow_(
          std::make_unique<TraceWindow>(console.trace, q(console.view.title) + " - Trace")) {}

InverterConsoleWindow::~InverterConsoleWindow() = default;

// Call this after the tabs are added: the first tab put into an empty QTabWidget emits
// currentChanged, which would reach selectPage() during construction.
void InverterConsoleWindow::bindPages(QTabWidget *pages) {
    pages_ = pages;
    connect(pages, &QTabWidget::currentChanged, this, [this](int i) {
        if (!refreshing_)
            console_.selectPage(static_cast<Page>(i));
    });
}

void InverterConsoleWindow::bindOptions(QCheckBox *trace, QCheckBox *fastRecovery) {
    traceOption_ = trace;
    fastRecoveryOption_ = fastRecovery;
    // clicked comes only from the user, not from setChecked(), so these handlers need no
    // refreshing_ test.
    connect(trace, &QCheckBox::clicked, this, [this](bool on) { console_.setTraceOption(on); });
    connect(fastRecovery, &QCheckBox::clicked, this,
            [this](bool on) { console_.setFastRecoveryOption(on); });
}

QPushButton *InverterConsoleWindow::traceWindowButton(QWidget *parent) {
    auto *b = new QPushButton("Trace-Fenster", parent);
    b->setObjectName("traceWindowButton");
    connect(b, &QPushButton::clicked, this, [this] { traceWindow_->showNear(*this); });
    return b;
}

QPushButton *InverterConsoleWindow::helpButton(QWidget *parent, HelpTopic topic) {
    auto *b = new QPushButton("Hilfe", parent);
    b->setObjectName(QString("help%1Button").arg(helpTopicName(topic)));
    connect(b, &QPushButton::clicked, this, [this, topic] { console_.showHelp(topic); });
    return b;
}

void InverterConsoleWindow::refreshContents() {
    const ConsoleView &v = console_.view;
    // Pages and options stay null until they are bound, so a window may leave them out.
    if (pages_ && pages_->currentIndex() != static_cast<int>(v.page))
        pages_->setCurrentIndex(static_cast<int>(v.page));
    if (traceOption_)
        setChecked(traceOption_, v.traceOption);
    if (fastRecoveryOption_)
        setChecked(fastRecoveryOption_, v.fastRecoveryOption);
    refreshPages();
}

void InverterConsoleWindow::refreshSideWindows() {
    const bool helpWasVisible = help_->isVisible();
    help_->refresh();
    // The help panel is placed only when it goes from hidden to visible. Placing it on every
    // refresh would pull it back each time the user moved it; moveEvent() realigns it when the
    // console itself moves.
    if (help_->isVisible() && !helpWasVisible)
        help_->alignTo(*this);
    traceWindow_->refresh();
    // The trace window follows the main window only when hiding; it comes back through its button.
    if (!console_.view.mainVisible)
        traceWindow_->hide();
}

void InverterConsoleWindow::moveEvent(QMoveEvent *e) {
    QWidget::moveEvent(e);
    if (help_->isVisible())
        help_->alignTo(*this);
}

} // namespace ui
