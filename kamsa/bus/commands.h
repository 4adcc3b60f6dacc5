// The device command set: one function per command. Each fills ModBus_Request with the
// selected device's network ID (Quick_Report: the given address), the function code and the
// data bytes, and runs one transaction. None looks at the answer; callers check
// ModBus_Response.status and read the answer bytes with Get_rxmb().
#pragma once

#include "common/build_codes.h"
#include "device_table.h"
#include "link.h"

#include <array>
#include <cstdint>
#include <string>

namespace kamsa {

namespace fc {
// These values go out unchanged as the request's function byte, so they are part of the protocol
// with the device. The numbering has gaps, for example from 0x3E to 0x40, so a new code cannot be
// derived by counting on.
inline constexpr uint8_t CMD_Report = 0x20;
inline constexpr uint8_t CMD_Dynaaddr = 0x21;
inline constexpr uint8_t Quick_Report = 0x23;
inline constexpr uint8_t WriteProductionData = 0x30;
inline constexpr uint8_t ReadProductionData = 0x31;
inline constexpr uint8_t ReadADC = 0x32;
inline constexpr uint8_t ReadOPValues1 = 0x33;
inline constexpr uint8_t InverterStop = 0x34;
inline constexpr uint8_t InverterStart = 0x35;
inline constexpr uint8_t PWMOff = 0x36;
inline constexpr uint8_t ResumePWM = 0x37;
inline constexpr uint8_t SetVoltageForConstantVoltageMode = 0x38;
inline constexpr uint8_t ResumeMPP = 0x39;
inline constexpr uint8_t ReadSetpoints = 0x3A;
inline constexpr uint8_t SetCosPhi = 0x3B;
inline constexpr uint8_t PAC_Control = 0x3C;
inline constexpr uint8_t SetWatchdogTrigger = 0x3D;
inline constexpr uint8_t ReadOPValues2 = 0x3E;
inline constexpr uint8_t ReadErrorCounters = 0x40;
inline constexpr uint8_t ClearErrorCounters = 0x41;
inline constexpr uint8_t Set_Variant = 0x42;
inline constexpr uint8_t Get_Variant = 0x43;
inline constexpr uint8_t BrummOnOff = 0x45;
inline constexpr uint8_t ResetHW = 0x4F;
inline constexpr uint8_t RequestEnergyOfLastHour = 0x54;
inline constexpr uint8_t Wind_KL = 0x5B;
inline constexpr uint8_t GetAnalogValues2 = 0x60;
inline constexpr uint8_t U_FactoryAdjust = 0x61;
inline constexpr uint8_t DAC_Adjust = 0x62;
inline constexpr uint8_t Brumm_KL = 0x63;
inline constexpr uint8_t WRITE_EEP = 0x64;
} // namespace fc

// Holds references to the link, the device table and the build codes without owning them, so all
// three must outlive the object. Its own state is just the answer cursor.
class DeviceCommands {
public:
    DeviceCommands(BusLink &link, const DeviceTable &devices, const cmn::BuildCodes &codes)
        : link_(link), devices_(devices), codes_(codes) {}

    // Like the other commands, returns the link's transmit result; the device's verdict is in the
    // response, not in this value.
    int8_t CMD_Report();
    int8_t CMD_Dynaaddr(uint8_t a, uint8_t b);
    // Leaves the selected device as it is, so a search can call it for one address after another.
    int8_t Quick_Report(uint8_t address);
    int8_t WriteProductionData(uint16_t sn, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t bom,
                               uint8_t id);
    int8_t ReadProductionData();
    int8_t ReadADC();
    int8_t ReadOPValues1();
    int8_t InverterStop();
    int8_t InverterStart();
    int8_t PWMOff();
    int8_t ResumePWM();
    // The three values go out in argument order, two bytes each.
    int8_t SetVoltageForConstantVoltageMode(uint16_t u1, uint16_t u2, uint16_t u3);
    int8_t ResumeMPP();
    int8_t ReadSetpoints();
    int8_t SetCosPhi(uint8_t a, uint8_t b);
    // The text goes out as its first 8 bytes (zero-filled when shorter).
    int8_t PAC_Control(uint16_t p, const std::string &text);
    int8_t SetWatchdogTrigger(uint8_t a);
    int8_t ReadOPValues2();
    int8_t ReadErrorCounters();
    int8_t ClearErrorCounters();
    int8_t Set_Variant(uint8_t type, uint8_t volt, uint8_t pnom, uint8_t pgen, uint8_t pred,
                       uint8_t phase);
    int8_t Get_Variant();
    int8_t BrummOnOff(uint8_t on);
    int8_t ResetHW(uint8_t mode);
    int8_t RequestEnergyOfLastHour(uint8_t a);
    // The fixed array size makes a request of the wrong length a compile error.
    int8_t Wind_KL(const std::array<uint8_t, 21> &bytes);
    int8_t GetAnalogValues2();
    int8_t U_FactoryAdjust(const std::array<uint8_t, 9> &b);
    int8_t DAC_Adjust(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, const std::string &text);
    int8_t Brumm_KL(const std::array<uint8_t, 8> &b);
    int8_t WRITE_EEP();

    // Answer cursor: Get_rxmb() yields the next data byte of ModBus_Response.
    void resetRxCursor() { rxCursor_ = 0; }
    // Sending a command does not rewind the cursor: call resetRxCursor() before reading a new
    // answer, or reading continues where the last one stopped.
    uint8_t Get_rxmb();

private:
    // An answer is expected unless the caller says otherwise.
    int8_t send(uint8_t func, std::initializer_list<uint8_t> data, bool expectAnswer = true);
    // `data` must point to at least `count` bytes, and `count` must not be negative, since it is
    // converted to an unsigned copy length.
    int8_t sendTo(uint8_t address, uint8_t func, const uint8_t *data, int count,
                  bool expectAnswer = true);

    BusLink &link_;
    const DeviceTable &devices_;
    const cmn::BuildCodes &codes_;
    // Index of the next answer byte to read, 0 to 255; 255 means used up.
    int rxCursor_ = 0;
};

} // namespace kamsa
