// The frame inspector: every frame of the link's frame ring as a table (newest at the bottom,
// following the end unless the user scrolled away), the decoded line of the selected frame,
// filters, a pause switch, per-device counters and the CSV export of the frames shown.
//
// The window reads the ring on its own timer while it is shown, and takes only the frames
// that came since its last look: recording never waits for the window.
#pragma once

#include "kamsa/bus/frame_ring.h"
#include "kamsa/inspector/frame_view.h"
#include "platform/dialogs.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <deque>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace ui {

// The frames that pass the filter, as rows. sync() appends what the ring recorded since the
// last call and drops rows whose frames the ring no longer keeps; it never resets the model.
class FrameTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Number,
        Time,
        Direction,
        Device,
        Function,
        Command,
        Outcome,
        FirstByte,
        LastByte,
        Retry,
        Bytes,
        ColumnCount
    };

    explicit FrameTableModel(const kamsa::FrameRing &ring, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Takes the new frames (none while paused) and drops the ones the ring let go.
    void sync();
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // A new filter: the rows are rebuilt from the frames seen so far.
    void setFilter(const kamsa::inspect::FrameFilter &filter);
    const kamsa::inspect::FrameFilter &filter() const { return filter_; }
    // After the ring was cleared.
    void rebuild();

    // Frame number of `row`.
    uint64_t frameAt(int row) const { return rows_[static_cast<size_t>(row)]; }
    std::vector<uint64_t> shownFrames() const { return {rows_.begin(), rows_.end()}; }

private:
    const kamsa::FrameRing &ring_;
    kamsa::inspect::FrameFilter filter_;
    std::deque<uint64_t> rows_;
    uint64_t seen_ = 0; // frames before this number have been looked at
    bool paused_ = false;
};

// One row per device that had frames: its requests, retries, answers, failures by kind and
// answer times.
class DeviceCounterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DeviceCounterModel(const kamsa::FrameRing &ring, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void refresh();
    const std::vector<uint8_t> &devices() const { return devices_; }

private:
    const kamsa::FrameRing &ring_;
    std::vector<uint8_t> devices_;
};

class FrameInspector : public QWidget {
    Q_OBJECT
public:
    FrameInspector(kamsa::FrameRing &ring, plat::Dialogs &dialogs, QWidget *parent = nullptr);

    // Reads the ring now (the timer does this every 250 ms while the window is shown).
    void refresh();
    FrameTableModel &frames() { return *frames_; }
    DeviceCounterModel &counters() { return *counters_; }
    QTableView *table() const { return table_; }
    QString decodedLine() const;
    // Exports the frames shown to `path`; "" or the problem.
    std::string exportTo(const std::string &path);
    // Room for every column but the bytes, and a good number of rows.
    QSize sizeHint() const override { return {1100, 640}; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void applyFilter();
    void fillDeviceFilter();
    void showSelected();
    void exportCsv();
    void clear();

    kamsa::FrameRing &ring_;
    plat::Dialogs &dialogs_;
    FrameTableModel *frames_;
    DeviceCounterModel *counters_;
    QComboBox *deviceFilter_;
    QComboBox *functionFilter_;
    QComboBox *outcomeFilter_;
    QCheckBox *pause_;
    QTableView *table_;
    QTableView *counterTable_;
    QLineEdit *decoded_;
    QLabel *status_;
    QTimer *timer_;
    // What refresh() last saw of the ring, and whether a filter, pause or clear came since.
    uint64_t lastBegin_ = 0;
    uint64_t lastEnd_ = 0;
    bool stateChanged_ = true;
};

} // namespace ui
