// Runs one of the built programs as a child process in a folder, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1;         // exit status, -1 when it did not exit normally
    std::string out;         // standard output
    std::string err;         // standard error
    double cpuSeconds = 0.0; // processor time it used, user and system
};

// Runs bin/`program` with `args` in `dir` and waits for it; its output streams are collected
// through files in `dir`.
ProgramRun runProgram(const std::string &program, const std::string &dir,
                      const std::vector<std::string> &args);

} // namespace testsupport
