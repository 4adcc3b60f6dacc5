/*
 * Edits the debugger's measure options in place. A change in one control writes the whole set of
 * controls into the options, and refresh() copies the options back into the controls. A shared
 * flag keeps the second direction from triggering the first. Applying and closing are passed to
 * the debugger.
 */
#include "measure_options_panel.h"

#include "ui_measure_options_panel.h"

#include <QCloseEvent>

namespace ui {

MeasureOptionsPanel::MeasureOptionsPanel(kamsa::dbg::Debugger &dbg, QWidget *parent)
    : QWidget(parent, Qt::Window), dbg_(dbg), ui_(new Ui::MeasureOptionsPanel) {
    ui_->setupUi(this);
    setObjectName("measureOptionsPanel");
    auto changed = [this] { take(); };
    for (QSpinBox *b :
         {ui_->raster, ui_->txGap, ui_->watchTop, ui_->watchLeft, ui_->displayWidth, ui_->fontSize})
        connect(b, &QSpinBox::valueChanged, this, changed);
    for (QDoubleSpinBox *b :
         {ui_->maxDuration, ui_->maxFileSize, ui_->warnFileSize, ui_->analyzerRefresh})
        connect(b, &QDoubleSpinBox::valueChanged, this, changed);
    for (QComboBox *b : {ui_->saveMode, ui_->separator, ui_->fileType})
        connect(b, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox *b : {ui_->littleEndian, ui_->openAnalyzer, ui_->bold})
        connect(b, &QCheckBox::toggled, this, changed);
    connect(ui_->applyButton, &QPushButton::clicked, this, [this] { dbg_.ApplySettings(); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { dbg_.CloseMeasureOptions(); });
    // The signals are connected by now, so this first fill relies on refreshing_; otherwise the
    // form's defaults would be written over the options.
    refresh();
}

MeasureOptionsPanel::~MeasureOptionsPanel() {
    delete ui_;
}

// Copies all controls, whichever one changed, so they must all show current options before the
// user edits one.
void MeasureOptionsPanel::take() {
    if (refreshing_)
        return;
    auto &o = dbg_.options;
    o.raster = ui_->raster->value();
    o.txGap = ui_->txGap->value();
    o.littleEndian = ui_->littleEndian->isChecked();
    o.maxDuration = ui_->maxDuration->value();
    o.saveMode = ui_->saveMode->currentIndex();
    o.separator = ui_->separator->currentIndex();
    o.fileType = ui_->fileType->currentIndex();
    o.maxFileSize = ui_->maxFileSize->value();
    o.warnFileSize = ui_->warnFileSize->value();
    o.analyzerRefresh = ui_->analyzerRefresh->value();
    o.openAnalyzer = ui_->openAnalyzer->isChecked();
    o.watchTop = ui_->watchTop->value();
    o.watchLeft = ui_->watchLeft->value();
    o.displayWidth = ui_->displayWidth->value();
    o.fontSize = ui_->fontSize->value();
    o.bold = ui_->bold->isChecked();
}

void MeasureOptionsPanel::refresh() {
    // Setters emit their change signals at once, and o refers to the live options. Say raster goes
    // from 10 to 20 and txGap from 5 to 7: unguarded, setting raster would run take(), which
    // writes the old txGap of 5 back before the 7 is shown.
    refreshing_ = true;
    const auto &o = dbg_.options;
    ui_->raster->setValue(o.raster);
    ui_->txGap->setValue(o.txGap);
    ui_->littleEndian->setChecked(o.littleEndian);
    ui_->maxDuration->setValue(o.maxDuration);
    ui_->saveMode->setCurrentIndex(o.saveMode);
    ui_->separator->setCurrentIndex(o.separator);
    ui_->fileType->setCurrentIndex(o.fileType);
    ui_->maxFileSize->setValue(o.maxFileSize);
    ui_->warnFileSize->setValue(o.warnFileSize);
    ui_->analyzerRefresh->setValue(o.analyzerRefresh);
    ui_->openAnalyzer->setChecked(o.openAnalyzer);
    ui_->watchTop->setValue(o.watchTop);
    ui_->watchLeft->setValue(o.watchLeft);
    ui_->displayWidth->setValue(o.displayWidth);
    ui_->fontSize->setValue(o.fontSize);
    ui_->bold->setChecked(o.bold);
    refreshing_ = false;
}

// Refuses Qt's own close and takes the same path as the Close button.
void MeasureOptionsPanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    dbg_.CloseMeasureOptions();
}

} // namespace ui
