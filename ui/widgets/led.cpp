/*
 * Paints a round lamp whose colour follows setOn, or setColor directly; both schedule a repaint.
 */
#include "led.h"

#include <QPainter>

namespace ui {

Led::Led(QWidget *parent) : QWidget(parent) {
    setMinimumSize(14, 14);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Led::setColor(const QColor &c) {
    color_ = c;
    update();
}

void Led::setOn(bool on) {
    // An unchanged state also leaves a colour given through setColor in place.
    if (on_ == on)
        return;
    on_ = on;
    color_ = on ? onColor_ : QColor(0x40, 0x40, 0x40);
    update();
}

void Led::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.3); // dimmed: what it shows is not live
    // Leaves room for the outline: an 18 by 18 widget gets a 16-pixel circle at (1, 1).
    const int d = std::min(width(), height()) - 2;
    QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d);
    g.setColorAt(0, color_.lighter(170));
    g.setColorAt(1, color_);
    p.setBrush(g);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.drawEllipse(r);
}

} // namespace ui
