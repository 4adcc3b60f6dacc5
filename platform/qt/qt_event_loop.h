// Event processing and timers on the Qt event loop.
#pragma once

#include "../event_loop.h"

namespace plat {

class QtEventLoop : public EventLoop {
public:
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
    void processEvents() override;
    void waitEvents(double maxSeconds) override;
};

} // namespace plat
