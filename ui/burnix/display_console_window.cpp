/*
 * Window of the display console: display test, backlight, sensor and heater, device values and the
 * RS485 monitor on a single page. The constructor builds the widgets and wires each one to a
 * console method; refreshContents() writes the console's view, page and link data back into them.
 * Edits therefore make a round trip, and what the fields show in the end is the console's state.
 * Signals that also fire on programmatic changes are guarded by refreshing_, while checkboxes use
 * clicked, which fires for the user only. The monitor's trace is embedded here instead of having a
 * window of its own.
 */
#include "display_console_window.h"

#include "console_widgets.h"
#include "ui/widgets/led.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ui {

using namespace bz::con;
using namespace cw;

DisplayConsoleWindow::DisplayConsoleWindow(DisplayConsole &console, QWidget *parent)
    : ConsoleWindow(console, parent), c_(console) {
    setObjectName("displayConsoleWindow");
    auto *column = new QVBoxLayout(this);

    // --- header ---
    header_ = new ConsoleHeader([this] { c_.dispconnect(); }, this);
    // ConsoleHeader creates this button itself, so it has to be registered by hand to be dimmed
    // during an operation.
    addOperationControl(header_->connectButton());
    QHBoxLayout *header = header_->row();
    header->addWidget(
        button(this, "dispresetButton", "Neustart in den Bootloader", [this] { c_.dispreset(); }));
    header->addWidget(
        button(this, "dispfwupdateButton", "Update ...", [this] { c_.dispfwupdate(); }));
    header->addWidget(quitButton(this));
    column->addWidget(header_);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;

    // --- display test ---
    auto *test = new QGroupBox("Displaytest", this);
    auto *tg = new QGridLayout(test);
    testButton_ = button(test, "displaytestButton", "Test ein", [this] { c_.displaytest(); });
    pattern_ = new QComboBox(test);
    pattern_->setObjectName("patternField");
    // The position in this list is the pattern number handed to para_displaytest() and compared
    // with page.testPattern, so entries must keep their order.
    pattern_->addItems({"0: Pixeltest", "1: ABCDEFGH / 12345678", "2: IJKLMNOP / QRSTUVWX",
                        "3: abcdefgh / Sonderzeichen"});
    option_ = new QCheckBox("Option", test);
    option_->setObjectName("optionCheck");
    optionLed_ = new Led(test);
    tg->addWidget(testButton_, 0, 0);
    tg->addWidget(pattern_, 0, 1, 1, 2);
    tg->addWidget(option_, 1, 1);
    tg->addWidget(optionLed_, 1, 2, Qt::AlignLeft);
    auto *lcd = new QFrame(test);
    lcd->setFrameShape(QFrame::Box);
    lcd->setStyleSheet("background: #9fc27a; color: #102010;");
    lcd->setFixedSize(240, 80);
    auto *lcdColumn = new QVBoxLayout(lcd);
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPointSize(15);
    preview1_ = new QLabel(lcd);
    preview1_->setObjectName("preview1");
    preview2_ = new QLabel(lcd);
    preview2_->setObjectName("preview2");
    for (QLabel *l : {preview1_, preview2_}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignCenter);
        lcdColumn->addWidget(l);
    }
    tg->addWidget(lcd, 2, 0, 1, 3, Qt::AlignLeft);
    // One handler serves both controls and passes pattern and option together, as the console
    // takes them in one call. It is connected after addItems(), whose first item already changes
    // the current index.
    auto patternChanged = [this] {
        if (!refreshing_)
            c_.para_displaytest(pattern_->currentIndex(), option_->isChecked());
    };
    connect(pattern_, &QComboBox::currentIndexChanged, this, patternChanged);
    connect(option_, &QCheckBox::clicked, this, patternChanged);
    // The base class switches these two by the busy state alone; refreshContents() then also
    // requires the test to be on.
    addOperationControl(pattern_);
    addOperationControl(option_);
    left->addWidget(test);

    // --- backlight ---
    auto *light = new QGroupBox("Hintergrundbeleuchtung", this);
    auto *lg = new QGridLayout(light);
    backlightSwitch_ = new QCheckBox("Ein", light);
    backlightSwitch_->setObjectName("backlightSwitch");
    backlight_ = new QSpinBox(light);
    backlight_->setObjectName("backlightField");
    // The spin box limits whatever it is given to this range. A page value outside it would never
    // match the field, and refresh would set it again each time.
    backlight_->setRange(0, kBacklightMax);
    // Without this, typing 120 would report 1, 12 and 120 one after the other and set three
    // brightness levels. Now the value is reported on Enter, on loss of focus or on a step.
    backlight_->setKeyboardTracking(false);
    backlightMode_ = new QLabel(light);
    backlightMode_->setObjectName("backlightMode");
    lg->addWidget(backlightSwitch_, 0, 0);
    lg->addWidget(button(light, "knobminusButton", "−", [this] { c_.knobminus(); }), 0, 1);
    lg->addWidget(backlight_, 0, 2);
    lg->addWidget(button(light, "knobplusButton", "+", [this] { c_.knobplus(); }), 0, 3);
    lg->addWidget(button(light, "setmaxpwmButton", "Maximum", [this] { c_.setmaxpwm(); }), 0, 4);
    lg->addWidget(backlightMode_, 1, 0, 1, 5);
    connect(backlightSwitch_, &QCheckBox::clicked, this, [this](bool on) { c_.onoffpwm(on); });
    // refreshContents() also changes this field, for instance after the plus and minus buttons, so
    // the guard keeps such a value from going out again through pwmknob().
    connect(backlight_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            c_.pwmknob(v);
    });
    addOperationControl(backlightSwitch_);
    addOperationControl(backlight_);
    left->addWidget(light);

    // --- sensor and heater ---
    auto *sensor = new QGroupBox("Temperatursensor und Heizung", this);
    auto *sg = new QHBoxLayout(sensor);
    sg->addWidget(button(sensor, "readntcButton", "Sensor lesen", [this] { c_.readntc(); }));
    sensor_ = new QLabel(sensor);
    sensor_->setObjectName("sensorText");
    sensor_->setMinimumWidth(80);
    sg->addWidget(sensor_);
    heater_ = new QCheckBox("Heizung ein", sensor);
    heater_->setObjectName("heaterCheck");
    connect(heater_, &QCheckBox::clicked, this, [this](bool on) { c_.heateronoff(on); });
    addOperationControl(heater_);
    sg->addStretch();
    sg->addWidget(heater_);
    left->addWidget(sensor);

    // --- device values ---
    auto *device = new QGroupBox("Gerätedaten des Displays", this);
    auto *dg = new QGridLayout(device);
    // Values fill the grid downwards, four to a column pair, label left and field right. For i = 5
    // the label reads "Wert 6" and sits in row 1, column 2, with its field in column 3. Rows end
    // at 3, which leaves row 4 for the buttons.
    for (int i = 0; i < kDisplayValues; ++i) {
        auto *s = new QSpinBox(device);
        s->setObjectName(QString("displayValue%1").arg(i + 1));
        s->setRange(0, displayValueMax(i));
        s->setKeyboardTracking(false);
        s->setMinimumWidth(80);
        // Values from index kDisplayWritableValues on are for display only: their fields take no
        // input and get no change handler below.
        if (i >= kDisplayWritableValues)
            s->setReadOnly(true);
        values_[i] = s;
        dg->addWidget(new QLabel(QString("Wert %1%2")
                                     .arg(i + 1)
                                     .arg(i >= kDisplayWritableValues ? " (nur lesen)" : ""),
                                 device),
                      i % 4, (i / 4) * 2);
        dg->addWidget(s, i % 4, (i / 4) * 2 + 1);
        if (i < kDisplayWritableValues)
            connect(s, &QSpinBox::valueChanged, this, [this] {
                if (refreshing_)
                    return;
                // One edited field sends the whole writable set, read from the widgets, so the
                // console gets a consistent array. The edit alone does not call disppdwrite();
                // that is left to the button "Schreiben".
                std::array<int, kDisplayWritableValues> v{};
                for (int k = 0; k < kDisplayWritableValues; ++k)
                    v[k] = values_[k]->value();
                c_.setDeviceValues(v);
            });
    }
    dg->addWidget(button(device, "disppdreadButton", "Lesen", [this] { c_.disppdread(); }), 4, 0);
    writeButton_ = button(device, "disppdwriteButton", "Schreiben", [this] { c_.disppdwrite(); });
    dg->addWidget(writeButton_, 4, 1);
    left->addWidget(device);
    left->addStretch();
    body->addLayout(left);

    // --- monitor ---
    auto *monitor = new QGroupBox("RS485-Monitor", this);
    auto *mg = new QVBoxLayout(monitor);
    monitor_ = new QCheckBox("Monitor ein (Verkehr zwischen Display und Wechselrichter)", monitor);
    monitor_->setObjectName("monitorCheck");
    connect(monitor_, &QCheckBox::clicked, this, [this](bool on) { c_.setMonitor(on); });
    mg->addWidget(monitor_);
    // The panel keeps a reference to the console's trace and is refreshed with the window's
    // contents, whether or not the monitor is on.
    trace_ = new TracePanel(c_.trace, monitor);
    mg->addWidget(trace_, 1);
    body->addWidget(monitor, 1);
    column->addLayout(body, 1);

    status_ = new QLabel(this);
    status_->setObjectName("statusLine");
    status_->setStyleSheet("color: #333;");
    column->addWidget(status_);
    resize(1180, 640);
    // This must stay last, since refreshContents() uses every widget built above. The base
    // constructor could not do it, because there the virtual call would not yet reach this class.
    // It also shows the window if the view already says so.
    refresh();
}

DisplayConsoleWindow::~DisplayConsoleWindow() = default;

void DisplayConsoleWindow::refreshContents() {
    const ConsoleView &v = c_.view;
    const DisplayPage &p = c_.page;
    header_->refresh(v, c_.link.portNumber);

    // The caption names what the next press will do, so it is the opposite of the current state.
    setText(testButton_, p.testOn ? "Test aus" : "Test ein");
    if (pattern_->currentIndex() != p.testPattern)
        pattern_->setCurrentIndex(p.testPattern);
    setChecked(option_, p.testOption);
    // With the test off and no operation running, the base class has just enabled both controls,
    // and these lines disable them again. They depend on running after that loop.
    enable(pattern_, p.testOn && !v.busy);
    enable(option_, p.testOn && !v.busy);
    lamp(optionLed_, p.testOption, QColor(220, 30, 30));
    setText(preview1_, q(p.preview1));
    setText(preview2_, q(p.preview2));

    setChecked(backlightSwitch_, p.backlightSwitch);
    setInt(backlight_, p.backlight);
    setText(backlightMode_, backlightModeText(p.backlightMode));

    // The voltage is shown with two decimals, so 1.234 reads "1.23 V". The label stays grey until
    // page.sensorRead is set, which marks the number as not yet measured.
    setText(sensor_, QString::number(p.sensorVolts, 'f', 2) + " V");
    enable(sensor_, p.sensorRead);
    setChecked(heater_, p.heaterOn);

    for (int i = 0; i < kDisplayValues; ++i) {
        setInt(values_[i], p.values[i]);
        // Read-only fields are grey until the values have been read. Writable ones are left alone
        // here, so they can be filled in before any reading.
        if (i >= kDisplayWritableValues)
            enable(values_[i], p.valuesRead);
    }
    // Writing needs both the release by calibrationEnabled and an idle console.
    enable(writeButton_, p.calibrationEnabled && !v.busy);
    setChecked(monitor_, p.monitorOn);
    setText(status_, q(v.status));
    trace_->refresh();
}

} // namespace ui
