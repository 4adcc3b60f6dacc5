/*
 * Builds the analyzer's main window and its colour panel and ties their controls to the shared
 * DataAnalyzer. A control's handler calls a method of the DataAnalyzer; the way back is refresh,
 * which copies its state into the widgets and passes the change flags on to the graphs. While the
 * window fills its widgets, updating_ keeps their signals from being taken for user input; the
 * colour panel blocks the signals of its two switches instead. Printing scales either the main
 * graph or the whole window onto a page, and the PDF path shares that drawing code with the system
 * dialog.
 */
#include "analyzer_window.h"

#include "ui/kamsa/debugger/debugger_models.h"
#include "ui/widgets/colours.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace ch = kamsa::ana::change;

namespace {

constexpr QSize kSwatchSize(14, 14);

// The name becomes the object name, which is what AnalyzerWindow::button searches for, so renaming
// a button here changes what that lookup finds.
QPushButton *makeButton(QWidget *parent, const QString &text, const char *name,
                        const QString &tip) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

// Makes a box for one end of the value axis. It holds three decimals, so a value of 1.23456 set
// from the DataAnalyzer is rounded to 1.235.
QDoubleSpinBox *valueBox(QWidget *parent, const char *name, const QString &tip) {
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(-1e12, 1e12);
    s->setDecimals(3);
    s->setKeyboardTracking(false);
    s->setToolTip(tip);
    s->setMinimumWidth(90);
    return s;
}

} // namespace

// Creates and arranges the widgets first, connects them next and fills them last with a full
// refresh. Widgets that refresh or a handler needs later are members; the rest are locals that
// live on as children of the window. Qt::Window makes this a window of its own even when it has a
// parent.
AnalyzerWindow::AnalyzerWindow(kamsa::ana::DataAnalyzer &a, plat::Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), a_(a), dialogs_(dialogs) {
    setObjectName("panel12");
    setWindowTitle("Data Analyzer");

    // File row.
    auto *fileRow = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setObjectName("analyzerPath");
    path_->setReadOnly(true);
    path_->setPlaceholderText("No measurement file chosen");
    auto *browse = makeButton(this, "Browse...", "browseButton", "Open a measurement file");
    auto *reload = makeButton(this, "Reload", "reloadButton",
                              "Read the file again, keeping the ticks and the value axis");
    auto *full = makeButton(this, "Full view", "fullViewButton",
                            "Read the file again with the default ticks, both axes to the data");
    auto *labels = makeButton(this, "Read labels", "readLabelsButton",
                              "Read the file again and redraw the signal names only");
    auto *about = makeButton(this, "File info", "aboutButton", "Rows, raster and date of the file");
    busy_ = new QLabel("Busy...", this);
    busy_->setObjectName("busyIndicator");
    busy_->setStyleSheet("QLabel { color: white; background: #c00000; padding: 1px 6px; }");
    busy_->setVisible(false);
    fileRow->addWidget(new QLabel("File", this));
    fileRow->addWidget(path_, 1);
    // The casts give the braced list one element type; without them the mixed widget pointers
    // could not be deduced for the loop.
    for (QWidget *w : {static_cast<QWidget *>(browse), static_cast<QWidget *>(reload),
                       static_cast<QWidget *>(full), static_cast<QWidget *>(labels),
                       static_cast<QWidget *>(about), static_cast<QWidget *>(busy_)})
        fileRow->addWidget(w);

    graphs_ = new AnalyzerGraphs(a_, this);

    // Navigation row.
    auto *nav = new QHBoxLayout;
    auto *zoomIn =
        makeButton(this, "Zoom in", "zoomInButton", "Zoom to the span between the cursors");
    auto *zoomOut = makeButton(this, "Zoom out", "zoomOutButton", "Back one zoom level");
    auto *panLeft = makeButton(this, "< Pan", "panLeftButton", "Move the view left by 5 %");
    auto *panRight = makeButton(this, "Pan >", "panRightButton", "Move the view right by 5 %");
    level_ = new QLabel(this);
    level_->setObjectName("zoomLevel");
    delta_ = new QLabel(this);
    delta_->setObjectName("deltaText");
    delta_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget *w : {static_cast<QWidget *>(zoomIn), static_cast<QWidget *>(zoomOut),
                       static_cast<QWidget *>(panLeft), static_cast<QWidget *>(panRight),
                       static_cast<QWidget *>(level_)})
        nav->addWidget(w);
    nav->addSpacing(12);
    nav->addWidget(delta_, 1);

    // Texts and axes row.
    auto *tools = new QHBoxLayout;
    auto *comment =
        makeButton(this, "Comment...", "commentButton", "Write a comment at the cursor moved last");
    auto *deleteText = makeButton(this, "Delete text", "deleteTextButton",
                                  "Remove the text placed last (double click in the main graph "
                                  "places a cursor's value)");
    measure_ = makeButton(this, "Measure", "measureButton",
                          "Show the distance between the main graph's cursors");
    // As a checkable button it reports through toggled, which setChecked in showSettings can raise
    // as well as a click.
    measure_->setCheckable(true);
    snap_ = new QCheckBox("Snap", this);
    snap_->setObjectName("snapSwitch");
    snap_->setToolTip("Main graph cursors jump to the nearest drawn point");
    autoTime_ = new QCheckBox("Auto time", this);
    autoTime_->setObjectName("autoTimeSwitch");
    autoTime_->setToolTip("A tick change scales the time axis to the data");
    autoValue_ = new QCheckBox("Auto value", this);
    autoValue_->setObjectName("autoValueSwitch");
    autoValue_->setToolTip("A tick change or reload scales the value axis to the data");
    yMin_ = valueBox(this, "valueMin", "Bottom of the main graph's value axis");
    yMax_ = valueBox(this, "valueMax", "Top of the main graph's value axis");
    for (QWidget *w : {static_cast<QWidget *>(comment), static_cast<QWidget *>(deleteText),
                       static_cast<QWidget *>(measure_), static_cast<QWidget *>(snap_),
                       static_cast<QWidget *>(autoTime_), static_cast<QWidget *>(autoValue_)})
        tools->addWidget(w);
    tools->addStretch(1);
    tools->addWidget(new QLabel("Value min", this));
    tools->addWidget(yMin_);
    tools->addWidget(new QLabel("max", this));
    tools->addWidget(yMax_);

    // Look and print row.
    auto *look = new QHBoxLayout;
    style_ = new QComboBox(this);
    style_->setObjectName("plotStyle");
    // The item order is the meaning of the index: it goes to setPlotStyle as it is, and the graphs
    // test for 1 and 2. A new style belongs at the end, with a matching case in drawCurves.
    style_->addItems({"Lines", "Lines and points", "Points"});
    ratio_ = new QSpinBox(this);
    ratio_->setObjectName("graphRatio");
    // The upper end is the ratio at which nothing is left for the digital graph: its reference
    // height is 10 pixels per ratio step, 200 in all, used up at 20.
    ratio_->setRange(kamsa::ana::kMinRatio, kamsa::ana::kNoDigitalRatio);
    ratio_->setToolTip("Digital graph height: each step gives the main graph 10 pixels of it; "
                       "20 hides the digital graph");
    auto *colours = makeButton(this, "Colours...", "coloursButton", "Signal colours, grid, legend");
    printMode_ = new QComboBox(this);
    printMode_->setObjectName("printMode");
    // Index 0 is the main graph alone and any other value prints the window; printOn relies on
    // this order.
    printMode_->addItems({"Main graph only", "Entire window"});
    auto *print = makeButton(this, "Print...", "printButton", "Print with the system's dialog");
    auto *pdf = makeButton(this, "PDF...", "pdfButton", "Print into a PDF file");
    look->addWidget(new QLabel("Plot style", this));
    look->addWidget(style_);
    look->addWidget(new QLabel("Graph ratio", this));
    look->addWidget(ratio_);
    look->addWidget(colours);
    look->addStretch(1);
    look->addWidget(new QLabel("Print", this));
    look->addWidget(printMode_);
    look->addWidget(print);
    look->addWidget(pdf);

    auto *left = new QVBoxLayout;
    left->addWidget(graphs_, 1);
    left->addLayout(nav);
    left->addLayout(tools);
    left->addLayout(look);

    // Signals and values.
    auto *right = new QVBoxLayout;
    auto *tickRow = new QHBoxLayout;
    auto *tickAll = makeButton(this, "Tick all", "tickAllButton", "Draw every signal");
    auto *untickAll = makeButton(this, "Untick all", "untickAllButton", "Draw the time only");
    tickRow->addWidget(new QLabel("Signals and values at the cursors", this), 1);
    tickRow->addWidget(tickAll);
    tickRow->addWidget(untickAll);
    // Row r stands for entry r of signalList. Column 0 holds the name, swatch and tick, and
    // columns 1 to 3 show valueLists 0 to 2.
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("valueTable");
    table_->setHorizontalHeaderLabels({"Signal", "Cursor 1", "Cursor 2", "1 - 2"});
    table_->horizontalHeaderItem(1)->setForeground(QColor(0, 140, 0));
    table_->horizontalHeaderItem(2)->setForeground(QColor(170, 140, 0));
    table_->horizontalHeaderItem(1)->setToolTip("Values at the green cursor");
    table_->horizontalHeaderItem(2)->setToolTip("Values at the yellow cursor");
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    description_ = new QPlainTextEdit(this);
    description_->setObjectName("descriptionBox");
    description_->setReadOnly(true);
    description_->setMaximumHeight(120);
    right->addLayout(tickRow);
    right->addWidget(table_, 1);
    right->addWidget(new QLabel("Description", this));
    right->addWidget(description_);
    // The layout is wrapped in a widget because a fixed width can be set on a widget but not on a
    // layout. Extra window width then goes to the graphs, which have the stretch.
    auto *rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(410);
    right->setContentsMargins(0, 0, 0, 0);

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(rightBox);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addLayout(fileRow);
    outer->addLayout(body, 1);
    resize(1300, 690);

    // Connections are made after the widgets have their items and ranges. Filling a combo box
    // selects its first entry and emits a change, which would otherwise reach the DataAnalyzer as
    // a choice of the user.
    connect(browse, &QPushButton::clicked, this, [this] { a_.browsega(); });
    connect(reload, &QPushButton::clicked, this, [this] { a_.ga_File_Reload(); });
    connect(full, &QPushButton::clicked, this, [this] { a_.fullview(); });
    connect(labels, &QPushButton::clicked, this, [this] { a_.csvfilereac(); });
    connect(about, &QPushButton::clicked, this, [this] { a_.aboutmeasurement(); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { a_.zoomin(); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { a_.unzoom(); });
    connect(panLeft, &QPushButton::clicked, this, [this] { a_.panleft(); });
    connect(panRight, &QPushButton::clicked, this, [this] { a_.panright(); });
    connect(comment, &QPushButton::clicked, this, [this] { a_.writecomment(); });
    connect(deleteText, &QPushButton::clicked, this, [this] { a_.deleteplottext(); });
    // toggled also fires when the program sets the state, so the handler must ignore it while
    // refresh is running. The handlers below that test updating_ do so for the same reason.
    connect(measure_, &QPushButton::toggled, this, [this](bool on) {
        if (!updating_)
            a_.doscalemeasure(on);
    });
    connect(snap_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            a_.snaptogrid(on);
    });
    // Both switches share one handler that sends both states, because setAutoScale takes them as a
    // pair.
    for (QCheckBox *autoScale : {autoTime_, autoValue_})
        connect(autoScale, &QCheckBox::toggled, this, [this] {
            if (!updating_)
                a_.setAutoScale(autoTime_->isChecked(), autoValue_->isChecked());
        });
    // editingFinished comes on Enter and when the box loses focus, not at each keystroke, so a
    // half-typed number does not rescale the graph. Both ends are sent whichever box was edited.
    for (QDoubleSpinBox *s : {yMin_, yMax_})
        connect(s, &QDoubleSpinBox::editingFinished, this, [this] {
            if (!updating_)
                a_.ychange(yMin_->value(), yMax_->value());
        });
    connect(style_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!updating_)
            a_.setPlotStyle(i);
    });
    connect(ratio_, &QSpinBox::valueChanged, this, [this](int r) {
        if (!updating_)
            a_.setGraphRatio(r);
    });
    connect(printMode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!updating_)
            a_.printtype(i);
    });
    connect(print, &QPushButton::clicked, this, &AnalyzerWindow::printgraph);
    connect(pdf, &QPushButton::clicked, this, &AnalyzerWindow::printPdf);
    connect(colours, &QPushButton::clicked, this, &AnalyzerWindow::colourPanelRequested);
    // A right double click on a graph and the Colours button end in the same signal. The window
    // does not open the panel itself; whoever listens to the signal does.
    connect(graphs_, &AnalyzerGraphs::colourPanelRequested, this,
            &AnalyzerWindow::colourPanelRequested);
    connect(tickAll, &QPushButton::clicked, this, [this] { a_.tickgaitems(); });
    connect(untickAll, &QPushButton::clicked, this, [this] { a_.untickgaitems(); });
    // itemChanged fires for a new text, icon or tick in any cell, including the ones buildTable
    // and showValues write. Without the guard, filling the table would call setTick for its rows.
    // Column 0 is the only one with a check box, and its row is the index into signalList.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (updating_ || item->column() != 0)
            return;
        a_.setTick(item->row(), item->checkState() == Qt::Checked);
    });

    refresh(ch::All);
}

// The search covers nested children, so buttons inside the right-hand box are found too. An
// unknown name gives a null pointer.
QPushButton *AnalyzerWindow::button(const QString &objectName) const {
    return findChild<QPushButton *>(objectName);
}

// Copies the parts named by the flags from the DataAnalyzer into the widgets, with updating_ set
// so that the handlers stay quiet. The table is built before the values are shown, because
// showValues fills the rows and cells that buildTable creates.
void AnalyzerWindow::refresh(unsigned what) {
    updating_ = true;
    if (what & ch::Busy) {
        busy_->setVisible(a_.busy);
        // repaint draws at once, whereas a normal update waits for the event loop and could come
        // after the work it announces. A hidden window has nothing to paint.
        if (isVisible())
            busy_->repaint();
    }
    if (what & ch::File) {
        path_->setText(QString::fromStdString(a_.currentFile));
        path_->setToolTip(path_->text());
        description_->setPlainText(QString::fromStdString(a_.descriptionBox));
    }
    if (what & (ch::Signals | ch::Settings))
        buildTable();
    if (what & (ch::Values | ch::Signals))
        showValues();
    if (what & ch::Settings)
        showSettings();
    updating_ = false;
    // Busy and File concern only this window, so a change of just these two does not replot the
    // graphs. With any other flag set, the whole mask is passed on.
    if (what & ~(ch::Busy | ch::File))
        graphs_->refresh(what);
}

// Brings the rows in line with signalList and sets names, swatches and ticks. Existing items are
// reused, and surplus rows vanish with their items in setRowCount. It runs inside refresh, whose
// updating_ flag hides the resulting itemChanged signals from the tick handler.
void AnalyzerWindow::buildTable() {
    const int n = static_cast<int>(a_.signalList.size());
    table_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const auto &s = a_.signalList[static_cast<size_t>(r)];
        auto *item = table_->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem;
            // Enabled and checkable but not editable or selectable: the tick is the one thing a
            // user can change in the cell.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            table_->setItem(r, 0, item);
        }
        item->setText(labelText(s.name) + (s.binary ? "  (bin)" : ""));
        item->setToolTip(QString("%1, column %2").arg(labelText(s.name)).arg(s.column));
        item->setIcon(colourSwatch(a_.colourOf(s), kSwatchSize));
        item->setCheckState(s.ticked ? Qt::Checked : Qt::Unchecked);
        // Value cells are created empty here and get their text in showValues. Those already
        // present keep their text, so a rebuild for a settings change alone does not blank the
        // numbers.
        for (int c = 1; c < 4; ++c)
            if (!table_->item(r, c)) {
                auto *v = new QTableWidgetItem;
                v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(r, c, v);
            }
    }
}

// Fills the value cells, the delta and zoom texts, the axis boxes and the ticks. The row count
// comes from the last buildTable and is used to index signalList, so a change in the number of
// signals has to arrive with a flag that rebuilds the table first.
void AnalyzerWindow::showValues() {
    const int n = table_->rowCount();
    for (int r = 0; r < n; ++r)
        for (int c = 1; c < 4; ++c) {
            const auto &list = a_.valueLists[static_cast<size_t>(c - 1)];
            // A list may be shorter than the table; the cells beyond it are blanked. With 5 rows
            // and 3 values, rows 3 and 4 become empty, so no old number stays behind.
            if (auto *item = table_->item(r, c))
                item->setText(r < static_cast<int>(list.size())
                                  ? QString::fromStdString(list[static_cast<size_t>(r)])
                                  : QString());
        }
    delta_->setText(QString::fromStdString(a_.deltaText));
    level_->setText(QString("Zoom level %1").arg(a_.zoom.level()));
    {
        QSignalBlocker b1(yMin_), b2(yMax_);
        yMin_->setValue(a_.valueMinBox);
        yMax_->setValue(a_.valueMaxBox);
    }
    // The ticks are read again because a refresh for values alone skips buildTable.
    for (int r = 0; r < n; ++r)
        if (auto *item = table_->item(r, 0))
            item->setCheckState(a_.signalList[static_cast<size_t>(r)].ticked ? Qt::Checked
                                                                             : Qt::Unchecked);
}

// Shows the stored settings in their controls. The blockers silence the controls for every
// listener until the function returns, on top of the updating_ flag that quiets the handlers of
// this window. The controls still redraw themselves with the new state.
void AnalyzerWindow::showSettings() {
    QSignalBlocker b1(snap_), b2(autoTime_), b3(autoValue_), b4(style_), b5(ratio_), b6(printMode_),
        b7(measure_);
    snap_->setChecked(a_.snap);
    autoTime_->setChecked(a_.autoScaleTime);
    autoValue_->setChecked(a_.autoScaleValue);
    style_->setCurrentIndex(a_.plotStyle);
    ratio_->setValue(a_.graphRatio);
    printMode_->setCurrentIndex(a_.printMode);
    measure_->setChecked(a_.overlayOn);
}

// Draws the chosen content from the top left corner of the page, as large as fits without
// distortion. The caller supplies a printer that is already set up. The painter ends when this
// function returns, and that finishes the output. QCPPainter is needed because toPainter does not
// accept a plain QPainter.
void AnalyzerWindow::printOn(QPrinter &printer) {
    QCPPainter painter(&printer);
    const QRect page = painter.viewport();
    // The main graph alone goes as vector drawing; the whole window as its picture.
    QWidget *what = a_.printMode == 0 ? static_cast<QWidget *>(graphs_->mainGraph())
                                      : static_cast<QWidget *>(this);
    // The smaller ratio wins, so neither side runs off the page. A window of 1300 by 690 on a page
    // of 1000 by 700 gives 0.769 and 1.014; with 0.769 it prints about 1000 by 531. The lower
    // limit of 1 avoids a division by zero for a widget without a size.
    const double scale = std::min(double(page.width()) / std::max(1, what->width()),
                                  double(page.height()) / std::max(1, what->height()));
    painter.scale(scale, scale);
    if (a_.printMode == 0)
        graphs_->mainGraph()->toPainter(&painter, what->width(), what->height());
    else
        what->render(&painter);
}

// Prints to the given path without asking anything, and returns 0 if the path then holds a file
// that is not empty, otherwise -1. printOn reports nothing itself, so the size is the measure; it
// can be read here because the painter has ended by then.
int AnalyzerWindow::printToPdf(const QString &path) {
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFileName(path);
    printOn(printer);
    return QFileInfo(path).size() > 0 ? 0 : -1;
}

void AnalyzerWindow::printgraph() {
    // High resolution gives the page far more device pixels than the window has, so the scale in
    // printOn grows: 6500 by 4500 for a window of 1300 by 690 gives 5.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle("Print the analyzer");
    // The dialog works on this printer object directly, so the choices made in it are already in
    // place for printOn. Cancelling prints nothing.
    if (dialog.exec() == QDialog::Accepted)
        printOn(printer);
}

void AnalyzerWindow::printPdf() {
    plat::FileSelectRequest r;
    r.title = "Print to PDF";
    r.defaultFile = "analyzer.pdf";
    r.filter = "*.pdf";
    r.save = true;
    std::string path;
    // A result of 0 means there is no path to write to, so the command ends without a message. A
    // warning appears only when printing to a chosen path yields no file or an empty one.
    if (dialogs_.fileSelectPopup(r, path) == 0)
        return;
    if (printToPdf(QString::fromStdString(path)) != 0)
        dialogs_.warningPopup("Print", "Cannot write " + path);
}

// Qt can send show events repeatedly, for example after the window was hidden, and each one is
// passed on to the DataAnalyzer.
void AnalyzerWindow::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    a_.windowShown();
}

// ---------------------------------------------------------------------------------------

AnalyzerColourPanel::AnalyzerColourPanel(kamsa::ana::DataAnalyzer &a, QWidget *parent)
    : QWidget(parent, Qt::Window), a_(a) {
    setObjectName("panel13");
    setWindowTitle("Analyzer Colours");
    auto *grid = new QGridLayout;
    // Colours are counted from 0 here and in the DataAnalyzer, but from 1 in the object names.
    // They fill the grid in columns of 12: k = 13 is named colour14 and sits in row 1 of column 1,
    // both counted from 0.
    for (int k = 0; k < kamsa::ana::kColourCount; ++k) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString("colour%1").arg(k + 1));
        b->setAutoDefault(false);
        b->setIconSize(QSize(14, 14));
        b->setStyleSheet("QPushButton { text-align: left; padding: 2px 6px; }");
        grid->addWidget(b, k % 12, k / 12);
        buttons_.push_back(b);
        // k is captured by value, since the loop variable is gone when the button is clicked. The
        // colour and label are read at the time of the click, so the dialog starts from the
        // current colour.
        connect(b, &QPushButton::clicked, this, [this, k] {
            const QColor c = QColorDialog::getColor(
                rgbColour(a_.colours[static_cast<size_t>(k)]), this,
                QString::fromStdString(a_.colourLabels[static_cast<size_t>(k)]));
            // Cancelling the dialog returns an invalid colour, which leaves the stored one
            // untouched.
            if (c.isValid())
                a_.gacolorchange(k, rgbValue(c));
        });
    }
    grid_ = new QCheckBox("Grid", this);
    grid_->setObjectName("gridSwitch");
    legend_ = new QCheckBox("Legend", this);
    legend_->setObjectName("legendSwitch");
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("colourOk");
    auto *row = new QHBoxLayout;
    row->addWidget(grid_);
    row->addWidget(legend_);
    row->addStretch(1);
    row->addWidget(ok);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(row);
    // Each switch sends the state of both, so either handler call rewrites the grid and the legend
    // setting together.
    for (QCheckBox *c : {grid_, legend_})
        connect(c, &QCheckBox::toggled, this,
                [this] { a_.setDisplaySettings(grid_->isChecked(), legend_->isChecked()); });
    connect(ok, &QPushButton::clicked, this, [this] { a_.gacolorok(); });
    refresh();
}

// Takes the index from 0, not the number in the object name; at() throws std::out_of_range when no
// such button exists.
QPushButton *AnalyzerColourPanel::colourButton(int k) const {
    return buttons_.at(static_cast<size_t>(k));
}

// Copies the labels, colours and both switches from the DataAnalyzer into the panel; the
// constructor uses it for the first filling, once all the buttons exist.
void AnalyzerColourPanel::refresh() {
    for (int k = 0; k < kamsa::ana::kColourCount; ++k) {
        QPushButton *b = buttons_[static_cast<size_t>(k)];
        const QString label = labelText(a_.colourLabels[static_cast<size_t>(k)]);
        // A label of up to 22 characters is shown whole. One of 23 is cut to 21 plus the ellipsis,
        // 22 again, and the tooltip keeps the full text.
        b->setText(label.size() > 22 ? label.left(21) + "…" : label);
        b->setToolTip(label);
        b->setIcon(colourSwatch(a_.colours[static_cast<size_t>(k)], kSwatchSize));
    }
    // Without the blockers, the first setChecked could send the legend switch's old state back.
    // With both settings on and both boxes still off, ticking the grid would call
    // setDisplaySettings with true and false before the legend setting has been read.
    QSignalBlocker b1(grid_), b2(legend_);
    grid_->setChecked(a_.showGrid);
    legend_->setChecked(a_.showLegend);
}

} // namespace ui
