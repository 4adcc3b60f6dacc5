#include "signals.h"

#include <atomic>
#include <csignal>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plat {

namespace {

// Lock-free, so the handler may set it, and any thread (a flashing station's boards) may
// read it.
std::atomic<bool> g_stop{false};
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_signalCount{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void noteSignal(int sig) {
    int none = 0;
    g_firstSignal.compare_exchange_strong(none, sig);
    g_signalCount.fetch_add(1);
    g_stop.store(true);
}

#ifndef _WIN32
int g_pipe[2] = {-1, -1};

void onStopSignal(int sig) {
    const int saved = errno;
    noteSignal(sig);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing else is safe to do here.
        [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}
#else
void onStopSignal(int sig) {
    noteSignal(sig);
    std::signal(sig, onStopSignal);
}
#endif

} // namespace

void ignoreBrokenPipe() {
#ifndef _WIN32
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
#endif
}

void catchStopSignals() {
#ifndef _WIN32
    if (g_pipe[0] < 0) {
        int fds[2];
        if (::pipe(fds) == 0) {
            for (int fd : fds) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            g_pipe[0] = fds[0];
            g_pipe[1] = fds[1];
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls are restarted; poll() and friends still return EINTR, which
    // is what wakes a loop that waits for descriptors.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
#else
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#endif
}

bool stopRequested() {
    return g_stop.load();
}

StopSignals stopSignals() {
    return {g_firstSignal.load(), g_signalCount.load()};
}

int stopExitStatus(int signal) {
    return 128 + signal;
}

const char *stopSignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
        return "SIGHUP";
#endif
    default:
        return "a stop signal";
    }
}

int stopSignalDescriptor() {
#ifndef _WIN32
    return g_pipe[0];
#else
    return -1;
#endif
}

void drainStopSignals() {
#ifndef _WIN32
    if (g_pipe[0] < 0)
        return;
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
#endif
}

} // namespace plat
