/*
 * Renders ring entries as one-line text and as CSV. decodeFrame chooses by protocol. A Modbus
 * entry gets a heading with direction, command and device, then requestFields if it was sent; if
 * it was received, the recorded outcome decides between an explanation of the failure and
 * answerFields with the record decoders. A framed debugger entry is described by command, size and
 * addresses, without its parameters. One name table feeds the Modbus headings, the CSV command
 * column and namedFunctions. Entries and ring are only read, and frame bytes are touched after a
 * length test, because a recorded frame can be cut short.
 */
#include "frame_view.h"

#include "common/crc16.h"
#include "kamsa/bus/commands.h"
#include "kamsa/production/decoders.h"
#include "platform/file_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kamsa::inspect {

namespace {

// Function codes of the calibrator's memory-cell transfers and the debugger's framed
// commands (their own coders live with them).
constexpr uint8_t kWriteValue = 0x71;
constexpr uint8_t kReadValue = 0x72;
constexpr uint8_t kCompatibility = 0x75;
constexpr uint8_t kBroadcast = 0xF0;
constexpr uint8_t kLoadCell = 0xF1;
constexpr uint8_t kStream = 0x03;

// The map keeps the codes sorted, which namedFunctions relies on for its order. The table is built
// on the first call and lives until the program ends, so the name pointers handed out stay valid.
// Framed commands are left out because commandName resolves them separately.
const std::map<uint8_t, const char *> &modbusNames() {
    static const std::map<uint8_t, const char *> names = {
        {fc::CMD_Report, "CMD_Report"},
        {fc::CMD_Dynaaddr, "CMD_Dynaaddr"},
        {fc::Quick_Report, "Quick_Report"},
        {fc::WriteProductionData, "WriteProductionData"},
        {fc::ReadProductionData, "ReadProductionData"},
        {fc::ReadADC, "ReadADC"},
        {fc::ReadOPValues1, "ReadOPValues1"},
        {fc::InverterStop, "InverterStop"},
        {fc::InverterStart, "InverterStart"},
        {fc::PWMOff, "PWMOff"},
        {fc::ResumePWM, "ResumePWM"},
        {fc::SetVoltageForConstantVoltageMode, "SetVoltageForConstantVoltageMode"},
        {fc::ResumeMPP, "ResumeMPP"},
        {fc::ReadSetpoints, "ReadSetpoints"},
        {fc::SetCosPhi, "SetCosPhi"},
        {fc::PAC_Control, "PAC_Control"},
        {fc::SetWatchdogTrigger, "SetWatchdogTrigger"},
        {fc::ReadOPValues2, "ReadOPValues2"},
        {fc::ReadErrorCounters, "ReadErrorCounters"},
        {fc::ClearErrorCounters, "ClearErrorCounters"},
        {fc::Set_Variant, "Set_Variant"},
        {fc::Get_Variant, "Get_Variant"},
        {fc::BrummOnOff, "BrummOnOff"},
        {fc::ResetHW, "ResetHW"},
        {fc::RequestEnergyOfLastHour, "RequestEnergyOfLastHour"},
        {fc::Wind_KL, "Wind_KL"},
        {fc::GetAnalogValues2, "GetAnalogValues2"},
        {fc::U_FactoryAdjust, "U_FactoryAdjust"},
        {fc::DAC_Adjust, "DAC_Adjust"},
        {fc::Brumm_KL, "Brumm_KL"},
        {fc::WRITE_EEP, "WRITE_EEP"},
        {kWriteValue, "Write value"},
        {kReadValue, "Read value"},
        {kCompatibility, "Compatibility check"},
    };
    return names;
}

// Takes what snprintf takes, so a std::string must be joined with + instead of being passed as an
// argument. A result above 255 characters is cut to the buffer without notice; longer texts have
// to be put together from several calls.
std::string format(const char *fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

uint16_t be16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The fallback for data without a decoder or too short for one. With n == 0 the pointer is not
// read.
std::string dataHex(const uint8_t *d, size_t n) {
    return n == 0 ? std::string("no data") : "data " + hexBytes(std::vector<uint8_t>(d, d + n));
}

// A memory cell of the calibrator: size, address, and (when given) the 32-bit value.
std::string cellFields(const uint8_t *d, size_t n) {
    // Size and address need three bytes; anything shorter is shown as plain hex.
    if (n < 3)
        return dataHex(d, n);
    // Shared by requests and answers. Bytes 04 12 34 give "size 4, address 0x1234"; with 00 00 01
    // 00 behind them, "value 256 (0x00000100)" is added. With three to six bytes the value is left
    // out.
    std::string s = format("size %u, address 0x%04X", d[0], be16(d + 1));
    if (n >= 7)
        s += format(", value %lu (0x%08lX)", static_cast<unsigned long>(be32(d + 3)),
                    static_cast<unsigned long>(be32(d + 3)));
    return s;
}

// `d` points at the first data byte, behind address, function and byte count, and `n` counts data
// bytes without the CRC. Each case tests the length it needs and breaks when the data is shorter,
// so a short request ends in the hex dump at the bottom.
std::string requestFields(uint8_t func, const uint8_t *d, size_t n) {
    switch (func) {
    case fc::Quick_Report:
        return n >= 1 ? format("presence query (%u)", d[0]) : dataHex(d, n);
    case fc::WriteProductionData:
        if (n >= 7)
            return format("SN %u, B1 %u, B2 %u, B3 %u, BOM %u, ID %u", be16(d), d[2], d[3], d[4],
                          d[5], d[6]);
        break;
    case fc::SetVoltageForConstantVoltageMode:
        if (n >= 6)
            return format("U1 %u, U2 %u, U3 %u", be16(d), be16(d + 2), be16(d + 4));
        break;
    case fc::SetCosPhi:
        if (n >= 2)
            return format("a %u, b %u", d[0], d[1]);
        break;
    // The generator power travels in hundreds of watts, and the two zeros are part of the format
    // text: a byte of 46 prints "Pgen 4600 W".
    case fc::Set_Variant:
        if (n >= 6)
            return format("type %u, voltage class %u, Pnom %u, Pgen %u00 W, Pred %u, phase %u",
                          d[0], d[1], d[2], d[3], d[4], d[5]);
        break;
    case fc::BrummOnOff:
        if (n >= 1)
            return d[0] ? "on" : "off";
        break;
    case fc::ResetHW:
        if (n >= 1)
            return format("mode %u", d[0]);
        break;
    case kWriteValue:
    case kReadValue:
        return cellFields(d, n);
    default:
        break;
    }
    return dataHex(d, n);
}

// Same meaning of `d` and `n` as in requestFields. Record lengths are tested inside the decoders:
// an empty optional skips the return, and the break leads to the hex dump. The raw fields are
// scaled here, at the moment of printing.
std::string answerFields(uint8_t func, const uint8_t *d, size_t n) {
    namespace p = kamsa::prod;
    switch (func) {
    case fc::Quick_Report:
        if (n >= 1)
            return d[0] == 0xFF ? "device present" : format("answer byte 0x%02X", d[0]);
        break;
    case fc::ReadProductionData:
        if (auto r = p::decodeProductionData(d, n))
            return format("SN %u, B1 %u, B2 %u, B3 %u, BOM %u, SWID %u, BBID %u", r->serialNumber,
                          r->b1, r->b2, r->b3, r->bom, r->swid, r->bbid);
        break;
    case fc::ReadOPValues1:
        // The string is split after the degree sign's UTF-8 bytes because a hex escape takes in
        // every hex digit that follows, and the "C" would become part of it.
        if (auto r = p::decodeOpValues1(d, n))
            return format("Udc raw %u, Uac %.0f V, %.0f \xC2\xB0"
                          "C, %.2f Hz, %.1f W%s, MPP state %u, status 0x%04X, Usol raw %u",
                          r->udcRaw, p::acVoltage(r->uacByte),
                          p::temperatureCelsius(r->temperatureRaw), p::frequencyHz(r->frequencyRaw),
                          p::powerWatts(r->powerRaw), p::isCharging(r->powerRaw) ? " charging" : "",
                          r->mppState, r->statusWord, r->usolRaw);
        break;
    case fc::ReadOPValues2:
        // A cos phi of exactly 1 has neither suffix, since it is neither inductive nor capacitive.
        if (auto r = p::decodeOpValues2(d, n)) {
            const auto cp = p::decodeCosPhi(r->cosPhiRaw);
            return format("SN %u, type %u, voltage class %u, cos phi %.2f%s, %.0f Wh, "
                          "P_MAX %d W, %lu s, phase %u",
                          r->serialNumber, r->type, r->voltageClass, cp.value,
                          cp.kind == p::CosPhiKind::Inductive    ? " ind."
                          : cp.kind == p::CosPhiKind::Capacitive ? " cap."
                                                                 : "",
                          p::energyWattHours(r->energyRaw), p::powerLimitWatts(r->powerLimitRaw),
                          static_cast<unsigned long>(r->operatingSeconds), r->phase);
        }
        break;
    case fc::Get_Variant:
        if (auto r = p::decodeConfiguration(d, n))
            return format("type %u, voltage class %u, Pnom %u, Pgen %u00 W, Pred %u, phase %u",
                          r->type, r->voltageClass, r->nominalPower, r->generatorPowerHundreds,
                          r->reducedPower, r->byte5);
        break;
    case fc::ReadErrorCounters:
        // Appended counter by counter because twenty labels with five-digit values come to more
        // than the 255 characters one format call can hold. Value and label are paired by index.
        if (auto r = p::decodeErrorCounters(d, n)) {
            std::string s;
            const auto &labels = p::errorCounterLabels();
            for (size_t i = 0; i < r->size(); ++i)
                s += format("%s%s %u", i ? ", " : "", labels[i], (*r)[i]);
            return s;
        }
        break;
    case kWriteValue:
    case kReadValue:
        return cellFields(d, n);
    case kCompatibility:
        if (n >= 4)
            return format("ranges 0x%04X, 0x%04X", be16(d), be16(d + 2));
        break;
    default:
        break;
    }
    return dataHex(d, n) +
           (n > 0 && modbusNames().count(func) ? " (too short for its record)" : "");
}

// The heading names the device stored in the entry, not the address byte in the frame; the two can
// differ, which outcome 4 reports. A code without a name is shown as a number.
std::string decodeModbus(const FrameEntry &e) {
    const auto &b = e.bytes;
    const std::string name = commandName(FrameProtocol::Modbus, e.function);
    const std::string cmd = name.empty() ? format("function 0x%02X", e.function) : name;
    const bool sent = e.direction == FrameDirection::Sent;
    std::string s = sent ? "Request " + cmd + format(" to device %u", e.device)
                         : "Answer " + cmd + format(" from device %u", e.device);
    if (e.retry)
        s += " (retry)";
    s += ": ";
    const size_t n = b.size();
    if (sent) {
        // Five bytes are the frame without data: address, function, count and two CRC bytes. The
        // count byte is capped by what is really there, so a frame of 8 bytes claiming 10 data
        // bytes yields 3. The pointer offset is capped too, which keeps it inside the buffer for a
        // frame shorter than three bytes.
        const size_t count = n >= 5 ? std::min<size_t>(b[2], n - 5) : 0;
        s += requestFields(e.function, b.data() + std::min<size_t>(3, n), count);
        if (e.outcome == kFrameSentOnly)
            s += "; no answer expected";
        else if (e.outcome != 0)
            s += std::string("; the exchange failed: ") + frameOutcomeName(e.outcome);
        return s;
    }
    // The data bytes the byte count gives, never more than came between address, function,
    // count and the CRC: a frame in the ring need not be what its outcome says.
    const size_t count = n >= 5 ? std::min<size_t>(b[2], n - 5) : 0;
    // The fields are decoded for outcome 4 and in the default branch; the other cases say why the
    // bytes are no usable answer. The tests for n below 5 protect the unsigned n - 5 and the
    // access at offset 3, because the outcome alone does not prove the length.
    switch (e.outcome) {
    case -1:
        return s + "nothing received within the wait";
    case 1:
        return s + format("only %zu byte(s), a frame has at least 5", n);
    case 2: {
        if (n < 2)
            return s + "CRC error; " + dataHex(b.data(), n);
        // The CRC covers everything but the last two bytes. It is computed again here so that both
        // pairs can be shown in the order they have on the wire, low byte first.
        uint8_t lo = 0, hi = 0;
        cmn::ModRTU_CRC(b.data(), static_cast<int>(n - 2), lo, hi);
        return s + format("CRC error: received %02x %02x, computed %02x %02x", b[n - 2], b[n - 1],
                          lo, hi);
    }
    case 3:
        if (n < 5)
            return s + "wrong byte count; " + dataHex(b.data(), n);
        return s + format("byte count %u, but %zu data byte(s) came", b[2], n - 5);
    case 4:
        if (n < 5)
            return s + "answered from another address; " + dataHex(b.data(), n);
        return s + format("answered from address %u instead; ", b[0]) +
               answerFields(e.function, b.data() + 3, count);
    // These bytes belong to an earlier request, so they are counted but not decoded under this
    // entry's command.
    case kFrameStale:
        return s + format("%zu byte(s) waiting before the next request: an answer that came "
                          "after its wait",
                          n);
    default:
        if (n < 5)
            return s + dataHex(b.data(), n);
        return s + answerFields(e.function, b.data() + 3, count);
    }
}

// CRC-8 framed debugger frames: STX, destination, source, count, 0, command, parameters.
std::string decodeFramed(const FrameEntry &e) {
    const auto &b = e.bytes;
    const std::string name = commandName(FrameProtocol::Framed, e.function);
    std::string s = e.direction == FrameDirection::Sent ? "Debugger request " : "Debugger frame ";
    s += name.empty() ? format("0x%02X", e.function) : name;
    s += format(", %zu bytes", b.size());
    // The addresses are shown once the six header bytes up to the command are present.
    if (b.size() >= 6)
        s += format(" (to 0x%02X from 0x%02X)", b[1], b[2]);
    if (e.outcome == kFrameRefused)
        s += ": header refused";
    else if (e.outcome != 0 && e.outcome != kFrameSentOnly)
        s += std::string(": ") + frameOutcomeName(e.outcome);
    return s;
}

// Seconds to milliseconds with one decimal: 0.0123 gives "12.3". NaN stands for a time that does
// not exist and leaves the CSV field empty.
std::string msText(double seconds) {
    return std::isnan(seconds) ? std::string() : format("%.1f", seconds * 1000.0);
}

} // namespace

std::string commandName(FrameProtocol protocol, uint8_t function) {
    if (protocol == FrameProtocol::Framed)
        return function == kBroadcast  ? "Broadcast on/off"
               : function == kLoadCell ? "Load cell"
               : function == kStream   ? "Measurement stream"
                                       : "";
    auto it = modbusNames().find(function);
    return it == modbusNames().end() ? std::string() : it->second;
}

std::vector<uint8_t> namedFunctions() {
    std::vector<uint8_t> f;
    for (const auto &[code, name] : modbusNames())
        f.push_back(code);
    // The framed codes go behind the sorted Modbus codes, so the list stays ascending only while
    // each Modbus code is below 0xF0.
    f.push_back(kBroadcast);
    f.push_back(kLoadCell);
    return f;
}

std::string hexBytes(const std::vector<uint8_t> &bytes) {
    std::string s;
    s.reserve(bytes.size() * 3);
    // Holds a blank, two hex digits and the terminating zero.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
        s += buf;
    }
    return s;
}

std::string decodeFrame(const FrameEntry &e) {
    return e.protocol == FrameProtocol::Framed ? decodeFramed(e) : decodeModbus(e);
}

// The conditions are combined with "and"; a negative device or function switches its test off. The
// function test compares the code alone, so entries of both protocols with the same code pass.
bool FrameFilter::matches(const FrameEntry &e) const {
    if (device >= 0 && e.device != device)
        return false;
    if (function >= 0 && e.function != function)
        return false;
    switch (outcome) {
    case Outcome::All:
        return true;
    case Outcome::Failures:
        return frameOutcomeFailed(e.outcome);
    case Outcome::One:
        return e.outcome == only;
    }
    return true;
}

const char *csvHeader() {
    return "time,direction,device,function,command,outcome,first_byte_ms,last_byte_ms,retry,"
           "bytes";
}

// The fields must keep the number and order of csvHeader. Nothing is quoted, so a command name
// must not contain a comma; the frame bytes are separated by blanks and stay in one column.
std::string csvLine(const FrameRing &ring, const FrameEntry &e) {
    std::string s = timeOfDayText(ring.timeOfDay(e.at));
    s += e.direction == FrameDirection::Sent ? ",sent," : ",received,";
    s += std::to_string(e.device);
    s += format(",0x%02X,", e.function);
    s += commandName(e.protocol, e.function);
    s += ',';
    s += frameOutcomeName(e.outcome);
    s += ',' + msText(e.firstAfter) + ',' + msText(e.lastAfter);
    s += e.retry ? ",1," : ",0,";
    s += hexBytes(e.bytes);
    return s;
}

bool writeCsv(std::ostream &out, const FrameRing &ring, const std::vector<uint64_t> &numbers) {
    out << csvHeader() << '\n';
    // The ring may have dropped a frame since its number was collected, so numbers outside begin()
    // to end() are skipped. The order of the list is kept, and a repeated number is written again.
    for (uint64_t n : numbers)
        if (n >= ring.begin() && n < ring.end())
            out << csvLine(ring, ring.at(n)) << '\n';
    // Flushing first lets an error in the buffered output show up in the stream state that is
    // returned.
    out.flush();
    return static_cast<bool>(out);
}

bool writeCsv(std::ostream &out, const FrameRing &ring) {
    out << csvHeader() << '\n';
    for (uint64_t n = ring.begin(); n < ring.end(); ++n)
        out << csvLine(ring, ring.at(n)) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

// A null `numbers` writes the whole ring, while an empty list writes the header alone. The text is
// completed in memory before the file is touched.
std::string writeCsvFile(const std::string &path, const FrameRing &ring,
                         const std::vector<uint64_t> *numbers) {
    std::ostringstream text;
    if (!(numbers ? writeCsv(text, ring, *numbers) : writeCsv(text, ring)))
        return "cannot write " + path;
    const std::string why = plat::writeFileDurably(path, text.str());
    return why.empty() ? why : "cannot write " + why;
}

} // namespace kamsa::inspect
