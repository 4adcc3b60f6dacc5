// Small helpers of the console windows: set a widget only when its content changes (so a
// refresh costs nothing when nothing changed), read-only value fields and lamps.
#pragma once

#include "ui/widgets/led.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>

#include <string>

namespace ui::cw {

inline QString q(const std::string &s) {
    return QString::fromStdString(s);
}

inline void setInt(QSpinBox *s, int v) {
    if (s->value() != v)
        s->setValue(v);
}

inline void setDouble(QDoubleSpinBox *s, double v) {
    if (s->value() != v)
        s->setValue(v);
}

inline void setText(QLineEdit *e, const QString &t) {
    if (e->text() != t)
        e->setText(t);
}

inline void setText(QAbstractButton *b, const QString &t) {
    if (b->text() != t)
        b->setText(t);
}

inline void setText(QLabel *l, const QString &t) {
    if (l->text() != t)
        l->setText(t);
}

inline void setChecked(QAbstractButton *b, bool on) {
    if (b->isChecked() != on)
        b->setChecked(on);
}

inline void styleIf(QWidget *w, const QString &style) {
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}

inline void enable(QWidget *w, bool on) {
    if (w->isEnabled() != on)
        w->setEnabled(on);
}

inline void showIf(QWidget *w, bool on) {
    if (w->isVisible() != on)
        w->setVisible(on);
}

inline QLineEdit *readOnlyField(QWidget *parent, int width = 64) {
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setMaximumWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

inline QString number(int v) {
    return QString::number(v);
}

// A lamp that is lit in `colour`, or dark (a dimmed `dark`).
inline void lamp(Led *l, bool on, const QColor &colour,
                 const QColor &dark = QColor(0x40, 0x40, 0x40)) {
    l->setOn(on);
    const QColor want = on ? colour : dark;
    if (l->color() != want)
        l->setColor(want);
}

} // namespace ui::cw
