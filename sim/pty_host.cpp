/*
 * Bridges a simulated bus to a pseudo-terminal in a single loop. create() opens both ends and
 * makes them raw, and must succeed before run(), which moves bytes between the master end and the
 * bus. Each round brings the bus up to the present, writes out what has arrived, then sleeps in
 * poll() until the bus, the terminal or the command descriptor needs attention.
 */
#include "pty_host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace sim {

PtyHost::~PtyHost() {
    // Either descriptor can still be -1 when create() was not called or stopped halfway.
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

double PtyHost::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int PtyHost::create() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return -1;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return -1;
    const char *name = ::ptsname(master_);
    if (!name)
        return -1;
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        return -1;
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B57600);
    ::cfsetospeed(&tio, B57600);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
    // With a full terminal buffer, write() in run() then fails with EAGAIN instead of blocking.
    int fl = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, fl | O_NONBLOCK);
    return 0;
}

void PtyHost::run(SimBus &bus, const std::function<bool()> &stop, int commandFd,
                  const std::function<void(const std::string &)> &onLine) {
    std::vector<uint8_t> buf(4096);
    std::string pendingLine;
    while (!stop()) {
        double t = now();
        bus.advance(t);
        // Hand over what has arrived at the host end of the line.
        while (bus.available() > 0) {
            size_t n = bus.take(buf.data(), buf.size());
            size_t off = 0;
            while (off < n) {
                ssize_t w = ::write(master_, buf.data() + off, n - off);
                if (w < 0) {
                    if (errno == EAGAIN || errno == EINTR) {
                        pollfd p{master_, POLLOUT, 0};
                        ::poll(&p, 1, 5);
                        continue;
                    }
                    break;
                }
                off += static_cast<size_t>(w);
            }
        }
        // Sleep until the current burst is complete, the next event, input, or 100 ms.
        double wake = t + 0.1;
        if (auto e = bus.nextEvent())
            wake = std::min(wake, *e);
        if (auto b = bus.burstEnd())
            wake = std::min(wake, std::max(*b, t));
        // Rounded up: one byte time of 0.17 ms gives 1 ms, where truncation to 0 would make the
        // loop spin until the byte is due.
        int timeoutMs = static_cast<int>(std::ceil(std::max(0.0, wake - t) * 1000.0));
        pollfd fds[2] = {{master_, POLLIN, 0}, {commandFd, POLLIN, 0}};
        int nfds = commandFd >= 0 ? 2 : 1;
        int r = ::poll(fds, static_cast<nfds_t>(nfds), timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master_, buf.data(), buf.size());
            // The time is read afresh, because poll() may have slept up to 100 ms since `t`.
            if (n > 0)
                bus.hostWrite(buf.data(), static_cast<size_t>(n), now());
        }
        // POLLHUP must lead to a read too: the read that returns 0 sets commandFd to -1, or poll()
        // would report the hang-up at once in every round.
        if (nfds == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char cb[256];
            ssize_t n = ::read(commandFd, cb, sizeof cb);
            if (n <= 0) {
                commandFd = -1; // end of commands; keep serving
            } else {
                pendingLine.append(cb, static_cast<size_t>(n));
                size_t nl;
                // One read may hold several lines or part of one: "ab\ncd" delivers "ab" and keeps
                // "cd" until its newline comes.
                while ((nl = pendingLine.find('\n')) != std::string::npos) {
                    std::string line = pendingLine.substr(0, nl);
                    pendingLine.erase(0, nl + 1);
                    if (onLine)
                        onLine(line);
                }
            }
        }
    }
}

} // namespace sim
