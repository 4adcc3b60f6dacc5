/*
 * Connects one shared console object to the widgets of its main window and its parameter panel.
 * Clicks and edits become calls on that object, and a refresh copies its page records back into
 * the widgets. Qt also emits change signals when a program sets a value, so the edit handlers test
 * refreshing_ first and stay silent while a refresh is writing. Construction runs in a fixed
 * order: generated form, grids and display test page, wiring, first refresh, because later steps
 * dereference widgets made by earlier ones. The parameter panel is a separate window owned by the
 * main one and refreshed along with it.
 */
#include "mero_console_window.h"

#include "console_widgets.h"
#include "ui/widgets/led.h"
#include "ui_mero_console_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace ui {

using namespace bz::con;
using namespace cw;

namespace {

// Maps the console's lamp state to a paint colour for the status LED in refreshProduction().
// Values other than Yellow and Red come out gray.
QColor lampColour(LampColour c) {
    switch (c) {
    case LampColour::Yellow:
        return QColor(230, 200, 0);
    case LampColour::Red:
        return QColor(220, 30, 30);
    default:
        return Qt::gray;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameter panel

ParameterWindow::ParameterWindow(MeroConsole &console, QWidget *parent)
    : QWidget(parent), c_(console) {
    // The number of fields, their names and their formats depend on c_.zilo, which is read once
    // here, so the same panel class serves both consoles but cannot switch between them later.
    setObjectName("parameterWindow");
    setWindowTitle(c_.zilo ? "ZILO - Verstellbare Abschaltparameter"
                           : "MERO - Verstellbare Abschaltparameter");
    auto *column = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const int n = parameterCount(c_.zilo);
    // Rounds up, so an odd count leaves the gap at the bottom of the right half. With n = 9 there
    // are 5 rows: i = 4 lands in row 4 on the left, and i = 7 in row 2 starting at column 3.
    const int rows = (n + 1) / 2;
    for (int i = 0; i < n; ++i) {
        Field f;
        const ParamDef &d = parameterDef(c_.zilo, i);
        f.name = new QLabel(q(parameterName(c_.zilo, i)), this);
        f.value = new QDoubleSpinBox(this);
        f.value->setObjectName(q("param_" + parameterName(c_.zilo, i)));
        f.value->setDecimals(d.isDouble ? 2 : 0);
        // Qt's default range ends at 99.99 and would silently clip larger values during refresh().
        f.value->setRange(-1e6, 1e6); // the console applies the field's range
        // Without this, valueChanged would fire on each typed digit and numcheck() would judge
        // half-entered numbers, such as the 4 of 47. Now it fires on Enter, on loss of focus or on
        // a step.
        f.value->setKeyboardTracking(false);
        f.value->setMinimumWidth(96);
        f.range = new QLabel(this);
        f.range->setStyleSheet("color: #555;");
        const int row = i % rows, col = (i / rows) * 3;
        grid->addWidget(f.name, row, col);
        grid->addWidget(f.value, row, col + 1);
        grid->addWidget(f.range, row, col + 2);
        // The index i is captured by value and is the field's identity everywhere: in numcheck(),
        // in parameterDef(), and in the values and limits arrays read by refresh().
        connect(f.value, &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            if (!refreshing_)
                c_.numcheck(i, v);
        });
        fields_.push_back(f);
    }
    column->addLayout(grid);

    // Makes a button whose object name can be used to look it up. The callback is moved into the
    // connection, so it lives as long as the button and does not depend on this constructor's
    // locals.
    auto button = [this](const char *name, const QString &text, std::function<void()> f) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [f = std::move(f)] { f(); });
        return b;
    };
    auto *codes = new QGridLayout;
    releaseCode_ = new QLineEdit(this);
    releaseCode_->setObjectName("releaseCode");
    releaseCode_->setEchoMode(QLineEdit::Password);
    releaseCode_->setMaxLength(5);
    writeCode_ = new QLineEdit(this);
    writeCode_->setObjectName("writeCode");
    writeCode_->setEchoMode(QLineEdit::Password);
    writeCode_->setMaxLength(5);
    codes->addWidget(new QLabel("Freigabecode", this), 0, 0);
    codes->addWidget(releaseCode_, 0, 1);
    // The check takes no argument and reads the code from the parameter record, so the text has to
    // be stored there before the call. The write code below follows the same pattern.
    codes->addWidget(button("releaseButton", "Freigeben",
                            [this] {
                                c_.parameters.releaseCode = releaseCode_->text().toStdString();
                                c_.passwort4_check();
                            }),
                     0, 2);
    codes->addWidget(new QLabel("Schreibcode", this), 1, 0);
    codes->addWidget(writeCode_, 1, 1);
    codes->addWidget(button("writeCodeButton", "Prüfen",
                            [this] {
                                c_.parameters.writeCode = writeCode_->text().toStdString();
                                c_.passwort3_check();
                            }),
                     1, 2);
    bdewConfirm_ = new QCheckBox("bestätigt", this);
    bdewConfirm_->setObjectName("bdewConfirm");
    vdeConfirm_ = new QCheckBox("bestätigt", this);
    vdeConfirm_->setObjectName("vdeConfirm");
    codes->addWidget(button("bdewButton", "BDEW-Vorgabe laden", [this] { c_.BDEWRichtlinie(); }), 0,
                     3);
    codes->addWidget(bdewConfirm_, 0, 4);
    codes->addWidget(button("vdeButton", "VDE-AR-N 4105", [this] { c_.vdearn4105(); }), 1, 3);
    codes->addWidget(vdeConfirm_, 1, 4);
    // The record holds a number, not a bool. refresh() shows any value from 1 up as checked, and
    // the guard keeps it from writing a 2 back as 1.
    connect(bdewConfirm_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            c_.parameters.bdewConfirm = on ? 1 : 0;
    });
    connect(vdeConfirm_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            c_.parameters.vdeConfirm = on ? 1 : 0;
    });
    column->addLayout(codes);

    state_ = new QLabel(this);
    state_->setObjectName("parameterState");
    column->addWidget(state_);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button("paraLesenButton", "Lesen", [this] { c_.para_lesen(); }));
    auto *write = button("paraStellenButton", "Stellen", [this] { c_.para_stellen(); });
    writeButton_ = write;
    buttons->addWidget(write);
    buttons->addSpacing(16);
    buttons->addWidget(button("exportButton", c_.zilo ? "Backup ..." : "Export ...",
                              [this] { c_.exportParameters(); }));
    buttons->addWidget(button("importButton", c_.zilo ? "Restore ..." : "Import ...",
                              [this] { c_.importParameters(); }));
    buttons->addStretch();
    buttons->addWidget(button("closeparaButton", "Schließen", [this] { c_.closepara(); }));
    column->addLayout(buttons);
    // The range labels are still empty here, since their text arrives with refresh(). Reserving
    // the width of a long sample text first lets adjustSize() pick a size that fits the later
    // contents.
    for (const Field &f : fields_)
        f.range->setMinimumWidth(f.range->fontMetrics().horizontalAdvance("000.00 … 000000") + 4);
    adjustSize();
}

// Copies the parameter record into the widgets. The flag has to stay set from the first setter to
// the last, because Qt delivers the change signals synchronously from within the setters;
// otherwise numcheck() would run on values the console itself supplied.
void ParameterWindow::refresh() {
    refreshing_ = true;
    const ParameterPanel &p = c_.parameters;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        const FieldLimits &l = p.limits[i];
        // fields_, values and limits share one index order, the order in which the constructor
        // built the rows.
        setDouble(f.value, p.values[i]);
        enable(f.value, !l.dimmed);
        setText(f.range, q(limitsText(l, parameterDef(c_.zilo, static_cast<int>(i)).isDouble)));
    }
    bdewConfirm_->setChecked(p.bdewConfirm >= 1);
    vdeConfirm_->setChecked(p.vdeConfirm >= 1);
    enable(writeButton_, p.writeEnabled);
    setText(state_, q(p.stateText()));
    // Visibility is part of the record too: the panel opens and closes by p.visible being changed
    // and a refresh following, not by a direct call from a button.
    showIf(this, p.visible);
    refreshing_ = false;
}

// The close request is refused and handed to closepara(), the same path as the "Schließen" button.
// Accepting it would hide the window while the record might still call it visible.
void ParameterWindow::closeEvent(QCloseEvent *e) {
    e->ignore();
    c_.closepara();
}

// ---------------------------------------------------------------------------------------------
// The console

MeroConsoleWindow::MeroConsoleWindow(MeroConsole &console, QWidget *parent)
    : InverterConsoleWindow(console, parent), c_(console), ui_(new Ui::MeroConsoleWindow),
      parameters_(std::make_unique<ParameterWindow>(console)) {
    // Must come first: until setupUi() has run, the pointers inside ui_ are not set, and the lines
    // below use them.
    ui_->setupUi(this);
    setWindowTitle(q(c_.view.title));
    if (c_.zilo) {
        ui_->serviceReadButton->setText("Schwellwerte sichern ...");
        ui_->serviceWriteButton->setText("Schwellwerte wiederherstellen ...");
    }
    if (!c_.offersHelp(HelpTopic::Adjustable))
        ui_->helpVerstellenButton->hide();
    // Measures the state text for a lost connection and reserves its width plus 8 pixels, so the
    // label does not have to grow and shift its neighbours when that text appears.
    LiveView lost;
    lost.lost = true;
    ui_->broadcastState->setMinimumWidth(
        ui_->broadcastState->fontMetrics().horizontalAdvance(broadcastTexts(false, lost).state) +
        8);
    ui_->averageCode->setPlaceholderText("Code + Eingabetaste");
    ui_->reactionCode->setPlaceholderText("Code + Eingabetaste");
    ui_->optionsRow->insertWidget(1, traceWindowButton(this));
    // The display test tab has to exist before wire() binds the pages, and refresh() needs the
    // widget arrays filled, so these calls cannot be reordered freely.
    buildGrids();
    buildDisplayTestPage();
    wire();
    refresh();
}

// ui_ only holds pointers to the widgets. The widgets themselves are children of this window and
// are destroyed by QWidget; the parameter window goes with its unique_ptr.
MeroConsoleWindow::~MeroConsoleWindow() {
    delete ui_;
}

// Fills the form's empty grids with read-only fields and keeps their pointers in member arrays, so
// the refresh methods can address them by the same index as the console's data.
void MeroConsoleWindow::buildGrids() {
    for (int k = 0; k < kMeasurementValues; ++k) {
        // Nine values per block, and three grid columns per block for label, value and LED. For k
        // = 20 that gives row 2 and column 6, so its LED sits in column 8.
        const int row = k % 9, col = (k / 9) * 3;
        auto *name = new QLabel(q(measurementField(k).label), this);
        auto *value = readOnlyField(this, 90);
        value->setObjectName(QString("value%1").arg(k));
        auto *led = new Led(this);
        ui_->measurementGrid->addWidget(name, row, col);
        ui_->measurementGrid->addWidget(value, row, col + 1);
        ui_->measurementGrid->addWidget(led, row, col + 2);
        values_[k] = {value, led};
    }
    // Six counters per block, two columns each. Index 7 is labelled "Zähler 8" and lands in row 1,
    // with its label in column 2 and its field in column 3; labels count from 1, the array from 0.
    for (int i = 0; i < kErrorCounterCount; ++i) {
        counters_[i] = readOnlyField(this);
        ui_->countersGrid->addWidget(new QLabel(QString("Zähler %1").arg(i + 1), this), i % 6,
                                     (i / 6) * 2);
        ui_->countersGrid->addWidget(counters_[i], i % 6, (i / 6) * 2 + 1);
    }
    for (int i = 0; i < kErrorDetailCount; ++i) {
        details_[i] = readOnlyField(this, 56);
        ui_->detailsGrid->addWidget(new QLabel(QString("D%1").arg(i + 1), this), i % 7,
                                    (i / 7) * 2);
        ui_->detailsGrid->addWidget(details_[i], i % 7, (i / 7) * 2 + 1);
    }
    // Needs an entry for each of the kDatedRecordSize columns, in the order in which the record
    // stores them. The same holds for historyHeads below and kHistoryRecordSize.
    const char *datedHeads[] = {"Tag", "Monat", "Jahr", "Stunde", "Minute"};
    for (int c = 0; c < kDatedRecordSize; ++c)
        ui_->datedGrid->addWidget(new QLabel(datedHeads[c], this), 0, c + 1);
    // Row 0 holds the headings and column 0 the record numbers, so record r, item c sits at r + 1,
    // c + 1. The history grid uses the same shift.
    for (int r = 0; r < kDatedRecords; ++r) {
        ui_->datedGrid->addWidget(new QLabel(QString("%1.").arg(r + 1), this), r + 1, 0);
        for (int c = 0; c < kDatedRecordSize; ++c) {
            dated_[r][c] = readOnlyField(this, 52);
            ui_->datedGrid->addWidget(dated_[r][c], r + 1, c + 1);
        }
    }
    const char *historyHeads[] = {"Fehler", "Tag", "Monat", "Jahr", "Stunde", "Minute"};
    for (int c = 0; c < kHistoryRecordSize; ++c)
        ui_->historyGrid->addWidget(new QLabel(historyHeads[c], this), 0, c + 1);
    for (int r = 0; r < kHistoryRecords; ++r) {
        ui_->historyGrid->addWidget(new QLabel(QString("%1.").arg(r + 1), this), r + 1, 0);
        for (int c = 0; c < kHistoryRecordSize; ++c) {
            history_[r][c] = readOnlyField(this, 52);
            ui_->historyGrid->addWidget(history_[r][c], r + 1, c + 1);
        }
    }
    // The stretch goes to the first row below the contents, which takes up spare height and keeps
    // the filled rows together at the top.
    ui_->datedGrid->setRowStretch(kDatedRecords + 1, 1);
    ui_->countersGrid->setRowStretch(6, 1);
    ui_->detailsGrid->setRowStretch(7, 1);
    summary_ = readOnlyField(this, 400);
    summary_->setObjectName("historySummary");
    summary_->setAlignment(Qt::AlignLeft);
    ui_->historyGrid->addWidget(new QLabel("Fehler", this), kHistoryRecords + 1, 0);
    // One row below the last record, spanning all the record columns, because it holds a joined
    // list rather than a single number.
    ui_->historyGrid->addWidget(summary_, kHistoryRecords + 1, 1, 1, kHistoryRecordSize);
    // These eight fields repeat measurement values 19 to 26 on the production page. For i = 5 the
    // label is that of value 24, in row 1 and column 2. refreshProduction() must use the same
    // offset of 19.
    for (int i = 0; i < 8; ++i) {
        productionValues_[i] = readOnlyField(this);
        ui_->valuesGrid->addWidget(new QLabel(q(measurementField(19 + i).label), this), i % 4,
                                   (i / 4) * 2);
        ui_->valuesGrid->addWidget(productionValues_[i], i % 4, (i / 4) * 2 + 1);
    }
}

// Connects the form's signals to the console. Buttons call straight through, while handlers for
// editable values first check the inherited refreshing_, since the refresh methods set those same
// widgets.
void MeroConsoleWindow::wire() {
    auto click = [this](QAbstractButton *b, std::function<void()> f) {
        connect(b, &QAbstractButton::clicked, this, [f = std::move(f)] { f(); });
    };
    // Capturing this reference by reference binds the lambdas to the console object itself, not to
    // the local name, so they stay valid after wire() returns for as long as the console lives.
    MeroConsole &c = c_;
    // header
    click(ui_->connectButton, [&c] { c.CONNECTBUTTON(); });
    click(ui_->bcswupdButton, [&c] { c.BCSWUPD(); });
    click(ui_->quitButton, [&c] { c.meroquit(); });
    connect(ui_->portField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.setPort(v);
    });
    bindOptions(ui_->traceCheck, ui_->fastRecoveryCheck);
    bindPages(ui_->pages);
    // protection page
    click(ui_->schutzfktLesenButton, [&c] { c.Schutzfkt_lesen(); });
    click(ui_->schutzfktSchreibenButton, [&c] { c.Schutzfkt_Schreiben(); });
    // Of the voltage and frequency fields, only fmax is connected here. The four voltages and fmin
    // are filled by refreshProtection() but send nothing back.
    connect(ui_->fmaxField, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!refreshing_)
            c_.setOlderFmax(v);
    });
    connect(ui_->averageField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.setAverageVoltage(v);
    });
    connect(ui_->reactionField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.setReactionTime(v);
    });
    // The code is handed over when Enter is pressed, as an argument, unlike the parameter panel,
    // which stores its codes in the record first.
    connect(ui_->averageCode, &QLineEdit::returnPressed, this,
            [this] { c_.passwort1(ui_->averageCode->text().toStdString()); });
    connect(ui_->reactionCode, &QLineEdit::returnPressed, this,
            [this] { c_.passwort2(ui_->reactionCode->text().toStdString()); });
    connect(ui_->variantField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.setVariantField(v);
    });
    click(ui_->setvarianteButton, [&c] { c.setvariante(); });
    click(ui_->varianteLesenButton, [&c] { c.Variante_lesen(); });
    click(ui_->openparameterButton, [&c] { c.Openparameter(); });
    // Both times are passed together, so changing one sends the other as currently shown. The
    // guard also matters for pairs: when a refresh goes from 22/6 to 23/5, the first setter would
    // otherwise report 23/6, a mix of old and new.
    auto nightChanged = [this] {
        if (!refreshing_)
            c_.setNightTimes(ui_->nightOffField->value(), ui_->nightOnField->value());
    };
    connect(ui_->nightOffField, &QSpinBox::valueChanged, this, nightChanged);
    connect(ui_->nightOnField, &QSpinBox::valueChanged, this, nightChanged);
    click(ui_->settimeButton, [&c] { c.settime(); });
    click(ui_->nachtLesenButton, [&c] { c.Nachtabschaltung_lesen(); });
    click(ui_->auseinkonButton, [&c] { c.auseinkonchange(); });
    // The position in the list is what counts: tick6Field is the fourth entry, index 3 of the
    // configuration array that refreshProtection() reads back.
    auto ticksChanged = [this] {
        if (!refreshing_)
            c_.setConfiguration({ui_->tick1Field->value(), ui_->tick2Field->value(),
                                 ui_->tick3Field->value(), ui_->tick6Field->value()});
    };
    for (QSpinBox *s : {ui_->tick1Field, ui_->tick2Field, ui_->tick3Field, ui_->tick6Field})
        connect(s, &QSpinBox::valueChanged, this, ticksChanged);
    click(ui_->readConfigButton, [&c] { c.ReadConfiguration(); });
    click(ui_->writeConfigButton, [&c] { c.WriteConfiguration(); });
    click(ui_->serviceReadButton, [&c] { c.serviceread(); });
    click(ui_->serviceWriteButton, [&c] { c.servicewrite(); });
    click(ui_->helpVerstellenButton, [&c] { c.showHelp(HelpTopic::Adjustable); });
    click(ui_->helpKonfigButton, [&c] { c.showHelp(HelpTopic::Configuration); });
    // diagnostics page
    click(ui_->readerrorButton, [&c] { c.readerror(); });
    click(ui_->errorhistoryButton, [&c] { c.errorhistory(); });
    click(ui_->clearerrorButton, [&c] { c.clearerror(); });
    click(ui_->helpDiagnoseButton, [&c] { c.showHelp(HelpTopic::Diagnostics); });
    // measurement page
    click(ui_->broadcastButton, [&c] { c.broadcast(); });
    click(ui_->helpMesswerteButton, [&c] { c.showHelp(HelpTopic::Measurement); });
    click(ui_->helpLcdButton, [&c] { c.showHelp(HelpTopic::Display); });
    // production page
    click(ui_->pdreadButton, [&c] { c.pdread(); });
    click(ui_->pdwriteButton, [&c] { c.pdwrite(); });
    // Passes all five fields on a change to one of them. Firmware and value B are left out: they
    // are shown on the page but not edited through this handler.
    auto deviceChanged = [this] {
        if (!refreshing_)
            c_.setDeviceData(ui_->serialField->value(), ui_->dayField->value(),
                             ui_->monthField->value(), ui_->yearField->value(),
                             ui_->valueAField->value());
    };
    for (QSpinBox *s :
         {ui_->serialField, ui_->dayField, ui_->monthField, ui_->yearField, ui_->valueAField})
        connect(s, &QSpinBox::valueChanged, this, deviceChanged);
    // The arguments run hour, minute, day, month, year, all plain integers, so the compiler would
    // not notice a swapped pair.
    auto clockChanged = [this] {
        if (!refreshing_)
            c_.setClockFields(ui_->hourField->value(), ui_->minuteField->value(),
                              ui_->clockDayField->value(), ui_->clockMonthField->value(),
                              ui_->clockYearField->value());
    };
    for (QSpinBox *s : {ui_->hourField, ui_->minuteField, ui_->clockDayField, ui_->clockMonthField,
                        ui_->clockYearField})
        connect(s, &QSpinBox::valueChanged, this, clockChanged);
    connect(ui_->summerCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            c_.setSummerTime(on);
    });
    click(ui_->rtctimeButton, [&c] { c.rtctime(); });
    auto prodNightChanged = [this] {
        if (!refreshing_)
            c_.setProductionNightTimes(ui_->prodNightOffField->value(),
                                       ui_->prodNightOnField->value());
    };
    connect(ui_->prodNightOffField, &QSpinBox::valueChanged, this, prodNightChanged);
    connect(ui_->prodNightOnField, &QSpinBox::valueChanged, this, prodNightChanged);
    click(ui_->auseinproButton, [&c] { c.auseinprochange(); });
    click(ui_->calibrateButton, [&c] { c.Calibrate(); });
    click(ui_->helpProduktionButton, [&c] { c.showHelp(HelpTopic::Production); });
}

// Copies the view and the page records into the widgets. Neither this method nor the helpers it
// calls set refreshing_, yet their setters trigger the handlers from wire(), so the flag has to be
// true while they run.
void MeroConsoleWindow::refreshPages() {
    const ConsoleView &v = c_.view;
    setInt(ui_->portField, v.portField);
    if (ui_->progressBar->value() != v.progress)
        ui_->progressBar->setValue(v.progress);
    lamp(ui_->txLed, v.txLamp, QColor(255, 170, 0));
    lamp(ui_->rxLed, v.rxLamp, Qt::green);
    setText(ui_->dateText, q(v.dateText));
    setText(ui_->timeText, q(v.timeText));
    refreshProtection();
    refreshDiagnostics();
    refreshMeasurement();
    refreshProduction();
    refreshDisplayTest();
    // The parameter window has no refresh of its own accord; it follows this one and guards its
    // handlers with its own refreshing_ flag.
    parameters_->refresh();
}

// Shows the protection page. fieldsDimmed overrides the separate edit permissions, so a field is
// open only if its own permission is given and the page is not dimmed.
void MeroConsoleWindow::refreshProtection() {
    const ProtectionPage &p = c_.protection;
    QSpinBox *voltages[] = {ui_->voltage1Field, ui_->voltage2Field, ui_->voltage3Field,
                            ui_->voltage4Field};
    for (int i = 0; i < 4; ++i)
        setInt(voltages[i], p.voltages[i]);
    setDouble(ui_->fmaxField, p.fmax);
    setDouble(ui_->fminField, p.fmin);
    setInt(ui_->averageField, p.averageVoltage);
    setInt(ui_->reactionField, p.reactionTime);
    enable(ui_->fmaxField, !p.fieldsDimmed);
    enable(ui_->averageField, p.averageEditable && !p.fieldsDimmed);
    enable(ui_->reactionField, p.reactionEditable && !p.fieldsDimmed);
    // The green background follows the permission alone and therefore stays while the page is
    // dimmed. An empty style takes it away again.
    styleIf(ui_->averageField, p.averageEditable ? "background: #b8f0b8;" : "");
    enable(ui_->averageCode, !p.fieldsDimmed);
    enable(ui_->reactionCode, !p.fieldsDimmed);
    enable(ui_->schutzfktSchreibenButton, !p.fieldsDimmed);
    // The range must be set before the value. Going from 0..5 to 1..20 with variant 12, setting
    // the value first would clip it to 5. The range change can itself move the shown value and
    // emit valueChanged, which the guard absorbs.
    ui_->variantField->setRange(p.variantLo, p.variantHi);
    setInt(ui_->variantField, p.variant);
    // Until the variant is known, a second line tells the user that it has not been read, since
    // the number in the field alone would not show that.
    setText(ui_->standardsText,
            q(p.standards) + (p.variantKnown ? QString() : QString("\n(Variante nicht gelesen)")));
    enable(ui_->openparameterButton, p.openParameterEnabled);
    setInt(ui_->nightOffField, p.nightOff);
    setInt(ui_->nightOnField, p.nightOn);
    setInt(ui_->tick1Field, p.configuration[0]);
    setInt(ui_->tick2Field, p.configuration[1]);
    setInt(ui_->tick3Field, p.configuration[2]);
    setInt(ui_->tick6Field, p.configuration[3]);
}

// Counters and details are left blank until their flags are set, so a stored 0 is not taken for a
// reading. The dated records and the history are always written out and only dimmed.
void MeroConsoleWindow::refreshDiagnostics() {
    const DiagnosticsPage &d = c_.diagnostics;
    for (int i = 0; i < kErrorCounterCount; ++i)
        setText(counters_[i], d.countersShown ? number(d.counters[i]) : QString());
    for (int i = 0; i < kErrorDetailCount; ++i)
        setText(details_[i], d.detailsShown ? number(d.details[i]) : QString());
    // Dimming is decided per record here, whereas the history below has one flag for the whole
    // table.
    for (int r = 0; r < kDatedRecords; ++r)
        for (int c = 0; c < kDatedRecordSize; ++c) {
            setText(dated_[r][c], number(d.dated.records[r][c]));
            enable(dated_[r][c], !d.datedDimmed[r]);
        }
    QStringList summary;
    for (int r = 0; r < kHistoryRecords; ++r) {
        for (int c = 0; c < kHistoryRecordSize; ++c) {
            setText(history_[r][c], number(d.history.records[r][c]));
            enable(history_[r][c], !d.historyDimmed);
        }
        // The summary has its own array with one number per history record and is not computed
        // from the rows. Entries 3, 0 and 12 would be shown as "3, 0, 12".
        summary << number(d.summary[r]);
    }
    setText(summary_, summary.join(", "));
    enable(summary_, !d.historyDimmed);
    lamp(ui_->errorLed, d.errorLamp, Qt::green);
}

// Shows the live values. Text is written even when the data is not live; the disabled field and
// the LED state tell the user that it is not current.
void MeroConsoleWindow::refreshMeasurement() {
    const MeasurementPage &m = c_.measurement;
    const BroadcastTexts b = broadcastTexts(c_.link.broadcastOn, m);
    setText(ui_->broadcastButton, b.button);
    setText(ui_->broadcastState, b.state);
    const RangeTable &limits = c_.settings.ranges;
    for (int k = 0; k < kMeasurementValues; ++k) {
        ValueField &f = values_[k];
        setText(f.value, q(measurementText(k, m.values[k])));
        enable(f.value, m.live);
        // A value counts as failed only while data is live, so an old out-of-range result does not
        // stay red once the broadcast stops. With live set and ok false, the text is red, and
        // m.blink adds or removes the yellow border between refreshes.
        const bool fail = m.live && !m.ok[k];
        QString style;
        if (fail)
            style = m.blink ? "color: red; border: 2px solid #f0d000;" : "color: red;";
        styleIf(f.value, style);
        lamp(f.lamp, m.live, fail ? QColor(220, 30, 30) : QColor(Qt::green));
        // The tooltip comes from the current settings on each pass, so changed limits show up
        // without rebuilding the grid. It is set only if it differs, which avoids needless change
        // events.
        const QString tip = q(rangeText(limits, k));
        if (f.value->toolTip() != tip)
            f.value->setToolTip(tip);
    }
}

// Shows the production page. Since serial number, date and clock fields are set one after another,
// their group handlers would see half-updated sets without the refreshing_ guard.
void MeroConsoleWindow::refreshProduction() {
    const MeroProductionPage &p = c_.production;
    setInt(ui_->firmwareField, p.firmware);
    setInt(ui_->serialField, p.serial);
    setInt(ui_->dayField, p.day);
    setInt(ui_->monthField, p.month);
    setInt(ui_->yearField, p.year);
    setInt(ui_->valueAField, p.valueA);
    setInt(ui_->valueBField, p.valueB);
    enable(ui_->firmwareField, p.deviceDataRead);
    enable(ui_->valueBField, p.deviceDataRead);
    setInt(ui_->hourField, p.clockHour);
    setInt(ui_->minuteField, p.clockMinute);
    setInt(ui_->clockDayField, p.clockDay);
    setInt(ui_->clockMonthField, p.clockMonth);
    setInt(ui_->clockYearField, p.clockYear);
    lamp(ui_->liveLed, p.liveMarker, Qt::green);
    showIf(ui_->liveLed, p.liveMarkerVisible);
    ui_->summerCheck->setChecked(p.summerTime);
    setInt(ui_->prodNightOffField, p.nightOff);
    setInt(ui_->prodNightOnField, p.nightOn);
    // Entry i is measurement value 19 + i, the offset used for the labels in buildGrids(), and it
    // also selects the text format. Without live values the fields are emptied as well as
    // disabled.
    for (int i = 0; i < 8; ++i) {
        setText(productionValues_[i],
                p.valuesLive ? q(measurementText(19 + i, p.values19to26[i])) : QString());
        enable(productionValues_[i], p.valuesLive);
    }
    // The darker shade is the same hue at 1/2.5 of the brightness: a red with a brightness of 220
    // drops to 88, so the unlit lamp still hints at its colour.
    const QColor colour = lampColour(p.lamp.colour);
    lamp(ui_->statusLed, p.lamp.on, colour, colour.darker(250));
    // Calibrating and writing the device data are released by the same flag, so they open and
    // close together.
    enable(ui_->calibrateButton, p.calibrationEnabled);
    enable(ui_->pdwriteButton, p.calibrationEnabled);
}

// ---------------------------------------------------------------------------------------------
// ZILO: test of the inverter's display

void MeroConsoleWindow::buildDisplayTestPage() {
    // The page is built for both consoles, and only its tab is hidden when c_.zilo is false. That
    // way refreshDisplayTest() can use these widgets without asking which console it serves.
    displayTestPage_ = new QWidget(this);
    displayTestPage_->setObjectName("displayTestPage");
    auto *column = new QVBoxLayout(displayTestPage_);
    auto *row = new QHBoxLayout;
    auto *toggle = new QPushButton("Displaytest ein", displayTestPage_);
    toggle->setObjectName("ziloDisplayTestButton");
    displayTestButton_ = toggle;
    patternField_ = new QComboBox(displayTestPage_);
    patternField_->setObjectName("ziloPatternField");
    // The list position is the pattern number passed to the console, so entries must not be
    // reordered. They are added before the signal is connected because the first entry moves the
    // index from -1 to 0, which would otherwise count as a user's choice.
    patternField_->addItems({"0: Pixeltest", "1: ABCDEFGH / 12345678", "2: IJKLMNOP / QRSTUVWX",
                             "3: abcdefgh / Sonderzeichen"});
    row->addWidget(toggle);
    row->addWidget(new QLabel("Muster", displayTestPage_));
    row->addWidget(patternField_);
    row->addStretch();
    auto *help = new QPushButton("Hilfe", displayTestPage_);
    help->setObjectName("helpZiloLcdButton");
    row->addWidget(help);
    column->addLayout(row);
    auto *lcd = new QFrame(displayTestPage_);
    lcd->setFrameShape(QFrame::Box);
    lcd->setStyleSheet("background: #9fc27a; color: #102010;");
    lcd->setFixedSize(260, 90);
    auto *lcdColumn = new QVBoxLayout(lcd);
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPointSize(16);
    preview1_ = new QLabel(lcd);
    preview1_->setObjectName("ziloPreview1");
    preview2_ = new QLabel(lcd);
    preview2_->setObjectName("ziloPreview2");
    for (QLabel *l : {preview1_, preview2_}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignCenter);
        lcdColumn->addWidget(l);
    }
    column->addWidget(new QLabel("Vorschau der Anzeige des Wechselrichters:", displayTestPage_));
    column->addWidget(lcd);
    displayStatus_ = new QLabel(displayTestPage_);
    displayStatus_->setObjectName("ziloDisplayStatus");
    column->addWidget(displayStatus_);
    column->addStretch();
    ui_->pages->addTab(displayTestPage_, "Displaytest");
    // addTab() appends, so the value of Page::DisplayTest has to equal the index of this last tab;
    // otherwise another page would be hidden or shown.
    ui_->pages->setTabVisible(static_cast<int>(Page::DisplayTest), c_.zilo);

    // The button keeps no on/off state of its own. The console holds it, and refreshDisplayTest()
    // changes the caption to name the next action.
    connect(toggle, &QPushButton::clicked, this, [this] { c_.ZILO_merodisplaytest(); });
    connect(patternField_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!refreshing_)
            c_.ZILO_mero_para_displaytest(i);
    });
    connect(help, &QPushButton::clicked, this, [this] { c_.showHelp(HelpTopic::Display); });
}

// Shows the state of the display test and the two preview lines, which the console supplies as
// finished text. The pattern can be chosen only while the test is on.
void MeroConsoleWindow::refreshDisplayTest() {
    const ZiloDisplayTestPage &d = c_.displayTest;
    setText(displayTestButton_, d.on ? "Displaytest aus" : "Displaytest ein");
    if (patternField_->currentIndex() != d.pattern)
        patternField_->setCurrentIndex(d.pattern);
    enable(patternField_, d.on);
    setText(preview1_, q(d.preview1));
    setText(preview2_, q(d.preview2));
    // This is the console's general status text, not a field of the display test record.
    setText(displayStatus_, q(c_.view.status));
}

} // namespace ui
