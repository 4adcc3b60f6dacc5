// A MERO or ZILO console against a simulated device on an in-process bus, on the manual clock.
#pragma once

#include "burnix/consoles/mero_console.h"
#include "sim/legacy_console_device.h"
#include "sim/sim_bus.h"
#include "tests/support/manual_platform.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The calibration number has to equal the one tests write to the log as Ena_Calibration=24680. The
// display tests build on these codes, so changing it here locks their calibrated write.
inline cmn::BuildCodes consoleCodes() {
    cmn::BuildCodes c;
    c.loaded = true;
    c.consoleCalibration = 24680;
    c.consoleCodes[0] = {true, 7, 11, 0x1234}; // release
    c.consoleCodes[1] = {true, 13, 5, 0x0F0F}; // write
    c.consoleCodes[2] = {true, 3, 1, 0x00FF};  // average voltage
    c.consoleCodes[3] = {true, 5, 2, 0x0A0A};  // reaction
    return c;
}

// The console is declared after the bus, the device and the message window, so it is destroyed
// before them.
struct ConsoleRig : ManualPlatform {
    static constexpr int kPort = 4;

    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<sim::LegacyConsoleDevice> device;
    cmn::BurnixMessageWindow messages;
    std::unique_ptr<bz::con::MeroConsole> console;
    std::vector<std::pair<std::string, std::string>> messagesShown;
    int quits = 0;

    // The stored port is written to the log file before a console exists, because the console only
    // starts later in start(). Its number repeats kPort, so both have to change together.
    explicit ConsoleRig(bool zilo = false, bool storedPort = true) {
        device = std::make_shared<sim::LegacyConsoleDevice>(zilo);
        bus->add(device);
        port.attach(kPort, bus);
        // Time moves only when a test runs the manual clock, so the event loop has to ask the port
        // when the next bytes are due.
        events.addWakeSource([this] { return port.nextArrival(); });
        if (storedPort)
            dir.write(zilo ? "Zilocon.log" : "Merocon.log", "\nCOMnumber=4");
        // The change callback also has to cope with the window closing, so only a visible window
        // is recorded. messagesShown is thus a history of what appeared, in order.
        messages.onChange = [this] {
            if (messages.visible())
                messagesShown.emplace_back(messages.title(), messages.text());
        };
    }

    // Builds the console without starting it, for tests that look at its state before any
    // exchange. Calling it again replaces the earlier console.
    bz::con::MeroConsole &make(cmn::BuildCodes codes = consoleCodes()) {
        console = std::make_unique<bz::con::MeroConsole>(platform(), port, std::move(codes),
                                                         messages, device->zilo);
        console->onQuit = [this] { ++quits; };
        return *console;
    }
    bz::con::MeroConsole &start(cmn::BuildCodes codes = consoleCodes()) {
        make(std::move(codes)).MERO_INI();
        return *console;
    }
    // The commands the device took since `from`.
    std::vector<uint8_t> commandsSince(size_t from) const {
        // `from` is a request count taken earlier. With 5 requests before and 7 now, the requests
        // at index 5 and 6 are returned; a count past the end gives an empty list.
        std::vector<uint8_t> c;
        for (size_t i = from; i < device->requests.size(); ++i)
            c.push_back(device->requests[i].command);
        return c;
    }
    bool shown(const std::string &text) const {
        for (const auto &m : messagesShown)
            if (m.second == text)
                return true;
        return false;
    }
    const std::string &lastMessage() const {
        // The result is a reference, so the empty case needs a string that outlives the call.
        static const std::string none;
        return messagesShown.empty() ? none : messagesShown.back().second;
    }
    void closeMessage() { console->PopupClose(); }
};

} // namespace testsupport
