/*
 * Builds the network center's window once and from then on only redraws it. Clicks and edits go
 * straight to kamsa::NetworkCenter or its MQTT part; refresh() copies their state back into the
 * controls, so the model decides what is shown, not the widget. Values set by refresh() must not
 * come back as user input, which is why signals are blocked there or connected to clicked. The
 * MQTT part is optional and is checked for null wherever it is used. Its text is kept whole in
 * mqttText_ and cut to the label's width on each change and resize.
 */
#include "network_center.h"

#include "kamsa/production/mqtt_publishing.h"
#include "ui/widgets/colours.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr int kSlotsPerRow = 8;
// The widest values a slot shows, for its width.
const char *const kWidestTexts[] = {"Power : 3277 W (Charge)", "Energy : 99999.999 Wh",
                                    "P_MAX : Not Active", "cosPHI: 0.99(ind)", "Volt : 010_320V"};

// One line per entry, without a trailing line break; an empty list gives an empty text, which
// blanks the slot.
QString joined(const std::vector<std::string> &lines) {
    QStringList list;
    for (const auto &l : lines)
        list << QString::fromStdString(l);
    return list.join('\n');
}

} // namespace

NetworkCenterWidget::NetworkCenterWidget(kamsa::NetworkCenter &center, QWidget *parent)
    : QWidget(parent, Qt::Window), center_(center) {
    setObjectName("networkCenter");
    setWindowTitle(QString::fromLatin1(kamsa::kNetworkCenterTitle));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);

    // The data logger.
    auto *logger = new QHBoxLayout;
    logger->setSpacing(8);
    loggerSwitch_ = new QCheckBox(tr("DataLogger"), this);
    loggerSwitch_->setObjectName("loggerSwitch");
    loggerSwitch_->setToolTip(
        tr("log the slots' values to the monthly file in the working folder"));
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName("intervalField");
    interval_->setRange(0.0, kamsa::kLoggerIntervalMax);
    interval_->setDecimals(2);
    interval_->setSuffix(" s");
    // Without keyboard tracking the value is reported when the entry is finished: typing 12.5
    // would otherwise set the interval to 1 and 12 on the way.
    interval_->setKeyboardTracking(false);
    interval_->setToolTip(tr("least time between two logged lines (0: a line after each update)"));
    auto *intervalLabel = new QLabel(tr("Interval"), this);
    intervalLabel->setBuddy(interval_);
    status_ = new QLabel(this);
    status_->setObjectName("statusText");
    status_->setMinimumWidth(260);
    fileName_ = new QLabel(this);
    fileName_->setObjectName("fileNameText");
    fileName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileName_->setMinimumWidth(170);
    openFile_ = new QPushButton(tr("Open file"), this);
    openFile_->setObjectName("openFileButton");
    deleteFile_ = new QPushButton(tr("Delete file"), this);
    deleteFile_->setObjectName("deleteFileButton");
    close_ = new QPushButton(tr("Close"), this);
    close_->setObjectName("closeButton");
    logger->addWidget(loggerSwitch_);
    logger->addWidget(intervalLabel);
    logger->addWidget(interval_);
    logger->addWidget(new QLabel(tr("File:"), this));
    logger->addWidget(fileName_);
    logger->addWidget(openFile_);
    logger->addWidget(deleteFile_);
    logger->addWidget(status_, 1);
    logger->addWidget(close_);
    column->addLayout(logger);

    // Publishing to the broker of mqtt.cfg, beside the data logger.
    mqttSwitch_ = new QCheckBox(tr("MQTT"), this);
    mqttSwitch_->setObjectName("mqttSwitch");
    mqttSwitch_->setToolTip(
        tr("publish every update to the MQTT broker of mqtt.cfg in the working folder"));
    mqttState_ = new QLabel(this);
    mqttState_->setObjectName("mqttStateText");
    mqttState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The connection or why there is none, and below it the messages dropped from the full
    // queue. A long reason must not widen the window past the screen: the label keeps its
    // width, shows the start and the end of each line (what failed and why) around "...", and
    // its tooltip holds the whole text.
    mqttState_->setMinimumWidth(230);
    // Room for both lines from the start, so the row does not change its height when the second
    // line comes or goes.
    mqttState_->setMinimumHeight(2 * mqttState_->fontMetrics().lineSpacing());
    mqttState_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The place of the Close button is looked up again for each insertion, which gives the order
    // switch, state, Close. An index kept from the first call would put the state text before its
    // switch.
    logger->insertWidget(logger->indexOf(close_), mqttSwitch_);
    logger->insertWidget(logger->indexOf(close_), mqttState_, 1);
    // Decided once, here: the MQTT part has to be attached to the network center before this
    // window is made, or the switch stays disabled.
    mqttSwitch_->setEnabled(center_.mqtt != nullptr);

    // The slots: a label above the values of each device.
    QFont valueFont = font();
    // One point smaller than the window's font but not below 7: 9 becomes 8, while 7.5 becomes 7.
    // A font sized in pixels reports -1 points and also ends up at 7.
    valueFont.setPointSizeF(std::max(7.0, valueFont.pointSizeF() - 1.0));
    const QFontMetrics fm(valueFont);
    int width = 0;
    for (const char *t : kWidestTexts)
        width = std::max(width, fm.horizontalAdvance(QString::fromLatin1(t)));
    // The label's side margins take 6 of these 10 pixels, the rest is slack.
    width += 10;
    // One text line per entry; of the 6 extra pixels the label's top and bottom margins take 4.
    const int height = kamsa::kNetworkEntries * fm.lineSpacing() + 6;

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (int slot = 0; slot < kamsa::kNetworkSlots; ++slot) {
        auto *box = new QFrame(this);
        box->setFrameShape(QFrame::StyledPanel);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(2, 2, 2, 2);
        inner->setSpacing(1);
        auto *label = new QLabel(box);
        label->setObjectName(QStringLiteral("slotLabel%1").arg(slot));
        label->setAlignment(Qt::AlignCenter);
        auto *values = new QLabel(box);
        values->setObjectName(QStringLiteral("slotValues%1").arg(slot));
        values->setFont(valueFont);
        values->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A fixed size keeps the grid still while the values change. A text wider than all of
        // kWidestTexts would be cut off, so a new or longer kind of value belongs in that list.
        values->setFixedSize(width, height);
        values->setContentsMargins(3, 2, 3, 2);
        inner->addWidget(label);
        inner->addWidget(values);
        // Slots fill the grid row by row: slot 19 goes to row 2, column 3, both counted from 0.
        grid->addWidget(box, slot / kSlotsPerRow, slot % kSlotsPerRow);
        labels_[static_cast<size_t>(slot)] = label;
        values_[static_cast<size_t>(slot)] = values;
    }
    // The first refresh() then sees a changed colour and styles the label, provided that no slot
    // uses this value as its colour.
    shownColours_.fill(0xFFFFFFFFu); // none shown yet
    column->addLayout(grid);

    // clicked comes from the user only, not from setChecked(), so refresh() can set the switch
    // without switching the logger again.
    connect(loggerSwitch_, &QCheckBox::clicked, this, [this](bool on) { center_.setLogger(on); });
    // valueChanged also fires when the program sets the value; refresh() has to block it.
    connect(interval_, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { center_.setInterval(v); });
    connect(openFile_, &QPushButton::clicked, this, [this] { center_.opendlfile(); });
    connect(deleteFile_, &QPushButton::clicked, this, [this] { center_.deldlfile(); });
    connect(close_, &QPushButton::clicked, this, [this] { center_.closenetwork(); });
    connect(mqttSwitch_, &QCheckBox::clicked, this, [this](bool on) {
        if (center_.mqtt)
            center_.mqtt->setOn(on);
        // The click has already flipped the box. Redrawing at once puts it back to what the MQTT
        // part says, should the request not have been taken.
        refresh();
    });
    refresh();
}

// Reads the state and changes nothing in the network center, so it may be called at any time and
// as often as wanted. Style sheets are set only when they differ, because restyling is costly.
void NetworkCenterWidget::refresh() {
    const auto &c = center_.ctl;
    for (size_t k = 0; k < labels_.size(); ++k) {
        const kamsa::NetworkSlot &s = c.deviceSlots[k];
        labels_[k]->setText(QString::fromStdString(s.label));
        if (shownColours_[k] != s.labelColour) {
            shownColours_[k] = s.labelColour;
            labels_[k]->setStyleSheet(
                QStringLiteral("background: %1; color: black; padding: 1px 4px;")
                    .arg(rgbColour(s.labelColour).name()));
        }
        values_[k]->setText(joined(s.values));
        // A dimmed slot's values are greyed out: they are not the device's present ones.
        values_[k]->setEnabled(!s.dimmed);
    }
    if (loggerSwitch_->isChecked() != c.loggerOn) {
        const QSignalBlocker block(loggerSwitch_);
        loggerSwitch_->setChecked(c.loggerOn);
    }
    // A field with the focus is left alone so that a redraw does not overwrite what is being
    // typed. An interval with more than two decimals, such as 0.125, never equals the rounded
    // field and is set again each time; with the signals blocked the rounded value does not reach
    // setInterval().
    if (!interval_->hasFocus() && interval_->value() != c.interval) {
        const QSignalBlocker block(interval_);
        interval_->setValue(c.interval);
    }
    status_->setText(QString::fromStdString(c.statusText));
    fileName_->setText(QString::fromStdString(c.fileNameText));

    if (const kamsa::MqttPublishing *mqtt = center_.mqtt) {
        const kamsa::MqttControls &m = mqtt->ctl;
        if (mqttSwitch_->isChecked() != m.on) {
            const QSignalBlocker block(mqttSwitch_);
            mqttSwitch_->setChecked(m.on);
        }
        QString text = QString::fromStdString(m.stateText);
        // The second line: the dropped count, and while the broker is away when it is tried
        // again, so that the first line keeps its room for why.
        if (m.on)
            text += QLatin1Char('\n') + tr("%1 dropped").arg(static_cast<qulonglong>(m.dropped));
        // A negative retryIn means that there is no attempt to announce. With 3 dropped and 5
        // seconds left the line reads "3 dropped, next attempt in 5 s".
        if (m.on && m.retryIn >= 0)
            text += tr(", next attempt in %1 s").arg(m.retryIn);
        // Compared with the whole text, since the label's own text may be cut and would then
        // differ every time.
        if (text != mqttText_) {
            mqttText_ = text;
            showMqttText();
        }
        const QString style = m.fault ? QStringLiteral("color: #c00000;") : QString();
        if (mqttState_->styleSheet() != style)
            mqttState_->setStyleSheet(style);
    }
}

// Each line is cut by itself, so a long reason does not cost the dropped count its room. It starts
// from mqttText_ every time, which lets a wider label show more again.
void NetworkCenterWidget::showMqttText() {
    mqttState_->setToolTip(mqttText_);
    QStringList lines = mqttText_.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = mqttState_->fontMetrics().elidedText(line, Qt::ElideMiddle, mqttState_->width());
    mqttState_->setText(lines.join(QLatin1Char('\n')));
}

void NetworkCenterWidget::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    showMqttText();
}

// Does nothing when the window has no screen. The frame is measured rather than the widget, so the
// title bar and borders count too.
void NetworkCenterWidget::keepOnScreen() {
    QScreen *s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = pos();
    // The shift is limited by the room above: with the bottom 21 pixels too low and the top 50
    // below the screen's top it moves up 21, but with only 10 above it moves 10. A window too tall
    // for the screen thus keeps its title bar in view and runs over at the bottom.
    if (frame.bottom() > avail.bottom())
        to.ry() -= std::min(frame.bottom() - avail.bottom(), frame.top() - avail.top());
    if (frame.right() > avail.right())
        to.rx() -= std::min(frame.right() - avail.right(), frame.left() - avail.left());
    if (to != pos())
        move(to);
}

void NetworkCenterWidget::closeEvent(QCloseEvent *e) {
    // The window's own close button closes the network center like its Close button.
    center_.closenetwork();
    // Accepting lets Qt hide the window; the widget itself lives on and can be shown again.
    e->accept();
}

} // namespace ui
