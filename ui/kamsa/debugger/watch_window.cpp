/*
 * Shows debugger entries in a window of cells, each made of a name label, a read-only display and
 * a companion slider. rebuild() compares the generation number of the debugger's watch state with
 * the one it last built, and creates the cells anew when they differ. showValues() then fills the
 * existing cells from the debugger's list and can run often, since it creates no widgets. Cell i
 * is the same index in the three widget vectors, the layout's cells, the companion values and the
 * list, so these must stay in step.
 */
#include "watch_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

namespace ui {

namespace {
constexpr int kLabelHeight = 16;
const char *kLabelStyle = "background: rgb(192,192,192); padding-left: 2px;";
} // namespace

WatchWindow::WatchWindow(kamsa::dbg::Debugger &dbg, QWidget *parent)
    : QWidget(parent, Qt::Window), dbg_(dbg), startStop_(new QPushButton("Start / Stop", this)) {
    setObjectName("watchWindow");
    setWindowTitle("Watch Window");
    startStop_->setObjectName("watchStartStop");
    startStop_->setGeometry(5, 2, 110, 20);
    startStop_->setToolTip("start or stop the measurement; the window's position is kept");
    // The window's current top and left go along with the call, read at the moment of the click.
    connect(startStop_, &QPushButton::clicked, this,
            [this] { dbg_.rwzrt(geometry().top(), geometry().left()); });
    // A provisional size; rebuild() fixes the real one from the layout.
    resize(kamsa::dbg::kWatchColumnWidth, 100);
}

// Deleting a child widget takes it out of its parent, and deleting a slider ends its connection
// too. The vectors must be emptied as well, or showValues() and the accessors would use dangling
// pointers.
void WatchWindow::clearCells() {
    for (auto *w : labels_)
        delete w;
    for (auto *w : displays_)
        delete w;
    for (auto *w : companions_)
        delete w;
    labels_.clear();
    displays_.clear();
    companions_.clear();
}

// An unchanged generation costs just a refill and a show or hide; a changed one replaces all
// cells. Visibility follows created and open in both cases.
void WatchWindow::rebuild() {
    const auto &w = dbg_.watch;
    startStop_->setVisible(static_cast<bool>(dbg_.Measurement_ON_OFF));
    // builtGeneration_ starts at -1, so a generation counted from 0 upwards leads to a build on
    // the first call.
    if (builtGeneration_ == w.generation) {
        showValues();
        setVisible(w.created && w.open);
        return;
    }
    builtGeneration_ = w.generation;
    clearCells();
    const auto &o = dbg_.options;
    QFont font = this->font();
    font.setPointSize(o.fontSize);
    font.setBold(o.bold);
    // The cap is 70 - 16 - 4 = 50 pixels. A font 20 pixels high gives a display of 28, while one
    // of 60 is held at 50.
    const int displayHeight = std::min(70 - kLabelHeight - 4, QFontMetrics(font).height() + 8);
    for (size_t i = 0; i < w.layout.cells.size(); ++i) {
        const auto &place = w.layout.cells[i];
        auto *label = new QLabel(this);
        label->setStyleSheet(kLabelStyle);
        // The label may use the whole column beside the companion, however narrow the display.
        label->setGeometry(place.displayLeft, place.top - kLabelHeight,
                           std::max(o.displayWidth, kamsa::dbg::kWatchColumnWidth - 25),
                           kLabelHeight);
        auto *display = new QLineEdit(this);
        display->setObjectName(QString("watchDisplay%1").arg(i));
        display->setReadOnly(true);
        display->setFocusPolicy(Qt::NoFocus);
        display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        display->setFont(font);
        display->setGeometry(place.displayLeft, place.top, o.displayWidth, displayHeight);
        auto *companion = new QSlider(Qt::Vertical, this);
        companion->setRange(0, 255);
        companion->setGeometry(place.companionLeft, place.top - kLabelHeight, 12,
                               displayHeight + kLabelHeight);
        // Set before the connect, so filling the slider does not write back. A cell without a
        // stored companion value starts at 0.
        companion->setValue(i < w.companions.size() ? w.companions[i] : 0);
        companion->setToolTip("companion value sent with this cell's load frames: 0");
        // i is captured by value and names the cell for as long as the slider exists. The size
        // check covers a companions vector that is shorter than the number of cells.
        connect(companion, &QSlider::valueChanged, this, [this, i, companion](int v) {
            if (i < dbg_.watch.companions.size())
                dbg_.watch.companions[i] = v;
            companion->setToolTip(
                QString("companion value sent with this cell's load frames: %1").arg(v));
        });
        // Children added to a window that is already visible stay hidden until shown explicitly.
        for (QWidget *c : std::initializer_list<QWidget *>{label, display, companion})
            c->show();
        labels_.push_back(label);
        displays_.push_back(display);
        companions_.push_back(companion);
    }
    setFixedSize(w.layout.width, w.layout.height);
    // Where the options say, but never off the screen.
    QRect want(o.watchLeft, o.watchTop, w.layout.width, w.layout.height);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // Right and bottom are limited first, left and top last, so a window larger than the
        // screen keeps its top left corner in view. With a screen of 0 to 1919, a window 400 wide
        // wanted at 1800 would end at 2199; it is moved to end at 1919 and so starts at 1520.
        const QRect avail = s->availableGeometry();
        want.moveRight(std::min(want.right(), avail.right()));
        want.moveBottom(std::min(want.bottom(), avail.bottom() - 30));
        want.moveLeft(std::max(want.left(), avail.left()));
        want.moveTop(std::max(want.top(), avail.top()));
    }
    move(want.topLeft());
    showValues();
    setVisible(w.created && w.open);
}

// Cells and entries need not match in number: surplus cells are blanked, and entries beyond the
// last cell are not shown.
void WatchWindow::showValues() {
    for (size_t i = 0; i < displays_.size(); ++i) {
        QLineEdit *d = displays_[i];
        if (i >= dbg_.list.size()) {
            labels_[i]->clear();
            d->clear();
            // Keeps the property in step with the grey style set next, so a stale entry arriving
            // in this cell later needs no new style, and a live one gets it.
            d->setProperty("live", false);
            d->setStyleSheet("background: rgb(255,255,0); color: rgb(128,128,128);");
            continue;
        }
        const auto &e = dbg_.list[i];
        const QString name = QString::fromStdString(kamsa::dbg::fgGetLabelFromIndex(e.name));
        labels_[i]->setText(name);
        labels_[i]->setToolTip(name);
        // The value text only decides whether there is something to show; what is shown is
        // formatted from number and decimals.
        d->setText(e.value.empty()
                       ? QString()
                       : QString::fromStdString(kamsa::dbg::formatValue(e.number, e.decimals)));
        // A value that no longer comes from the device is shown grey. Style sheets are costly:
        // set only when the state changes (values change many times a second).
        if (d->property("live").toBool() != e.live || !d->property("live").isValid()) {
            // Reached on a change and also on a new cell: an unset property reads as false, which
            // would equal a stale entry, so the isValid() test makes sure the first style is set.
            d->setProperty("live", e.live);
            d->setStyleSheet(e.live ? "background: rgb(255,255,0); color: black;"
                                    : "background: rgb(255,255,0); color: rgb(128,128,128);");
        }
    }
}

// The event is ignored so that the debugger decides: the window is hidden once rebuild() finds the
// watch state not open.
void WatchWindow::closeEvent(QCloseEvent *e) {
    e->ignore();
    dbg_.CloseWatchWindow();
}

} // namespace ui
