/*
 * Stop signals recorded by the handlers become calls of quit on the application's event loop,
 * through a notifier on the descriptor or, without one, a polling timer.
 */
#include "qt_signals.h"

#include "../signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace plat {

void quitOnStopSignals(std::function<void()> quit) {
    ignoreBrokenPipe();
    catchStopSignals();
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    auto onSignal = [quit = std::move(quit)] {
        // Emptied first, as unread bytes would keep the notifier firing; signals that piled up
        // give one call.
        drainStopSignals();
        if (quit)
            quit();
    };
    const int fd = stopSignalDescriptor();
    if (fd >= 0) {
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, onSignal);
    } else {
        // No descriptor to wait on: look at the flag a few times a second.
        auto *poll = new QTimer(app);
        QObject::connect(poll, &QTimer::timeout, app, [onSignal, poll] {
            if (stopRequested()) {
                // stopRequested() stays true, so a running timer would call quit every 200 ms.
                poll->stop();
                onSignal();
            }
        });
        poll->start(200);
    }
}

} // namespace plat
