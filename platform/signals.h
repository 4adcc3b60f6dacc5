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

// A descriptor that becomes readable when a stop signal arrives (one byte per signal), for
// event loops that wait on descriptors; -1 where there is none. Valid after catchStopSignals().
int stopSignalDescriptor();

// Reads what the signals wrote to the descriptor (call after it became readable).
void drainStopSignals();

} // namespace plat
