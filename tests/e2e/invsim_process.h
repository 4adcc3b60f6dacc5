// invsim as a child process for end-to-end tests and benchmarks.
#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace testsupport {

class InvsimProcess {
public:
    // Starts bin/invsim with `args` and waits (up to 5 s) for its "COM<n> -> path" line.
    explicit InvsimProcess(const std::vector<std::string> &args);
    bool started() const { return !ptyPath_.empty(); }
    const std::string &ptyPath() const { return ptyPath_; }
    // Sends a command line to its standard input and returns its reply line.
    std::string command(const std::string &line);
    // SIGTERM and wait; returns the exit status (-1 when it did not end in 5 s).
    int stop() { return process_.stop(); }

private:
    ChildProcess process_;
    std::string ptyPath_;
};

} // namespace testsupport
