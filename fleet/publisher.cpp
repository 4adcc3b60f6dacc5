/*
 * Queues messages from any thread and delivers them to the broker from one background thread. A
 * message moves from queue_ to inFlight_ when handed to the client and leaves on its
 * acknowledgement; a failure puts the unconfirmed ones back at the front of the queue. Publisher's
 * thread calls step() over and over, then goodbye() once when stop() asks for the end. client_
 * belongs to that thread alone, while mutex_ guards the queues, state and counters and is released
 * around client calls, so that push() never waits for the network.
 */
#include "publisher.h"

#include "payloads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <thread>

namespace fleet {

// The pause doubles per failure: 1, 2, 4, 8, 16 s, and from the sixth on 32 is cut to 30. Jitter
// comes after the cut, so even the longest pause varies, from 24 to 30 s. Clamping steps keeps the
// power small however long the broker is away.
double retryDelay(int failures, double jitter) {
    const int steps = std::clamp(failures - 1, 0, 30);
    const double delay = std::min(kLastRetry, kFirstRetry * std::pow(2.0, steps));
    return delay * std::clamp(jitter, 0.8, 1.0);
}

std::string makeClientId(const std::string &program, const std::string &station) {
    std::random_device rd;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    std::string id;
    for (char c : program + "-" + station) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        id += keep ? c : '_';
    }
    // Cut to 55 characters, leaving room for '-' and the 8 hex digits within 64. The random tag is
    // never what gets cut, so two programs with the same long name still differ.
    id.resize(std::min<size_t>(id.size(), 64 - 9));
    return id + "-" + tag;
}

// -------------------------------------------------------------------------------------------
// PublishEngine

PublishEngine::PublishEngine(MqttConfig config, std::string clientId, ClientFactory factory)
    : config_(std::move(config)), clientId_(std::move(clientId)), factory_(std::move(factory)),
      jitter_(static_cast<unsigned>(std::hash<std::string>{}(clientId_) | 1u)) {}

void PublishEngine::push(Message m) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++accepted_;
    queue_.push_back(std::move(m));
    dropToBound();
}

// Called with mutex_ held, after anything that can lengthen queue_. With a bound of 2, a third
// message pushes out the first. The note appears once per outage: dropNoted_ is cleared by the
// next accepted connection.
void PublishEngine::dropToBound() {
    while (queue_.size() > config_.queue) {
        queue_.pop_front();
        ++dropped_;
        if (!dropNoted_) {
            dropNoted_ = true;
            note("queue of " + std::to_string(config_.queue) +
                 " messages full: the oldest are dropped until the broker takes them again");
        }
    }
}

PublisherStatus PublishEngine::status(double now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    PublisherStatus s;
    s.state = state_;
    s.text = text_;
    s.fault = fault_;
    // nextAttempt_ may already have passed while the thread is still on its way to the next
    // attempt, hence the floor at 0.
    s.retryIn = state_ == LinkState::Waiting ? std::max(0.0, nextAttempt_ - now) : 0.0;
    s.queued = queue_.size();
    s.inFlight = inFlight_.size();
    s.accepted = accepted_;
    s.delivered = delivered_;
    s.dropped = dropped_;
    s.connections = connections_;
    return s;
}

std::vector<std::string> PublishEngine::takeNotes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(notes_);
    return out;
}

// Called with mutex_ held. A text repeated attempt after attempt is noted once.
void PublishEngine::note(const std::string &text) {
    if (text == lastNote_)
        return;
    lastNote_ = text;
    notes_.push_back("MQTT: " + text);
}

bool PublishEngine::drained() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty() && control_.empty() && inFlight_.empty();
}

// Called with mutex_ held: what the broker did not confirm goes out again (at least once).
void PublishEngine::requeueInFlight() {
    // Walking backwards while pushing to the front restores the order: 1, 2, 3 in flight before a
    // queued 4 become 1, 2, 3, 4. If that exceeds the bound, dropToBound() then removes 1 first.
    for (auto it = inFlight_.rbegin(); it != inFlight_.rend(); ++it) {
        if (it->control)
            continue; // "online" is said anew after the next connection
        queue_.push_front(std::move(it->message));
    }
    inFlight_.clear();
    dropToBound();
}

// The one way out of a failed attempt or connection; runs on the publisher's thread without mutex_
// held, as it takes the lock itself. Pending status messages are discarded because they belong to
// the connection that ended.
void PublishEngine::fail(const std::string &text, double now) {
    client_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    requeueInFlight();
    control_.clear();
    ++failures_;
    // The remainder is 0 to 999, so the factor spans 0.8 to 1.0.
    const double jitter = 0.8 + 0.2 * (static_cast<double>(jitter_() % 1000) / 999.0);
    nextAttempt_ = now + retryDelay(failures_, jitter);
    state_ = LinkState::Waiting;
    text_ = text;
    fault_ = true;
    note(text);
}

// Moves messages to the client until the window is full, nothing is left or the client takes no
// more. Status messages go first, and once closing_ is set they are the only ones to go.
void PublishEngine::handOver() {
    while (client_) {
        Message m;
        bool control = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (static_cast<int>(inFlight_.size()) >= kWindow)
                return;
            control = !control_.empty();
            std::deque<Message> &from = control ? control_ : queue_;
            if (from.empty() || (closing_ && !control))
                return;
            m = std::move(from.front());
            from.pop_front();
        }
        // The mutex is free during this call, so for a moment the message is in neither queue nor
        // window. Other threads reading status() can see that gap.
        const int id = client_->publish(m);
        std::lock_guard<std::mutex> lock(mutex_);
        if (id == kUnsendable) {
            // Waiting would hold up every message behind it.
            ++dropped_;
            note("a message to " + m.topic + " cannot be sent (its topic or size): dropped");
            continue;
        }
        // Back to the front to keep the order. Callers may have filled the queue in the meantime,
        // so the bound is applied again.
        if (id < 0) {
            // The connection is going; the loop reports why. The message waits its turn.
            (control ? control_ : queue_).push_front(std::move(m));
            dropToBound();
            return;
        }
        inFlight_.push_back({id, std::move(m), control});
    }
}

double PublishEngine::step(double now, double maxWait) {
    LinkState state;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_;
        // nextAttempt_ starts at 0, so the first connection is tried at once.
        if ((state == LinkState::Off || state == LinkState::Waiting) && now < nextAttempt_)
            return nextAttempt_ - now;
    }
    const std::string &broker = config_.broker;
    if (state == LinkState::Off || state == LinkState::Waiting) {
        client_ = factory_();
        // The "offline" status goes along as the last will. An empty answer only means that the
        // attempt has begun; acceptance arrives later as a Connected event from loop().
        const std::string why =
            client_->connect(config_, clientId_, statusMessage(config_, false), kWindow);
        if (!why.empty()) {
            fail("cannot reach " + broker + ": " + why, now);
            return nextAttempt_ - now;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_ = LinkState::Connecting;
        connectStarted_ = now;
        // During a retry the text keeps the reason of the last failure until the broker accepts.
        if (!fault_)
            text_ = "connecting to " + broker;
    }

    bool busy = false;
    if (state == LinkState::Connected) {
        handOver();
        std::lock_guard<std::mutex> lock(mutex_);
        // True when something still waits although the window has room, for example a message
        // pushed just after handOver() emptied the queue. The network loop then returns without
        // waiting, so the next turn can send it.
        busy =
            static_cast<int>(inFlight_.size()) < kWindow && (!queue_.empty() || !control_.empty());
    }
    std::vector<ClientEvent> events;
    client_->loop(busy ? 0.0 : maxWait, events);
    for (const ClientEvent &e : events) {
        switch (e.kind) {
        case ClientEvent::Kind::Connected: {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = LinkState::Connected;
            failures_ = 0;
            ++connections_;
            fault_ = false;
            dropNoted_ = false;
            text_ = "connected to " + broker;
            lastNote_.clear();
            note(text_);
            // In front of control_, which handOver() empties before queue_, so "online" precedes
            // any message held back during the outage.
            control_.push_front(statusMessage(config_, true));
            break;
        }
        case ClientEvent::Kind::Refused:
            fail(broker + " refused the connection: " + e.text, now);
            // fail() has destroyed the client, so the remaining events of this turn no longer
            // matter and must not be acted on.
            return nextAttempt_ - now;
        case ClientEvent::Kind::Lost: {
            bool wasConnected;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Read before fail() overwrites the state; it tells a broken connection from one
                // never accepted.
                wasConnected = state_ == LinkState::Connected;
            }
            fail(wasConnected ? "connection to " + broker + " lost: " + e.text
                              : "cannot connect to " + broker + ": " + e.text,
                 now);
            return nextAttempt_ - now;
        }
        case ClientEvent::Kind::Acked: {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                         [&](const InFlight &f) { return f.id == e.id; });
            if (it != inFlight_.end()) {
                // Status messages are left out because accepted_ counts only pushed ones;
                // otherwise delivered_ could reach accepted_ with a message still missing. An
                // unknown id is ignored.
                delivered_ += it->control ? 0 : 1;
                inFlight_.erase(it);
            }
            break;
        }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Zero asks for another turn at once: the waiting was already done inside loop().
        if (state_ != LinkState::Connecting || now - connectStarted_ < kConnectTimeout)
            return 0.0;
    }
    fail(broker + " did not answer the connection request within " +
             std::to_string(static_cast<int>(kConnectTimeout)) + " s",
         now);
    return nextAttempt_ - now;
}

void PublishEngine::goodbye(double now, double budget, const std::function<double()> &clock) {
    bool connected;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected = state_ == LinkState::Connected && client_;
        closing_ = true;
        if (connected)
            control_.push_front(statusMessage(config_, false));
    }
    const double end = now + budget;
    // The clock is read anew each turn to keep to the budget. Losing the connection ends the loop
    // too, so no reconnection is tried just to say goodbye.
    while (connected && client_ && clock() < end) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool said =
                control_.empty() && std::none_of(inFlight_.begin(), inFlight_.end(),
                                                 [](const InFlight &f) { return f.control; });
            if (said)
                break;
        }
        step(clock(), kLoopWait);
        std::lock_guard<std::mutex> lock(mutex_);
        connected = state_ == LinkState::Connected;
    }
    if (client_) {
        if (connected)
            client_->disconnect();
        client_.reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Unconfirmed messages count as queued again, which makes allDelivered() false after the end.
    requeueInFlight();
    control_.clear();
    state_ = LinkState::Off;
    if (!fault_)
        text_ = "off";
}

// -------------------------------------------------------------------------------------------
// Publisher

namespace {

// The two counts also cover a message that handOver() holds between queue and window, when queued
// and inFlight may both be 0.
bool allDelivered(const PublisherStatus &st) {
    return st.dropped == 0 && st.queued == 0 && st.inFlight == 0 && st.delivered >= st.accepted;
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Owned jointly by Publisher and its detached thread, so it outlives the Publisher if a connection
// attempt hangs. mutex guards the three fields after cv; the engine has its own lock.
struct Publisher::Shared {
    Shared(MqttConfig c, std::string id, ClientFactory f)
        : engine(std::move(c), std::move(id), std::move(f)) {}
    PublishEngine engine;
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    double deadline = 0.0;
    bool done = false;
};

Publisher::Publisher(MqttConfig config, const std::string &program, ClientFactory factory) {
    std::string id =
        config.clientId.empty() ? makeClientId(program, config.station) : config.clientId;
    shared_ = std::make_shared<Shared>(std::move(config), std::move(id), std::move(factory));
    std::thread([s = shared_] {
        for (;;) {
            const double now = steadySeconds();
            bool stopping;
            double deadline;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                stopping = s->stopping;
                deadline = s->deadline;
            }
            // Without a stop request an empty queue ends nothing. With one, the thread leaves when
            // all is confirmed or the flush time is over.
            if (stopping && (s->engine.drained() || now >= deadline))
                break;
            const double idle = s->engine.step(now, kLoopWait);
            if (idle > 0.0) {
                std::unique_lock<std::mutex> lock(s->mutex);
                // The pause before a retry can be 30 s, so it is cut at the deadline, and a stop
                // request arriving during it wakes the thread through the predicate.
                const double wait = stopping ? std::min(idle, deadline - now) : idle;
                s->cv.wait_for(lock, std::chrono::duration<double>(std::max(wait, 0.0)),
                               [&] { return s->stopping != stopping; });
            }
        }
        // The goodbye has a second of its own, so that the broker hears "offline" even after
        // a flush that took the whole time.
        s->engine.goodbye(steadySeconds(), 1.0, steadySeconds);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->done = true;
        }
        s->cv.notify_all();
    }).detach();
}

Publisher::~Publisher() {
    stop(0.0);
}

const MqttConfig &Publisher::config() const {
    return shared_->engine.config();
}

void Publisher::publish(Message m) {
    shared_->engine.push(std::move(m));
}

PublisherStatus Publisher::status() const {
    return shared_->engine.status(steadySeconds());
}

std::vector<std::string> Publisher::takeNotes() {
    return shared_->engine.takeNotes();
}

bool Publisher::stop(double flushSeconds) {
    Shared &s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // The destructor comes through here after an explicit stop() and returns without waiting
    // again. status() takes the engine's mutex while s.mutex is held; no code takes the two in the
    // opposite order.
    if (s.stopping) // stopped before: what went out then is what went out
        return allDelivered(status());
    s.stopping = true;
    s.deadline = steadySeconds() + std::max(flushSeconds, 0.0);
    s.cv.notify_all();
    // The thread ends within the flush time and its goodbye; a connection attempt that hangs
    // (a host that never answers) is not waited for: the thread ends on its own later.
    const double limit = std::max(s.deadline - steadySeconds(), 0.0) + 2.0;
    // With a flush of 5 s this waits at most about 7: the flush, one second for the goodbye and
    // one to spare. On a timeout the result still comes from the counts.
    s.cv.wait_for(lock, std::chrono::duration<double>(limit), [&] { return s.done; });
    lock.unlock();
    return allDelivered(status());
}

} // namespace fleet
