/*
 * Converts between packed 0xRRGGBB numbers and Qt colours, and paints swatches from them.
 */
#include "colours.h"

#include <QPainter>
#include <QPixmap>

namespace ui {

QColor rgbColour(uint32_t rgb) {
    // 0xFFA000 gives red 255, green 160, blue 0.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

uint32_t rgbValue(const QColor &colour) {
    return (static_cast<uint32_t>(colour.red()) << 16) |
           (static_cast<uint32_t>(colour.green()) << 8) | static_cast<uint32_t>(colour.blue());
}

QIcon colourSwatch(uint32_t rgb, QSize size) {
    QPixmap p(size);
    p.fill(rgbColour(rgb));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the given width and height.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(p);
}

} // namespace ui
