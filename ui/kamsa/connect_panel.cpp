/*
 * Ties the connection form to the connection manager in both directions. User edits and clicks are
 * forwarded to the manager, its panel state or the bus link, while refresh() copies their state
 * back into the widgets. Setting a widget from code emits the same signals as a user edit, so
 * refreshing_ is held true during that copy and the edit handlers drop what arrives meanwhile.
 */
#include "connect_panel.h"

#include "ui_connect_panel.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTextCursor>

namespace ui {

ConnectPanel::ConnectPanel(kamsa::ConnectionManager &manager, kamsa::BusLink &link, QWidget *parent)
    : QWidget(parent, Qt::Window), manager_(manager), link_(link), ui_(new Ui::ConnectPanel) {
    ui_->setupUi(this);
    setObjectName("connectPanel");
    // The fields take what the core takes (the settings file is read within these ranges).
    ui_->comField->setRange(kamsa::kFirstPort, kamsa::kLastPort);
    ui_->waitTime->setRange(kamsa::kSearchWaitMin, kamsa::kSearchWaitMax);

    // The ranges above are set before any handler is connected, so a form value clamped by them is
    // not forwarded as a user edit.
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
    // The generated form class is no QObject, so Qt's parent ownership does not free it; the
    // widgets it points to belong to this panel.
    delete ui_;
}

void ConnectPanel::refreshLog() {
    const auto &lines = manager_.panel.log.lines();
    const std::string newest = lines.empty() ? std::string() : lines.front();
    auto *edit = ui_->logText;
    if (lines.size() == shownLines_ && newest == shownNewest_)
        return;
    // Lines are stored newest first. With 10 lines shown and 12 now present, added is 2, and
    // lines[2] must be the line that was on top before; otherwise the old text is no longer the
    // tail and everything is redrawn. The shownLines_ > 0 test also keeps lines[added] inside the
    // list.
    const size_t added = lines.size() > shownLines_ ? lines.size() - shownLines_ : 0;
    if (added > 0 && shownLines_ > 0 && added <= 64 && lines[added] == shownNewest_) {
        // Only new lines on top: insert them instead of redrawing the whole log.
        QTextCursor c(edit->document());
        c.movePosition(QTextCursor::Start);
        QString add;
        for (size_t i = 0; i < added; ++i)
            add += QString::fromStdString(lines[i]) + "\n";
        c.insertText(add);
    } else {
        QString all;
        for (const auto &l : lines)
            all += QString::fromStdString(l) + "\n";
        edit->setPlainText(all);
    }
    edit->moveCursor(QTextCursor::Start); // the newest line stays in view
    edit->ensureCursorVisible();
    shownLines_ = lines.size();
    shownNewest_ = newest;
}

void ConnectPanel::refresh() {
    refreshing_ = true;
    const auto &p = manager_.panel;
    refreshLog();
    // Setting the text resets cursor and selection, so it is done on a real change and a selection
    // survives other refreshes.
    if (ui_->foundIds->toPlainText() != QString::fromStdString(p.foundIds))
        ui_->foundIds->setPlainText(QString::fromStdString(p.foundIds));
    ui_->portList->setText(QString::fromStdString(p.portList));
    ui_->comField->setValue(p.comField);
    QPalette pal = ui_->comField->palette();
    pal.setColor(QPalette::Text, QColor::fromRgb(p.comFieldColour));
    ui_->comField->setPalette(pal);
    ui_->maxIdField->setValue(p.maxIdField);
    ui_->deviceIdField->setValue(p.deviceIdField);
    // A maximum of 0 would turn the bar into a busy indicator, and a value above the maximum would
    // be ignored. With progressMax 0 and progressValue 3, the bar gets maximum 1 and value 1.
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
    return ui_->logText->toPlainText();
}

// Ignoring the event keeps Qt from closing the window itself, which leaves the decision to
// closeconn().
void ConnectPanel::closeEvent(QCloseEvent *e) {
    // The title-bar close acts like the close button.
    e->ignore();
    manager_.closeconn();
}

} // namespace ui
