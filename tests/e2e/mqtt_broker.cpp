#include "mqtt_broker.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

pid_t spawn(const std::string &exe, const std::vector<std::string> &args, const std::string &dir,
            int outFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        std::vector<std::string> copy = args;
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (auto &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

bool waitPid(int &pid, double seconds, int *status = nullptr) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            pid = -1;
            if (status)
                *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return true;
        }
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

std::string mosquittoBroker() {
    return KAMSA_MOSQUITTO;
}

int occurrences(const std::string &in, const std::string &text) {
    int n = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
        ++n;
    return n;
}

int runTool(const std::string &program, const std::vector<std::string> &args,
            const std::string &dir, const std::string &logName) {
    const int fd = open((dir + "/" + logName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pid = spawn(program, args, dir, fd);
    close(fd);
    int status = -1;
    if (pid < 0 || !waitPid(pid, 60.0, &status)) {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        return -1;
    }
    return status;
}

// -------------------------------------------------------------------------------------------

MosquittoBroker::MosquittoBroker(std::string dir, std::vector<std::string> listenerLines,
                                 std::vector<std::string> globalLines)
    : dir_(std::move(dir)), port_(freePort()) {
    std::ofstream conf(dir_ + "/mosquitto.conf");
    conf << "per_listener_settings false\n"
         << "persistence false\n"
         << "log_dest stdout\n"
         << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    // Started as root the broker would become the user "mosquitto", who cannot read the
    // test's files.
    if (geteuid() == 0)
        conf << "user root\n";
    for (const auto &l : globalLines)
        conf << l << "\n";
    conf << "listener " << port_ << " 127.0.0.1\n";
    for (const auto &l : listenerLines)
        conf << l << "\n";
    conf.close();
    start();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

bool MosquittoBroker::start() {
    const std::string exe = mosquittoBroker();
    if (exe.empty() || access(exe.c_str(), X_OK) != 0) {
        problem_ = "no mosquitto broker program (scripts/setup-deps.sh installs the package "
                   "mosquitto)";
        return false;
    }
    const int fd = open((dir_ + "/mosquitto.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_ = spawn(exe, {"-c", dir_ + "/mosquitto.conf"}, dir_, fd);
    close(fd);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        int dummy = pid_;
        if (waitPid(dummy, 0.0)) {
            pid_ = -1;
            problem_ = "the broker ended at once; see " + dir_ + "/mosquitto.log";
            return false;
        }
        if (accepts(port_)) {
            problem_.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill();
    problem_ = "the broker took no connection within 10 s";
    return false;
}

void MosquittoBroker::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitPid(pid_, 5.0);
    pid_ = -1;
    problem_ = "killed";
}

void MosquittoBroker::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    if (!waitPid(pid_, 5.0))
        kill();
    pid_ = -1;
}

// -------------------------------------------------------------------------------------------

struct MqttSubscriber::State {
    mosquitto *m = nullptr;
    std::string filter;
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool subscribed = false;
    std::vector<Received> messages;
};

MqttSubscriber::MqttSubscriber(int port, const std::string &filter, const std::string &user,
                               const std::string &password)
    : s_(std::make_unique<State>()) {
    mosquitto_lib_init();
    s_->filter = filter;
    s_->m = mosquitto_new(nullptr, true, s_.get());
    if (!user.empty())
        mosquitto_username_pw_set(s_->m, user.c_str(), password.c_str());
    // Subscribed anew after every connection: the broker may be restarted under it.
    mosquitto_connect_callback_set(s_->m, [](mosquitto *m, void *obj, int rc) {
        if (rc == 0)
            mosquitto_subscribe(m, nullptr, static_cast<State *>(obj)->filter.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(s_->m, [](mosquitto *, void *obj, int, int, const int *) {
        auto *s = static_cast<State *>(obj);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->subscribed = true;
        }
        s->cv.notify_all();
    });
    mosquitto_message_callback_set(s_->m, [](mosquitto *, void *obj, const mosquitto_message *msg) {
        auto *s = static_cast<State *>(obj);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->messages.push_back({msg->topic,
                                   std::string(static_cast<const char *>(msg->payload),
                                               static_cast<size_t>(msg->payloadlen)),
                                   msg->retain});
        }
        s->cv.notify_all();
    });
    mosquitto_connect(s_->m, "127.0.0.1", port, 30);
    mosquitto_loop_start(s_->m);
}

MqttSubscriber::~MqttSubscriber() {
    mosquitto_disconnect(s_->m);
    mosquitto_loop_stop(s_->m, true);
    mosquitto_destroy(s_->m);
}

bool MqttSubscriber::subscribed() {
    std::unique_lock<std::mutex> lock(s_->mutex);
    return s_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return s_->subscribed; });
}

std::vector<Received> MqttSubscriber::messages() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->messages;
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<Received> &)> &done,
                             double seconds) {
    std::unique_lock<std::mutex> lock(s_->mutex);
    return s_->cv.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return done(s_->messages); });
}

// -------------------------------------------------------------------------------------------

BackgroundProgram::BackgroundProgram(const std::string &program, const std::string &dir,
                                     const std::vector<std::string> &args) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = spawn(std::string(KAMSA_BIN_DIR) + "/" + program, args, dir, fds[1]);
    close(fds[1]);
    out_ = fds[0];
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitPid(pid_, 5.0);
    }
    if (out_ >= 0)
        close(out_);
}

void BackgroundProgram::readSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (out_ < 0 || poll(&p, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0)
        buffer_.append(buf, static_cast<size_t>(n));
}

bool BackgroundProgram::waitForOutput(const std::string &text, double seconds, int count) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (occurrences(buffer_, text) < count) {
        if (Clock::now() >= until)
            return false;
        readSome(50);
    }
    return true;
}

int BackgroundProgram::wait(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int status = -1;
    while (pid_ > 0 && Clock::now() < until) {
        readSome(20);
        waitPid(pid_, 0.0, &status);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitPid(pid_, 5.0);
        return -1;
    }
    for (int i = 0; i < 100 && out_ >= 0; ++i) {
        const size_t before = buffer_.size();
        readSome(10);
        if (buffer_.size() == before)
            break;
    }
    return status;
}

std::string BackgroundProgram::output() {
    readSome(0);
    return buffer_;
}

} // namespace testsupport
