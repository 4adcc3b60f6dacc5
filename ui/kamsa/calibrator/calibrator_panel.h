// The calibrator panel: the item list with its columns, the function list, the info field,
// the dataset path, the two secure-code displays, the secure-check and autosave switches, the
// parameter of the selected line and the calibration log; and the transfer indicator. Both
// render the calibrator's state and forward the user's actions to it.
#pragma once

#include "kamsa/calibrator/calibrator.h"

#include <QAbstractTableModel>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QTableView;

namespace ui {

class LogListModel;
class CalibWindowHost;
class CalibOptionsPanel;

class CalibItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Label,
        Type,
        LongName,
        Secure,
        Function,
        Source1,
        Data1,
        Source2,
        Data2,
        Source3,
        Data3,
        ColumnCount
    };
    explicit CalibItemModel(kamsa::cal::Calibrator &cal, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void reload();

private:
    kamsa::cal::Calibrator &cal_;
    int rows_ = 0;
};

class CalibratorPanel : public QWidget {
    Q_OBJECT
public:
    CalibratorPanel(kamsa::cal::Calibrator &cal, cmn::LogList &log, QWidget *parent = nullptr);
    ~CalibratorPanel() override;

    // Redraws what changed (kamsa::cal::change bits).
    void refresh(unsigned what);

    // For tests and screenshots.
    QTableView *itemList() const { return items_; }
    QListWidget *functionList() const { return functions_; }
    QLineEdit *infoField() const { return info_; }
    QDoubleSpinBox *valueField() const { return value_; }
    QPushButton *readButton() const { return read_; }
    QPushButton *writeButton() const { return write_; }
    QCheckBox *secureSwitch() const { return secure_; }
    QCheckBox *autosaveSwitch() const { return autosave_; }
    QListView *logList() const { return log_; }
    QLabel *pathLabel() const { return path_; }
    QLabel *datasetCode() const { return code1_; }
    QLabel *progressLabel() const { return progress_; }
    CalibWindowHost *windows() const { return host_; }

signals:
    void aboutRequested();
    // The options menu item: the calibrator options panel is shown.
    void optionsRequested();

private:
    void build();
    void refreshFiles();
    void refreshFunctions();
    void refreshSelection();
    void refreshProgress();
    void commitValue();

    kamsa::cal::Calibrator &cal_;
    cmn::LogList &logList_;
    CalibItemModel *model_;
    LogListModel *logModel_;
    QTableView *items_ = nullptr;
    QListWidget *functions_ = nullptr;
    QLineEdit *info_ = nullptr;
    QLabel *path_ = nullptr;
    QLabel *code1_ = nullptr;
    QLabel *code2_ = nullptr;
    QCheckBox *secure_ = nullptr;
    QCheckBox *autosave_ = nullptr;
    QPushButton *toggles_[4] = {};
    QLabel *paramName_ = nullptr;
    QDoubleSpinBox *value_ = nullptr;
    QLabel *unit_ = nullptr;
    QLabel *paramNote_ = nullptr;
    QPushButton *read_ = nullptr;
    QPushButton *write_ = nullptr;
    QListView *log_ = nullptr;
    QLabel *progress_ = nullptr;
    CalibWindowHost *host_ = nullptr;
    bool updating_ = false;
};

// A small window with the label, address and value of the last transfer.
class TransferIndicatorPanel : public QWidget {
    Q_OBJECT
public:
    TransferIndicatorPanel(const kamsa::cal::Calibrator &cal, QWidget *parent = nullptr);
    void refresh();
    QLabel *text() const { return text_; }

private:
    const kamsa::cal::Calibrator &cal_;
    QLabel *text_;
};

} // namespace ui
