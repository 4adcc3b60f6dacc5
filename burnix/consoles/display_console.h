// The display console: finds the front-panel display board on the ports, switches its test
// patterns, sets its backlight, reads its temperature sensor, switches its heater, reads and
// writes its device values, watches the RS-485 traffic between the display and its inverter,
// restarts the board into its boot loader and hands the port to the flash programmer.
// Everything the window shows lives in the records below; the window only renders them.
#pragma once

#include "common/build_codes.h"
#include "common/messages.h"
#include "console_common.h"
#include "console_core.h"
#include "console_link.h"
#include "display_frames.h"

#include <functional>
#include <memory>
#include <string>

namespace bz::con {

inline constexpr double kDisplayTimerInterval = 0.2;
inline constexpr double kMonitorIdleStep = 0.2;

struct DisplayPage {
    // display test
    bool testOn = false;
    int testPattern = 0; // 0..3
    bool testOption = false;
    std::string preview1 = "DISPLAY", preview2 = "TEST OFF";
    // backlight
    int backlight = 128;
    int backlightMode = kBacklightOff;
    bool backlightSwitch = false;
    // sensor and heater
    double sensorVolts = 0.0;
    bool sensorRead = false; // the voltage is what the board answered last
    bool heaterOn = false;
    // device values
    DisplayValues values{};
    bool valuesRead = false;
    bool calibrationEnabled = false; // the device-value write
    // monitor
    bool monitorOn = false;
    double busIdle = 0.0;
};

class DisplayConsole : public ConsoleCore {
public:
    DisplayConsole(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes,
                   cmn::BurnixMessageWindow &messages);
    ~DisplayConsole() override;

    DisplayPage page;

    // --- lifecycle ----------------------------------------------------------------------
    void DISPLAY_INI();
    void DISPCONNECT();
    void dispconnect(); // the connect button
    void DISPTIMER();
    void Traffic_Monitor_100ms();
    void setMonitor(bool on);
    void dispreset();
    void dispfwupdate();
    void closedisplay() {}
    // Ends the console (its window closed or "Beenden"): port closed, program ends.
    void displayquit();

    // One exchange with the board (14-byte frames unless `length` says otherwise).
    int DISP_EXCHANGE(uint8_t command, const std::vector<uint8_t> &parameters, size_t length = 14);

    // --- display test -------------------------------------------------------------------
    void DISP_TEST();
    void displaytest();
    void para_displaytest(int pattern, bool option);

    // --- backlight ----------------------------------------------------------------------
    void PWM_function();
    void pwmknob(int value);
    void onoffpwm(bool on);
    void setmaxpwm();
    void knobminus();
    void knobplus();

    // --- sensor, heater, device values --------------------------------------------------
    void readntc();
    void heateronoff(bool on);
    void disppdread();
    void disppdwrite();
    void setDeviceValues(const std::array<int, kDisplayWritableValues> &v);

private:
    void quit() override { displayquit(); }
    void stopTimers() override;
    void restartIntoBootLoader();
    void printExchange(const uint8_t *request, size_t length, const uint8_t *answer, int got);

    cmn::BuildCodes codes_;
    std::unique_ptr<plat::Timer> timer_;
    bool monitorWasOn_ = false;
    int lastWaiting_ = 0; // bytes the monitor saw on its last look
};

} // namespace bz::con
