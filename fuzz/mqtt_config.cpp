// mqtt.cfg: parsed from text and read as a file (with a password file beside it). What is
// taken always makes topics that open no level and hold no wildcard, within the file's ranges.
#include "fleet/mqtt_config.h"
#include "fleet/topics.h"
#include "fuzz/support/fuzz_input.h"

namespace {

bool safeTopic(const std::string &t) {
    return !t.empty() && t.find_first_of("+#") == std::string::npos && fleet::validUtf8(t) &&
           t.find('\0') == std::string::npos && t.find("//") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const std::string password(in.until('\n'));
    const std::string text(in.rest());

    fleet::MqttConfig c;
    const std::string problem = fleet::parseMqttConfig(text, "fuzz-host", c);
    if (problem.empty()) {
        FUZZ_CHECK(!c.host.empty() && c.port >= 1 && c.port <= 65535);
        FUZZ_CHECK(c.queue >= 1 && c.queue <= fleet::kQueueMax);
        FUZZ_CHECK(!c.station.empty() && !c.prefix.empty());
        FUZZ_CHECK(c.passwordFile.empty() || !c.username.empty());
        FUZZ_CHECK(safeTopic(fleet::statusTopic(c)));
        FUZZ_CHECK(safeTopic(fleet::inverterTopic(c, c.station, "state")));
        FUZZ_CHECK(c.password.empty()); // only a file gives a password
    } else {
        FUZZ_CHECK(problem.rfind("line ", 0) == 0 || problem.rfind("no ", 0) == 0);
    }

    // Read as a file, with the password file it may name: the same verdict on the text, and
    // a password that is never part of a problem's text.
    fuzz::writeFile(password, "pass");
    const std::string path = fuzz::writeFile(text, "mqtt.cfg");
    fleet::MqttConfig f;
    const std::string fileProblem = fleet::loadMqttConfig(path, "fuzz-host", f);
    if (!problem.empty())
        FUZZ_CHECK(!fileProblem.empty());
    if (fileProblem.empty())
        FUZZ_CHECK(f.passwordFile.empty() || !f.password.empty());
    if (password.size() >= 8 && text.find(password) == std::string::npos)
        FUZZ_CHECK(fileProblem.find(password) == std::string::npos);
    return 0;
}
