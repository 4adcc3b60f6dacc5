/*
 * Starts a built program with fork and exec, connects its standard streams to pipes, files or the
 * test's own streams, and follows it to its end. The waiting methods share one reader, readSome,
 * which collects both output pipes into memory, so waiting on one stream also empties the other.
 * Time limits are kept as points on a steady clock, and waits are repeated in short steps until
 * then. The process is reaped once, and its status, ending signal and processor time are stored at
 * that moment for later queries.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Fractions are cut off, so 0.9 ms left gives 0 and poll returns at once; callers loop on the
// clock itself. A past time also gives 0, because a negative timeout would make poll wait without
// limit.
int millisecondsUntil(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// In the child: `fd` becomes what `target` says (a pipe end, a file, or left as it is).
void redirect(int fd, int pipeEnd, const std::string &target) {
    if (target == "-")
        return;
    // dup2 leaves the copy without close-on-exec, so the stream survives the exec while the
    // original pipe end closes.
    if (target.empty()) {
        dup2(pipeEnd, fd);
        return;
    }
    const int file = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        _exit(126);
    dup2(file, fd);
}

// Setting -1 makes a second call harmless and marks the stream as closed for the readers.
void closeFd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const std::string &dir, Streams streams) {
    // A child that went away must not take the test with it when the test writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec: the next program the test starts must not hold these pipes open.
    if ((streams.input && pipe2(in, O_CLOEXEC) != 0) ||
        (streams.out.empty() && pipe2(out, O_CLOEXEC) != 0) ||
        (streams.err.empty() && pipe2(err, O_CLOEXEC) != 0))
        return;
    std::string exe = std::string(KAMSA_BIN_DIR) + "/" + program;
    std::vector<std::string> copy = args;
    // The pointers refer into `exe` and `copy`, which must stay unchanged until execv. The list is
    // built before the fork, so the child has no need to allocate memory.
    std::vector<char *> argv{exe.data()};
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // The folder changes before the streams are redirected, so relative output paths are
        // resolved inside it. Failures leave through _exit, which does not flush stdio buffers
        // copied from the test.
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        if (streams.input)
            dup2(in[0], STDIN_FILENO);
        redirect(STDOUT_FILENO, out[1], streams.out);
        redirect(STDERR_FILENO, err[1], streams.err);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // The parent gives up the child's ends; if it kept a write end open, reading would not reach
    // the end of the stream.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    in_ = in[1];
    out_.fd = out[0];
    err_.fd = err[0];
    if (pid_ < 0) {
        closeFd(in_);
        closeFd(out_.fd);
        closeFd(err_.fd);
    }
}

ChildProcess::~ChildProcess() {
    if (started() && !ended_)
        stop();
    closeFd(in_);
    closeFd(out_.fd);
    closeFd(err_.fd);
}

// A partial write counts as failure, as does a child without an input pipe.
bool ChildProcess::send(const std::string &text) {
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool ChildProcess::readSome(double seconds) {
    pollfd fds[2];
    Pipe *pipes[2];
    nfds_t n = 0;
    for (Pipe *p : {&out_, &err_})
        if (p->fd >= 0) {
            fds[n] = {p->fd, POLLIN, 0};
            pipes[n++] = p;
        }
    if (n == 0)
        return false;
    if (poll(fds, n, millisecondsUntil(after(seconds))) <= 0)
        return false;
    bool got = false;
    // A hang-up is read like data, because bytes may still be in the pipe after the writer has
    // gone; the pipe is closed when read returns 0 or an error.
    for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        const ssize_t k = read(fds[i].fd, buf, sizeof buf);
        if (k > 0) {
            pipes[i]->text.append(buf, static_cast<size_t>(k));
            got = true;
        } else {
            closeFd(pipes[i]->fd); // the stream ended
        }
    }
    return got;
}

// The search covers everything read so far, including lines readLine has handed out, so earlier
// text matches at once. With 0 seconds nothing new is read.
bool ChildProcess::waitFor(Pipe &pipe, const std::string &text, double seconds) {
    const auto until = after(seconds);
    while (pipe.text.find(text) == std::string::npos) {
        if (pipe.fd < 0 || Clock::now() >= until)
            return false;
        readSome(millisecondsUntil(until) / 1000.0);
    }
    return true;
}

bool ChildProcess::waitForOut(const std::string &text, double seconds) {
    return waitFor(out_, text, seconds);
}

bool ChildProcess::waitForErr(const std::string &text, double seconds) {
    return waitFor(err_, text, seconds);
}

std::string ChildProcess::readLine(double seconds) {
    const auto until = after(seconds);
    for (;;) {
        // With "ab\ncd" read, the first call returns "ab" and moves lineAt from 0 to 3; "cd" is
        // held back until its line end comes, and is not returned if the stream ends first.
        const size_t nl = out_.text.find('\n', out_.lineAt);
        if (nl != std::string::npos) {
            std::string line = out_.text.substr(out_.lineAt, nl - out_.lineAt);
            out_.lineAt = nl + 1;
            return line;
        }
        if (out_.fd < 0 || Clock::now() >= until)
            return {};
        readSome(millisecondsUntil(until) / 1000.0);
    }
}

void ChildProcess::closeOut() {
    closeFd(out_.fd);
}

bool ChildProcess::signal(int number) {
    // Once the child is reaped its pid may belong to another process, so no signal is sent after
    // that.
    return started() && !ended_ && kill(pid_, number) == 0;
}

// Must not be called again after it returned true: the child is then gone and wait4 fails. Callers
// check ended_ first.
bool ChildProcess::reaped() {
    int status = 0;
    rusage ru{};
    if (wait4(pid_, &status, WNOHANG, &ru) != pid_)
        return false;
    ended_ = true;
    signalled_ = WIFSIGNALED(status);
    signal_ = signalled_ ? WTERMSIG(status) : 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cpuSeconds_ = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return true;
}

int ChildProcess::wait(double seconds) {
    if (!started())
        return -1;
    const auto until = after(seconds);
    // Reaping is tried before the clock is checked, so even a limit of 0 notices a child that has
    // already ended.
    while (!ended_ && !reaped()) {
        if (Clock::now() >= until)
            return -1;
        // Its output is read meanwhile, so that a full pipe never holds it up; a short slice
        // when there is no pipe to wait on.
        if (!readSome(0.01) && out_.fd < 0 && err_.fd < 0)
            poll(nullptr, 0, 10);
    }
    // What it wrote before it ended.
    while (readSome(0.2)) {
    }
    return status_;
}

int ChildProcess::stop(double seconds) {
    if (!started())
        return -1;
    if (!ended_) {
        kill(pid_, SIGTERM);
        // A result of -1 can also mean that SIGTERM ended the child, so ended_ decides whether
        // SIGKILL is needed. The second wait reaps the killed process.
        if (wait(seconds) < 0 && !ended_) {
            kill(pid_, SIGKILL);
            wait(5.0);
            return -1;
        }
    }
    return signalled_ ? -1 : status_;
}

// `dir` should be absolute: the child opens the output files after changing into it, while the
// test reads them from its own working folder.
ProgramRun runProgram(const std::string &program, const std::string &dir,
                      const std::vector<std::string> &args) {
    const std::string outFile = dir + "/" + program + ".out";
    const std::string errFile = dir + "/" + program + ".err";
    ChildProcess p(program, args, dir, {false, outFile, errFile});
    // The test's own time limit ends a program that hangs.
    const int status = p.wait(1e6);
    return {p.ended() ? status : -1, slurp(outFile), slurp(errFile), p.cpuSeconds()};
}

} // namespace testsupport
