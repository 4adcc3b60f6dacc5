/*
 * Runs timers against a clock that is moved by hand, so that waiting takes no real time. A timer
 * handle and the loop share one Entry: the handle sets its state and frees it, the loop's list
 * finds it. Waiting asks for the earliest due time, sets the clock there and makes one pass, which
 * calls the idle hook and then the due timers. The handles reach into the loop when destroyed, so
 * they must go before it.
 */
#include "clock.h"
#include "event_loop.h"

#include <algorithm>
#include <limits>

namespace plat {

struct ManualEventLoop::Entry {
    std::function<void()> onTick;
    double interval = 0.1;
    double due = 0.0;
    bool active = false;
};

class ManualTimer : public Timer {
public:
    ManualTimer(ManualEventLoop &loop, ManualEventLoop::Entry *e) : loop_(loop), e_(e) {}
    ~ManualTimer() override {
        auto &v = loop_.timers_;
        v.erase(std::remove(v.begin(), v.end(), e_), v.end());
        delete e_;
    }
    void start(double intervalSeconds) override {
        // A zero interval would leave the timer due at the same moment for ever, and runFor would
        // not get past it.
        e_->interval = intervalSeconds > 0 ? intervalSeconds : 0.001;
        e_->due = loop_.clock_.seconds() + e_->interval;
        e_->active = true;
    }
    void stop() override { e_->active = false; }
    bool isActive() const override { return e_->active; }
    double interval() const override { return e_->interval; }

private:
    ManualEventLoop &loop_;
    ManualEventLoop::Entry *e_;
};

ManualEventLoop::~ManualEventLoop() = default;

std::unique_ptr<Timer> ManualEventLoop::createTimer(std::function<void()> onTick) {
    auto *e = new Entry;
    e->onTick = std::move(onTick);
    timers_.push_back(e);
    return std::make_unique<ManualTimer>(*this, e);
}

// A source only limits how far the clock jumps; fireDue calls nothing for it.
void ManualEventLoop::addWakeSource(std::function<std::optional<double>()> next) {
    wakeSources_.push_back(std::move(next));
}

std::optional<double> ManualEventLoop::nextDue() const {
    std::optional<double> best;
    for (const Entry *e : timers_)
        if (e->active && (!best || e->due < *best))
            best = e->due;
    for (const auto &w : wakeSources_) {
        auto t = w();
        if (t && (!best || *t < *best))
            best = t;
    }
    return best;
}

void ManualEventLoop::fireDue() {
    // Fire each due timer once per call, in due order; a timer that is still due after
    // firing (clock moved on) fires again on the next call, as a real loop would.
    const double now = clock_.seconds();
    std::vector<Entry *> due;
    for (Entry *e : timers_)
        if (e->active && e->due <= now + 1e-9)
            due.push_back(e);
    std::sort(due.begin(), due.end(),
              [](const Entry *a, const Entry *b) { return a->due < b->due; });
    for (Entry *e : due) {
        // An earlier callback may have destroyed or stopped this timer, so the pointer is looked
        // up before it is used.
        if (std::find(timers_.begin(), timers_.end(), e) == timers_.end() || !e->active)
            continue;
        // Due at 1.0 with interval 0.1 and the clock at 1.35: 1.1 is past too, so the next tick is
        // 1.45. This comes before onTick, so a stop or start made there stands.
        e->due += e->interval;
        if (e->due <= now)
            e->due = now + e->interval; // skipped ticks are dropped, not queued
        e->onTick();
    }
}

void ManualEventLoop::processEvents() {
    if (idleHook_)
        idleHook_();
    fireDue();
}

void ManualEventLoop::waitEvents(double maxSeconds) {
    ++waits;
    const double now = clock_.seconds();
    // From 5.0 with a wait of 1.0 and a timer due at 5.3, the clock goes to 5.3; something overdue
    // leaves it at 5.0.
    double target = now + std::max(0.0, maxSeconds);
    if (auto n = nextDue(); n && *n < target)
        target = std::max(*n, now);
    clock_.set(target);
    processEvents();
}

// Steps from one due time to the next, so a short timer ticks as often as it would in real time. A
// wake source must move its time on once handled, or the loop does not end.
void ManualEventLoop::runFor(double seconds) {
    const double end = clock_.seconds() + seconds;
    while (true) {
        auto n = nextDue();
        if (!n || *n > end + 1e-9)
            break;
        clock_.set(std::max(*n, clock_.seconds()));
        processEvents();
    }
    clock_.set(end);
    processEvents();
}

} // namespace plat
