/*
 * Runs a mosquitto process and a libmosquitto client for tests. The broker's constructor picks a
 * port, writes the configuration and calls start(), which polls until a TCP connection succeeds.
 * kill() and stop() drop the process object, after which start() can bring the broker back on the
 * same port. The subscriber's callbacks run on libmosquitto's own thread and fill a State under
 * its mutex, while the test's thread waits on the condition variable for the confirmation or for
 * messages.
 */
#include "mqtt_broker.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Binding to port 0 makes the kernel choose a port, which getsockname then reports in network byte
// order. The socket is closed again so that the broker can bind the port itself; 0 means that no
// port was found.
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

} // namespace

std::string mosquittoBroker() {
    return KAMSA_MOSQUITTO;
}

int runTool(const std::string &program, const std::vector<std::string> &args,
            const std::string &dir, const std::string &logName) {
    ChildProcess tool(program, args, dir, {false, logName, "-"});
    const int status = tool.wait(60.0);
    // The status was taken before this stop, so a tool cut off after 60 s returns what wait()
    // gave, not how it ended.
    if (!tool.ended())
        tool.stop();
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
    // In mosquitto's configuration the options after a listener line belong to that listener, so
    // `globalLines` must stand before it and `listenerLines` after it.
    conf << "listener " << port_ << " 127.0.0.1\n";
    for (const auto &l : listenerLines)
        conf << l << "\n";
    // Closing flushes the file, which the broker reads as soon as start() launches it. A failed
    // start throws nothing: the test sees it through running() and problem().
    conf.close();
    start();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

// Uses the configuration the constructor wrote, so a restart keeps the port and all settings. A
// broker that ends early, for example over a bad configuration line, is reported at once instead
// of after the full 10 s.
bool MosquittoBroker::start() {
    const std::string exe = mosquittoBroker();
    if (exe.empty() || access(exe.c_str(), X_OK) != 0) {
        problem_ = "no mosquitto broker program (scripts/setup-deps.sh installs the package "
                   "mosquitto)";
        return false;
    }
    // Each start writes its own log: the one of the last start tells why it failed.
    process_ = std::make_unique<ChildProcess>(
        exe, std::vector<std::string>{"-c", dir_ + "/mosquitto.conf"}, dir_,
        ChildProcess::Streams{false, "mosquitto.log", "-"});
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        process_->wait(0.0);
        if (process_->ended()) {
            process_.reset();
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
    // Must come after kill(), which sets the text to "killed".
    problem_ = "the broker took no connection within 10 s";
    return false;
}

void MosquittoBroker::kill() {
    if (!process_)
        return;
    process_->signal(SIGKILL);
    // Waiting for the end matters for a restart: the old process must have let go of the port
    // before start() binds it again.
    process_->wait(5.0);
    process_.reset();
    problem_ = "killed";
}

void MosquittoBroker::stop() {
    if (!process_)
        return;
    process_->stop(5.0);
    process_.reset();
}

// -------------------------------------------------------------------------------------------

struct MqttSubscriber::State {
    mosquitto *m = nullptr;
    std::string filter;
    // Guards `subscribed` and `messages`, which both threads use. `filter` needs no lock because
    // it is set before the network thread starts.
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
    // A null id makes the library generate one, which it permits only with a clean session (true).
    // The State pointer comes back as `obj` in each callback.
    s_->m = mosquitto_new(nullptr, true, s_.get());
    // The credentials travel in the CONNECT packet, so they have to be set before
    // mosquitto_connect.
    if (!user.empty())
        mosquitto_username_pw_set(s_->m, user.c_str(), password.c_str());
    // Subscribed anew after every connection: the broker may be restarted under it.
    mosquitto_connect_callback_set(s_->m, [](mosquitto *m, void *obj, int rc) {
        // A refused connection (rc not 0) asks for no subscription, so subscribed() then runs into
        // its time limit.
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
            // Topic and payload are copied because the library frees the message after the
            // callback. The payload has no terminating zero, hence the explicit length.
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
    // The network thread must be finished before the client is destroyed and before `s_` is
    // released, since the callbacks write into that State.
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

// `done` is tested once before any waiting, so messages already received count. It runs with the
// mutex held and must not call messages() or waitFor() on the same subscriber, which would
// deadlock.
bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<Received> &)> &done,
                             double seconds) {
    std::unique_lock<std::mutex> lock(s_->mutex);
    return s_->cv.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return done(s_->messages); });
}

} // namespace testsupport
