// The KURO console and the display console against simulated devices on an in-process bus,
// on the manual clock.
#pragma once

#include "burnix/consoles/display_console.h"
#include "burnix/consoles/kuro_console.h"
#include "sim/display_board.h"
#include "sim/kuro_device.h"
#include "sim/sim_bus.h"
#include "tests/support/manual_platform.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Messages shown in the message window, in order.
struct MessageLog {
    cmn::BurnixMessageWindow window;
    std::vector<std::pair<std::string, std::string>> shown;
    MessageLog() {
        // The callback holds `this`, so a log must stay where it was built. Changes that leave the
        // window hidden add no entry.
        window.onChange = [this] {
            if (window.visible())
                shown.emplace_back(window.title(), window.text());
        };
    }
    std::string last() const { return shown.empty() ? std::string() : shown.back().second; }
};

// Puts one device on a bus and the bus on a port of the manual platform; the derived rigs add the
// console that talks to it.
template <class Device> struct DeviceRig : ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<Device> device;
    MessageLog messages;
    int quits = 0;

    template <class... A> explicit DeviceRig(int portNumber, A &&...a) {
        device = std::make_shared<Device>(std::forward<A>(a)...);
        bus->add(device);
        port.attach(portNumber, bus);
        // Tells the event loop when the next byte or device wake-up is due, so that the manual
        // clock can be moved there.
        events.addWakeSource([this] { return port.nextArrival(); });
    }
    // Note device->requests.size() before an action and pass it as `from` to get just the commands
    // that the action caused.
    std::vector<uint8_t> commandsSince(size_t from) const {
        std::vector<uint8_t> c;
        for (size_t i = from; i < device->requests.size(); ++i)
            c.push_back(device->requests[i].command);
        return c;
    }
    // The parameter bytes the device took with `command` the last time.
    std::vector<uint8_t> paramsOf(uint8_t command) const {
        // Searches from the newest request back. An empty result means either no such command or
        // one without parameters.
        for (auto it = device->requests.rbegin(); it != device->requests.rend(); ++it)
            if (it->command == command)
                return it->parameters;
        return {};
    }
};

struct KuroRig : DeviceRig<sim::KuroDevice> {
    static constexpr int kPort = 20;
    // As a member of the derived rig it is destroyed before the port and message window it was
    // given.
    std::unique_ptr<bz::con::KuroConsole> console;

    KuroRig() : DeviceRig(kPort) {
        port.addEmptyPort(18); // opens, nothing answers
    }
    bz::con::KuroConsole &make() {
        console = std::make_unique<bz::con::KuroConsole>(platform(), port, messages.window);
        console->onQuit = [this] { ++quits; };
        return *console;
    }
    // Use make() instead when a test must set something before KURO_INI() runs.
    bz::con::KuroConsole &start() {
        make().KURO_INI();
        return *console;
    }
};

struct DisplayRig : DeviceRig<sim::DisplayBoard> {
    static constexpr int kPort = 3;
    std::unique_ptr<bz::con::DisplayConsole> console;

    // Device and console get the same codes. The base takes the parameter, because codes_ is not
    // yet initialised at that point.
    explicit DisplayRig(cmn::BuildCodes codes = {}) : DeviceRig(kPort, codes), codes_(codes) {
        port.addEmptyPort(0);
        port.addEmptyPort(1);
    }
    bz::con::DisplayConsole &make() {
        console =
            std::make_unique<bz::con::DisplayConsole>(platform(), port, codes_, messages.window);
        console->onQuit = [this] { ++quits; };
        return *console;
    }
    bz::con::DisplayConsole &start() {
        make().DISPLAY_INI();
        return *console;
    }

private:
    cmn::BuildCodes codes_;
};

} // namespace testsupport
