#include "window_mapped.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

void waitUntilMapped(QWidget *w, int maxMs) {
    // Only a window system with a manager places windows after they are shown.
    const QString platform = QGuiApplication::platformName();
    if (!w || !w->isVisible() || platform == "offscreen" || platform == "minimal")
        return;
    constexpr auto flags = QEventLoop::AllEvents;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < maxMs) {
        const QWindow *window = w->windowHandle();
        if (window && window->isExposed())
            break;
        QTimer guard; // wakes the wait below when nothing else arrives
        guard.setSingleShot(true);
        guard.start(20);
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    // The manager's move and frame arrive with the exposure or just before it.
    QCoreApplication::processEvents(flags);
}

} // namespace ui
