/*
 * Renders the debugger's state in one window and turns the user's actions into calls on the
 * debugger. Input flows through connections made once in the constructor; output comes back
 * through refresh(), whose change flags choose the parts to read again from the debugger. The
 * models must be attached before the first refresh, which the constructor therefore runs last. The
 * window also installs itself as the log's change callback and removes it on destruction, so both
 * the debugger and the log have to outlive the window.
 */
#include "debugger_window.h"

#include "ui_debugger_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace ui {

namespace dc = kamsa::dbg::change;

// The three models are given this window as parent, while ui_ is a plain struct without a parent
// and is deleted by hand in the destructor.
DebuggerWindow::DebuggerWindow(kamsa::dbg::Debugger &dbg, cmn::LogList &log, QWidget *parent)
    : QMainWindow(parent, Qt::Window), dbg_(dbg), log_(log), ui_(new Ui::DebuggerWindow),
      symbols_(new SymbolTableModel(dbg, this)), list_(new DebuggerListModel(dbg, this)),
      logModel_(new LogListModel(log, this)) {
    ui_->setupUi(this);
    setObjectName("debuggerWindow");

    auto *table = ui_->symbolTable;
    // The model comes before the header settings: without it the header has no sections, and a
    // resize mode can only be set on a section that exists.
    table->setModel(symbols_);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->verticalHeader()->setVisible(false);
    // Name takes the width the others leave. The fixed columns need 72 + 56 + 36 + 84 = 248
    // pixels, so at the minimum width of 520 Name still gets about 272, less frame and scroll bar.
    table->horizontalHeader()->setSectionResizeMode(SymbolTableModel::Name, QHeaderView::Stretch);
    for (int c : {SymbolTableModel::Address, SymbolTableModel::Size, SymbolTableModel::Bit,
                  SymbolTableModel::Type})
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    table->setColumnWidth(SymbolTableModel::Address, 72);
    table->setColumnWidth(SymbolTableModel::Size, 56);
    table->setColumnWidth(SymbolTableModel::Bit, 36);
    table->setColumnWidth(SymbolTableModel::Type, 84);
    table->setMinimumWidth(520);

    auto *list = ui_->debuggerList;
    list->setModel(list_);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->verticalHeader()->setVisible(false);
    list->horizontalHeader()->setSectionResizeMode(DebuggerListModel::Name, QHeaderView::Stretch);
    // These three take 232 of at least 440 pixels, leaving Name roughly 208.
    list->setColumnWidth(DebuggerListModel::Size, 48);
    list->setColumnWidth(DebuggerListModel::Address, 64);
    list->setColumnWidth(DebuggerListModel::Value, 120);
    list->setMinimumWidth(440);

    ui_->debuggerLog->setModel(logModel_);
    ui_->searchResults->setFixedWidth(240);
    ui_->searchResults->setStyleSheet("QListWidget::item { padding: 0px; }");
    ui_->searchBox->setFixedWidth(240);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui_->statisticsText->setFont(fixed);

    connectControls();
    // The callback captures this window, so it must not stay installed once the window is gone.
    log_.onChange = [this] { logModel_->sync(); };
    refresh(dc::All);
}

DebuggerWindow::~DebuggerWindow() {
    // Unhooked first, so that a later log entry cannot call into a destroyed window.
    log_.onChange = nullptr;
    // Frees only the struct of pointers; the widgets are children of the window and go with it.
    delete ui_;
}

void DebuggerWindow::connectControls() {
    // Passing this as context ends each connection with the window. The handlers take no argument,
    // so Qt drops the checked flag of triggered().
    auto on = [this](QAction *a, auto f) { connect(a, &QAction::triggered, this, f); };
    on(ui_->actionOpenMp, [this] { dbg_.OpenMpFile(); });
    on(ui_->actionOpenMap, [this] { dbg_.OpenMapFile(); });
    on(ui_->actionOpenSym, [this] { dbg_.OpensymFile(); });
    on(ui_->actionOpenFreescale, [this] { dbg_.openfreescalemapfile(); });
    on(ui_->actionOpenC30, [this] { dbg_.OpenC30MapFile(); });
    on(ui_->actionOpenDeg, [this] { dbg_.OpenDegFile(); });
    on(ui_->actionSaveDegAs, [this] { dbg_.SaveDegFileAs(); });
    on(ui_->actionCleanSettings, [this] { dbg_.cleanhdlfile(); });
    on(ui_->actionClose, [this] { dbg_.CloseDebugger(); });
    on(ui_->actionMeasureOptions, [this] { dbg_.MeasureOption(); });
    on(ui_->actionUntickAll, [this] { dbg_.untickall(); });
    on(ui_->actionRefresh, [this] { dbg_.Debugger_Refresh(); });
    on(ui_->actionWatchToggle, [this] { dbg_.WatchWindow(); });
    on(ui_->actionWatchShow, [this] { dbg_.menuwatchwindow(); });
    on(ui_->actionWatchClose, [this] { dbg_.CloseWatchWindow(); });
    on(ui_->actionOpenUm, [this] { dbg_.OpenUm(); });
    on(ui_->actionCalculator, [this] { dbg_.calculatorShow(); });
    on(ui_->actionConversionHelp, [this] { dbg_.showumrechnung(); });

    connect(ui_->untickAllButton, &QPushButton::clicked, this, [this] { dbg_.untickall(); });
    connect(ui_->refreshButton, &QPushButton::clicked, this, [this] { dbg_.Debugger_Refresh(); });
    connect(ui_->transferButton, &QPushButton::clicked, this, [this] { dbg_.Trasfer_Variable(); });
    connect(ui_->removeButton, &QPushButton::clicked, this, [this] {
        // The table's current row wins. With no current row the debugger's own currentEntry is
        // used: if that is 3, entry 3 is passed on.
        const QModelIndex i = ui_->debuggerList->currentIndex();
        dbg_.debuggerdedatevariable(i.isValid() ? i.row() : dbg_.currentEntry);
    });
    connect(ui_->debuggerList, &QTableView::clicked, this,
            [this](const QModelIndex &i) { dbg_.Debuggervariableclicked(i.row()); });

    connect(ui_->symbolTable, &QTableView::clicked, this, [this] { dbg_.symbolTableClicked(); });
    // Qt emits this signal only while the table's context menu policy is Qt::CustomContextMenu.
    connect(ui_->symbolTable, &QTableView::customContextMenuRequested, this,
            [this] { dbg_.variableselected(); });

    // The search itself runs on the heartbeat; Enter picks the first result at once.
    connect(ui_->searchBox, &QLineEdit::textChanged, this,
            [this](const QString &t) { dbg_.setSearchText(t.toStdString()); });
    connect(ui_->searchBox, &QLineEdit::returnPressed, this,
            [this] { dbg_.pickFirstSearchResult(); });
    // The row serves as the index into the search results, which holds because showSearch() adds
    // one item per result in the same order. Sorting the list widget would break this.
    connect(ui_->searchResults, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { dbg_.Searchclick(ui_->searchResults->row(item)); });
}

// Flags may be combined and are tested one by one. Symbols takes precedence over Ticks, because
// replacing the rows covers the tick column too: Symbols | Ticks calls rowsReplaced() only.
void DebuggerWindow::refresh(unsigned what) {
    if (what & dc::Symbols)
        symbols_->rowsReplaced();
    else if (what & dc::Ticks)
        symbols_->ticksChanged();
    if (what & (dc::List | dc::Values))
        list_->reload();
    if (what & (dc::Statistics | dc::Options))
        showStatistics();
    if (what & dc::Search)
        showSearch();
    if (what & dc::Files)
        showFiles();
    // Stays last, since showCurrent() checks its positions against the row counts the models have
    // just taken over. A change of Values alone leaves the selection untouched.
    if (what & (dc::Current | dc::Symbols | dc::List))
        showCurrent();
}

// Moves both tables to the debugger's current positions. A position that is negative or past the
// last row leaves that table as it is. Setting the current index in code does not emit clicked(),
// so nothing is echoed back to the debugger.
void DebuggerWindow::showCurrent() {
    if (dbg_.currentRow >= 0 && dbg_.currentRow < symbols_->rowCount()) {
        const QModelIndex i = symbols_->index(dbg_.currentRow, SymbolTableModel::Name);
        ui_->symbolTable->setCurrentIndex(i);
        ui_->symbolTable->scrollTo(i, QAbstractItemView::PositionAtCenter);
    }
    if (dbg_.currentEntry >= 0 && dbg_.currentEntry < list_->rowCount())
        ui_->debuggerList->setCurrentIndex(list_->index(dbg_.currentEntry, 0));
}

void DebuggerWindow::showSearch() {
    const auto &s = dbg_.search;
    ui_->searchStatus->setText(QString::fromStdString(s.status));
    auto *list = ui_->searchResults;
    // As many lines high as it has results (10 to 28).
    const int rowHeight = list->fontMetrics().height() + 2;
    // Painting is held back while the list is emptied and refilled, which avoids flicker.
    list->setUpdatesEnabled(false);
    list->clear();
    for (const auto &r : s.results) {
        auto *item = new QListWidgetItem(labelText(r.name), list);
        item->setSizeHint(QSize(-1, rowHeight));
    }
    list->setUpdatesEnabled(true);
    // With a font height of 14 a line counts 16 pixels, so 10 visible lines and a frame of 1 give
    // 10 * 16 + 2 = 162.
    list->setFixedHeight(s.visibleLines * rowHeight + 2 * list->frameWidth());
}

void DebuggerWindow::showStatistics() {
    const auto &st = dbg_.statistics;
    ui_->statisticsText->setText(QString::fromStdString(dbg_.statisticsText));
    auto *g = ui_->bytesGauge;
    // The maximum is at least 1, because a QProgressBar with the range 0 to 0 turns into a busy
    // indicator.
    g->setRange(0, std::max(1, st.limit));
    // Capped at the limit, since QProgressBar ignores values outside its range and would keep the
    // old one. With 300 bytes selected and a limit of 256 the bar stands full at 256, while the
    // text reads "300/256 bytes" and the bar turns red.
    g->setValue(static_cast<int>(std::min<int64_t>(st.selectedBytes, st.limit)));
    g->setFormat(QString("%1/%2 bytes").arg(st.selectedBytes).arg(st.limit));
    const bool over = st.selectedBytes > st.limit;
    g->setStyleSheet(over ? "QProgressBar::chunk { background: #d03030; }" : QString());
    ui_->rasterLabel->setText(QString("Measure raster: %1 ms").arg(dbg_.options.raster));
    // A long path in the status line must not widen the window: the whole text is the tip.
    ui_->statusLine->setText(QString::fromStdString(dbg_.statusLine));
    ui_->statusLine->setToolTip(ui_->statusLine->text());
}

void DebuggerWindow::showFiles() {
    // The path meant for display is preferred, with the map file name as fallback when it is
    // empty.
    const std::string &shown = dbg_.shownMapPath.empty() ? dbg_.mpfilename_cb : dbg_.shownMapPath;
    ui_->mapPath->setText(dbg_.B_mpfileloaded && !shown.empty() ? QString::fromStdString(shown)
                                                                : QString("none loaded"));
    ui_->loadTime->setText(
        dbg_.loadTime.empty() ? QString()
                              : QString("Loaded at %1").arg(QString::fromStdString(dbg_.loadTime)));
    const QString deg = QString::fromStdString(dbg_.degfilename_cb);
    ui_->degPath->setText(dbg_.B_degfileloaded ? QString(".deg: %1").arg(deg) : QString());
    ui_->degPath->setToolTip(deg);
    ui_->mapPath->setToolTip(QString::fromStdString(shown));
    const bool mapLoaded = dbg_.B_mpfileloaded != 0;
    // Opening a .deg file is offered only while a map is loaded.
    ui_->actionOpenDeg->setEnabled(mapLoaded);
    ui_->actionOpenUm->setEnabled(true);
}

// The close request is refused and handed to the debugger, the same call the menu's Close makes,
// so Qt itself never closes the window here.
void DebuggerWindow::closeEvent(QCloseEvent *e) {
    e->ignore();
    dbg_.CloseDebugger();
}

} // namespace ui
