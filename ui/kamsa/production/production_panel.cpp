/*
 * Connects the controls of the production form to kamsa::ProductionPanel. Edits in the number
 * fields and in some selectors are stored directly in panel_.ctl, while buttons, switches and the
 * other selectors call a method of the panel. In the other direction refresh() copies all of
 * panel_.ctl into the form, through helpers that block signals so that no drawn value is stored
 * back as if the user had entered it. The helpers also leave unchanged lists alone, because
 * refresh() runs several times a second and must not disturb an open list or the scroll position.
 */
#include "production_panel.h"

#include "ui/widgets/colours.h"
#include "ui/widgets/led.h"
#include "ui_production_panel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ui {

// Rebuilds the list only when a value or label differs, comparing in order. The choice is carried
// over by value and not by position: with 3 chosen, a change from 1, 2, 3 to 3, 5 keeps 3, now the
// first entry. If the value is gone, nothing is chosen.
void setSelectorEntries(QComboBox *box, const std::vector<kamsa::prod::SelectorEntry> &entries) {
    bool same = box->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemData(i).toInt() == entries[static_cast<size_t>(i)].value &&
               box->itemText(i) == QString::fromStdString(entries[static_cast<size_t>(i)].label);
    if (same)
        return;
    const QSignalBlocker block(box);
    const int current = selectorValue(box);
    box->clear();
    for (const auto &e : entries)
        box->addItem(QString::fromStdString(e.label), e.value);
    setSelectorValue(box, current);
}

// An unknown value gives index -1 from findData(), which clears the choice rather than showing a
// wrong entry. The blocker restores the state it found, so the call from setSelectorEntries() does
// not unblock the box early.
void setSelectorValue(QComboBox *box, int value) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(value));
}

// No choice reads as 0, the same as an entry whose value is 0; callers cannot tell the two apart.
int selectorValue(const QComboBox *box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

namespace {

const QKeySequence kWriteEnableKey(Qt::CTRL | Qt::Key_K);
const QColor kLedOff(0x40, 0x40, 0x40);

// Fits the number of rows first, then rewrites their texts: from 5 rows to 3 lines the last two
// go, and missing rows are added empty. takeItem() hands the item over to the caller, hence the
// delete.
void setList(QListWidget *list, const std::vector<std::string> &lines) {
    bool same = list->count() == static_cast<int>(lines.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == QString::fromStdString(lines[static_cast<size_t>(i)]);
    if (same)
        return;
    // Rewrite the rows in place so that the view does not jump.
    while (list->count() > static_cast<int>(lines.size()))
        delete list->takeItem(list->count() - 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromStdString(lines[i]);
        if (static_cast<int>(i) >= list->count())
            list->addItem(QString());
        QListWidgetItem *item = list->item(static_cast<int>(i));
        item->setText(text);
        // The blank entries between the values are thin separators.
        item->setSizeHint(text.trimmed().isEmpty() ? QSize(-1, 4) : QSize());
    }
}

// Without the blocker the value would go back into the field it came from through valueChanged,
// and clamped to the box's range if it lay outside.
void setSpin(QSpinBox *box, int value) {
    const QSignalBlocker block(box);
    box->setValue(value);
}

// The switches act on clicked, which setChecked() does not emit; the blocker keeps toggled quiet
// as well.
void setCheck(QAbstractButton *b, bool on) {
    const QSignalBlocker block(b);
    b->setChecked(on);
}

} // namespace

ProductionPanelWidget::ProductionPanelWidget(kamsa::ProductionPanel &panel, QWidget *parent)
    : QWidget(parent, Qt::Window), panel_(panel), ui_(new Ui::ProductionPanel) {
    // The controls sit in a scroll area: on a small screen the window is made shorter than
    // its content and everything stays reachable.
    content_ = new QWidget;
    ui_->setupUi(content_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(content_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    setWindowTitle(QString::fromLatin1(kamsa::kProductionPanelTitle));
    // findChild() searches below this widget, so content_ must already sit in the scroll area. The
    // form has to contain statusLed0 to statusLed15, as the result is used unchecked.
    for (int bit = 0; bit < 16; ++bit) {
        statusLeds_[static_cast<size_t>(bit)] =
            findChild<Led *>(QStringLiteral("statusLed%1").arg(bit));
        statusLeds_[static_cast<size_t>(bit)]->setOnColor(bit == 11 ? QColor(0xE0, 0x30, 0x30)
                                                                    : QColor(0x00, 0xC0, 0x00));
    }
    ui_->dacLed->setOnColor(QColor(0xFF, 0xA0, 0x00));
    // Dark from the start, as they look after going out.
    for (Led *led : findChildren<Led *>())
        led->setColor(kLedOff);
    // A shortcut made this way works in the whole window, whichever of its widgets has the focus.
    auto *unlock = new QShortcut(kWriteEnableKey, this);
    connect(unlock, &QShortcut::activated, this, [this] { panel_.CtrlK_WriteEna(); });
    // The text fields would take Ctrl+K for themselves (delete to the end of the line); the
    // panel's unlock key must work wherever the cursor is.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->installEventFilter(this);
    for (QListWidget *list : {ui_->opValues1List, ui_->opValues2List}) {
        list->setMinimumSize(190, 250);
        list->setUniformItemSizes(false);
        list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 0px; }"));
    }
    ui_->stateText->setMinimumHeight(48);
    // The ranges come before the first refresh(), because a spin box clamps what it is given: with
    // a maximum of 99, a power of 5000 would show as 99.
    ui_->generatorPower->setRange(0, kamsa::kGeneratorPowerMax);
    ui_->reducedPower->setRange(0, kamsa::kReducedPowerMax);

    // These three lists are fixed and filled once. The voltage classes come from the panel's state
    // and are filled by refresh().
    setSelectorEntries(ui_->typeSelector, kamsa::prod::inverterTypeEntries());
    setSelectorEntries(ui_->pnomSelector, kamsa::prod::nominalPowerEntries());
    setSelectorEntries(ui_->phaseSelector, kamsa::prod::phaseEntries());
    connectControls();
    // Safe after connectControls() only because the setters used by refresh() block signals;
    // otherwise this first fill would already write to the panel.
    refresh();
}

ProductionPanelWidget::~ProductionPanelWidget() {
    delete ui_;
}

QSize ProductionPanelWidget::sizeHint() const {
    // All of the content, and room for a scroll bar should the screen be shorter.
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    return content_->sizeHint() + QSize(bar, 0);
}

// Far smaller than the content on purpose: the scroll area takes over when the window is shrunk.
// The content's own minimum would keep the window from fitting a small screen.
QSize ProductionPanelWidget::minimumSizeHint() const {
    return QSize(480, 300);
}

// Before a key press Qt asks the focused widget with ShortcutOverride whether it wants the key for
// itself. Returning true keeps that question from the text field, which would accept it. The
// filter also sits on the text fields inside the spin boxes, as findChildren() searches all
// levels; other keys pass through.
bool ProductionPanelWidget::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (QKeySequence(key->keyCombination()) == kWriteEnableKey)
            return true; // left unaccepted, so the shortcut fires
    }
    return QWidget::eventFilter(watched, event);
}

// The connections hold references to fields of panel_.ctl, so the panel must outlive this widget
// and ctl must stay in place.
void ProductionPanelWidget::connectControls() {
    auto &c = panel_.ctl;
    // Each change is stored at once, so a write button finds the present entry without reading the
    // form.
    auto bindSpin = [this](QSpinBox *box, int &field) {
        connect(box, &QSpinBox::valueChanged, this, [&field](int v) { field = v; });
    };
    bindSpin(ui_->serialNumber, c.serialNumber);
    bindSpin(ui_->b1, c.b1);
    bindSpin(ui_->b2, c.b2);
    bindSpin(ui_->b3, c.b3);
    bindSpin(ui_->bom, c.bom);
    bindSpin(ui_->deviceId, c.deviceId);
    bindSpin(ui_->generatorPower, c.generatorPower);
    bindSpin(ui_->reducedPower, c.reducedPower);

    // activated comes only from the user's choice, also when the same entry is picked again. The
    // box is captured as a pointer by value, since the parameter is gone when the signal arrives.
    auto bindSelector = [this](QComboBox *box, int &field) {
        connect(box, &QComboBox::activated, this,
                [box, &field](int) { field = selectorValue(box); });
    };
    // The voltage class and the type go through the panel's methods instead of being stored here,
    // unlike the power and phase selectors.
    connect(ui_->voltageSelector, &QComboBox::activated, this,
            [this](int) { panel_.wrvariantselect(selectorValue(ui_->voltageSelector)); });
    bindSelector(ui_->pnomSelector, c.nominalPower);
    bindSelector(ui_->phaseSelector, c.phase);
    connect(ui_->typeSelector, &QComboBox::activated, this,
            [this](int) { panel_.wrtype(selectorValue(ui_->typeSelector)); });

    connect(ui_->readProductionButton, &QPushButton::clicked, this,
            [this] { panel_.ReadproductionData(); });
    connect(ui_->writeProductionButton, &QPushButton::clicked, this,
            [this] { panel_.WriteproductionData(); });
    connect(ui_->readConfigButton, &QPushButton::clicked, this,
            [this] { panel_.ReadWRconfiguration(); });
    connect(ui_->writeConfigButton, &QPushButton::clicked, this,
            [this] { panel_.WriteWRconfiguration(); });
    connect(ui_->writeEnableButton, &QPushButton::clicked, this,
            [this] { panel_.CtrlK_WriteEna(); });

    connect(ui_->inverterSwitch, &QCheckBox::clicked, this,
            [this](bool on) { panel_.inverteronoff(on); });
    connect(ui_->pwmSwitch, &QCheckBox::clicked, this, [this](bool on) { panel_.pwmonoff(on); });
    connect(ui_->opmodeSwitch, &QCheckBox::clicked, this, [this](bool on) { panel_.opmode(on); });
    connect(ui_->brummSwitch, &QCheckBox::clicked, this,
            [this](bool on) { panel_.brummonoff(on ? 1 : 0); });
    connect(ui_->cyclicSwitch, &QCheckBox::clicked, this,
            [this](bool on) { panel_.setCyclic(on); });
    // The calibration callbacks are optional; with none set the click does nothing.
    connect(ui_->windCalibButton, &QPushButton::clicked, this, [this] {
        if (panel_.windCalibration)
            panel_.windCalibration();
    });
    connect(ui_->cosPhiCalibButton, &QPushButton::clicked, this, [this] {
        if (panel_.cosPhiCalibration)
            panel_.cosPhiCalibration();
    });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] {
        // The panel is closed before the signal goes out, so receivers of closed() find
        // closeprod() already done.
        panel_.closeprod();
        emit closed();
    });
}

// Overwrites every field with the panel's state, even one being edited; this loses no finished
// entry because edits are stored in the same state as they happen.
void ProductionPanelWidget::refresh() {
    const auto &c = panel_.ctl;
    setSpin(ui_->serialNumber, c.serialNumber);
    setSpin(ui_->b1, c.b1);
    setSpin(ui_->b2, c.b2);
    setSpin(ui_->b3, c.b3);
    setSpin(ui_->bom, c.bom);
    setSpin(ui_->deviceId, c.deviceId);
    // These two are shown only: connectControls() does not bind them, so typing into them changes
    // nothing in the panel.
    setSpin(ui_->swid, c.swid);
    setSpin(ui_->bbid, c.bbid);
    // Data of a device that is gone is drawn in the dimmed colour; the fields stay editable,
    // since a write takes what is typed into them.
    for (QWidget *w : {static_cast<QWidget *>(ui_->serialNumber), static_cast<QWidget *>(ui_->b1),
                       static_cast<QWidget *>(ui_->b2), static_cast<QWidget *>(ui_->b3),
                       static_cast<QWidget *>(ui_->bom), static_cast<QWidget *>(ui_->deviceId),
                       static_cast<QWidget *>(ui_->swid), static_cast<QWidget *>(ui_->bbid)}) {
        QPalette pal = w->palette();
        // Both colours come from the panel's own palette. The palette of w may already hold the
        // dimmed colour from an earlier refresh, and the normal one could not be found there
        // again.
        pal.setColor(QPalette::Active, QPalette::Text,
                     c.productionDataLive ? palette().color(QPalette::Active, QPalette::Text)
                                          : palette().color(QPalette::Disabled, QPalette::Text));
        // The inactive group gets the same colour, or the dimming would vanish as soon as another
        // window has the focus.
        pal.setColor(QPalette::Inactive, QPalette::Text,
                     pal.color(QPalette::Active, QPalette::Text));
        w->setPalette(pal);
    }

    // The entries go in before the value is set. The other way round, a class found only in the
    // new list would not be found and the selector would stay blank.
    setSelectorEntries(ui_->voltageSelector, c.voltageClassEntries);
    setSelectorValue(ui_->typeSelector, c.type);
    setSelectorValue(ui_->voltageSelector, c.voltageClass);
    setSelectorValue(ui_->pnomSelector, c.nominalPower);
    setSelectorValue(ui_->phaseSelector, c.phase);
    setSpin(ui_->generatorPower, c.generatorPower);
    setSpin(ui_->reducedPower, c.reducedPower);
    ui_->configNotice1->setVisible(c.configNoticesVisible);
    ui_->configNotice2->setVisible(c.configNoticesVisible);
    for (QWidget *w :
         {static_cast<QWidget *>(ui_->typeSelector), static_cast<QWidget *>(ui_->voltageSelector),
          static_cast<QWidget *>(ui_->pnomSelector), static_cast<QWidget *>(ui_->generatorPower),
          static_cast<QWidget *>(ui_->reducedPower), static_cast<QWidget *>(ui_->phaseSelector),
          static_cast<QWidget *>(ui_->writeProductionButton),
          static_cast<QWidget *>(ui_->writeConfigButton)})
        w->setEnabled(c.writeEnabled);
    // The button says whether writing is unlocked; nothing locks it again until the next start.
    ui_->writeEnableButton->setText(c.writeEnabled ? QStringLiteral("Writing unlocked")
                                                   : QStringLiteral("Unlock writing (Ctrl+K)"));
    ui_->writeEnableButton->setEnabled(!c.writeEnabled);

    // The switches show the panel's state, so a click that did not change that state is undone by
    // the next refresh.
    setCheck(ui_->inverterSwitch, c.inverterOn);
    setCheck(ui_->pwmSwitch, c.pwmOn);
    setCheck(ui_->opmodeSwitch, c.constantVoltageMode);
    ui_->opmodeSwitch->setEnabled(!c.operatingModeDimmed);
    setCheck(ui_->brummSwitch, c.brummOn);
    ui_->windCalibButton->setEnabled(!c.windCalibrationDimmed);

    setCheck(ui_->cyclicSwitch, c.cyclicOn);
    ui_->cyclicSwitch->setEnabled(!c.cyclicDimmed);
    // Restyling a widget is costly; the heartbeat refreshes four times a second.
    if (c.activityColour != shownActivityColour_) {
        shownActivityColour_ = c.activityColour;
        const QColor activity = rgbColour(c.activityColour);
        ui_->activityIndicator->setStyleSheet(
            QStringLiteral("color: %1; background: #404040; padding: 1px 6px; border-radius: 3px;")
                .arg(activity.name()));
    }
    // Everything that comes from the cyclic reading is dimmed together once it is not live.
    const bool live = c.valuesLive();
    ui_->opValues1List->setEnabled(live);
    ui_->opValues2List->setEnabled(live);
    setList(ui_->opValues1List, c.opValues1List);
    setList(ui_->opValues2List, c.opValues2List);

    // Only displays are dimmed with the values. The cyclic switch follows its own flag and can
    // stay usable while everything read is greyed out.
    for (size_t bit = 0; bit < 16; ++bit) {
        statusLeds_[bit]->setOn(c.statusLeds[bit]);
        statusLeds_[bit]->setEnabled(live);
    }
    ui_->dacLed->setOn(c.dacLed);
    ui_->dacLed->setEnabled(live);
    setSpin(ui_->mppState, c.mppState);
    ui_->mppState->setEnabled(live);
    ui_->stateText->setText(QString::fromStdString(c.stateText));
    ui_->stateText->setEnabled(live);
}

} // namespace ui
