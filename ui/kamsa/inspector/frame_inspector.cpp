/*
 * Shows the frames recorded in a ring as a filtered table, with counters per device, a decoded
 * line for the selected frame and a CSV export. The table model keeps frame numbers, not frames,
 * and looks each one up in the ring when a cell is drawn, so a number is checked against the
 * ring's begin and end before use. While the window is visible a timer calls refresh(), which
 * returns early unless the ring moved or stateChanged_ is set. Otherwise it syncs the frame model,
 * then the counters, then the device filter and the status line. Filter changes and Clear rebuild
 * the model's rows from the ring.
 */
#include "frame_inspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

// The table is brought up to date up to four times a second, however fast frames arrive.
constexpr int kRefreshMs = 250;
constexpr size_t kBytesShown = 32;
const QColor kFailureText(0xB0, 0x00, 0x00);
const QColor kRetryBackground(0xFF, 0xF0, 0xC8);

// NaN stands for a time that does not exist and gives an empty cell; 0.0123 s gives 12.3.
QString ms(double seconds) {
    return std::isnan(seconds) ? QString() : QString::number(seconds * 1000.0, 'f', 1);
}

// Outcomes offered by the outcome filter, after "All" and "Failures".
constexpr int kOutcomeChoices[] = {
    0, -1, 1, 2, 3, 4, kamsa::kFrameStale, kamsa::kFrameSentOnly, kamsa::kFrameRefused};

} // namespace

// ---------------------------------------------------------------------------------------------

FrameTableModel::FrameTableModel(const kamsa::FrameRing &ring, QObject *parent)
    : QAbstractTableModel(parent), ring_(ring), seen_(ring.begin()) {}

// The table is flat: a valid parent is a cell, and cells have no children.
int FrameTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FrameTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The names must keep the order of the column enum, which is what section counts in.
    static const char *names[ColumnCount] = {"#",       "Time",    "Dir",     "Device",
                                             "Func",    "Command", "Outcome", "First ms",
                                             "Last ms", "Retry",   "Bytes"};
    return QString::fromLatin1(names[section]);
}

// Runs for each visible cell and role on a repaint, so it copies little and takes the frame by
// reference from the ring.
QVariant FrameTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const uint64_t n = rows_[static_cast<size_t>(index.row())];
    // The ring can drop a frame between two calls of sync(). Its row then stays blank until sync()
    // removes it, instead of showing whatever took its slot.
    if (n < ring_.begin() || n >= ring_.end())
        return {};
    const kamsa::FrameEntry &e = ring_.at(n);
    // An empty QVariant leaves the view's own colour in place. Failure sets the text colour and
    // retry the background, so a failed retry shows both.
    if (role == Qt::ForegroundRole)
        return kamsa::frameOutcomeFailed(e.outcome) ? QVariant(kFailureText) : QVariant();
    if (role == Qt::BackgroundRole)
        return e.retry ? QVariant(kRetryBackground) : QVariant();
    if (role == Qt::ToolTipRole && index.column() == Bytes)
        return QString::fromStdString(kamsa::inspect::hexBytes(e.bytes));
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Number:
        case Device:
        case FirstByte:
        case LastByte:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    const bool sent = e.direction == kamsa::FrameDirection::Sent;
    switch (index.column()) {
    case Number:
        return QString::number(e.number);
    case Time:
        return QString::fromStdString(kamsa::timeOfDayText(ring_.timeOfDay(e.at)));
    case Direction:
        return sent ? QStringLiteral("\u2192 sent") : QStringLiteral("\u2190 recv");
    case Device:
        return int(e.device);
    case Function:
        // toUpper() applies to the digits alone, so function 10 reads 0x0A with a small x.
        return QStringLiteral("0x") +
               QStringLiteral("%1").arg(e.function, 2, 16, QLatin1Char('0')).toUpper();
    case Command:
        return QString::fromStdString(kamsa::inspect::commandName(e.protocol, e.function));
    case Outcome:
        return QString::fromLatin1(kamsa::frameOutcomeName(e.outcome));
    case FirstByte:
        // The entry holds seconds; a time that is NaN leaves the cell empty.
        return ms(e.firstAfter);
    case LastByte:
        return ms(e.lastAfter);
    case Retry:
        return e.retry ? QStringLiteral("retry") : QString();
    case Bytes: {
        // The column shows the start of long frames (eliding hundreds of characters on every
        // repaint is what a full line would cost); the tooltip has them all.
        if (e.bytes.size() <= kBytesShown)
            return QString::fromStdString(kamsa::inspect::hexBytes(e.bytes));
        // Only the first 32 bytes are turned into text: a frame of 40 bytes shows 32 of them
        // followed by the total of 40.
        const std::vector<uint8_t> head(e.bytes.begin(), e.bytes.begin() + kBytesShown);
        return QString::fromStdString(kamsa::inspect::hexBytes(head)) +
               QStringLiteral(" \u2026 (%1 bytes)").arg(e.bytes.size());
    }
    }
    return {};
}

// Brings the rows up to date in two steps: remove those whose frames left the ring, then append
// the matching frames from seen_ up to the ring's end. seen_ is the next frame number to look at,
// so a frame is tested once per filter.
void FrameTableModel::sync() {
    // Rows of frames the ring has let go are dropped first, paused or not: their slots now
    // hold newer frames.
    size_t gone = 0;
    // Rows are in ascending frame order, so the dropped ones are all at the front and the scan can
    // stop at the first one still kept.
    while (gone < rows_.size() && rows_[gone] < ring_.begin())
        ++gone;
    if (gone > 0) {
        // Qt wants the inclusive last row, and wants to be told before the rows change: 3 dropped
        // rows are announced as 0 to 2.
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<long>(gone));
        endRemoveRows();
    }
    // Frames that came and went between two calls can no longer be read, so the reading position
    // jumps over them.
    if (seen_ < ring_.begin())
        seen_ = ring_.begin();
    // seen_ stays where it is during a pause. On resuming, the frames recorded meanwhile are
    // added, as far as the ring still holds them.
    if (paused_)
        return;
    // Matches are collected first because beginInsertRows() needs their number before rows_ may
    // change. seen_ also moves past frames that do not match.
    std::vector<uint64_t> fresh;
    for (; seen_ < ring_.end(); ++seen_)
        if (filter_.matches(ring_.at(seen_)))
            fresh.push_back(seen_);
    if (fresh.empty())
        return;
    // With 10 rows present and 3 new frames, rows 10 to 12 are announced.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    rows_.insert(rows_.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

void FrameTableModel::setFilter(const kamsa::inspect::FrameFilter &filter) {
    filter_ = filter;
    rebuild();
}

// Tests the kept frames again from the ring's begin, but stops at seen_ and not at the end: a
// paused table takes on a new filter without gaining frames recorded during the pause. Later
// frames are left to sync(). The model reset also makes the view lose its selection.
void FrameTableModel::rebuild() {
    beginResetModel();
    rows_.clear();
    if (seen_ < ring_.begin())
        seen_ = ring_.begin();
    for (uint64_t n = ring_.begin(); n < seen_; ++n)
        if (filter_.matches(ring_.at(n)))
            rows_.push_back(n);
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The order is that of the header names in headerData(). CounterColumns must stay last, since it
// serves as the column count.
enum CounterColumn {
    CDevice,
    CRequests,
    CRetries,
    CAnswers,
    CNothing,
    CShort,
    CCrc,
    CCount,
    CAddress,
    CStale,
    CRefused,
    CMean,
    CMax,
    CounterColumns
};
// The failure column of each outcome.
constexpr std::pair<int, int> kFailureColumns[] = {{CNothing, -1},
                                                   {CShort, 1},
                                                   {CCrc, 2},
                                                   {CCount, 3},
                                                   {CAddress, 4},
                                                   {CStale, kamsa::kFrameStale},
                                                   {CRefused, kamsa::kFrameRefused}};

} // namespace

DeviceCounterModel::DeviceCounterModel(const kamsa::FrameRing &ring, QObject *parent)
    : QAbstractTableModel(parent), ring_(ring) {}

int DeviceCounterModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(devices_.size());
}

int DeviceCounterModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : CounterColumns;
}

QVariant DeviceCounterModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal)
        return {};
    // One name per CounterColumn value, in the same order.
    static const char *names[CounterColumns] = {
        "Device", "Requests", "Retries", "Answers", "Nothing", "Short", "CRC",
        "Count",  "Address",  "Stale",   "Refused", "Mean ms", "Max ms"};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(names[section]);
    if (role == Qt::ToolTipRole && (section == CMean || section == CMax))
        return QStringLiteral("From the last byte of the request to the last byte of a valid "
                              "answer");
    return {};
}

// Rows come from the device list taken at the last refresh(), while the numbers are read from the
// ring at the time of drawing.
QVariant DeviceCounterModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(devices_.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const uint8_t device = devices_[static_cast<size_t>(index.row())];
    const kamsa::DeviceCounters &c = ring_.counters(device);
    auto count = [](uint64_t v) { return QString::number(v); };
    switch (index.column()) {
    case CDevice:
        return int(device);
    case CRequests:
        return count(c.requests);
    case CRetries:
        return count(c.retries);
    case CAnswers:
        return count(c.answers);
    case CMean:
        // A mean of NaN gives an empty cell.
        return ms(c.answerTimeMean());
    case CMax:
        // Without any timed answer the cell stays empty, so that 0.0 is not taken for a measured
        // time.
        return c.answerTimes ? ms(c.answerTimeMax) : QString();
    default:
        // The remaining columns each count one outcome: CCrc, for example, is paired with 2 and
        // shows failuresOf(2). A new failure column needs its pair in the table, or its cells stay
        // empty.
        for (auto [column, outcome] : kFailureColumns)
            if (column == index.column())
                return count(c.failuresOf(outcome));
    }
    return {};
}

// A changed device list resets the model, as rows may have shifted. Otherwise just the values are
// announced as changed, which keeps the selection and the scroll position.
void DeviceCounterModel::refresh() {
    auto now = ring_.devices();
    if (now != devices_) {
        beginResetModel(); // a handful of rows, and only when a device joins
        devices_ = std::move(now);
        endResetModel();
    } else if (!devices_.empty()) {
        // The test for an empty list is needed because the last row would be -1 and the index
        // invalid.
        emit dataChanged(index(0, 0), index(rowCount() - 1, CounterColumns - 1));
    }
}

// ---------------------------------------------------------------------------------------------

FrameInspector::FrameInspector(kamsa::FrameRing &ring, plat::Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), ring_(ring), dialogs_(dialogs),
      frames_(new FrameTableModel(ring, this)), counters_(new DeviceCounterModel(ring, this)),
      deviceFilter_(new QComboBox), functionFilter_(new QComboBox), outcomeFilter_(new QComboBox),
      pause_(new QCheckBox(tr("Pause"))), table_(new QTableView), counterTable_(new QTableView),
      decoded_(new QLineEdit), status_(new QLabel), timer_(new QTimer(this)) {
    setObjectName("frameInspector");
    setWindowTitle(tr("Frame inspector"));

    // The item data, not the text, carries the choice; -1 is the value that goes into the filter
    // for all devices or all functions.
    deviceFilter_->addItem(tr("All devices"), -1);
    functionFilter_->addItem(tr("All functions"), -1);
    // Codes from 0xF0 up are named as Framed commands and lower ones as Modbus: 0x03 is looked up
    // as Modbus, 0xF1 as Framed.
    for (uint8_t f : kamsa::inspect::namedFunctions())
        functionFilter_->addItem(
            QStringLiteral("0x%1 %2")
                .arg(f, 2, 16, QLatin1Char('0'))
                .arg(QString::fromStdString(kamsa::inspect::commandName(
                    f >= 0xF0 ? kamsa::FrameProtocol::Framed : kamsa::FrameProtocol::Modbus, f))),
            int(f));
    // 100 and 101 are markers that applyFilter() tells apart from real outcomes, so they must
    // differ from each code in kOutcomeChoices.
    outcomeFilter_->addItem(tr("All outcomes"), 100);
    outcomeFilter_->addItem(tr("Failures only"), 101);
    for (int o : kOutcomeChoices)
        outcomeFilter_->addItem(QString::fromLatin1(kamsa::frameOutcomeName(o)), o);
    pause_->setToolTip(tr("Stops the table; recording goes on"));

    auto *clearButton = new QPushButton(tr("Clear"));
    clearButton->setToolTip(tr("Forgets the recorded frames and the counters"));
    auto *exportButton = new QPushButton(tr("Export CSV..."));
    exportButton->setToolTip(tr("Writes the frames shown to a CSV file"));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("Show")));
    filters->addWidget(deviceFilter_);
    filters->addWidget(functionFilter_);
    filters->addWidget(outcomeFilter_);
    filters->addWidget(pause_);
    filters->addStretch(1);
    filters->addWidget(clearButton);
    filters->addWidget(exportButton);

    // The model must be set before the column widths and before the connection to selectionModel()
    // below, because setModel() gives the view a new selection model.
    table_->setModel(frames_);
    table_->setObjectName("frameTable");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: the view never measures 100,000 rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits for the ten columns before Bytes, which takes the space left over. With a
    // digit 8 pixels wide, the first column gets 6 * 8 + 12 = 60. A column added before Bytes
    // needs an entry here, or the loop reads past the array.
    const int widths[] = {6, 12, 7, 6, 5, 17, 8, 7, 7, 5};
    for (int c = 0; c < FrameTableModel::Bytes; ++c)
        table_->setColumnWidth(c, widths[c] * digit + 12);

    decoded_->setReadOnly(true);
    decoded_->setObjectName("decodedLine");
    decoded_->setPlaceholderText(tr("Select a frame to decode it"));

    counterTable_->setModel(counters_);
    counterTable_->setObjectName("counterTable");
    counterTable_->verticalHeader()->hide();
    counterTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    counterTable_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    counterTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    counterTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(table_);
    auto *lower = new QWidget;
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(new QLabel(tr("Per device (since the start or Clear)")));
    lowerLayout->addWidget(counterTable_);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(decoded_);
    layout->addWidget(status_);

    // activated fires for a choice by the user and not for changes made in code.
    // fillDeviceFilter() relies on this: it refills the box from within refresh(), and a signal
    // there would lead through applyFilter() back into refresh().
    connect(deviceFilter_, &QComboBox::activated, this, [this] { applyFilter(); });
    connect(functionFilter_, &QComboBox::activated, this, [this] { applyFilter(); });
    connect(outcomeFilter_, &QComboBox::activated, this, [this] { applyFilter(); });
    // The status line names the pause, so a refresh is forced even if no frame arrived. When the
    // pause ends, the same refresh adds the frames that were held back.
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        frames_->setPaused(on);
        stateChanged_ = true;
        refresh();
    });
    connect(clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSelected(); });
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    // Sets the interval without starting the timer; showEvent() does that.
    timer_->setInterval(kRefreshMs);
}

// Catches up at once with what was recorded while hidden, and goes to the newest frame, instead of
// waiting for the first tick.
void FrameInspector::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    refresh();
    table_->scrollToBottom();
    timer_->start();
}

// A hidden window does no polling; the ring keeps the frames until the next showEvent().
void FrameInspector::hideEvent(QHideEvent *e) {
    timer_->stop();
    QWidget::hideEvent(e);
}

// Cheap when nothing happened, as the timer calls it all the time. Code that changes what is shown
// without moving the ring must set stateChanged_ first, or its change is not drawn.
void FrameInspector::refresh() {
    // Nothing recorded or dropped since the last look: nothing to draw anew.
    if (ring_.begin() == lastBegin_ && ring_.end() == lastEnd_ && !stateChanged_)
        return;
    lastBegin_ = ring_.begin();
    lastEnd_ = ring_.end();
    stateChanged_ = false;
    // The position is taken before sync(), because added rows raise the scroll bar's maximum and
    // the view would no longer count as being at the end.
    QScrollBar *bar = table_->verticalScrollBar();
    // Follows the end unless the user scrolled away from it.
    const bool atEnd = bar->value() >= bar->maximum();
    const int rows = frames_->rowCount();
    frames_->sync();
    if (atEnd && !frames_->paused() && frames_->rowCount() != rows)
        table_->scrollToBottom();
    // Must come before fillDeviceFilter(), which takes its devices from this model.
    counters_->refresh();
    fillDeviceFilter();
    status_->setText(tr("%1 frames kept (the last %2), %3 shown%4")
                         .arg(ring_.size())
                         .arg(ring_.capacity())
                         .arg(frames_->rowCount())
                         .arg(frames_->paused() ? tr(" - paused, recording goes on") : QString()));
}

void FrameInspector::fillDeviceFilter() {
    const auto &devices = counters_->devices();
    // The box has one entry more than there are devices, for "All devices": with 3 devices and 4
    // entries it is left alone, so an open list is not disturbed on each tick.
    if (deviceFilter_->count() == static_cast<int>(devices.size()) + 1)
        return;
    // The choice is remembered by device number, since a newly joined device can shift the
    // positions in the list.
    const int current = deviceFilter_->currentData().toInt();
    deviceFilter_->clear();
    deviceFilter_->addItem(tr("All devices"), -1);
    for (uint8_t d : devices)
        deviceFilter_->addItem(tr("Device %1").arg(d), int(d));
    const int i = deviceFilter_->findData(current);
    deviceFilter_->setCurrentIndex(i < 0 ? 0 : i);
}

// Builds a fresh filter from the three boxes, so they are the only source of the filter's state.
void FrameInspector::applyFilter() {
    kamsa::inspect::FrameFilter f;
    f.device = deviceFilter_->currentData().toInt();
    f.function = functionFilter_->currentData().toInt();
    const int o = outcomeFilter_->currentData().toInt();
    using O = kamsa::inspect::FrameFilter::Outcome;
    // Outcome 100 selects All and 101 Failures; any other value, such as 2, selects One with only
    // set to 2. For the two markers, only just carries the marker along.
    f.outcome = o == 100 ? O::All : o == 101 ? O::Failures : O::One;
    f.only = o;
    frames_->setFilter(f);
    // The ring may not have moved, yet the number of rows shown has to be updated in the status
    // line.
    stateChanged_ = true;
    refresh();
    table_->scrollToBottom();
    // The model reset clears the current row without a signal from the selection model, so the
    // decoded line has to be updated by hand.
    showSelected();
}

QString FrameInspector::decodedLine() const {
    return decoded_->text();
}

// Clears the line when no row is selected or when the selected frame is no longer in the ring.
void FrameInspector::showSelected() {
    const QModelIndex i = table_->currentIndex();
    if (!i.isValid() || i.row() >= frames_->rowCount()) {
        decoded_->clear();
        return;
    }
    const uint64_t n = frames_->frameAt(i.row());
    if (n < ring_.begin() || n >= ring_.end()) {
        decoded_->clear();
        return;
    }
    decoded_->setText(QString::fromStdString(kamsa::inspect::decodeFrame(ring_.at(n))));
    // setText() leaves the cursor at the end, which would scroll a long line away from its start.
    decoded_->setCursorPosition(0);
}

// Passes on the numbers of the rows in the table, so the filter and a pause also decide what is
// exported. exportCsv() takes an empty result as success and anything else as the text of the
// problem.
std::string FrameInspector::exportTo(const std::string &path) {
    const auto shown = frames_->shownFrames();
    return kamsa::inspect::writeCsvFile(path, ring_, &shown);
}

void FrameInspector::exportCsv() {
    plat::FileSelectRequest r;
    r.title = "Export frames";
    r.defaultFile = "frames.csv";
    r.filter = "*.csv";
    r.save = true;
    std::string path;
    // A result of 0 ends the export without a file and without a message.
    if (dialogs_.fileSelectPopup(r, path) == 0)
        return;
    const std::string problem = exportTo(path);
    if (!problem.empty())
        dialogs_.warningPopup("Export frames", "The frames were not exported: " + problem);
}

// The ring is emptied first, because both models then take their contents from it. The decoded
// line is cleared by hand, as the reset sends no selection change, and stateChanged_ makes sure
// that refresh() redraws the status line.
void FrameInspector::clear() {
    ring_.clear();
    frames_->rebuild();
    counters_->refresh();
    decoded_->clear();
    stateChanged_ = true;
    refresh();
}

} // namespace ui
