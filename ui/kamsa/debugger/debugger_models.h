// Item models over the debugger's state: the symbol table (five columns, ticks on the name),
// the debugger list (four columns) and a log list. One model per table keeps the columns of a
// table scrolled together by construction.
#pragma once

#include "common/messages.h"
#include "kamsa/debugger/debugger.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>

namespace ui {

class SymbolTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Address, Size, Bit, Type, ColumnCount };
    explicit SymbolTableModel(kamsa::dbg::Debugger &dbg, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // The rows are others: rebuild. The ticks changed: repaint the name column.
    void rowsReplaced();
    void ticksChanged();

private:
    kamsa::dbg::Debugger &dbg_;
    int rows_ = 0;
};

class DebuggerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Size, Address, Value, ColumnCount };
    explicit DebuggerListModel(kamsa::dbg::Debugger &dbg, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void reload();

private:
    kamsa::dbg::Debugger &dbg_;
    int rows_ = 0;
};

// A label without its colour prefix, and the prefix's colour (invalid when it has none).
QString labelText(const std::string &label);
QColor labelColour(const std::string &label);

} // namespace ui
