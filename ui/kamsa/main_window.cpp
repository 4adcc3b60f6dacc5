/*
 * Draws the link's COM, Tx and Rx state, writes the trace switch back to the link, and turns both
 * the quit action and a window close into quitRequested, leaving the quitting to whoever is
 * connected.
 */
#include "main_window.h"

#include "ui_main_window.h"

#include <QCloseEvent>

namespace ui {

MainWindow::MainWindow(kamsa::KamsaCore &core, QWidget *parent)
    : QMainWindow(parent), core_(core), ui_(new Ui::KamsaMainWindow) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromLatin1(kamsa::kKamsaVersion));
    ui_->txLed->setOnColor(QColor(0x00, 0xC0, 0x00));
    ui_->rxLed->setOnColor(QColor(0xFF, 0xA0, 0x00));
    // Set before toggled is connected, so that loading the switch does not write back: a Txshow of
    // 3 would otherwise become 1.
    ui_->txshowSwitch->setChecked(core_.link.Txshow > 0);
    connect(ui_->txshowSwitch, &QCheckBox::toggled, this,
            [this](bool on) { core_.link.Txshow = on ? 1 : 0; });
    connect(ui_->actionQuit, &QAction::triggered, this, &MainWindow::quitRequested);
    refreshIndicators();
}

MainWindow::~MainWindow() { delete ui_; }

void MainWindow::refreshIndicators() {
    const auto &l = core_.link;
    ui_->comLed->setColor(QColor::fromRgb(l.comIndicatorColour));
    ui_->comNumber->setText(QString::number(l.comport));
    ui_->txLed->setOn(l.tx_indicator > 0);
    ui_->rxLed->setOn(l.rx_indicator > 0);
}

void MainWindow::closeEvent(QCloseEvent *e) {
    // Closing the main window is the quit command.
    e->ignore();
    emit quitRequested();
}

} // namespace ui
