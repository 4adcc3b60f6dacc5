/*
 * Two table models that present the debugger's symbols and its variable list without copying them:
 * data() reads the debugger's containers at the moment a view asks. What each model does keep is
 * rows_, the row count last announced to the views. After a container changes size,
 * rowsReplaced(), ticksChanged() or reload() has to run so that the count catches up inside a
 * model reset.
 */
#include "debugger_models.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace ui {

QString labelText(const std::string &label) {
    return QString::fromStdString(kamsa::dbg::fgGetLabelFromIndex(label));
}

// Reads the colour from the raw label, six characters from position 3: if those are FF0000, the
// result is #FF0000, red. The prefix test comes first because substr() throws when the label is
// shorter than 3 characters. Without a prefix the colour is invalid, which callers check with
// isValid().
QColor labelColour(const std::string &label) {
    if (!kamsa::dbg::hasColourPrefix(label))
        return {};
    return QColor(QString("#") + QString::fromStdString(label.substr(3, 6)));
}

// ---------------------------------------------------------------------------------------

SymbolTableModel::SymbolTableModel(kamsa::dbg::Debugger &dbg, QObject *parent)
    : QAbstractTableModel(parent), dbg_(dbg) {}

// Answers from rows_ and not from the container, since Qt expects the count to change only within
// an announced reset or insertion. A valid parent gives 0 because table cells have no children.
int SymbolTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rows_;
}

int SymbolTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SymbolTableModel::data(const QModelIndex &index, int role) const {
    // The container may have shrunk since rows_ was set; such a row then yields an empty value
    // instead of an access past the end.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= dbg_.symbols.size())
        return {};
    const auto &row = dbg_.symbols[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return labelText(row.name);
        case Address:
            return QString::fromStdString(row.address);
        case Size:
            return QString::fromStdString(row.sizeText);
        case Bit:
            return QString::fromStdString(row.bitText());
        case Type:
            return QString::fromStdString(row.typeLabel);
        }
        return {};
    case Qt::CheckStateRole:
        if (index.column() == Name)
            return row.selected ? Qt::Checked : Qt::Unchecked;
        return {};
    // Applies to the whole row, as the column is not checked.
    case Qt::ForegroundRole: {
        const QColor c = labelColour(row.name);
        if (c.isValid())
            return QBrush(c);
        return {};
    }
    case Qt::ToolTipRole:
        if (index.column() == Name)
            return labelText(row.name);
        return {};
    }
    return {};
}

// Accepts nothing but the check box in the name column; any state other than Checked counts as
// unticked. The views are notified by ticksChanged(), not from here.
bool SymbolTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || index.column() != Name)
        return false;
    dbg_.tickRow(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags SymbolTableModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Name)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant SymbolTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    // Indexed by column number, so the order has to match the column enum.
    static const char *titles[] = {"Name", "Address", "Size", "Bit", "Type"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

void SymbolTableModel::rowsReplaced() {
    beginResetModel();
    rows_ = static_cast<int>(dbg_.symbols.size());
    endResetModel();
}

// Announces just the check states when the row count still fits, which keeps the selection and
// scroll position that a reset would lose. With no rows there is no valid index to report, so
// nothing is emitted.
void SymbolTableModel::ticksChanged() {
    if (rows_ != static_cast<int>(dbg_.symbols.size()))
        return rowsReplaced();
    if (rowCount() > 0)
        emit dataChanged(index(0, Name), index(rowCount() - 1, Name), {Qt::CheckStateRole});
}

// ---------------------------------------------------------------------------------------

DebuggerListModel::DebuggerListModel(kamsa::dbg::Debugger &dbg, QObject *parent)
    : QAbstractTableModel(parent), dbg_(dbg) {}

int DebuggerListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DebuggerListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DebuggerListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= dbg_.list.size())
        return {};
    const auto &e = dbg_.list[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return labelText(e.name);
        case Size:
            return QString::fromStdString(e.sizeText);
        case Address:
            return QString::fromStdString(e.addressText);
        case Value:
            return QString::fromStdString(e.value);
        }
    } else if (role == Qt::ForegroundRole) {
        // Tested before the label colour, and for the value cell alone; the name keeps its own
        // colour even when the entry is not live.
        if (index.column() == Value && !e.live)
            return QBrush(QColor(0x80, 0x80, 0x80)); // no longer from the device
        const QColor c = labelColour(e.name);
        if (index.column() == Name && c.isValid())
            return QBrush(c);
    } else if (role == Qt::TextAlignmentRole && index.column() == Value) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant DebuggerListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    static const char *titles[] = {"Variable", "Size", "Address", "Value"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

void DebuggerListModel::reload() {
    const int rows = static_cast<int>(dbg_.list.size());
    // With an unchanged count, say 5 rows before and after, the cells from row 0 to row 4 are
    // repainted in place and the selection stays. A different count needs the reset below, with
    // rows_ updated between its begin and end calls.
    if (rows == rows_) {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

} // namespace ui
