/*
 * Puts the calibrator's item list, function ticks, selected parameter, commands and log into one
 * window, and shows the current transfer in a small second one. User actions call the calibrator
 * directly; the panel keeps no calibration data of its own. Changes come back through refresh(),
 * whose flags name the parts to redraw, and updating_ keeps those redraws from being taken for
 * user input. The item table reads the calibrator's list live but caches its row count, so a
 * changed list needs reload(). The editing windows belong to the host, which refresh() clears or
 * synchronises.
 */
#include "calibrator_panel.h"

#include "calib_edit_windows.h"
#include "ui/kamsa/debugger/debugger_models.h"
#include "ui/widgets/colours.h"
#include "ui/widgets/log_list_model.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace cal = kamsa::cal;

namespace {

constexpr int kLockedGrey = 0x808080;

// Prints the code as a whole number without an exponent: 4294967295 stays 4294967295, where the
// default format would give 4.29497e+09.
QString secureCodeText(double code) {
    return QString::number(code, 'f', 0);
}

// Enter in the value field commits it, as the numeric controls of the windows do.
class EnterFilter : public QObject {
public:
    // The parent owns the filter, so giving it the watched field as parent makes both go together.
    EnterFilter(std::function<void()> onEnter, QObject *parent)
        : QObject(parent), onEnter_(std::move(onEnter)) {}
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            // Key_Return is the main key and Key_Enter the one on the keypad.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onEnter_();
                // The key is consumed here, so the spin box never gets to parse the typed text on
                // it; commitValue() has to do that itself.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> onEnter_;
};

// A path too long for its place loses its start, so the variant folder and the file name
// stay readable; the tool tip holds the whole path.
class PathLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the full path apart from the shown text, so that each resize can shorten from the
    // original and not from an already shortened text.
    void setPath(const QString &path) {
        path_ = path;
        setToolTip(path);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    // Changing the text changes the label's size hint. The label is used with an Ignored
    // horizontal policy, so this does not feed back into its width.
    void elide() { setText(fontMetrics().elidedText(path_, Qt::ElideLeft, width())); }
    QString path_;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The item list

CalibItemModel::CalibItemModel(cal::Calibrator &c, QObject *parent)
    : QAbstractTableModel(parent), cal_(c) {}

int CalibItemModel::rowCount(const QModelIndex &parent) const {
    // The count is the one taken by the last reload(), not the live size of the list: a view must
    // not see rows come or go without a model reset. The table is flat, so a valid parent has no
    // rows.
    return parent.isValid() ? 0 : rows_;
}

int CalibItemModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CalibItemModel::data(const QModelIndex &index, int role) const {
    // Checked against the live list and not rows_, because the calibrator may have shortened its
    // items before reload() has run.
    if (!index.isValid() || index.row() >= static_cast<int>(cal_.items.size()))
        return {};
    const cal::Calib_Item &it = cal_.items[static_cast<size_t>(index.row())];
    // The tick, the grey text and the tool tip belong to the Label column; other columns answer
    // only the display role.
    if (role == Qt::CheckStateRole && index.column() == Label)
        return it.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ForegroundRole && index.column() == Label && it.locked)
        return rgbColour(kLockedGrey);
    if (role == Qt::ToolTipRole && index.column() == Label && it.locked)
        return tr("Locked (level %1): cannot be changed").arg(QString::fromStdString(it.Secure));
    if (role != Qt::DisplayRole)
        return {};
    // The switch only picks the string, and the conversion happens once at the end. A new column
    // needs a case here, a heading in headerData() and a width in build().
    const std::string *text = nullptr;
    switch (index.column()) {
    case Label:
        text = &it.Label;
        break;
    case Type:
        text = &it.type;
        break;
    case LongName:
        text = &it.LongName;
        break;
    case Secure:
        text = &it.Secure;
        break;
    case Function:
        text = &it.function;
        break;
    case Source1:
        text = &it.source1;
        break;
    case Data1:
        text = &it.data1;
        break;
    case Source2:
        text = &it.source2;
        break;
    case Data2:
        text = &it.data2;
        break;
    case Source3:
        text = &it.source3;
        break;
    case Data3:
        text = &it.data3;
        break;
    default:
        return {};
    }
    return QString::fromStdString(*text);
}

bool CalibItemModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || index.column() != Label)
        return false;
    // The view passes the new check state, and anything but Checked unticks the item. No
    // dataChanged is emitted here; CalibratorPanel::refresh() does that for the whole table when
    // called with the Items flag.
    cal_.tickItem(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags CalibItemModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Makes the view offer a check box; a locked item gets one as well and stays selectable.
    if (index.column() == Label)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CalibItemModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The names stand in the order of the column enumeration, which indexes this array.
    static const char *const kNames[ColumnCount] = {"Label",    "Type",     "LongName", "Secure",
                                                    "Function", "Source 1", "Data 1",   "Source 2",
                                                    "Data 2",   "Source 3", "Data 3"};
    return section >= 0 && section < ColumnCount ? QString(kNames[section]) : QString();
}

void CalibItemModel::reload() {
    // The count may change only between these two calls. The reset also clears the view's
    // selection, which is why refresh() selects the row again afterwards.
    beginResetModel();
    rows_ = static_cast<int>(cal_.items.size());
    endResetModel();
}

// ---------------------------------------------------------------------------------------
// The panel

CalibratorPanel::CalibratorPanel(cal::Calibrator &c, cmn::LogList &log, QWidget *parent)
    : QWidget(parent, Qt::Window), cal_(c), logList_(log), model_(new CalibItemModel(c, this)),
      logModel_(new LogListModel(log, this)) {
    setObjectName("calibratorPanel");
    // The host has to exist before refresh(), which may call discardAll() and sync() on it.
    host_ = new CalibWindowHost(c, this);
    build();
    refresh(cal::change::All);
    logModel_->sync();
    // The callback captures this panel, so the destructor has to remove it.
    logList_.onChange = [this] { logModel_->sync(); };
}

CalibratorPanel::~CalibratorPanel() {
    // The log list is only referenced here and can live on; a later log line would otherwise call
    // into a destroyed panel.
    logList_.onChange = nullptr;
}

void CalibratorPanel::build() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 6);

    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(tr("&File"));
    file->addAction(tr("Save DataSet"), this, [this] { cal_.savedataset(); });
    file->addAction(tr("Save DataSet (reload afterwards)"), this, [this] { cal_.savedatafile(); });
    file->addSeparator();
    file->addAction(tr("Edit DataSet file"), this, [this] { cal_.editdatafile(); });
    file->addAction(tr("Edit variable file"), this, [this] { cal_.editvariablefile(); });
    file->addAction(tr("Open reference DataSet"), this, [this] { cal_.openrefdatafile(); });
    file->addAction(tr("View sample DataSet"), this, [this] { cal_.opensampledataset(); });
    QMenu *hw = menu->addMenu(tr("&Hardware"));
    hw->addAction(tr("Firmware compatibility check"), this, [this] { cal_.checkpst_mphex(); });
    // This entry calls flashdata(), while the button with the same text below the item list calls
    // storetoeep(). A change to one does not reach the other.
    hw->addAction(tr("Store to EEPROM"), this, [this] { cal_.flashdata(); });
    hw->addAction(tr("Reset hardware"), this, [this] { cal_.resetHW(); });
    hw->addSeparator();
    hw->addAction(tr("Write all to hardware"), this, [this] { cal_.writealldata(); });
    hw->addAction(tr("Read all from hardware"), this, [this] { cal_.readalldata(); });
    hw->addAction(tr("Compare DataSet and hardware"), this, [this] { cal_.compare(); });
    hw->addAction(tr("Write all parameters"), this, [this] { cal_.writeallPara(); });
    hw->addAction(tr("Read all parameters"), this, [this] { cal_.ReadallPara(); });
    file->addSeparator();
    // These entries are still appended to the File menu, after its edit and view commands,
    // although the Hardware menu has been filled in between.
    file->addAction(tr("Open map file and DataSet..."), this, [this] { cal_.OpenMpDSFile(); });
    file->addAction(tr("Reload DataSet"), this, [this] { cal_.loaddefaultdatafilekamsa(); });
    file->addAction(tr("Reload DataSet and transfer"), this, [this] { cal_.reloadtransfer(); });
    QMenu *tools = menu->addMenu(tr("&Options"));
    // The panel only emits a signal here and for the general About entry; opening those windows is
    // left to whoever is connected.
    tools->addAction(tr("Calibrator options..."), this, &CalibratorPanel::optionsRequested);
    tools->addAction(tr("Calibrator log..."), this, [this] { cal_.caliblogoption(); });
    QAction *footer = tools->addAction(tr("Append secure footer to a file..."), this,
                                       [this] { cal_.genfilefooter(); });
    footer->setToolTip(tr("Only while the secure check is on"));
    // The secure check can be switched at any time, so the entry's state is worked out each time
    // the menu opens.
    connect(tools, &QMenu::aboutToShow, this,
            [this, footer] { footer->setEnabled(cal_.secureCheckOn()); });
    QMenu *help = menu->addMenu(tr("&Help"));
    help->addAction(tr("What is the calibrator?"), this, [this] { cal_.whatiscalibrator(); });
    help->addAction(tr("About the calibrator"), this, [this] { cal_.aboutcalibrator(); });
    help->addSeparator();
    help->addAction(tr("About"), this, [this] { emit aboutRequested(); });
    root->setMenuBar(menu);

    // Path, secure codes and switches.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("DataSet:"), this));
    path_ = new PathLabel(this);
    path_->setObjectName("datasetPath");
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->setMinimumWidth(200);
    // With this policy the size hint of the path is ignored, so a long path is shortened and does
    // not widen the window. The minimum of 200 pixels keeps part of it visible.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(path_, 1);
    top->addWidget(new QLabel(tr("Secure code:"), this));
    code1_ = new QLabel(this);
    code1_->setObjectName("datasetSecureCode");
    code1_->setFrameShape(QFrame::StyledPanel);
    code1_->setMinimumWidth(90);
    top->addWidget(code1_);
    top->addWidget(new QLabel(tr("Read-back code:"), this));
    code2_ = new QLabel(this);
    code2_->setObjectName("readbackSecureCode");
    code2_->setFrameShape(QFrame::StyledPanel);
    code2_->setMinimumWidth(90);
    top->addWidget(code2_);
    secure_ = new QCheckBox(tr("Secure check"), this);
    secure_->setObjectName("secureCheck");
    top->addWidget(secure_);
    autosave_ = new QCheckBox(tr("Autosave"), this);
    autosave_->setObjectName("autosave");
    top->addWidget(autosave_);
    root->addLayout(top);

    // Item list, and the function list with the tick commands.
    auto *split = new QSplitter(Qt::Horizontal, this);
    items_ = new QTableView(split);
    items_->setObjectName("itemList");
    items_->setModel(model_);
    items_->setSelectionBehavior(QAbstractItemView::SelectRows);
    items_->setSelectionMode(QAbstractItemView::SingleSelection);
    items_->verticalHeader()->setDefaultSectionSize(20);
    items_->verticalHeader()->hide();
    items_->setWordWrap(false);
    items_->horizontalHeader()->setStretchLastSection(true);
    // One width per column, in the order of the column enumeration; the loop reads ColumnCount of
    // them. The last column stretches to fill the table, so its number has little effect.
    const int widths[] = {150, 50, 220, 50, 110, 110, 120, 90, 120, 90, 120};
    for (int c = 0; c < CalibItemModel::ColumnCount; ++c)
        items_->setColumnWidth(c, widths[c]);
    auto *side = new QWidget(split);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 0, 0, 0);
    sideLayout->addWidget(new QLabel(tr("Functions"), side));
    functions_ = new QListWidget(side);
    functions_->setObjectName("functionList");
    sideLayout->addWidget(functions_, 1);
    auto *ticks = new QGridLayout;
    // The position in this list is also the index into the calibrator's tickToggles and into the
    // click connections below, so the three must keep the same order.
    const char *toggleNames[4] = {"Parameters", "Curves", "Maps", "All"};
    for (int i = 0; i < 4; ++i) {
        toggles_[i] = new QPushButton(tr(toggleNames[i]), side);
        toggles_[i]->setCheckable(true);
        toggles_[i]->setToolTip(tr("Tick every item of this kind; press again to untick them"));
        // Fills two columns row by row: index 2 goes to row 1, column 0, and index 3 beside it.
        // Row 2 is left for the two buttons that follow.
        ticks->addWidget(toggles_[i], i / 2, i % 2);
    }
    auto *tickAll = new QPushButton(tr("Tick all"), side);
    auto *untickAll = new QPushButton(tr("Untick all"), side);
    ticks->addWidget(tickAll, 2, 0);
    ticks->addWidget(untickAll, 2, 1);
    sideLayout->addLayout(ticks);
    split->addWidget(items_);
    split->addWidget(side);
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    info_ = new QLineEdit(this);
    info_->setObjectName("infoField");
    info_->setReadOnly(true);
    root->addWidget(info_);

    // The parameter of the selected line.
    auto *param = new QGroupBox(tr("Parameter of the selected line"), this);
    auto *pl = new QHBoxLayout(param);
    paramName_ = new QLabel(param);
    paramName_->setMinimumWidth(140);
    pl->addWidget(paramName_);
    value_ = new QDoubleSpinBox(param);
    value_->setObjectName("valueField");
    value_->setKeyboardTracking(false);
    value_->setMinimumWidth(150);
    // Together with the Write button this is the only way a typed value is written: no
    // valueChanged is connected, so leaving the field or stepping it writes nothing.
    value_->installEventFilter(new EnterFilter([this] { commitValue(); }, value_));
    pl->addWidget(value_);
    unit_ = new QLabel(param);
    unit_->setMinimumWidth(40);
    pl->addWidget(unit_);
    read_ = new QPushButton(tr("Read"), param);
    read_->setObjectName("readButton");
    write_ = new QPushButton(tr("Write"), param);
    write_->setObjectName("writeButton");
    pl->addWidget(read_);
    pl->addWidget(write_);
    paramNote_ = new QLabel(param);
    paramNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pl->addWidget(paramNote_, 1);
    root->addWidget(param);

    // Commands and the calibration log.
    auto *bottom = new QHBoxLayout;
    auto *buttons = new QVBoxLayout;
    auto *load = new QPushButton(tr("Load DataSet"), this);
    load->setObjectName("loadButton");
    auto *check = new QPushButton(tr("Compatibility check"), this);
    auto *store = new QPushButton(tr("Store to EEPROM"), this);
    auto *reset = new QPushButton(tr("Reset hardware"), this);
    auto *abort = new QPushButton(tr("Abort (Esc)"), this);
    auto *transfer = new QPushButton(tr("Transfer ticked"), this);
    transfer->setObjectName("transferButton");
    transfer->setToolTip(tr("Open the editing windows of the ticked items"));
    auto *writeAll = new QPushButton(tr("Write all"), this);
    writeAll->setObjectName("writeAllButton");
    auto *readAll = new QPushButton(tr("Read all"), this);
    readAll->setObjectName("readAllButton");
    auto *compare = new QPushButton(tr("Compare"), this);
    compare->setObjectName("compareButton");
    progress_ = new QLabel(this);
    progress_->setObjectName("bulkProgress");
    // A verdict names its file: a long path must not widen the panel (the tooltip holds it).
    progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QPushButton *b : {load, transfer, writeAll, readAll, compare, check, store, reset, abort})
        buttons->addWidget(b);
    buttons->addWidget(progress_, 1);
    bottom->addLayout(buttons);
    auto *logBox = new QVBoxLayout;
    logBox->addWidget(new QLabel(tr("Calibration log"), this));
    log_ = new QListView(this);
    log_->setObjectName("calibLog");
    log_->setModel(logModel_);
    // Lets the view measure one line and use its height for all, which keeps a long log quick to
    // lay out.
    log_->setUniformItemSizes(true);
    logBox->addWidget(log_);
    bottom->addLayout(logBox, 1);
    root->addLayout(bottom);

    connect(items_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                // Reselecting the row during a refresh also arrives here and must not be reported
                // as a new choice. An empty selection is passed on as -1.
                if (!updating_)
                    cal_.selectRow(now.isValid() ? now.row() : -1);
            });
    connect(functions_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // Filling the list in refreshFunctions() sets check states and so emits itemChanged as
        // well; without the flag every redraw would tick functions in the calibrator.
        if (updating_)
            return;
        // The row number is the function's index in the calibrator. Its tick is passed on first,
        // so functioncheck() runs with the new state.
        cal_.tickFunction(functions_->row(item), item->checkState() == Qt::Checked);
        cal_.functioncheck();
    });
    // clicked is emitted for the user's clicks and not by setChecked(), so these buttons and the
    // two check boxes below need no updating_ test.
    connect(toggles_[0], &QPushButton::clicked, this, [this] { cal_.tickfunctionpara(); });
    connect(toggles_[1], &QPushButton::clicked, this, [this] { cal_.tickfunctioncurve(); });
    connect(toggles_[2], &QPushButton::clicked, this, [this] { cal_.tickfunctionmap(); });
    connect(toggles_[3], &QPushButton::clicked, this, [this] { cal_.tickfunctionall(); });
    connect(tickAll, &QPushButton::clicked, this, [this] { cal_.paratickall(); });
    connect(untickAll, &QPushButton::clicked, this, [this] { cal_.parauntickall(); });
    connect(secure_, &QCheckBox::clicked, this, [this](bool on) { cal_.setSecureCheck(on); });
    connect(autosave_, &QCheckBox::clicked, this, [this](bool on) { cal_.setAutosave(on); });
    connect(read_, &QPushButton::clicked, this, [this] { cal_.readSelectedParameter(); });
    connect(write_, &QPushButton::clicked, this, [this] { commitValue(); });
    connect(load, &QPushButton::clicked, this, [this] { cal_.VariantSelect(); });
    connect(check, &QPushButton::clicked, this, [this] { cal_.checkpst_mphex(); });
    connect(transfer, &QPushButton::clicked, this, [this] { cal_.trasfercalib(); });
    connect(writeAll, &QPushButton::clicked, this, [this] { cal_.writealldata(); });
    connect(readAll, &QPushButton::clicked, this, [this] { cal_.readalldata(); });
    connect(compare, &QPushButton::clicked, this, [this] { cal_.compare(); });
    connect(store, &QPushButton::clicked, this, [this] { cal_.storetoeep(); });
    connect(reset, &QPushButton::clicked, this, [this] { cal_.resetHW(); });
    connect(abort, &QPushButton::clicked, this, [this] { cal_.esctoabort(); });
    // Does the same as the Abort button, whichever control of this window has the focus.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { cal_.esctoabort(); });

    resize(1300, 700);
}

// Writes the value field to the selected parameter; both Enter and the Write button end here.
// Without a valid parameter field nothing is written.
void CalibratorPanel::commitValue() {
    if (!cal_.parameterFieldValid)
        return;
    // With keyboard tracking off, value() still returns the old number while text is being typed.
    // This parses the text first: after typing 12 over 5, value() gives 12 and not 5.
    value_->interpretText();
    cal_.writeSelectedParameter(value_->value());
}

// Redraws the parts named by the change flags; several can be set in one call, and each is handled
// on its own.
void CalibratorPanel::refresh(unsigned what) {
    // Windows of a discarded set are dropped before anything refers to the new ones.
    if (what & cal::change::Discarded)
        host_->discardAll();
    // Covers the table, function list and field updates below, whose signals would otherwise be
    // handled as user input.
    updating_ = true;
    if (what & (cal::change::Items)) {
        // Keep the selected line across a change of the data columns.
        const int row = cal_.selectedRow;
        // A new row count needs a model reset. Loaded files force one too, since a different set
        // may happen to have the same number of items.
        if (model_->rowCount() != static_cast<int>(cal_.items.size()) ||
            (what & cal::change::Files)) {
            model_->reload();
        } else if (model_->rowCount() > 0) {
            // With the same rows, announcing changed data is enough and leaves selection and
            // scroll position alone. The row count was tested because an empty table has no last
            // index to name.
            emit model_->dataChanged(
                model_->index(0, 0),
                model_->index(model_->rowCount() - 1, CalibItemModel::ColumnCount - 1));
        }
        // The calibrator's row can be -1 or lie beyond a shortened list; then nothing is selected.
        if (row >= 0 && row < model_->rowCount())
            items_->selectRow(row);
        items_->setEnabled(cal_.itemListEnabled);
    }
    if (what & cal::change::Functions)
        refreshFunctions();
    if (what & cal::change::Files)
        refreshFiles();
    if (what & cal::change::Selection)
        refreshSelection();
    if (what & cal::change::Progress)
        refreshProgress();
    updating_ = false;
    // Runs after the flag is cleared, as the editing windows guard their own fields with a flag of
    // their own. It comes last, once the panel itself shows the new state.
    if (what & cal::change::Windows)
        host_->sync();
}

void CalibratorPanel::refreshProgress() {
    const cal::BulkProgress &p = cal_.progress;
    if (!p.active) {
        // The verdict of the last compare or read-all, with its file.
        progress_->setText(QString::fromStdString(cal_.statusLine));
        progress_->setToolTip(progress_->text());
        return;
    }
    QString text =
        tr("%1: value %2 of %3").arg(QString::fromStdString(p.operation)).arg(p.done).arg(p.total);
    // A negative remaining time means there is no estimate, and the second line is left out. Parts
    // of a second are rounded up, so 12.3 shows as 13 and 0.2 as 1 rather than 0.
    if (p.remaining >= 0)
        text += tr("\nabout %1 s left").arg(std::ceil(p.remaining), 0, 'f', 0);
    progress_->setText(text);
}

void CalibratorPanel::refreshFiles() {
    // PathLabel is local to this file, so path_ is kept as a plain label. The cast holds because
    // build() creates it as a PathLabel.
    static_cast<PathLabel *>(path_)->setPath(QString::fromStdString(cal_.datasetPath));
    code1_->setText(secureCodeText(cal_.datasetSecureCode));
    code2_->setText(secureCodeText(cal_.readbackSecureCode));
    secure_->setVisible(cal_.secureSwitchVisible);
    secure_->setChecked(cal_.secureCheckOn());
    autosave_->setChecked(cal_.autosave);
    // A pressed button: the items of its kind were ticked by it (its toggle is off).
    for (int i = 0; i < 4; ++i)
        toggles_[i]->setChecked(!cal_.tickToggles[static_cast<size_t>(i)]);
}

// Rebuilds the list from scratch, one line per function in the calibrator's order, which the
// itemChanged handler relies on. It must run with updating_ set, as it does from refresh().
void CalibratorPanel::refreshFunctions() {
    functions_->clear();
    for (size_t i = 0; i < cal_.functions.size(); ++i) {
        auto *item = new QListWidgetItem(QString::fromStdString(cal_.functions[i]), functions_);
        // The selectable flag is left out: a line can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(cal_.functionTicks[i] ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows the info line and the selected parameter. Which controls are enabled and what the note
// says is decided by parameterControls(), so such rules belong in the calibrator and not here.
void CalibratorPanel::refreshSelection() {
    info_->setText(QString::fromStdString(cal_.info));
    const cal::ValueField &f = cal_.parameterField;
    const cal::ParameterControls controls = cal_.parameterControls();
    paramName_->setText(controls.parameterLine ? QString::fromStdString(f.label) : QString());
    value_->setEnabled(controls.valueEnabled);
    write_->setEnabled(controls.writeEnabled);
    read_->setEnabled(controls.readEnabled);
    paramNote_->setText(QString::fromStdString(controls.note));
    if (cal_.parameterFieldValid) {
        // Precision and range of the new parameter go in before its value. Otherwise the limits of
        // the previous one would apply: with two decimals left over, 0.001 would be rounded to
        // 0.00.
        value_->setDecimals(f.precision);
        value_->setRange(f.min, f.max);
        // An increment that is not a positive finite number falls back to 1, so the arrows still
        // move the value.
        value_->setSingleStep(f.increment > 0 && std::isfinite(f.increment) ? f.increment : 1);
        value_->setValue(f.value);
        QFont font = value_->font();
        font.setBold(f.style.bold);
        font.setItalic(f.style.italic);
        value_->setFont(font);
        QPalette pal = value_->palette();
        pal.setColor(QPalette::Text, rgbColour(f.style.colour));
        value_->setPalette(pal);
        unit_->setText(QString::fromStdString(cal_.parameterUnit));
    } else {
        // Without a valid parameter the field falls back to its lower limit and loses its unit, so
        // the previous parameter's value is not left standing.
        value_->setValue(value_->minimum());
        unit_->clear();
    }
}

// ---------------------------------------------------------------------------------------
// The transfer indicator

TransferIndicatorPanel::TransferIndicatorPanel(const cal::Calibrator &c, QWidget *parent)
    : QWidget(parent, Qt::Tool), cal_(c), text_(new QLabel(this)) {
    setObjectName("transferIndicator");
    auto *l = new QVBoxLayout(this);
    text_->setMinimumWidth(260);
    l->addWidget(text_);
    resize(300, 70);
}

// Shows the label, address and value the calibrator currently holds in its indicator. The address
// is hexadecimal, padded with zeros to four digits: 26 appears as 0x001a, and a longer address is
// shown in full.
void TransferIndicatorPanel::refresh() {
    const auto &i = cal_.indicator;
    text_->setText(QString("%1\nAddress: 0x%2   Value: %3")
                       .arg(QString::fromStdString(i.label))
                       .arg(i.address, 4, 16, QChar('0'))
                       .arg(i.value));
}

} // namespace ui
