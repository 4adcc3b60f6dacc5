// The calibrator's options panel: the transmission option, byte order, multi-frame switch with
// the page selector it disables, the tab order and the frame-trace switch. Closing it saves
// its state to "Caliboption.hdl"; the state itself lives in the calibrator.
#pragma once

#include "kamsa/calibrator/calibrator.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace ui {

class CalibOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit CalibOptionsPanel(kamsa::cal::Calibrator &cal, QWidget *parent = nullptr);

    // Shows the calibrator's options as they are now.
    void refresh();

    QComboBox *txOption() const { return tx_; }
    QComboBox *pageOption() const { return page_; }
    QCheckBox *multiFrame() const { return multi_; }
    QCheckBox *frameTrace() const { return trace_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    kamsa::cal::Calibrator &cal_;
    QComboBox *tx_ = nullptr;
    QComboBox *order_ = nullptr;
    QCheckBox *multi_ = nullptr;
    QComboBox *page_ = nullptr;
    QComboBox *tab_ = nullptr;
    QCheckBox *trace_ = nullptr;
    bool updating_ = false;
};

} // namespace ui
