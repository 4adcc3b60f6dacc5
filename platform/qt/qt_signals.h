// Stop signals on the Qt event loop: SIGINT and SIGTERM run the program's own quit sequence
// (the same as its quit command), and SIGPIPE is ignored.
#pragma once

#include <functional>

namespace plat {

// Ignores SIGPIPE and makes SIGINT/SIGTERM call `quit` from the event loop (never from the
// signal handler). `quit` runs at most once per signal; call after the application object
// exists.
void quitOnStopSignals(std::function<void()> quit);

} // namespace plat
