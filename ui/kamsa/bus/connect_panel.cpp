#include "connect_panel.h"

#include "ui/widgets/colours.h"
#include "ui/widgets/log_list_model.h"
#include "ui_connect_panel.h"

#include <QCloseEvent>
#include <QShortcut>

namespace ui {

ConnectPanel::ConnectPanel(kamsa::ConnectionManager &manager, kamsa::BusLink &link, QWidget *parent)
    : QWidget(parent, Qt::Window), manager_(manager), link_(link), ui_(new Ui::ConnectPanel) {
    ui_->setupUi(this);
    setObjectName("connectPanel");
    logModel_ = new LogListModel(manager_.panel.log, this);
    ui_->logView->setModel(logModel_);
    // The fields take what the core takes (the settings file is read within these ranges).
    ui_->comField->setRange(kamsa::kFirstPort, kamsa::kLastPort);
    ui_->waitTime->setRange(kamsa::kSearchWaitMin, kamsa::kSearchWaitMax);

    connect(ui_->connectButton, &QPushButton::clicked, this, [this] { manager_.Connect(); });
    connect(ui_->disconnectButton, &QPushButton::clicked, this, [this] { manager_.Disconnect(); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { manager_.closeconn(); });
    connect(ui_->comField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            manager_.comportchanged(v);
    });
    connect(ui_->maxIdField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            manager_.maxidchanged(ui_->comField->value(), v);
    });
    ui_->deviceIdField->setStepper(
        [this](int current, int steps) { return manager_.stepDeviceId(current, steps); });
    connect(ui_->deviceIdField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            manager_.nidchanged(ui_->comField->value(), ui_->maxIdField->value(), v);
    });
    connect(ui_->waitTime, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!refreshing_)
            link_.searchWaitTime = v;
    });
    connect(ui_->stopAtFirst, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            manager_.panel.stopAtFirst = on;
    });
    // Esc ends a running device search.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { manager_.abortSearch(); });
    refresh();
}

ConnectPanel::~ConnectPanel() {
    delete ui_;
}

void ConnectPanel::refresh() {
    refreshing_ = true;
    const auto &p = manager_.panel;
    // Row by row: a line costs the same with 20 lines in the log as with 20,000.
    logModel_->sync();
    if (logModel_->rowCount() > 0) {
        // The search runs on this thread and lets events through only between its probes:
        // the rows are laid out now (in one pass, not in batches), not in a deferred layout
        // that the next line would postpone again, so that every line shows as it is logged.
        ui_->logView->doItemsLayout();
        ui_->logView->scrollToTop(); // the newest line stays in view
    }
    if (ui_->foundIds->toPlainText() != QString::fromStdString(p.foundIds))
        ui_->foundIds->setPlainText(QString::fromStdString(p.foundIds));
    ui_->portList->setText(QString::fromStdString(p.portList));
    ui_->comField->setValue(p.comField);
    QPalette pal = ui_->comField->palette();
    pal.setColor(QPalette::Text, rgbColour(p.comFieldColour));
    ui_->comField->setPalette(pal);
    ui_->maxIdField->setValue(p.maxIdField);
    ui_->deviceIdField->setValue(p.deviceIdField);
    ui_->progress->setMaximum(std::max(p.progressMax, 1));
    ui_->progress->setValue(std::min(p.progressValue, std::max(p.progressMax, 1)));
    ui_->waitTime->setValue(link_.searchWaitTime);
    ui_->stopAtFirst->setChecked(p.stopAtFirst);
    refreshing_ = false;
}

QString ConnectPanel::foundIdsText() const {
    return ui_->foundIds->toPlainText();
}
QString ConnectPanel::logText() const {
    QString all;
    for (const auto &l : manager_.panel.log.lines())
        all += QString::fromStdString(l) + "\n";
    return all;
}

void ConnectPanel::closeEvent(QCloseEvent *e) {
    // The title-bar close acts like the close button.
    e->ignore();
    manager_.closeconn();
}

} // namespace ui
