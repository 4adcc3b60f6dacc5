#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>

TEST(Signals, ABrokenPipeIsAFailedWriteNotTheEndOfTheProgram) {
    plat::ignoreBrokenPipe();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const char byte = 'x';
    EXPECT_EQ(::write(fds[1], &byte, 1), -1); // still running: SIGPIPE did not end the test
    ::close(fds[1]);
}

TEST(Signals, StopSignalsAreRecordedAndWakeADescriptor) {
    plat::catchStopSignals();
    const plat::StopSignals before = plat::stopSignals();
    for (int sig : {SIGTERM, SIGINT}) {
        std::raise(sig); // the program is still running afterwards
        EXPECT_TRUE(plat::stopRequested());
        pollfd p{plat::stopSignalDescriptor(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 0), 1) << "signal " << sig;
        plat::drainStopSignals();
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "drained";
    }
    // The first signal decides the exit status; the second is counted (it ends a job at once).
    const plat::StopSignals after = plat::stopSignals();
    EXPECT_EQ(after.first, before.first ? before.first : SIGTERM);
    EXPECT_EQ(after.count, before.count + 2);
    EXPECT_EQ(plat::stopExitStatus(SIGINT), 130);
    EXPECT_EQ(plat::stopExitStatus(SIGTERM), 143);
}
#endif
