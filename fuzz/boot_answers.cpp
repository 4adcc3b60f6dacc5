// The boot loaders' answers to a page frame, through the flash programmer's exchange and its
// answer checks. Input: the page, the checks selected, whether the answer length is known,
// then the answer.
#include "burnix/flash/boot_link.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/reply_device.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "sim/sim_port.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t page = in.byte();
    const int checks = in.byte();
    const bool collecting = in.flag();
    auto device = std::make_shared<fuzz::ReplyDevice>();
    device->replies.emplace_back(in.rest());

    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    sim::SimPort port{clock};
    auto bus = std::make_shared<sim::SimBus>();
    bus->setWireTiming(false);
    bus->add(device);
    port.attach(1, bus);
    bz::BootLink link{port, events};
    events.addWakeSource([&] { return port.nextArrival(); });
    auto tick = events.createTimer([&] { link.tick(); });
    tick->start(0.1);
    link.portNumber = 1;
    FUZZ_CHECK(link.open() == 0);

    // A control-board page frame: STX, command, length, 0, page, 256 bytes, sum, ETX.
    auto &t = link.transmit;
    t[0] = bz::kStx;
    t[1] = 0xEF;
    t[2] = 0x80;
    t[3] = 0x00;
    t[4] = page;
    uint8_t sum = 0;
    for (size_t i = 0; i < 256; ++i) {
        t[5 + i] = static_cast<uint8_t>(i ^ page);
        sum = static_cast<uint8_t>(sum + t[5 + i]);
    }
    t[261] = sum;
    t[262] = bz::kEtx;
    link.transmitLength = 263;
    link.expectedLength = collecting ? 0 : bz::kBootAnswerLength;
    link.attempts = 1;
    link.timeout = 1.0;

    const int code = link.COM_SEND_RECEIVE_BOOT(checks);
    FUZZ_CHECK(code >= 0 && code <= 7);
    FUZZ_CHECK((code == 0) == link.errorText.empty());
    FUZZ_CHECK(link.receivedCount <= bz::kReceiveBufferSize);
    link.close();
    return 0;
}
