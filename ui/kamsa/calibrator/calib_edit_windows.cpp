/*
 * Draws one top-level window per entry of the calibrator's window registry and sends the edits
 * made in it back to the calibrator. build() lays out the number fields once, by window kind, and
 * refresh() then copies values, limits and styles from the core into them. A changed field goes
 * through commit(), which writes to the core and ends in refresh() again, with updating_ breaking
 * the loop. The host maps registered windows to widgets, and its sync() makes those widgets follow
 * the core's visible flags. Widgets hold references into the registry, so discardAll() drops them
 * when a set is discarded.
 */
#include "calib_edit_windows.h"

#include "ui/widgets/colours.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace cal = kamsa::cal;

namespace {

constexpr int kMargin = 10;
constexpr int kFieldWidth = 86;
constexpr int kParameterFieldWidth = 80;
constexpr int kFieldHeight = 24;
constexpr int kTextColumn = 140; // room for "X=name[n]" left of the rows
constexpr int kGridPitch = 28;   // rows of a map's grid
// The largest window; beyond it the window scrolls.
constexpr int kMaxWidth = 1300;
constexpr int kMaxHeight = 680;

QLabel *blueBold(QLabel *l) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

} // namespace

CalibEditWindow::CalibEditWindow(cal::Calibrator &c, cal::CalibWindow &w, QWidget *parent)
    : QWidget(parent, Qt::Window), cal_(c), window_(w) {
    setObjectName(w.kind == cal::WindowKind::Parameter ? "parameterWindow" : "itemWindow");
    setWindowTitle(w.kind == cal::WindowKind::Parameter ? tr("Parameters")
                                                        : QString::fromStdString(w.title));
    // build() creates the fields without values and fills fields_, which refresh() walks, so the
    // two calls cannot be swapped.
    build();
    refresh();
}

bool CalibEditWindow::eventFilter(QObject *watched, QEvent *e) {
    // A field's own Ctrl+A (select all) would swallow the group edit: leave the key to the
    // window's shortcut.
    if (e->type() == QEvent::ShortcutOverride) {
        // Returning true stops the event before the field can accept it, and Qt matches an
        // unaccepted override against the window's shortcuts. The modifiers must be exactly Ctrl,
        // so Ctrl+Shift+A passes through.
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_A && k->modifiers() == Qt::ControlModifier)
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

QLabel *CalibEditWindow::addText(QWidget *canvas, const QString &text, int x, int y, int w) {
    auto *l = new QLabel(text, canvas);
    l->setGeometry(x, y, w, kFieldHeight);
    return l;
}

// Creates the spin box for window_.fields[index] as a child of the canvas, which owns it. The
// index is captured by value in both connections, so edits and right clicks keep naming the same
// core field.
QDoubleSpinBox *CalibEditWindow::addField(QWidget *canvas, size_t index, int x, int y) {
    auto *f = new QDoubleSpinBox(canvas);
    f->setObjectName(QString::fromStdString(window_.fields[index].label));
    f->setGeometry(x, y,
                   window_.kind == cal::WindowKind::Parameter ? kParameterFieldWidth : kFieldWidth,
                   kFieldHeight);
    f->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without this, valueChanged would fire for every typed digit, and commit() would write 1, 12
    // and 125 on the way to 125.
    f->setKeyboardTracking(false);
    f->setToolTip(QString::fromStdString(window_.fields[index].label));
    f->setContextMenuPolicy(Qt::CustomContextMenu);
    f->installEventFilter(this);
    connect(f, &QDoubleSpinBox::valueChanged, this, [this, index] { commit(index); });
    connect(f, &QWidget::customContextMenuRequested, this,
            [this, index] { cal_.Get_control_Details(window_, index); });
    // refresh() and commit() find the spin box by the index of its core field, so fields have to
    // be added in index order.
    fields_.push_back(f);
    return f;
}

void CalibEditWindow::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget;
    const auto &w = window_;
    int width = 0, height = 0;
    if (w.kind == cal::WindowKind::Parameter) {
        for (size_t i = 0; i < w.fields.size(); ++i) {
            const cal::Position p = cal::parameterPosition(static_cast<int>(i));
            const int x = kMargin + p.column * cal::kParameterColumnPitch;
            const int y = kMargin + p.row * cal::kParameterRowPitch;
            addField(canvas, i, x, y);
            addText(canvas, QString::fromStdString(w.itemLabels[i]), x, y + kFieldHeight,
                    cal::kParameterColumnPitch - 4);
            // The unit starts 2 pixels right of the field and ends 4 pixels before the next
            // column, just where the label below it ends: 80 + 2 + (pitch - 86) = pitch - 4.
            addText(canvas, QString::fromStdString(w.units[i]), x + kParameterFieldWidth + 2, y,
                    cal::kParameterColumnPitch - kParameterFieldWidth - 6);
        }
        width = 2 * kMargin + cal::parameterColumns(static_cast<int>(w.fields.size())) *
                                  cal::kParameterColumnPitch;
        // The height is that of a full column even when fewer parameters are shown; only the width
        // follows their number.
        height = 2 * kMargin + cal::kParametersPerColumn * cal::kParameterRowPitch;
    } else if (w.kind == cal::WindowKind::Curve) {
        blueBold(addText(canvas, QString::fromStdString(w.longName), kMargin, 6, 600));
        // Indexed by series number, 1 for the X row and 2 for the Y row; entry 0 only keeps the
        // indices aligned.
        const int rowY[3] = {0, 40, 100};
        int n[3] = {0, 0, 0};
        for (size_t i = 0; i < w.fields.size(); ++i) {
            const int s = w.fields[i].series;
            if (s < 1 || s > 2)
                continue;
            addField(canvas, i, kTextColumn + n[s] * cal::kElementPitch, rowY[s]);
            ++n[s];
        }
        addText(canvas, QString::fromStdString(cal::curveXText(w)), kMargin, rowY[1],
                kTextColumn - kMargin);
        addText(canvas, QString::fromStdString(cal::curveYText(w)), kMargin, rowY[2],
                kTextColumn - kMargin);
        // n[s] now holds the number of fields in the row, so the unit lands in the slot right
        // after the last one.
        for (int s = 1; s <= 2; ++s)
            addText(canvas, QString::fromStdString(w.unit[s]),
                    kTextColumn + n[s] * cal::kElementPitch, rowY[s], 60);
        // The longer row sets the width, plus the 60 pixels its unit takes; the dashed line is
        // scaled to the same width.
        const int cols = std::max(n[1], n[2]);
        const int rowEnd = kTextColumn + cols * cal::kElementPitch + 60;
        addText(canvas, QString(rowEnd / 7, QLatin1Char('-')), kMargin, 70, rowEnd);
        auto *help = addText(canvas, cal::kWindowHelpText, kMargin, 135, 400);
        help->setEnabled(!w.locked);
        width = rowEnd + kMargin;
        height = 170;
    } else {
        blueBold(addText(canvas, QString::fromStdString(cal::mapHeaderText(w)), kMargin, 6, 700));
        // At least one row is assumed, so a map with a zero count for its second axis still gets a
        // grid of usable height.
        const int ny = std::max(1, w.count[2]);
        const int gridTop = 70;
        int nx = 0, iy = 0, k = 0;
        for (size_t i = 0; i < w.fields.size(); ++i) {
            const int s = w.fields[i].series;
            if (s == 1) {
                addField(canvas, i, kTextColumn + nx++ * cal::kElementPitch, 36);
            } else if (s == 2) {
                // The second axis runs down the left side: x = 40 plus the 86 pixel field ends at
                // 126, clear of the grid that starts at 140.
                addField(canvas, i, kMargin + 30, gridTop + iy++ * kGridPitch);
            } else if (s == 3) {
                // k counts only the series 3 values, so the axis fields stored in the same list do
                // not shift the grid positions.
                const cal::Position p = cal::mapValuePosition(k++, ny);
                addField(canvas, i, kTextColumn + p.column * cal::kElementPitch,
                         gridTop + p.row * kGridPitch);
            }
        }
        // With three rows this gives 70 + 3 * 28 + 8 = 162 for the help line and a canvas height
        // of 202.
        const int bottom = gridTop + ny * kGridPitch + 8;
        auto *help = addText(canvas, cal::kWindowHelpText, kMargin, bottom, 400);
        help->setEnabled(!w.locked);
        width = kTextColumn + std::max(1, nx) * cal::kElementPitch + kMargin + 200;
        height = bottom + 40;
    }
    canvas->setMinimumSize(width, height);
    scroll->setWidget(canvas);
    outer->addWidget(scroll);
    resize(std::min(width + 20, kMaxWidth), std::min(height + 20, kMaxHeight));

    if (w.kind != cal::WindowKind::Parameter) {
        // Ctrl+W writes the window, Ctrl+R reads it, Ctrl+A edits a whole series; a locked
        // item's window takes none of them.
        const struct {
            QKeySequence key;
            std::function<void()> run;
        } keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_W), [this] { cal_.controlw(window_); }},
            {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { cal_.controlr(window_); }},
            {QKeySequence(Qt::CTRL | Qt::Key_A), [this] { cal_.controla(window_); }},
        };
        for (const auto &k : keys) {
            auto *s = new QShortcut(k.key, this);
            s->setContext(Qt::WindowShortcut);
            // The lock is read once, when the window is built; refresh() does not touch the
            // shortcuts.
            s->setEnabled(!w.locked);
            // The connection stores its own copy of k.run, so the local table may go out of scope
            // after build().
            connect(s, &QShortcut::activated, this, k.run);
        }
    }
}

void CalibEditWindow::refresh() {
    // The setters below can emit valueChanged, which leads to commit(); the flag keeps a mere
    // redraw from being written back as an edit.
    updating_ = true;
    for (size_t i = 0; i < fields_.size() && i < window_.fields.size(); ++i) {
        const cal::ValueField &v = window_.fields[i];
        QDoubleSpinBox *f = fields_[i];
        // Decimals and range come before the value because the spin box rounds and clamps what it
        // is given. With Qt's defaults of two decimals and a maximum of 99.99, a value of 250 set
        // first would become 99.99.
        f->setDecimals(v.precision);
        f->setRange(v.min, v.max);
        // A step that is zero, negative, infinite or NaN is replaced by 1.
        f->setSingleStep(v.increment > 0 && std::isfinite(v.increment) ? v.increment : 1);
        f->setValue(v.value);
        f->setEnabled(v.enabled);
        QFont font = f->font();
        font.setBold(v.style.bold);
        font.setItalic(v.style.italic);
        f->setFont(font);
        QPalette p = f->palette();
        p.setColor(QPalette::Base, rgbColour(v.background));
        p.setColor(QPalette::Text, rgbColour(v.style.colour));
        f->setPalette(p);
    }
    updating_ = false;
}

void CalibEditWindow::commit(size_t index) {
    if (updating_ || index >= window_.fields.size())
        return;
    window_.fields[index].set(fields_[index]->value());
    if (window_.kind == cal::WindowKind::Parameter) {
        cal_.writePara(window_.fields[index]);
        // The table row of this field, not only the first one naming the variable.
        if (index < window_.rows.size())
            cal_.items[static_cast<size_t>(window_.rows[index])].data1 =
                window_.fields[index].text();
    } else {
        cal_.writeArray(window_, index);
    }
    // Shows what the core holds after the write, which may differ from what was typed, along with
    // any changed style.
    refresh();
}

void CalibEditWindow::closeEvent(QCloseEvent *e) {
    // The core is told first, so that the next sync() does not show the window again. Closing only
    // hides the widget, and the host's pointer to it stays valid.
    cal_.hideWindow(window_);
    e->accept();
}

// ---------------------------------------------------------------------------------------

CalibWindowHost::CalibWindowHost(cal::Calibrator &c, QWidget *anchor)
    : QObject(anchor), cal_(c), anchor_(anchor) {}

CalibEditWindow *CalibWindowHost::widgetFor(const cal::CalibWindow *w) const {
    const auto it = widgets_.find(w);
    return it == widgets_.end() ? nullptr : it->second;
}

CalibEditWindow *CalibWindowHost::ensure(cal::CalibWindow &w) {
    if (CalibEditWindow *e = widgetFor(&w))
        return e;
    auto *e = new CalibEditWindow(cal_, w, anchor_);
    const QPoint base = anchor_ ? anchor_->geometry().topLeft() : QPoint(0, 0);
    // Each window opens a step further down and to the right, starting over after 20: cascade 23
    // is placed like cascade 3.
    const int step = cal::kCascadeStep * (w.cascade % 20);
    e->move(base + QPoint(40 + step, 60 + step));
    widgets_[&w] = e;
    return e;
}

void CalibWindowHost::discardAll() {
    for (auto &[w, e] : widgets_) {
        e->hide();
        // Deletion waits for the event loop, so a widget whose own signal led here is not
        // destroyed while its handler still runs.
        e->deleteLater();
    }
    widgets_.clear();
    parameterLabels_.clear();
}

void CalibWindowHost::sync() {
    // The parameter window is rebuilt whenever its items changed.
    cal::CalibWindow &p = cal_.parameterWindow;
    // The number and texts of the fields are fixed in build(), so a changed label list needs a new
    // widget; ensure() creates it below. With equal labels the old widget stays and is only
    // refreshed.
    if (p.itemLabels != parameterLabels_) {
        if (CalibEditWindow *e = widgetFor(&p)) {
            widgets_.erase(&p);
            e->hide();
            e->deleteLater();
        }
        parameterLabels_ = p.itemLabels;
    }
    std::vector<cal::CalibWindow *> all;
    if (!p.fields.empty())
        all.push_back(&p);
    for (auto &w : cal_.curveWindows)
        all.push_back(&w);
    for (auto &w : cal_.mapWindows)
        all.push_back(&w);
    for (cal::CalibWindow *w : all) {
        // A window gets its widget when it is first visible. Once it has one, it is refreshed even
        // while hidden, so it is up to date when shown again.
        if (!w->visible && !widgetFor(w))
            continue;
        CalibEditWindow *e = ensure(*w);
        e->refresh();
        if (w->visible && !e->isVisible())
            e->show();
        else if (!w->visible && e->isVisible())
            e->hide();
    }
    // An empty parameter window was left out of the loop above, so a widget it still has must be
    // hidden here.
    if (p.fields.empty())
        if (CalibEditWindow *e = widgetFor(&p))
            e->hide();
}

} // namespace ui
