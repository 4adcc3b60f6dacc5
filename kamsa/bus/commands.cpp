/*
 * Builds one request per command and hands it to the bus link. The fixed-length commands pass
 * their bytes through send, which adds the selected device's address; commands with arrays or
 * texts, and Quick_Report with its own address, go straight to sendTo. There the shared request
 * buffer is filled and the transfer started, and the link's result is returned unchanged. The
 * answer stays in the link's response buffer, where Get_rxmb steps through it, so it has to be
 * read before the next command.
 */
#include "commands.h"

#include <cstring>
#include <vector>

namespace kamsa {

namespace {
// With lo, splits a 16-bit value for the wire, high byte first: 600 is 0x0258 and goes out as
// 0x02, 0x58.
uint8_t hi(uint16_t v) {
    return static_cast<uint8_t>(v >> 8);
}
uint8_t lo(uint16_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}
// Appends exactly 8 bytes, so the fields of a request keep their places whatever the text length.
// "AB" becomes 0x41, 0x42 and six zeros; a text of 8 or more characters goes out without a
// terminating zero.
void putText(std::vector<uint8_t> &d, const std::string &text) {
    for (size_t i = 0; i < 8; ++i)
        d.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
} // namespace

int8_t DeviceCommands::sendTo(uint8_t address, uint8_t func, const uint8_t *data, int count,
                              bool expectAnswer) {
    auto &rq = link_.ModBus_Request;
    rq.addr = address;
    rq.func = func;
    // Too many bytes are cut without an error, before the copy, so that the copy and the
    // transmitted length use the same count.
    if (count > kMaxRequestData)
        count = kMaxRequestData;
    std::memcpy(rq.data, data, static_cast<size_t>(count));
    return link_.Transmit_ModBus_Frame_Read_as_option(static_cast<int8_t>(count),
                                                      expectAnswer ? 1 : 0);
}

int8_t DeviceCommands::send(uint8_t func, std::initializer_list<uint8_t> data, bool expectAnswer) {
    std::vector<uint8_t> d(data);
    // The selection is asked for at each call, so a newly selected device gets the very next
    // command.
    return sendTo(devices_.selected(), func, d.data(), static_cast<int>(d.size()), expectAnswer);
}

uint8_t DeviceCommands::Get_rxmb() {
    // Past the last index, 254, the cursor stops and zeros come back; a caller cannot tell them
    // from zeros in the data.
    if (rxCursor_ >= 255)
        return 0;
    return link_.ModBus_Response.data[rxCursor_++];
}

int8_t DeviceCommands::CMD_Report() {
    // The guard bytes come from the build codes, not from the caller. This is the one command sent
    // without expecting an answer.
    const auto &g = codes_.guardReport;
    return send(fc::CMD_Report, {g[0], g[1], g[2], g[3]}, false);
}
int8_t DeviceCommands::CMD_Dynaaddr(uint8_t a, uint8_t b) {
    return send(fc::CMD_Dynaaddr, {a, b, 0, 0});
}
int8_t DeviceCommands::Quick_Report(uint8_t address) {
    // Bypasses the selection because the device search probes addresses that are not in the table
    // yet.
    const uint8_t d[] = {1};
    return sendTo(address, fc::Quick_Report, d, 1);
}
int8_t DeviceCommands::WriteProductionData(uint16_t sn, uint8_t b1, uint8_t b2, uint8_t b3,
                                           uint8_t bom, uint8_t id) {
    // Ten bytes: the split number, the five single values and three zeros to fill up.
    return send(fc::WriteProductionData, {hi(sn), lo(sn), b1, b2, b3, bom, id, 0, 0, 0});
}
int8_t DeviceCommands::ReadProductionData() {
    return send(fc::ReadProductionData, {1});
}
int8_t DeviceCommands::ReadADC() {
    return send(fc::ReadADC, {1});
}
int8_t DeviceCommands::ReadOPValues1() {
    return send(fc::ReadOPValues1, {1});
}
int8_t DeviceCommands::InverterStop() {
    return send(fc::InverterStop, {1});
}
int8_t DeviceCommands::InverterStart() {
    return send(fc::InverterStart, {1});
}
int8_t DeviceCommands::PWMOff() {
    return send(fc::PWMOff, {1});
}
int8_t DeviceCommands::ResumePWM() {
    return send(fc::ResumePWM, {1});
}
int8_t DeviceCommands::SetVoltageForConstantVoltageMode(uint16_t u1, uint16_t u2, uint16_t u3) {
    // Six bytes in the order u1, u2, u3, each high byte first.
    return send(fc::SetVoltageForConstantVoltageMode,
                {hi(u1), lo(u1), hi(u2), lo(u2), hi(u3), lo(u3)});
}
int8_t DeviceCommands::ResumeMPP() {
    return send(fc::ResumeMPP, {1});
}
int8_t DeviceCommands::ReadSetpoints() {
    return send(fc::ReadSetpoints, {1});
}
int8_t DeviceCommands::SetCosPhi(uint8_t a, uint8_t b) {
    return send(fc::SetCosPhi, {a, b});
}
int8_t DeviceCommands::PAC_Control(uint16_t p, const std::string &text) {
    std::vector<uint8_t> d = {hi(p), lo(p)};
    // Two value bytes plus the 8 text bytes make a request of 10 bytes.
    putText(d, text);
    return sendTo(devices_.selected(), fc::PAC_Control, d.data(), static_cast<int>(d.size()));
}
int8_t DeviceCommands::SetWatchdogTrigger(uint8_t a) {
    return send(fc::SetWatchdogTrigger, {a, 0, 0, 0, 0});
}
int8_t DeviceCommands::ReadOPValues2() {
    return send(fc::ReadOPValues2, {1});
}
int8_t DeviceCommands::ReadErrorCounters() {
    return send(fc::ReadErrorCounters, {1});
}
int8_t DeviceCommands::ClearErrorCounters() {
    return send(fc::ClearErrorCounters, {1});
}
int8_t DeviceCommands::Set_Variant(uint8_t type, uint8_t volt, uint8_t pnom, uint8_t pgen,
                                   uint8_t pred, uint8_t phase) {
    return send(fc::Set_Variant, {type, volt, pnom, pgen, pred, phase});
}
int8_t DeviceCommands::Get_Variant() {
    return send(fc::Get_Variant, {1});
}
int8_t DeviceCommands::BrummOnOff(uint8_t on) {
    return send(fc::BrummOnOff, {on});
}
int8_t DeviceCommands::ResetHW(uint8_t mode) {
    const auto &g = codes_.guardResetHW;
    // The mode leads and the four guard bytes follow, whichever mode is asked for.
    return send(fc::ResetHW, {mode, g[0], g[1], g[2], g[3]});
}
int8_t DeviceCommands::RequestEnergyOfLastHour(uint8_t a) {
    return send(fc::RequestEnergyOfLastHour, {a});
}
int8_t DeviceCommands::Wind_KL(const std::array<uint8_t, 21> &bytes) {
    // The array type fixes the length, so the literal 21 must change together with the parameter.
    return sendTo(devices_.selected(), fc::Wind_KL, bytes.data(), 21);
}
int8_t DeviceCommands::GetAnalogValues2() {
    return send(fc::GetAnalogValues2, {1});
}
int8_t DeviceCommands::U_FactoryAdjust(const std::array<uint8_t, 9> &b) {
    return sendTo(devices_.selected(), fc::U_FactoryAdjust, b.data(), 9);
}
int8_t DeviceCommands::DAC_Adjust(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                                  const std::string &text) {
    std::vector<uint8_t> d = {b1, b2, b3, b4};
    // The text follows the four single bytes, 12 bytes in all.
    putText(d, text);
    return sendTo(devices_.selected(), fc::DAC_Adjust, d.data(), static_cast<int>(d.size()));
}
int8_t DeviceCommands::Brumm_KL(const std::array<uint8_t, 8> &b) {
    return sendTo(devices_.selected(), fc::Brumm_KL, b.data(), 8);
}
int8_t DeviceCommands::WRITE_EEP() {
    const auto &g = codes_.guardWriteEep;
    // Like CMD_Report, takes its four data bytes from the build codes, but waits for an answer.
    return send(fc::WRITE_EEP, {g[0], g[1], g[2], g[3]});
}

} // namespace kamsa
