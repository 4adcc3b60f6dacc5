// A list model over a newest-first log list that follows it change by change: new lines on
// top are inserted as rows, lines the list dropped at its limit are removed as rows, so the
// cost of a line does not grow with the length of the log.
#pragma once

#include "common/messages.h"

#include <QAbstractListModel>
#include <QString>

#include <deque>

namespace ui {

class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogListModel(const cmn::LogList &log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Brings the rows up to date with the log.
    void sync();
    // How the last sync went: true when it had to rebuild every row.
    bool lastSyncWasReset() const { return lastReset_; }

private:
    void reset();
    const cmn::LogList &log_;
    std::deque<QString> rows_;
    uint64_t seenTop_ = 0, seenBottom_ = 0, seenClears_ = 0;
    bool lastReset_ = false;
};

} // namespace ui
