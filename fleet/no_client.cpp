// Builds without libmosquitto (the Windows core build): publishing is there, but every
// connection fails and says why.
#include "broker_client.h"

namespace fleet {

namespace {

class NoClient : public BrokerClient {
public:
    std::string connect(const MqttConfig &, const std::string &, const Message &, int) override {
        return "this build has no MQTT client library (libmosquitto)";
    }
    int publish(const Message &) override { return -1; }
    void loop(double, std::vector<ClientEvent> &) override {}
    void disconnect() override {}
};

} // namespace

ClientFactory mosquittoClientFactory() {
    return [] { return std::make_unique<NoClient>(); };
}

} // namespace fleet
