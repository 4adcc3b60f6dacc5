// Publishing to a local mosquitto broker (started here, on a free port): the network center
// over a pty against invsim's bus of 30 inverters, polling alone and with publishing on, and
// a burst of 10,000 messages. Prints the update period, the processor time publishing costs
// beside polling alone, and the burst's rate.
//   bench_mqtt [SECONDS_PER_PHASE [ROUNDS]]     (default 35 s, 1 round)
#include "fleet/payloads.h"
#include "fleet/publisher.h"
#include "kamsa/shell/kamsa_core.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/invsim_process.h"
#include "tests/e2e/mqtt_broker.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// User plus system time of this process with all its threads. Child processes are not in
// RUSAGE_SELF, so only the difference between two calls made here is of use, as a share of the
// wall time between them.
double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The figures of one rotate() run. Dividing cpu by wall gives the processor share, which can be
// compared between phases of slightly different length.
struct Phase {
    double wall = 0.0, cpu = 0.0;
    // The gap between the first two updates is left out, so five updates leave three entries here.
    std::vector<double> gaps; // seconds between slot updates
    // Updates reported with ok false; they count as updates in the timing all the same.
    int failed = 0;
};

// One phase of the network center's rotation, heartbeat by heartbeat in real time.
Phase rotate(kamsa::KamsaCore &core, plat::Clock &clock, double seconds) {
    Phase p;
    std::vector<double> times;
    // The callback holds references to the locals times and p, so it must be taken off the network
    // again before this function returns.
    core.network.onSlotUpdate = [&](int, bool ok) {
        times.push_back(clock.seconds());
        p.failed += ok ? 0 : 1;
    };
    core.network.opennetwork();
    const double cpu0 = cpuSeconds();
    const double start = clock.seconds();
    // Beats are due at fixed quarter seconds from the start, not a quarter second after the last
    // one ended. A slow heartbeat therefore does not push back the later ones: when now has
    // already passed next, the delay is skipped and the loop catches up. A phase of 35 s makes
    // about 140 beats.
    for (double next = start + 0.25; next - start <= seconds; next += 0.25) {
        const double now = clock.seconds();
        if (next > now)
            clock.delay(next - now);
        core.heartbeat();
    }
    // Both figures are taken before the network is closed, so the closing and its extra heartbeat
    // are not charged to the phase.
    p.wall = clock.seconds() - start;
    p.cpu = cpuSeconds() - cpu0;
    core.network.closenetwork();
    core.heartbeat(); // the rotation stops
    core.network.onSlotUpdate = nullptr;
    // The first update comes two seconds after the opening; the gaps after it are the period.
    for (size_t k = 2; k < times.size(); ++k)
        p.gaps.push_back(times[k] - times[k - 1]);
    return p;
}

void printPhase(const char *name, const Phase &p) {
    double sum = 0;
    for (double g : p.gaps)
        sum += g;
    const double mean = p.gaps.empty() ? 0 : sum / p.gaps.size();
    // For an empty list both iterators equal end(), so they are dereferenced below only when there
    // are gaps.
    const auto [mn, mx] = std::minmax_element(p.gaps.begin(), p.gaps.end());
    std::printf("  %-22s updates %3zu (%d dimmed), period mean %.4f s (min %.3f, max %.3f), "
                "processor %.2f %% of a core\n",
                name, p.gaps.size() + 1, p.failed, mean, p.gaps.empty() ? 0 : *mn,
                p.gaps.empty() ? 0 : *mx, 100.0 * p.cpu / p.wall);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to the 5 s minimum; the rounds are raised to
    // 1 in the same way.
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 35.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-mqtt";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    // The broker has to run before mqtt.cfg is written, because the file needs the port the broker
    // got.
    testsupport::MosquittoBroker broker(dir.string(), {"allow_anonymous true"});
    if (!broker.running()) {
        std::fprintf(stderr, "bench_mqtt: %s\n", broker.problem().c_str());
        return 1;
    }
    std::ofstream(dir / "mqtt.cfg")
        << "broker=mqtt://127.0.0.1:" << broker.port() << "\nstation=bench\n";

    // The simulator and the serial port below are given the same folder and the same port number,
    // 5; the two must be changed together.
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "5", "--ids", "1-30"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_mqtt: invsim did not start\n");
        return 1;
    }
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    plat::QtSerialPort port(dir.string());
    kamsa::KamsaCore core(plat::Platform{&clock, &events, &dialogs, &system, &out, dir.string()},
                          port, cmn::BuildCodes{});
    core.devices.max_netid = 30;
    core.link.searchWaitTime = 0.05;
    // The search runs only once the port is open, and a count other than exactly 30 ends the
    // bench, since the printed figures speak of 30 inverters.
    if (core.link.openPort(5) != 0 || core.connection.Search_Devices() != 30) {
        std::fprintf(stderr, "bench_mqtt: the 30 devices were not found\n");
        return 1;
    }
    core.network.Create_Datalogger_Controls();
    core.network.setLogger(true);
    core.network.setInterval(0.0);

    std::printf("network center over a pty, 30 inverters, logger interval 0, %.0f s per phase:\n",
                seconds);
    double plainCpu = 0, mqttCpu = 0, wall = 0;
    uint64_t delivered = 0, dropped = 0;
    Phase last;
    // Each round measures polling alone first and then with publishing, so both shares come from
    // neighbouring stretches of time. finish() must come before finalStatus is read and before the
    // next round's phase without publishing.
    for (int round = 0; round < rounds; ++round) {
        const Phase plain = rotate(core, clock, seconds);
        printPhase("polling alone", plain);
        if (core.mqtt.setOn(true) != 0) {
            std::fprintf(stderr, "bench_mqtt: publishing did not start\n");
            return 1;
        }
        const Phase with = rotate(core, clock, seconds);
        printPhase("polling + publishing", with);
        core.mqtt.finish(5.0);
        delivered += core.mqtt.finalStatus.delivered;
        dropped += core.mqtt.finalStatus.dropped;
        plainCpu += plain.cpu / plain.wall;
        mqttCpu += with.cpu / with.wall;
        wall += with.wall;
        // The period is judged on the last round only, while the processor cost is averaged over
        // all rounds.
        last = with;
    }
    double sum = 0;
    for (double g : last.gaps)
        sum += g;
    const double period = last.gaps.empty() ? 0 : sum / last.gaps.size();
    // The sums hold one share per round. With shares of 0.012 alone and 0.017 with publishing in a
    // single round, the cost is 0.5 % of a core.
    const double cost = 100.0 * (mqttCpu - plainCpu) / rounds;
    std::printf("  update period with publishing: %.4f s (%+.2f %% from 1 s; limit 2 %%)\n", period,
                100.0 * (period - 1.0));
    std::printf("  publishing costs %.2f %% of a core beside polling alone (limit 1 %%); "
                "%llu messages delivered, %llu dropped\n",
                cost, static_cast<unsigned long long>(delivered),
                static_cast<unsigned long long>(dropped));
    // The port and the simulator end here, so that the bus takes no part in the burst's times.
    port.close();
    sim.stop();

    // A burst of 10,000 state-sized messages into the queue at once.
    fleet::MqttConfig c;
    const std::string problem = fleet::loadMqttConfig((dir / "mqtt.cfg").string(), "bench", c);
    if (!problem.empty()) {
        std::fprintf(stderr, "bench_mqtt: %s\n", problem.c_str());
        return 1;
    }
    constexpr int kBurst = 10000;
    // The queue gets room for the whole burst, because the loop below hands over all messages
    // without waiting for the broker, and the final check wants every one delivered.
    c.queue = kBurst;
    fleet::Publisher publisher(c, "bench");
    // Waits at most 500 times 10 ms, about 5 s, so that connecting is not counted in the burst.
    // The run goes on even when the time is up.
    for (int i = 0; i < 500 && publisher.status().state != fleet::LinkState::Connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fleet::InverterState s;
    s.serial = "2001";
    s.values = {{"Udc", 368.5, "V"},
                {"Pac", 415, "W"},
                {"mppstate", 3, ""},
                {"Energy", 1537.18, "Wh"},
                {"Uac", 230, "V"}};
    s.state = "MPP search ongoing..";
    // The message is built once and published again and again, so the times below cover the
    // publishing and not the making of the payload.
    const fleet::Message m = fleet::stateMessage(c, s, clock.localTime());
    using Steady = std::chrono::steady_clock;
    const auto t0 = Steady::now();
    for (int i = 0; i < kBurst; ++i)
        publisher.publish(m);
    // Time until the last publish() call returned; took, further down, runs from the same t0 until
    // the deliveries are counted.
    const double handed = std::chrono::duration<double>(Steady::now() - t0).count();
    // The 60 s bound ends the wait when some messages are not delivered.
    while (publisher.status().delivered < kBurst &&
           std::chrono::duration<double>(Steady::now() - t0).count() < 60.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double took = std::chrono::duration<double>(Steady::now() - t0).count();
    const auto st = publisher.status();
    std::printf("burst of %d messages (%zu bytes each) to the local broker:\n", kBurst,
                m.payload.size());
    std::printf("  publish() calls took %.1f ms in all (%.2f us each)\n", handed * 1000,
                handed * 1e6 / kBurst);
    std::printf("  all taken by the broker after %.3f s: %.0f messages/s (limit >= 5000); "
                "%llu delivered, %llu dropped\n",
                took, st.delivered / took, static_cast<unsigned long long>(st.delivered),
                static_cast<unsigned long long>(st.dropped));
    publisher.stop(2.0);
    broker.stop();
    std::filesystem::remove_all(dir);
    // All four conditions must hold. A period from 0.98 to 1.02 s passes, and 10,000 messages
    // delivered in 2 s are exactly the 5,000 per second required.
    const bool ok = std::abs(period - 1.0) <= 0.02 && cost <= 1.0 && st.delivered == kBurst &&
                    st.delivered / took >= 5000;
    return ok ? 0 : 1;
}
