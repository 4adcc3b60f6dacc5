/*
 * Wires the main window's widgets to the core and mirrors the core's state back into them. User
 * actions either call straight into the core (connection, plugin, network, link) or leave as
 * signals such as showPanelRequested for a receiver to act on. State comes back when
 * refreshIndicators or refreshDevice runs; nothing here polls for it. Both keep a redraw from
 * being taken for user input. The core is held by reference and must outlive the window.
 */
#include "main_window.h"

#include "kamsa/panel_ids.h"
#include "ui/widgets/colours.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>

namespace ui {

MainWindow::MainWindow(kamsa::KamsaCore &core, QWidget *parent)
    : QMainWindow(parent), core_(core), ui_(new Ui::KamsaMainWindow) {
    ui_->setupUi(this);
    setObjectName("mainWindow");
    setWindowTitle(QString::fromLatin1(kamsa::kKamsaVersion));
    ui_->txLed->setOnColor(QColor(0x00, 0xC0, 0x00));
    ui_->rxLed->setOnColor(QColor(0xFF, 0xA0, 0x00));
    // Set before toggled is connected, so that taking over the start value does not write back to
    // the link.
    ui_->txshowSwitch->setChecked(core_.link.Txshow > 0);
    connect(ui_->txshowSwitch, &QCheckBox::toggled, this,
            [this](bool on) { core_.link.Txshow = on ? 1 : 0; });
    connect(ui_->actionQuit, &QAction::triggered, this, &MainWindow::quitRequested);

    ui_->connectionIcon->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    ui_->fwUpdateIcon->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ui_->aboutIcon->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // The only icon here with a double-click action, so its left click waits out the double-click
    // interval; the other icons report at once.
    ui_->connectionIcon->setDoubleClickAware(true);

    // The lambdas capture the core's own connection object through this reference, so they stay
    // valid after the constructor returns.
    auto &conn = core_.connection;
    connect(ui_->connectionIcon, &ClickIcon::leftClicked, this,
            [&conn] { conn.openconnectpanelToggle(); });
    connect(ui_->connectionIcon, &ClickIcon::doubleClicked, this,
            [&conn] { conn.openconnectpanelShow(); });
    connect(ui_->connectionIcon, &ClickIcon::rightClicked, this,
            [&conn] { conn.openconnectpanelShow(); });
    connect(ui_->actionConnectPanel, &QAction::triggered, this,
            [&conn] { conn.openconnectpanelShow(); });
    connect(ui_->actionFrameInspector, &QAction::triggered, this,
            &MainWindow::frameInspectorRequested);
    connect(ui_->fwUpdateIcon, &ClickIcon::leftClicked, this, [this] { core_.plugin.FWupdate(); });
    connect(ui_->fwUpdateIcon, &ClickIcon::rightClicked, this,
            [this] { core_.plugin.FWupdateRightClick(); });
    connect(ui_->aboutIcon, &ClickIcon::leftClicked, this, [this] { core_.About_Kamsa(); });
    connect(ui_->aboutIcon, &ClickIcon::rightClicked, this,
            [this] { core_.aboutkamsaRightClick(); });
    connect(ui_->actionAbout, &QAction::triggered, this, [this] { core_.About_Kamsa(); });

    // The stepper only names the next ID. The field then sets it, which emits valueChanged, so
    // stepped and typed IDs both reach nidchanged below.
    ui_->deviceIdField->setStepper(
        [this](int current, int steps) { return core_.connection.stepDeviceId(current, steps); });
    connect(ui_->deviceIdField, &QSpinBox::valueChanged, this, [this](int id) {
        if (refreshing_)
            return;
        auto &c = core_.connection;
        c.nidchanged(c.panel.comField, c.panel.maxIdField, id);
    });

    const std::pair<QPushButton *, int> buttons[] = {
        {ui_->calibratorButton, kamsa::panel::Calibrator},
        {ui_->debuggerButton, kamsa::panel::Debugger},
        {ui_->watchButton, kamsa::panel::WatchWindow},
        {ui_->graphButton, kamsa::panel::Graph},
        {ui_->analyzerButton, kamsa::panel::Analyzer},
        {ui_->conversionButton, kamsa::panel::UnitConversion},
        {ui_->productionButton, kamsa::panel::Production},
        {ui_->serviceButton, kamsa::panel::Service},
        {ui_->productButton, kamsa::panel::Product},
    };
    for (auto [button, resource] : buttons) {
        // A plain copy, because lambdas cannot capture a structured binding before C++20.
        const int r = resource;
        connect(button, &QPushButton::clicked, this, [this, r] { emit showPanelRequested(r); });
    }
    connect(ui_->networkButton, &QPushButton::clicked, this,
            [this] { core_.network.opennetwork(); });
    // Esc ends a running device search.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { core_.connection.abortSearch(); });
    refreshIndicators();
    refreshDevice();
}

MainWindow::~MainWindow() {
    // Frees only the struct of pointers; the widgets themselves are children of the window and go
    // with it.
    delete ui_;
}

void MainWindow::refreshIndicators() {
    const auto &l = core_.link;
    ui_->comLed->setColor(rgbColour(l.comIndicatorColour));
    ui_->comNumber->setText(QString::number(l.comport));
    ui_->txLed->setOn(l.tx_indicator > 0);
    ui_->rxLed->setOn(l.rx_indicator > 0);
    if (ui_->txshowSwitch->isChecked() != (l.Txshow > 0)) {
        // Without the block, toggled would write the link: a Txshow of 2 would come back as 1.
        QSignalBlocker block(ui_->txshowSwitch);
        ui_->txshowSwitch->setChecked(l.Txshow > 0);
    }
}

void MainWindow::refreshDevice() {
    // setValue emits valueChanged; the flag makes that handler return, so showing the core's ID
    // does not call nidchanged as if the user had entered it.
    refreshing_ = true;
    const auto &c = core_.connection;
    if (ui_->deviceIdField->value() != c.mainDeviceIdField)
        ui_->deviceIdField->setValue(c.mainDeviceIdField);
    ui_->deviceIdField->setEnabled(!c.deviceControlsDimmed);
    ui_->connectionIcon->setText(core_.link.B_connected ? "Connected" : "Connection");
    refreshing_ = false;
}

void MainWindow::putMenuCheckMark() {
    ui_->actionModbus->setChecked(true);
}

void MainWindow::hideStartupControl() {
    ui_->productButton->hide();
}

void MainWindow::closeEvent(QCloseEvent *e) {
    // Closing the main window is the quit command.
    e->ignore();
    emit quitRequested();
}

} // namespace ui
