// Event processing and timers: the program's single thread runs timer callbacks and
// user events; long operations let pending events run between their steps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

class Timer {
public:
    virtual ~Timer() = default;
    virtual void start(double intervalSeconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual double interval() const = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTick) = 0;
    // Runs what is pending now and returns.
    virtual void processEvents() = 0;
    // Sleeps until something happens (a timer, arriving data, user input) or `maxSeconds`
    // pass, then runs it. Never spins.
    virtual void waitEvents(double maxSeconds) = 0;
};

class ManualClock;

// Timers on a manual clock. processEvents() fires what is due now; waitEvents() moves the
// clock to the next due timer or wake-up source (at most maxSeconds) and fires it.
class ManualEventLoop : public EventLoop {
public:
    explicit ManualEventLoop(ManualClock &clock) : clock_(clock) {}
    ~ManualEventLoop() override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
    void processEvents() override;
    void waitEvents(double maxSeconds) override;

    // A source of wake-ups other than timers (for example data arriving at a simulated
    // port): returns the time of its next event, if any.
    void addWakeSource(std::function<std::optional<double>()> next);
    // Moves the clock forward by `seconds`, firing timers on the way.
    void runFor(double seconds);
    // Extra work to run on every processEvents() (stands in for user actions in tests).
    void setIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
    // How often waitEvents() was called: a wait that wakes without reason shows here.
    long waits = 0;

    struct Entry;

private:
    void fireDue();
    std::optional<double> nextDue() const;
    ManualClock &clock_;
    std::vector<Entry *> timers_;
    std::vector<std::function<std::optional<double>()>> wakeSources_;
    std::function<void()> idleHook_;
    friend class ManualTimer;
};

} // namespace plat
