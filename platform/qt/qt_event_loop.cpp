/*
 * Timers and event passes run on the calling thread's Qt event loop, so a timer's callback fires
 * only while that loop is being processed, for instance inside processEvents() or waitEvents().
 */
#include "qt_event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace plat {

namespace {

class QtTimer : public Timer {
public:
    explicit QtTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { onTick_(); });
    }
    void start(double s) override {
        interval_ = s;
        // A positive interval under half a millisecond, such as 0.0004 s, rounds to 0, which would
        // fire on every pass of the loop, hence the floor of 1 ms.
        timer_.start(std::max(1, static_cast<int>(std::lround(s * 1000.0))));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    double interval() const override { return interval_; }

private:
    QTimer timer_;
    std::function<void()> onTick_;
    double interval_ = 0.0;
};

} // namespace

std::unique_ptr<Timer> QtEventLoop::createTimer(std::function<void()> onTick) {
    return std::make_unique<QtTimer>(std::move(onTick));
}

void QtEventLoop::processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::waitEvents(double maxSeconds) {
    // The guard's timeout is itself an event, so it ends the blocking call below when nothing else
    // happens.
    QTimer guard;
    guard.setSingleShot(true);
    guard.setTimerType(Qt::PreciseTimer);
    guard.start(std::max(0, static_cast<int>(std::lround(maxSeconds * 1000.0))));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace plat
