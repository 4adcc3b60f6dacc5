// The built programs (bin/NAME) as child processes, for end-to-end tests and benchmarks: one
// run to its end with what it printed, or a program that keeps running while the test talks
// with it and waits for its signs of life. No fixed sleeps: every wait ends as soon as what it
// waits for has come, or at its time limit.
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

// The standard streams of a child process.
struct ChildStreams {
    bool input = false; // standard input: a pipe that ChildProcess::send() writes to
    // Where standard output and error go: a pipe the test reads (empty), a file (its path,
    // relative to the program's folder), or "-" for the test's own stream.
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    using Streams = ChildStreams;
    // Starts bin/`program` with `args` in `dir` (empty: the test's working folder).
    ChildProcess(const std::string &program, const std::vector<std::string> &args,
                 const std::string &dir = {}, Streams streams = {});
    // Ends it (SIGTERM, then SIGKILL) when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }

    // Writes `text` to its standard input.
    bool send(const std::string &text);
    // The next line of its standard output (without the line end); empty when none came
    // within `seconds` or the output ended.
    std::string readLine(double seconds);
    // Reads its standard output (error) until it holds `text`; false when that did not come
    // within `seconds` or the stream ended first.
    bool waitForOut(const std::string &text, double seconds);
    bool waitForErr(const std::string &text, double seconds);
    // What came on the output pipes so far.
    const std::string &out() const { return out_.text; }
    const std::string &err() const { return err_.text; }
    // Closes the test's end of its standard output pipe: from then on its writes there fail,
    // as they do when a reader has gone away.
    void closeOut();

    bool signal(int number);
    // Waits up to `seconds` for it to end, reading its output pipes meanwhile. Its exit status;
    // -1 when a signal ended it or it still runs (ended() tells which).
    int wait(double seconds);
    bool ended() const { return ended_; }
    bool endedBySignal() const { return ended_ && signalled_; }
    int endingSignal() const { return signal_; }
    double cpuSeconds() const { return cpuSeconds_; }
    // SIGTERM and up to `seconds` to end (SIGKILL after that): its exit status, -1 when it
    // did not exit by itself.
    int stop(double seconds = 5.0);

private:
    struct Pipe {
        int fd = -1;
        std::string text;  // everything read
        size_t lineAt = 0; // where readLine goes on
    };
    // Reads what comes on the pipes within `seconds`; false when nothing came.
    bool readSome(double seconds);
    bool waitFor(Pipe &pipe, const std::string &text, double seconds);
    bool reaped();

    int pid_ = -1;
    int in_ = -1;
    Pipe out_, err_;
    bool ended_ = false;
    bool signalled_ = false;
    int status_ = -1;
    int signal_ = 0;
    double cpuSeconds_ = 0.0;
};

} // namespace testsupport
