/*
 * Shows the calibrator's options in a small form and writes each change straight into the
 * calibrator, with no apply step. refresh() goes the other way and copies cal_.options into the
 * controls; the constructor calls it once everything is connected. Closing the window, by the
 * button or the title bar, ends in closeEvent(), which hands over to the calibrator.
 */
#include "calib_options_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace cal = kamsa::cal;

CalibOptionsPanel::CalibOptionsPanel(cal::Calibrator &c, QWidget *parent)
    : QWidget(parent, Qt::Window), cal_(c) {
    setObjectName("calibOptions");
    setWindowTitle(tr("Calibrator options"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    tx_ = new QComboBox(this);
    tx_->setObjectName("txOption");
    // The position in the list is the stored value: refresh() selects entry txOption, and a choice
    // passes its index to TXoption(). The other lists work the same way, so reordering entries
    // changes what a stored option means.
    for (const char *label : cal::kTxOptionLabels)
        tx_->addItem(QString::fromUtf8(label));
    tx_->setToolTip(tr("Choosing an entry explains it in the message window"));
    form->addRow(tr("Transmission option:"), tx_);
    order_ = new QComboBox(this);
    order_->addItems({tr("Big endian"), tr("Little endian")});
    form->addRow(tr("Byte order:"), order_);
    multi_ = new QCheckBox(tr("Multi-frame"), this);
    multi_->setObjectName("multiFrame");
    form->addRow(QString(), multi_);
    page_ = new QComboBox(this);
    page_->setObjectName("pageOption");
    page_->addItems({tr("Working page"), tr("Reference page")});
    page_->setToolTip(tr("Not available while multi-frame is on"));
    form->addRow(tr("Page:"), page_);
    tab_ = new QComboBox(this);
    tab_->addItems({tr("Creation order"), tr("Row by row")});
    form->addRow(tr("Tab order:"), tab_);
    trace_ = new QCheckBox(tr("Show the debugger's frames on the console"), this);
    trace_->setObjectName("frameTrace");
    form->addRow(QString(), trace_);
    root->addLayout(form);
    auto *note = new QLabel(tr("Calibration transfers do not depend on these options: their "
                               "frames are always big-endian and carry one value each."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet("color: #555555;");
    root->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    root->addWidget(buttons);

    // activated is emitted only for a choice by the user, so refresh() can set the lists without a
    // guard. It also fires when the current entry is chosen again.
    connect(tx_, &QComboBox::activated, this, [this](int i) { cal_.TXoption(i); });
    connect(order_, &QComboBox::activated, this, [this](int i) { cal_.options.byteOrder = i; });
    connect(multi_, &QCheckBox::toggled, this, [this](bool on) {
        // toggled is emitted by setChecked() too, so the check boxes need the flag that the lists
        // do without.
        if (updating_)
            return;
        cal_.multiframe(on);
        // multiframe() comes first because the page list's state is read from the options it has
        // just been given the chance to update.
        page_->setEnabled(cal_.options.furtherEnabled);
    });
    connect(page_, &QComboBox::activated, this, [this](int i) { cal_.options.further = i; });
    connect(tab_, &QComboBox::activated, this, [this](int i) { cal_.options.tabOrder = i; });
    connect(trace_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            cal_.showcalibtx(on);
    });
    // The Close button has the reject role, so rejected is the signal it produces.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    refresh();
    resize(420, sizeHint().height());
}

void CalibOptionsPanel::refresh() {
    updating_ = true;
    const cal::CalibOptions &o = cal_.options;
    tx_->setCurrentIndex(o.txOption);
    order_->setCurrentIndex(o.byteOrder);
    multi_->setChecked(o.multiFrame);
    page_->setCurrentIndex(o.further);
    page_->setEnabled(o.furtherEnabled);
    tab_->setCurrentIndex(o.tabOrder);
    trace_->setChecked(o.frameTrace);
    updating_ = false;
}

void CalibOptionsPanel::closeEvent(QCloseEvent *e) {
    cal_.closecalibratoroption();
    QWidget::closeEvent(e);
}

} // namespace ui
