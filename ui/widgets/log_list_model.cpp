#include "log_list_model.h"

namespace ui {

namespace {

// One row per log line: a line that carries line breaks of its own (a blank line around a
// message) shows as one row.
QString rowText(const std::string &line) {
    QString t = QString::fromStdString(line);
    while (t.startsWith('\n'))
        t.remove(0, 1);
    while (t.endsWith('\n'))
        t.chop(1);
    t.replace('\n', ' ');
    return t;
}

} // namespace

LogListModel::LogListModel(const cmn::LogList &log, QObject *parent)
    : QAbstractListModel(parent), log_(log) {
    reset();
}

int LogListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogListModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= rows_.size())
        return {};
    return rows_[static_cast<size_t>(index.row())];
}

void LogListModel::reset() {
    beginResetModel();
    rows_.clear();
    for (const auto &l : log_.lines())
        rows_.push_back(rowText(l));
    seenTop_ = log_.topInserts();
    seenBottom_ = log_.bottomAppends();
    seenClears_ = log_.clears();
    endResetModel();
    lastReset_ = true;
}

void LogListModel::sync() {
    lastReset_ = false;
    const auto &lines = log_.lines();
    const uint64_t top = log_.topInserts() - seenTop_;
    const uint64_t bottom = log_.bottomAppends() - seenBottom_;
    if (log_.clears() != seenClears_ || top > lines.size() || bottom > lines.size()) {
        reset();
        return;
    }
    if (top == 0 && bottom == 0)
        return;
    // The log now reads: `top` new lines, the rows we show that it kept, `bottom` new lines.
    const size_t kept = lines.size() - static_cast<size_t>(top) - static_cast<size_t>(bottom);
    if (lines.size() < top + bottom || kept > rows_.size()) {
        reset();
        return;
    }
    if (kept < rows_.size()) { // dropped at the limit, oldest first
        beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(rows_.size()) - 1);
        rows_.resize(kept);
        endRemoveRows();
    }
    if (top > 0) {
        beginInsertRows({}, 0, static_cast<int>(top) - 1);
        for (size_t i = top; i-- > 0;)
            rows_.push_front(rowText(lines[i]));
        endInsertRows();
    }
    if (bottom > 0) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(bottom) - 1);
        for (size_t i = lines.size() - static_cast<size_t>(bottom); i < lines.size(); ++i)
            rows_.push_back(rowText(lines[i]));
        endInsertRows();
    }
    seenTop_ = log_.topInserts();
    seenBottom_ = log_.bottomAppends();
    // A sequence these counts cannot tell apart (a line appended and dropped again) shows
    // as a mismatch at the ends: then rebuild.
    if (rows_.size() != lines.size() ||
        (!lines.empty() &&
         (rows_.front() != rowText(lines.front()) || rows_.back() != rowText(lines.back()))))
        reset();
}

} // namespace ui
