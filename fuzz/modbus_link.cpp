// The Modbus RTU answer as the bus link receives it (Decode_MODBUS_Frame behind a real
// exchange on the simulated line), and the production panel's decoders on what it accepted.
// Input: the request's address, the trace switch, the first answer's length, the first answer
// (the exchange is repeated once after a bad one), the second answer.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/reply_device.h"
#include "kamsa/bus/link.h"
#include "kamsa/production/decoders.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/sim_port.h"

#include <memory>
#include <sstream>

using namespace kamsa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t address = in.byte();
    const bool trace = in.flag();
    const size_t firstLength = in.byte();
    auto device = std::make_shared<fuzz::ReplyDevice>();
    device->replies.emplace_back(in.take(firstLength));
    device->replies.emplace_back(in.rest());

    plat::ManualClock clock;
    plat::ScriptedDialogs dialogs;
    std::ostringstream traceOut;
    sim::SimPort port{clock};
    auto bus = std::make_shared<sim::SimBus>();
    bus->add(device);
    port.attach(3, bus);
    BusLink link{port, clock, dialogs, traceOut};
    link.comport = 3;
    link.B_connected = true;
    link.Txshow = trace ? 1 : 0;
    link.ModBus_Request.addr = address;
    link.ModBus_Request.func = 0x23;
    link.ModBus_Request.data[0] = 1;
    link.Transmit_ModBus_Frame_Read_as_option(1, 1);

    const ModBus_Response_t &r = link.ModBus_Response;
    FUZZ_CHECK(r.status >= kFrameNothing && r.status <= kFrameAddress);
    if (r.status == kFrameValid) {
        FUZZ_CHECK(address == 0xFF || r.addr == address);
        const uint8_t *d = r.data;
        const size_t n = r.count;
        (void)prod::deviceIdFromAddress(r.addr);
        if (const auto p = prod::decodeProductionData(d, n))
            (void)prod::nightOffSeconds(0x80, p->swid);
        if (const auto v = prod::decodeOpValues1(d, n)) {
            (void)prod::acVoltage(v->uacByte);
            (void)prod::temperatureCelsius(v->temperatureRaw);
            (void)prod::frequencyHz(v->frequencyRaw);
            (void)prod::powerWatts(v->powerRaw);
            (void)prod::brummValue(v->brmKlRaw);
        }
        if (const auto v = prod::decodeOpValues2(d, n)) {
            (void)prod::voltageClassFactor(v->voltageClass);
            (void)prod::decodeCosPhi(v->cosPhiRaw);
            (void)prod::energyWattHours(v->energyRaw);
            (void)prod::powerLimitWatts(v->powerLimitRaw);
            (void)prod::jumperText(v->jumper);
        }
        (void)prod::decodeConfiguration(d, n);
        (void)prod::decodeErrorCounters(d, n);
    }
    return 0;
}
