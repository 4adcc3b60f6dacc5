// Under a window manager a window's place is decided after it is shown: the manager moves it
// (centres it, say) before it appears. Windows placed beside another need that final place.
#pragma once

class QWidget;

namespace ui {

// Lets the window system show `w` and its manager place it, for at most `maxMs`; afterwards
// frameGeometry() tells where the window really is. Without a window system (offscreen) it
// returns at once.
void waitUntilMapped(QWidget *w, int maxMs = 1000);

} // namespace ui
