// The broker client over libmosquitto, driven by the publisher's thread alone: connect, then
// mosquitto_loop() turns with the callbacks reporting into the turn's event list.
#include "broker_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace fleet {

namespace {

// The broker may drop a client it has not heard from for one and a half times this, 45 seconds;
// the pings that prevent it go out from loop(), which must therefore keep being called.
constexpr int kKeepAliveSeconds = 30;

// These are the connection return codes of MQTT 3.1.1; 0 means accepted and is handled in
// onConnect(). Where a setting can be the cause, the text names its key in mqtt.cfg.
std::string refusalText(int code) {
    switch (code) {
    case 1:
        return "it does not speak MQTT 3.1.1";
    case 2:
        return "it rejected the client id (client_id=)";
    case 3:
        return "the broker is unavailable";
    case 4:
        return "wrong user name or password (username=, password_file=)";
    case 5:
        return "not authorised (check username=, password_file= and the broker's access list)";
    default:
        return "refusal code " + std::to_string(code);
    }
}

// Holds one libmosquitto handle and the state its callbacks share with loop(). The callbacks get
// `this` as their user pointer and run inside the library calls made here. They report into
// `events_`, which is set only while loop() runs, and use `lost_` so that one turn reports the end
// of the connection once.
class MosquittoClient : public BrokerClient {
public:
    MosquittoClient() {
        // The library has to be initialised before the first mosquitto_new(); the static flag is
        // shared by all clients, so later ones skip it.
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
    }
    ~MosquittoClient() override {
        if (m_)
            mosquitto_destroy(m_);
    }

    std::string connect(const MqttConfig &c, const std::string &clientId, const Message &will,
                        int window) override {
        m_ = mosquitto_new(clientId.c_str(), true, this);
        if (!m_)
            return "cannot make a client (" + std::string(std::strerror(errno)) + ")";
        mosquitto_connect_callback_set(m_, &MosquittoClient::onConnect);
        mosquitto_disconnect_callback_set(m_, &MosquittoClient::onDisconnect);
        mosquitto_publish_callback_set(m_, &MosquittoClient::onPublish);
        mosquitto_log_callback_set(m_, &MosquittoClient::onLog);
        mosquitto_max_inflight_messages_set(m_, static_cast<unsigned>(window));
        // User name, last will and TLS are set before mosquitto_connect(), because they take part
        // in the connection request or in the handshake before it.
        if (!c.username.empty() &&
            mosquitto_username_pw_set(m_, c.username.c_str(),
                                      c.password.empty() ? nullptr : c.password.c_str()) !=
                MOSQ_ERR_SUCCESS)
            return "the user name is not accepted";
        if (mosquitto_will_set(m_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                               will.payload.data(), 1, will.retain) != MOSQ_ERR_SUCCESS)
            return "the status topic " + will.topic + " is not accepted";
        if (c.tls) {
            int rc = MOSQ_ERR_SUCCESS;
            // mosquitto_tls_set() needs a CA file or folder, so without ca_file= the system's
            // certificates are switched on through an option instead.
            if (c.caFile.empty())
                rc = mosquitto_int_option(m_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            else
                rc = mosquitto_tls_set(m_, c.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_opts_set(m_, 1, nullptr, nullptr); // verify the broker
            if (rc != MOSQ_ERR_SUCCESS)
                return "TLS cannot be set up: " + why(rc);
        }
        // An error line logged earlier must not be given as the reason when this attempt fails.
        lastError_.clear();
        const int rc = mosquitto_connect(m_, c.host.c_str(), c.port, kKeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS)
            return why(rc);
        return {};
    }

    int publish(const Message &m) override {
        int mid = 0;
        const int rc =
            mosquitto_publish(m_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), 1, m.retain);
        if (rc == MOSQ_ERR_SUCCESS && mid > 0)
            return mid;
        // These results come from the message itself, so offering it again cannot help; other
        // failures give -1 and leave a later try open.
        const bool never = rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE ||
                           rc == MOSQ_ERR_MALFORMED_UTF8 || rc == MOSQ_ERR_OVERSIZE_PACKET;
        return never ? kUnsendable : -1;
    }

    void loop(double timeoutSeconds, std::vector<ClientEvent> &events) override {
        events_ = &events;
        lost_ = false;
        // 0.25 becomes 250 ms. The clamp to 0 matters because libmosquitto takes a negative
        // timeout as its default of 1000 ms.
        const int ms = static_cast<int>(std::lround(std::max(0.0, timeoutSeconds) * 1000.0));
        const int rc = mosquitto_loop(m_, ms, 1);
        // onConnect() or onDisconnect() may already have reported the end during this turn; a
        // failure is added here only when neither did.
        if (rc != MOSQ_ERR_SUCCESS && !lost_)
            events.push_back({ClientEvent::Kind::Lost, 0, why(rc)});
        // The list belongs to the caller and may be gone after this call, so later callbacks must
        // not find it.
        events_ = nullptr;
    }

    void disconnect() override {
        mosquitto_disconnect(m_);
        // One more turn sends the request on its way.
        std::vector<ClientEvent> ignored;
        loop(0.0, ignored);
    }

private:
    // A libmosquitto result as a reason a user can act on.
    std::string why(int rc) const {
        // errno holds the reason only until another call changes it, so why() has to run directly
        // after the failure.
        if (rc == MOSQ_ERR_ERRNO)
            return std::strerror(errno);
        if ((rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) && !lastError_.empty())
            return "TLS: " + lastError_;
        if (rc == MOSQ_ERR_EAI)
            return "the host name is not known";
        if ((rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_PROTOCOL) &&
            !lastError_.empty())
            return lastError_;
        return mosquitto_strerror(rc);
    }

    static void onConnect(struct mosquitto *, void *obj, int rc) {
        auto *self = static_cast<MosquittoClient *>(obj);
        if (!self->events_)
            return;
        if (rc == 0)
            self->events_->push_back({ClientEvent::Kind::Connected, 0, {}});
        else {
            self->events_->push_back({ClientEvent::Kind::Refused, 0, refusalText(rc)});
            // A refused connection is closed as well; the flag keeps that from being added as Lost
            // in the same turn.
            self->lost_ = true;
        }
    }
    static void onDisconnect(struct mosquitto *, void *obj, int rc) {
        auto *self = static_cast<MosquittoClient *>(obj);
        // An rc of 0 is an end this side asked for, which is no loss.
        if (!self->events_ || rc == 0 || self->lost_)
            return;
        self->lost_ = true;
        self->events_->push_back({ClientEvent::Kind::Lost, 0, self->why(rc)});
    }
    // For a QoS 1 message libmosquitto calls this when the broker's acknowledgement has arrived,
    // not when the bytes went out. `mid` is the id that publish() returned.
    static void onPublish(struct mosquitto *, void *obj, int mid) {
        auto *self = static_cast<MosquittoClient *>(obj);
        if (self->events_)
            self->events_->push_back({ClientEvent::Kind::Acked, mid, {}});
    }
    // libmosquitto's own error lines (the TLS library's reason for a failed handshake).
    static void onLog(struct mosquitto *, void *obj, int level, const char *text) {
        auto *self = static_cast<MosquittoClient *>(obj);
        if (level == MOSQ_LOG_ERR && text) {
            std::string t = text;
            // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
            const size_t colons = t.rfind("::");
            // In the line quoted above, the last "::" stands before "certificate verify failed",
            // so just that part is kept; a text without "::" is kept whole.
            self->lastError_ = colons != std::string::npos ? t.substr(colons + 2) : t;
        }
    }

    struct mosquitto *m_ = nullptr;
    std::vector<ClientEvent> *events_ = nullptr;
    bool lost_ = false;
    std::string lastError_;
};

} // namespace

ClientFactory mosquittoClientFactory() {
    return [] { return std::make_unique<MosquittoClient>(); };
}

} // namespace fleet
