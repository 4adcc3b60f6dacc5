// Colours as the core keeps them (0xRRGGBB) and as the widgets draw them.
#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

#include <cstdint>

namespace ui {

// The opaque Qt colour of 0xRRGGBB (bits above them are ignored).
QColor rgbColour(uint32_t rgb);
// 0xRRGGBB of a Qt colour (its alpha left out).
uint32_t rgbValue(const QColor &colour);
// A small filled rectangle of the colour with a black frame, for lists and buttons.
QIcon colourSwatch(uint32_t rgb, QSize size);

} // namespace ui
