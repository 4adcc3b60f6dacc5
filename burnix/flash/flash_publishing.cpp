/*
 * Turns a board's flashing result into a fleet report and hands it to an MQTT publisher. start()
 * must succeed before publish() has any effect, and finish() flushes the queue, reports what was
 * left behind and drops the publisher. Without a publisher the calls do nothing and finish()
 * counts as success.
 */
#include "flash_publishing.h"

#include "fleet/payloads.h"
#include "platform/host_name.h"

namespace bz {

fleet::FlashReport flashReport(const BzflashArgs &args, const BoardResult &b) {
    fleet::FlashReport r;
    r.port = "COM" + std::to_string(b.port);
    const bool display = args.target == FlashTarget::DisplayBoard;
    // A target other than the display board is reported as "qpx".
    r.target = display ? "display" : "qpx";
    // The display board is restarted by broadcast: no address of its own.
    if (!display)
        r.address = args.address;
    r.file = args.file;
    r.imageBytes = b.imageBytes;
    r.pagesSent = b.pagesSent;
    r.attempts = b.attempts;
    r.result = b.outcome == BoardOutcome::Passed   ? "ok"
               : b.outcome == BoardOutcome::Failed ? "failed"
                                                   : "unfinished";
    r.code = b.code;
    r.text = b.text;
    r.failedPage = b.failedPage;
    r.failedAddress = b.failedAddress;
    // A board that was not started leaves both times at the report's defaults.
    if (b.started) {
        r.start = b.start;
        r.end = b.end;
    }
    r.seconds = b.seconds;
    return r;
}

// A configuration problem returns before publisher_ is created.
std::string FlashPublishing::start(const std::string &configPath, fleet::ClientFactory clients) {
    fleet::MqttConfig config;
    const std::string problem = fleet::loadMqttConfig(configPath, plat::hostName(), config);
    if (!problem.empty())
        return problem;
    publisher_ =
        std::make_unique<fleet::Publisher>(std::move(config), "bzflash", std::move(clients));
    return {};
}

void FlashPublishing::publish(const BzflashArgs &args, const BoardResult &board,
                              const plat::LocalTime &now) {
    if (publisher_)
        publisher_->publish(
            fleet::flashMessage(publisher_->config(), flashReport(args, board), now));
}

bool FlashPublishing::finish(std::ostream &err) {
    if (!publisher_)
        return true;
    // Stopping comes first, so that the notes and the status below include the final flush.
    const bool all = publisher_->stop(kFlashPublishFlushSeconds);
    for (const std::string &line : publisher_->takeNotes())
        err << "bzflash: " << line << '\n';
    const fleet::PublisherStatus st = publisher_->status();
    // The min keeps the difference from falling below zero; 8 accepted and 6 delivered give "2 of
    // 8".
    if (!all)
        err << "bzflash: mqtt: " << st.accepted - std::min(st.accepted, st.delivered) << " of "
            << st.accepted << " result(s) did not reach " << publisher_->config().broker
            << (st.fault ? " (" + st.text + ")" : std::string()) << '\n';
    err.flush();
    publisher_.reset();
    return all;
}

} // namespace bz
