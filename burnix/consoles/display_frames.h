// The display board's frames (family address 0xD0): command codes, the test-pattern preview,
// the sensor voltage, the device values, and the print-out of a burst the RS-485 monitor saw
// on the line. Pure functions over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bz::con {

namespace disp {
inline constexpr uint8_t Identify = 0x33;
inline constexpr uint8_t Test = 0x34;
inline constexpr uint8_t Backlight = 0x35;
inline constexpr uint8_t Sensor = 0x36;
inline constexpr uint8_t WriteDeviceData = 0x38; // in a 16-byte frame
inline constexpr uint8_t ReadDeviceData = 0x39;
inline constexpr uint8_t Heater = 0x3A;
} // namespace disp

inline constexpr size_t kDeviceDataWriteFrame = 16;
inline constexpr int kTestPatterns = 4;
inline constexpr int kBacklightMax = 255;
enum BacklightMode : int { kBacklightOff = 0, kBacklightOn = 1, kBacklightFull = 2 };
// "Modus: aus", "Modus: ein", "Modus: maximal".
const char *backlightModeText(int mode);

// The two preview texts of the display test.
std::pair<std::string, std::string> displayTestPreview(bool on, int pattern);

// The temperature sensor's voltage (0..5 V) in a whole 0xB6 answer.
inline constexpr size_t kSensorAnswerLength = 9; // byte 6, CRC, ETX
std::optional<double> decodeSensorVolts(const uint8_t *f, size_t length);

// Device values 1..7 (1, 4 and 5 are 16-bit, 6 and 7 read only).
inline constexpr int kDisplayValues = 7;
inline constexpr int kDisplayWritableValues = 5;
using DisplayValues = std::array<int, kDisplayValues>;
inline constexpr size_t kDisplayDataLength = 18; // up to byte 15, CRC, ETX
std::optional<DisplayValues> decodeDisplayValues(const uint8_t *f, size_t length);
// The 8 parameter bytes of the device-data write (values 1..5).
std::vector<uint8_t> displayValueParameters(const DisplayValues &v);
// The range of value `index` (0-based) as its field takes it.
int displayValueMax(int index);

// What the monitor prints for one burst seen on the line: a rule, the time, the bytes, and
// the time again where the inverter's answer to the display starts.
std::string formatBurst(const uint8_t *bytes, size_t length, const std::string &date,
                        const std::string &time);
// The banner printed each time the monitor is switched on.
inline constexpr const char *kMonitorBanner =
    "\n\n\n*****************\nRS485 Monitor\n*****************\n";

} // namespace bz::con
