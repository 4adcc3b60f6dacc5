/*
 * Builds the KURO console's four tabs in code and keeps them in step with the console's page
 * records. Each build method creates one page, stores the widgets that change later in members and
 * connects them to console methods; each refresh method copies one record back into those widgets.
 * Edits thus go to the console, and what the widgets show comes from its records. Check boxes use
 * clicked, which only a user action raises. Spin boxes use valueChanged, which code raises too, so
 * their handlers do nothing while refreshing_ is set.
 */
#include "kuro_console_window.h"

#include "console_widgets.h"
#include "ui/widgets/led.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ui {

using namespace bz::con;
using namespace cw;

namespace {

// Makes a spin box that reports a value only when the entry is finished. With keyboard tracking
// on, typing 128 would pass 1, 12 and 128 to the console one after the other. The range is set
// here, before the caller connects anything, so a start value moved into the range (0 to 2000 for
// a year) is not taken for an edit.
QSpinBox *spin(QWidget *parent, const char *name, int lo, int hi, int width = 80) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setKeyboardTracking(false);
    s->setMinimumWidth(width);
    s->setMaximumWidth(width + 24);
    return s;
}

} // namespace

// The base class and c_ refer to the same console; c_ keeps the KURO type that the pages need. The
// refresh methods use widget pointers without a null check, so all four pages must be built before
// the refresh() at the end.
KuroConsoleWindow::KuroConsoleWindow(KuroConsole &console, QWidget *parent)
    : InverterConsoleWindow(console, parent), c_(console) {
    setObjectName("kuroConsoleWindow");
    auto *column = new QVBoxLayout(this);
    column->addWidget(buildHeader());
    auto *pages = new QTabWidget(this);
    pages->setObjectName("pages");
    pages->addTab(buildConfigurationPage(), "Konfiguration");
    pages->addTab(buildDiagnosticsPage(), "Diagnose");
    pages->addTab(buildMeasurementPage(), "Messwerte");
    pages->addTab(buildProductionPage(), "Produktion");
    column->addWidget(pages, 1);
    status_ = new QLabel(this);
    status_->setObjectName("statusLine");
    status_->setStyleSheet("color: #333;");
    column->addWidget(status_);
    bindPages(pages);

    resize(1000, 660);
    refresh();
}

// The widgets need no delete here: they are children of the window, and Qt destroys them with it.
KuroConsoleWindow::~KuroConsoleWindow() = default;

QWidget *KuroConsoleWindow::buildHeader() {
    // The header brings its own connect button, so that one is registered through
    // addOperationControl, while the update button is made by button() and goes through
    // operationButton.
    header_ = new ConsoleHeader([this] { c_.KUROCONNECTBUTTON(); }, this);
    addOperationControl(header_->connectButton());
    QWidget *w = header_;
    QHBoxLayout *row = header_->row();
    auto *traceCheck = new QCheckBox("Trace", w);
    traceCheck->setObjectName("traceCheck");
    auto *fastRecoveryCheck = new QCheckBox("Fast Recovery", w);
    fastRecoveryCheck->setObjectName("fastRecoveryCheck");
    bindOptions(traceCheck, fastRecoveryCheck);
    row->addWidget(traceCheck);
    row->addWidget(traceWindowButton(w));
    row->addWidget(fastRecoveryCheck);
    row->addWidget(button(w, "swupdButton", "Update ...", [this] { c_.KUROSWUPD(); }));
    row->addWidget(quitButton(w));
    return w;
}

QWidget *KuroConsoleWindow::buildConfigurationPage() {
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);

    auto *matrix = new QGroupBox("Schaltmatrix: Ausgänge und Nummer je Zeile", page);
    // Grid columns from left to right: the row label, the kPatternBits output boxes, an empty gap
    // column, the kNumberBits number boxes and the resulting number. Grid row 0 holds the
    // headings, so matrix row r sits in grid row r + 1.
    auto *grid = new QGridLayout(matrix);
    grid->setVerticalSpacing(1);
    grid->addWidget(new QLabel("Zeile", matrix), 0, 0);
    for (int b = 0; b < kPatternBits; ++b)
        grid->addWidget(new QLabel(QString("A%1").arg(b + 1), matrix), 0, 1 + b, Qt::AlignCenter);
    grid->setColumnMinimumWidth(1 + kPatternBits, 14);
    // Bit b of the row number weighs 2 to the power b, so the boxes under 1 and 4 together give
    // number 5. refreshConfiguration reads the bits in the same order.
    const int weights[kNumberBits] = {1, 2, 4, 8};
    for (int b = 0; b < kNumberBits; ++b)
        grid->addWidget(new QLabel(QString::number(weights[b]), matrix), 0, 2 + kPatternBits + b,
                        Qt::AlignCenter);
    grid->addWidget(new QLabel("Nr.", matrix), 0, 2 + kPatternBits + kNumberBits);
    for (int r = 0; r < kKuroRows; ++r) {
        rowLabels_[r] = new QLabel(QString::number(r + 1), matrix);
        rowLabels_[r]->setObjectName(QString("row%1Label").arg(r));
        rowLabels_[r]->setAlignment(Qt::AlignCenter);
        grid->addWidget(rowLabels_[r], r + 1, 0);
        for (int col = 0; col < kPatternBits + kNumberBits; ++col) {
            auto *box = new QCheckBox(matrix);
            box->setObjectName(QString("cell_%1_%2").arg(r).arg(col));
            // Number boxes move one column further right to leave the gap free: box 0 goes to grid
            // column 1, but box kPatternBits goes to column kPatternBits + 2.
            const int gridCol = col < kPatternBits ? 1 + col : 2 + col;
            grid->addWidget(box, r + 1, gridCol, Qt::AlignCenter);
            // The console gets one running column index for both groups: below kPatternBits it is
            // an output, from there on a bit of the number. No refreshing_ test is needed, since
            // setting a check box from code does not raise clicked.
            connect(box, &QCheckBox::clicked, this,
                    [this, r, col](bool on) { c_.Schaltein(r, col, on); });
            cells_[r][col] = box;
        }
        rowNumbers_[r] = new QLabel(matrix);
        rowNumbers_[r]->setObjectName(QString("row%1Number").arg(r));
        rowNumbers_[r]->setMinimumWidth(22);
        rowNumbers_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rowNumbers_[r], r + 1, 2 + kPatternBits + kNumberBits);
    }
    row->addWidget(matrix);

    auto *right = new QVBoxLayout;
    auto *numeric = new QGroupBox("Zahlenwerte", page);
    auto *ng = new QGridLayout(numeric);
    for (int k = 0; k < kNumericPairs; ++k) {
        // The temporary byte array behind constData() lives until the end of this statement. That
        // is long enough, because spin() turns the name into a QString of its own and does not
        // keep the pointer.
        numeric_[k] = spin(numeric, QString("numeric%1").arg(k + 1).toLatin1().constData(), 0, 255);
        ng->addWidget(new QLabel(QString("N%1 (Zeile %1, A1–A4)").arg(k + 1), numeric), k, 0);
        ng->addWidget(numeric_[k], k, 1);
        connect(numeric_[k], &QSpinBox::valueChanged, this, [this, k](int v) {
            if (!refreshing_)
                c_.kofignumeric(k, v);
        });
    }
    // Makes one decimal field in the given grid row. The outer lambda captures by reference and is
    // used only inside this method; the handler it connects outlives the method and therefore
    // takes field by value.
    auto decimal = [&](const char *name, const char *label, int row, int field) {
        auto *d = new QDoubleSpinBox(numeric);
        d->setObjectName(name);
        // The decimals come before the range because QDoubleSpinBox rounds its limits to the
        // decimals in force. With the default of two, a limit such as 0.125 would lose its third
        // place.
        d->setDecimals(3);
        d->setRange(kDecimalMin, kDecimalMax);
        d->setSingleStep(0.01);
        d->setKeyboardTracking(false);
        d->setMaximumWidth(104);
        ng->addWidget(new QLabel(label, numeric), row, 0);
        ng->addWidget(d, row, 1);
        connect(d, &QDoubleSpinBox::valueChanged, this, [this, field](double v) {
            if (!refreshing_)
                c_.kofignumeric(field, v);
        });
        return d;
    };
    // The decimals continue the numbering of the whole-number fields: kofignumeric gets 0 to
    // kNumericPairs - 1 for those, kNumericPairs for D1 and the next index for D2. The grid rows
    // happen to use the same numbers.
    d1_ = decimal("decimal1", "D1 (Merker: Zeile 6, A5–A6)", kNumericPairs, kNumericPairs);
    d2_ = decimal("decimal2", "D2 (Merker: Zeile 7, A5–A6)", kNumericPairs + 1, kNumericPairs + 1);
    right->addWidget(numeric);

    formLabel_ = new QLabel(page);
    formLabel_->setObjectName("formLabel");
    formLabel_->setWordWrap(true);
    // Room for two lines of text is kept from the start, so the buttons below do not move when the
    // text changes between one line and two.
    formLabel_->setMinimumHeight(2 * formLabel_->fontMetrics().lineSpacing() + 4);
    right->addWidget(formLabel_);
    auto *buttons = new QGridLayout;
    buttons->addWidget(button(page, "konfigLesenButton", "Konfiguration lesen",
                              [this] { c_.Kuro_Konfig_lesen(); }),
                       0, 0);
    buttons->addWidget(button(page, "konfigSchreibenButton", "Konfiguration schreiben",
                              [this] { c_.Kuro_Konfig_Schreiben(); }),
                       0, 1);
    buttons->addWidget(
        button(page, "numericZeroButton", "Zahlenwerte auf 0", [this] { c_.All_Numeric_Zero(); }),
        1, 0);
    buttons->addWidget(
        button(page, "clearConfigButton", "Alles leeren", [this] { c_.clearConfiguration(); }), 1,
        1);
    right->addLayout(buttons);

    auto *types = new QGroupBox("Wechselrichtertyp", page);
    auto *tg = new QGridLayout(types);
    // Types are laid out five to a row: t = 7 is labelled "Typ 8" and sits in row 1, column 2. The
    // console counts types from 1, hence t + 1. The send button takes row 2, which leaves two rows
    // for the types.
    for (int t = 0; t < kInverterTypes; ++t) {
        types_[t] = new QCheckBox(QString("Typ %1").arg(t + 1), types);
        types_[t]->setObjectName(QString("typ%1").arg(t + 1));
        tg->addWidget(types_[t], t / 5, t % 5);
        connect(types_[t], &QCheckBox::clicked, this, [this, t](bool on) { c_.typ(t + 1, on); });
    }
    tg->addWidget(button(types, "inverterTypButton", "Typ senden", [this] { c_.InverterTyp(); }), 2,
                  0, 1, 2);
    right->addWidget(types);
    right->addStretch();
    right->addWidget(helpButton(page, HelpTopic::Configuration), 0, Qt::AlignRight);
    row->addLayout(right, 1);
    return page;
}

QWidget *KuroConsoleWindow::buildDiagnosticsPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    auto *events = new QGroupBox("Letzte Ereignisse (Datum, Zeit, zweite Zeit, Wert)", page);
    auto *eg = new QVBoxLayout(events);
    // A fixed-width font keeps date, times and value of the event lines under each other.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int k = 0; k < kEventsShown; ++k) {
        events_[k] = readOnlyField(events, 520);
        events_[k]->setObjectName(QString("event%1").arg(k + 1));
        events_[k]->setAlignment(Qt::AlignLeft);
        events_[k]->setFont(fixed);
        eg->addWidget(events_[k]);
    }
    eventsState_ = new QLabel(events);
    eventsState_->setObjectName("eventsState");
    eg->addWidget(eventsState_);
    auto *er = new QHBoxLayout;
    er->addWidget(button(events, "readlasteventsButton", "Ereignisse lesen",
                         [this] { c_.readlastevents(); }));
    er->addWidget(button(events, "deleteEventsButton", "Ereignisse löschen",
                         [this] { c_.DeleteLastevents(); }));
    er->addStretch();
    eg->addLayout(er);
    column->addWidget(events);

    auto *further = new QGroupBox("Weitere Werte", page);
    auto *fc = new QVBoxLayout(further);
    auto *fg = new QGridLayout;
    fc->addLayout(fg);
    // The first six fields are bytes, the last four words. Bytes have their labels in row 0 and
    // fields in row 1, words use rows 2 and 3. For i = 7 the label is "Wort 2", and label and
    // field go to column 2 of rows 2 and 3.
    for (int i = 0; i < 10; ++i) {
        further_[i] = readOnlyField(further, 72);
        further_[i]->setObjectName(QString("further%1").arg(i + 1));
        const QString label = i < 6 ? QString("Byte %1").arg(i + 1) : QString("Wort %1").arg(i - 5);
        fg->addWidget(new QLabel(label, further), i < 6 ? 0 : 2, (i < 6 ? i : i - 6) * 2);
        fg->addWidget(further_[i], i < 6 ? 1 : 3, (i < 6 ? i : i - 6) * 2);
    }
    // The fields end at column 10, so the empty column 12 takes up the spare width and they stay
    // together on the left.
    fg->setColumnStretch(12, 1);
    auto *fr = new QHBoxLayout;
    fr->addWidget(
        button(further, "lesen4eButton", "Weitere Werte lesen", [this] { c_.lesen_cmd_4e(); }));
    fr->addStretch();
    fc->addLayout(fr);
    column->addWidget(further);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(
        button(page, "clearerrorButton", "Fehler löschen", [this] { c_.kuro_clearerror(); }));
    bottom->addStretch();
    bottom->addWidget(helpButton(page, HelpTopic::Diagnostics));
    column->addStretch();
    column->addLayout(bottom);
    return page;
}

QWidget *KuroConsoleWindow::buildMeasurementPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    // The caption given here lasts only until the first refreshMeasurement(), which sets it to
    // match whether the broadcast is on.
    broadcastButton_ =
        button(page, "broadcastButton", "Messwerte ein", [this] { c_.kuro_broadcast(); });
    broadcastState_ = new QLabel(page);
    broadcastState_->setObjectName("broadcastState");
    top->addWidget(broadcastButton_);
    top->addWidget(broadcastState_);
    top->addStretch();
    top->addWidget(helpButton(page, HelpTopic::Measurement));
    column->addLayout(top);
    auto *grid = new QGridLayout;
    // Values run down in groups of five, each group taking a label column and a field column: k =
    // 7 is "Wert 8" in row 2, columns 2 and 3.
    for (int k = 0; k < kKuroValues; ++k) {
        values_[k] = readOnlyField(page, 90);
        values_[k]->setObjectName(QString("value%1").arg(k + 1));
        grid->addWidget(new QLabel(QString("Wert %1").arg(k + 1), page), k % 5, (k / 5) * 2);
        grid->addWidget(values_[k], k % 5, (k / 5) * 2 + 1);
    }
    grid->setColumnStretch(4, 1);
    column->addLayout(grid);
    column->addStretch();
    return page;
}

QWidget *KuroConsoleWindow::buildProductionPage() {
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);

    auto *device = new QGroupBox("Gerätedaten", page);
    auto *dg = new QGridLayout(device);
    firmware_ = spin(device, "firmwareField", 0, 99);
    firmware_->setReadOnly(true);
    serial_ = spin(device, "serialField", 0, 65535);
    day_ = spin(device, "dayField", 1, 31);
    month_ = spin(device, "monthField", 1, 12);
    year_ = spin(device, "yearField", 2000, 2099);
    valueA_ = spin(device, "valueAField", 0, 65535);
    valueB_ = spin(device, "valueBField", 0, 255);
    // Firmware and value B are for display only: they are read-only and are not among the values
    // passed to setDeviceData.
    valueB_->setReadOnly(true);
    const std::pair<const char *, QSpinBox *> fields[] = {
        {"Firmware", firmware_}, {"Seriennummer", serial_}, {"Tag", day_},      {"Monat", month_},
        {"Jahr", year_},         {"Wert A", valueA_},       {"Wert B", valueB_}};
    // row counts up with the fields and is used again after the loop, so the read and write
    // buttons land right below the last field.
    int row = 0;
    for (auto [label, field] : fields) {
        dg->addWidget(new QLabel(label, device), row, 0);
        dg->addWidget(field, row++, 1);
    }
    // A change in one field passes all five. During a refresh the fields are filled one by one, so
    // a signal raised then would carry the new serial number together with the old date; the
    // refreshing_ test keeps such a mix from the console.
    for (QSpinBox *s : {serial_, day_, month_, year_, valueA_})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (!refreshing_)
                c_.setDeviceData(serial_->value(), day_->value(), month_->value(), year_->value(),
                                 valueA_->value());
        });
    auto *dr = new QHBoxLayout;
    dr->addWidget(button(device, "pdreadButton", "Lesen", [this] { c_.kuro_pdread(); }));
    dr->addWidget(button(device, "pdwriteButton", "Schreiben", [this] { c_.kuro_pdwrite(); }));
    dg->addLayout(dr, row, 0, 1, 2);
    dg->setColumnStretch(2, 1);
    grid->addWidget(device, 0, 0, Qt::AlignTop);

    auto *clock = new QGroupBox("Geräteuhr", page);
    auto *cg = new QGridLayout(clock);
    hour_ = spin(clock, "hourField", 0, 23, 56);
    minute_ = spin(clock, "minuteField", 0, 59, 56);
    clockDay_ = spin(clock, "clockDayField", 1, 31, 56);
    clockMonth_ = spin(clock, "clockMonthField", 1, 12, 56);
    clockYear_ = spin(clock, "clockYearField", 2000, 2099, 72);
    cg->addWidget(new QLabel("Uhrzeit", clock), 0, 0);
    cg->addWidget(hour_, 0, 1);
    cg->addWidget(minute_, 0, 2);
    liveLed_ = new Led(clock);
    cg->addWidget(liveLed_, 0, 3);
    cg->addWidget(new QLabel("Datum", clock), 1, 0);
    cg->addWidget(clockDay_, 1, 1);
    cg->addWidget(clockMonth_, 1, 2);
    cg->addWidget(clockYear_, 1, 3);
    summer_ = new QCheckBox("Sommerzeit (Geräteuhr eine Stunde zurück)", clock);
    summer_->setObjectName("summerCheck");
    cg->addWidget(summer_, 2, 0, 1, 4);
    cg->addWidget(button(clock, "rtctimeButton", "Uhr stellen", [this] { c_.kuro_rtctime(); }), 3,
                  0, 1, 2);
    // As with the device data, one change passes the whole time and date, and the refreshing_ test
    // holds back half-filled sets.
    for (QSpinBox *s : {hour_, minute_, clockDay_, clockMonth_, clockYear_})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (!refreshing_)
                c_.setClockFields(hour_->value(), minute_->value(), clockDay_->value(),
                                  clockMonth_->value(), clockYear_->value());
        });
    connect(summer_, &QCheckBox::clicked, this, [this](bool on) { c_.setSummerTime(on); });
    cg->setColumnStretch(4, 1);
    grid->addWidget(clock, 0, 1, Qt::AlignTop);

    auto *other = new QGroupBox("Nachtabschaltung, Variante, Kalibrierung", page);
    auto *og = new QGridLayout(other);
    nightOff_ = spin(other, "nightOffField", 0, 99, 56);
    nightOn_ = spin(other, "nightOnField", 0, 99, 56);
    variant_ = spin(other, "variantField", 0, 255, 56);
    og->addWidget(new QLabel("Aus (h)", other), 0, 0);
    og->addWidget(nightOff_, 0, 1);
    og->addWidget(new QLabel("Ein (h)", other), 0, 2);
    og->addWidget(nightOn_, 0, 3);
    og->addWidget(button(other, "settimeButton", "Senden", [this] { c_.kuro_settime(); }), 0, 4);
    og->addWidget(new QLabel("Variante", other), 1, 0);
    og->addWidget(variant_, 1, 1);
    og->addWidget(button(other, "setvarianteButton", "Senden", [this] { c_.kuro_setvariante(); }),
                  1, 4);
    og->addWidget(button(other, "calibrateButton", "Kalibrieren", [this] { c_.kuro_Calibrate(); }),
                  2, 0, 1, 2);
    // Both hours are passed on together whichever one changed. Sending them is a separate step,
    // done by the button through kuro_settime.
    for (QSpinBox *s : {nightOff_, nightOn_})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (!refreshing_)
                c_.setNightTimes(nightOff_->value(), nightOn_->value());
        });
    connect(variant_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.setVariantField(v);
    });
    og->setColumnStretch(5, 1);
    grid->addWidget(other, 1, 0, 1, 2, Qt::AlignTop);
    grid->addWidget(helpButton(page, HelpTopic::Production), 3, 1,
                    Qt::AlignRight | Qt::AlignBottom);
    // The empty row 2 takes the spare height, which pushes the help button in row 3 to the bottom
    // edge.
    grid->setRowStretch(2, 1);
    return page;
}

// ---------------------------------------------------------------------------------------------

void KuroConsoleWindow::refreshPages() {
    // All four pages are refreshed, not just the visible one, so a tab is up to date when the user
    // switches to it.
    header_->refresh(c_.view, c_.link.portNumber);
    setText(status_, q(c_.view.status));
    refreshConfiguration();
    refreshDiagnostics();
    refreshMeasurement();
    refreshProduction();
}

void KuroConsoleWindow::refreshConfiguration() {
    const KuroConfigPage &p = c_.configuration;
    for (int r = 0; r < kKuroRows; ++r) {
        for (int col = 0; col < kPatternBits + kNumberBits; ++col) {
            QCheckBox *box = cells_[r][col];
            // Takes the box's state from one bit of the row: pattern 5 checks A1 and A3, and
            // number 6 checks the boxes under 2 and 4.
            const bool on = col < kPatternBits ? (p.config.pattern[r] >> col) & 1
                                               : (p.config.number[r] >> (col - kPatternBits)) & 1;
            setChecked(box, on);
            // Output boxes are enabled one by one as the record decides, while the number boxes
            // are dimmed together with the matrix.
            enable(box, col < kPatternBits ? p.cellEnabled(r, col) : !p.matrixDimmed);
        }
        // The empty style takes the yellow mark off again once the row is no longer marked.
        const QString style = p.marked[r] ? "background: #f5e050; font-weight: bold;" : "";
        styleIf(rowLabels_[r], style);
        styleIf(rowNumbers_[r], style);
        // A row number of 0 is shown as a dash.
        setText(rowNumbers_[r], p.config.number[r] ? number(p.config.number[r]) : QString("–"));
    }
    for (int k = 0; k < kNumericPairs; ++k) {
        setInt(numeric_[k], p.config.n[k]);
        enable(numeric_[k], !p.numericDimmed);
    }
    setDouble(d1_, p.config.d1);
    setDouble(d2_, p.config.d2);
    enable(d1_, !p.numericDimmed);
    enable(d2_, !p.numericDimmed);
    setText(formLabel_, q(p.formText()));
    // One type number drives all the boxes, so at most one is checked, and none when the number is
    // outside 1 to kInverterTypes.
    for (int t = 0; t < kInverterTypes; ++t)
        setChecked(types_[t], p.inverterType == t + 1);
}

void KuroConsoleWindow::refreshDiagnostics() {
    const KuroDiagnosticsPage &d = c_.diagnostics;
    for (int k = 0; k < kEventsShown; ++k) {
        setText(events_[k], q(d.events[k]));
        enable(events_[k], d.eventsRead);
    }
    setText(eventsState_, d.eventsRead ? QString() : QString("Keine Ereignisse gelesen."));
    for (int i = 0; i < 10; ++i) {
        const int v = i < 6 ? d.further.bytes[i] : d.further.words[i - 6];
        // Values that have not been read are left blank, so they cannot be mistaken for a real 0.
        setText(further_[i], d.furtherRead ? number(v) : QString());
        enable(further_[i], d.furtherRead);
    }
}

void KuroConsoleWindow::refreshMeasurement() {
    const KuroMeasurementPage &m = c_.measurement;
    const BroadcastTexts b = broadcastTexts(c_.link.broadcastOn, m);
    setText(broadcastButton_, b.button);
    setText(broadcastState_, b.state);
    for (int k = 0; k < kKuroValues; ++k) {
        // The fields stay blank until a first frame has been shown. When the values are no longer
        // live, the last ones remain readable but dimmed.
        setText(values_[k], m.framesShown > 0 ? number(m.values[k]) : QString());
        enable(values_[k], m.live);
    }
}

void KuroConsoleWindow::refreshProduction() {
    const ProductionPage &p = c_.production;
    setInt(firmware_, p.firmware);
    setInt(serial_, p.serial);
    setInt(day_, p.day);
    setInt(month_, p.month);
    setInt(year_, p.year);
    setInt(valueA_, p.valueA);
    setInt(valueB_, p.valueB);
    // The two display-only fields are dimmed until device data has been read; the fields for entry
    // are not touched, so they can be filled in without a read.
    enable(firmware_, p.deviceDataRead);
    enable(valueB_, p.deviceDataRead);
    setInt(hour_, p.clockHour);
    setInt(minute_, p.clockMinute);
    setInt(clockDay_, p.clockDay);
    setInt(clockMonth_, p.clockMonth);
    setInt(clockYear_, p.clockYear);
    lamp(liveLed_, p.liveMarker, Qt::green);
    showIf(liveLed_, p.liveMarkerVisible);
    setChecked(summer_, p.summerTime);
    setInt(nightOff_, p.nightOff);
    setInt(nightOn_, p.nightOn);
    // The variant is kept by the console itself, not in the production record.
    setInt(variant_, c_.variant);
}

} // namespace ui
