/*
 * Shows the flash programmer's panel record in a Qt form and hands clicks and edits back to the
 * programmer. The constructor wires the form once; after that refresh() copies the record into the
 * widgets, log list included. While it does so refreshing_ is set, because a spin box reports a
 * value set by code just as it reports a typed one, and the copy would come back as an edit.
 */
#include "flash_panel.h"

#include "ui_flash_panel.h"

#include <QCloseEvent>

namespace ui {

namespace {
QString q(const std::string &s) {
    return QString::fromStdString(s);
}
} // namespace

// The ranges are set before the signals are connected, so a start value clamped by setRange does
// not reach the core. The closing refresh() then loads the core's values.
FlashPanelWidget::FlashPanelWidget(bz::FlashProgrammer &fp, QWidget *parent)
    : QWidget(parent), fp_(fp), ui_(new Ui::FlashPanel) {
    ui_->setupUi(this);
    // The fields take what the core takes (the hand-over file is read within these ranges).
    ui_->portSpin->setRange(bz::kFlashPortMin, bz::kFlashPortMax);
    ui_->addressSpin->setRange(bz::kDeviceAddrMin, bz::kDeviceAddrMax);
    ui_->rxLed->setOnColor(Qt::green);
    ui_->txLed->setOnColor(QColor(255, 170, 0));
    connect(ui_->loadHexButton, &QPushButton::clicked, this, [this] { fp_.loadHex(); });
    connect(ui_->flashButton, &QPushButton::clicked, this, [this] { fp_.Flash(); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(ui_->portSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            fp_.bzcomchange(v);
    });
    connect(ui_->addressSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            fp_.panel.deviceAddr = v;
    });
    refresh();
}

FlashPanelWidget::~FlashPanelWidget() {
    delete ui_;
}

void FlashPanelWidget::closeEvent(QCloseEvent *e) {
    e->ignore(); // closing the flash panel ends the program, through the core
    if (onClose)
        onClose();
}

// Changes as few rows as it can. With 3 rows and 4 lines, a second line equal to the top row means
// one insert on top, and a first line equal to it means one append.
void FlashPanelWidget::syncLog() {
    const auto &lines = fp_.panel.log.lines();
    QListWidget *list = ui_->logList;
    const int have = list->count();
    const int want = static_cast<int>(lines.size());
    if (want == have + 1) {
        // have is tested first because an empty list goes with a single line here, and then
        // lines[1] does not exist.
        if (have == 0 || q(lines[1]) == list->item(0)->text()) {
            list->insertItem(0, q(lines.front())); // the usual case: a new line on top
            return;
        }
        if (q(lines.front()) == list->item(0)->text()) {
            list->addItem(q(lines.back())); // a line added at the bottom
            return;
        }
    }
    if (want != have || (have > 0 && list->item(0)->text() != q(lines.front()))) {
        list->clear();
        for (const auto &l : lines)
            list->addItem(q(l));
    }
}

void FlashPanelWidget::refresh() {
    refreshing_ = true;
    const bz::FlashPanel &p = fp_.panel;
    setWindowTitle(q(p.title.empty() ? std::string("Burnix") : p.title));
    ui_->titleLabel->setText(windowTitle());
    syncLog();
    // The core's selection is applied only when its serial changes. syncLog() has to run before
    // this, as the index counts rows of the updated list.
    if (p.selectionSerial != selectionSerial_) {
        selectionSerial_ = p.selectionSerial;
        if (ui_->logList->count() > p.selectedLogIndex)
            ui_->logList->setCurrentRow(p.selectedLogIndex);
        ui_->logList->scrollToTop();
    }
    if (ui_->portSpin->value() != p.port)
        ui_->portSpin->setValue(p.port);
    if (ui_->addressSpin->value() != p.deviceAddr)
        ui_->addressSpin->setValue(p.deviceAddr);
    ui_->addressSpin->setEnabled(!p.deviceAddrDimmed);
    ui_->portSpin->setEnabled(!p.portDimmed);
    ui_->flashButton->setEnabled(!p.flashDimmed);
    ui_->loadHexButton->setEnabled(!p.loadDimmed);
    ui_->portListLabel->setText(q(p.portList.empty() ? std::string("COM:") : p.portList));
    // The maximum goes first because QProgressBar ignores a value above it: a step from 50 of 100
    // to 150 of 200 would otherwise leave the bar at 50.
    ui_->progressBar->setMaximum(p.progressMax);
    ui_->progressBar->setValue(p.progress);
    ui_->addressField->setVisible(p.addressVisible);
    ui_->addressField->setText(q(p.addressText));
    ui_->finishField->setText(q(p.finishText));
    ui_->statusLine->setText(q(p.statusText));
    if (p.outcome != shownOutcome_) {
        shownOutcome_ = p.outcome;
        // The outcome of the last run at a glance: green for a pass, red for a failure.
        switch (p.outcome) {
        case bz::RunOutcome::Passed:
            ui_->statusLine->setStyleSheet(QStringLiteral(
                "color: white; background: #1e8c2f; font-weight: bold; padding: 3px 6px;"));
            break;
        case bz::RunOutcome::Failed:
            ui_->statusLine->setStyleSheet(QStringLiteral(
                "color: white; background: #c62828; font-weight: bold; padding: 3px 6px;"));
            break;
        default:
            ui_->statusLine->setStyleSheet(QStringLiteral("padding: 3px 6px;"));
            break;
        }
    }
    ui_->rxLed->setOn(p.rxLamp);
    ui_->txLed->setOn(p.txLamp);
    refreshing_ = false;
}

} // namespace ui
