// Signals every program handles the same way: a closed pipe never kills a program (the write
// fails and the program goes on), and SIGINT/SIGTERM (Ctrl+C, a desktop logout, kill) ask the
// program to stop instead of ending it on the spot, so that it can run its normal quit
// sequence and write its settings.
#pragma once

namespace plat {

// Writes to a closed pipe or socket fail with an error instead of raising SIGPIPE.
void ignoreBrokenPipe();

// From now on SIGINT, SIGTERM (and SIGHUP where it exists) only record the request; the
// program polls stopRequested() or watches stopSignalDescriptor(). Safe to call again.
void catchStopSignals();

// True once a stop signal has arrived. Safe to call from any thread.
bool stopRequested();

// The stop signals that have arrived: the first one's number (0 before any) and how many
// came. A program ends its job on the first and at once on a second.
struct StopSignals {
    int first = 0;
    int count = 0;
};
StopSignals stopSignals();

// The exit status of a job that a stop signal ended, as shells report it: 128 + the signal's
// number (130 for SIGINT, 143 for SIGTERM).
int stopExitStatus(int signal);

// "SIGINT", "SIGTERM", "SIGHUP", else "a stop signal".
const char *stopSignalName(int signal);

// A descriptor that becomes readable when a stop signal arrives (one byte per signal), for
// event loops that wait on descriptors; -1 where there is none. Valid after catchStopSignals().
int stopSignalDescriptor();

// Reads what the signals wrote to the descriptor (call after it became readable).
void drainStopSignals();

} // namespace plat
