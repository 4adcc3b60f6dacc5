// Burnix's start-up and the way into the flash programmer: start panel, first-start marker,
// hand-over file, plug-in splash, the user's confirmation, and the end of the program.
// Waiting for the user is event-driven: each button moves the flow on.
#pragma once

#include "common/messages.h"
#include "console_handover.h"
#include "flash_programmer.h"

#include <functional>
#include <memory>
#include <string>

namespace bz {

// What the start panel chose.
enum SelectionCode : int {
    kSelectKuroConsole = 1,
    kSelectMeroConsole = 2,
    kSelectFlashProgrammer = 3,
    kSelectDisplayConsole = 4,
    kSelectZiloConsole = 5,
    kSelectQuit = 255,
};

inline constexpr const char *kFirstStartMarker = "TQS_4.8.04.log";
inline constexpr const char *kDriverInstaller = "CDM20814_Setup.exe";

class BurnixShell {
public:
    BurnixShell(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);
    ~BurnixShell();

    FlashProgrammer flash;
    cmn::BurnixMessageWindow messageWindow;

    // Start panel.
    std::string versionText;
    bool versionVisible = false;
    bool startButtonsEnabled = false;
    bool startVisible = false;

    // Other panels.
    bool splashVisible = false;
    std::string splashText;
    bool confirmationVisible = false;
    bool flashPanelVisible = false;

    bool ziloMode = false;
    int selection = 0;
    bool confirmationAnswered = false;
    bool confirmationDeclined = false;
    double splashSeconds = 1.0; // how long the plug-in splash stays up
    bool installerStarted = false;

    // Start-up up to the shown start panel (the selection then comes from its buttons).
    void main();

    // Start-panel buttons.
    void chooseControlBoard();
    void chooseDisplayBoard();
    void chooseQuit();
    // Console buttons of the start panel (the consoles hook in through onConsoleStart).
    void mero_enable();
    void KURO_enable();
    // The start panel's "ZILO-Konsole" (selection code 5) and "Display-Konsole" (selection
    // code 4) buttons.
    void ZILO_enable();
    void DISPLAY_enable();

    // Opens the flash programmer for the target already set.
    void SWUPDATE();
    // A console hands its port over and opens the flash programmer for its device family.
    void openFromConsole(ConsoleKind kind);
    void Iagree();
    void Idontagree();
    void CloseBZ();
    void Shutdown();
    void PopupClose() { messageWindow.PopupClose(); }

    // Ends the event loop.
    std::function<void()> onQuit;
    // After a change of which panels are shown.
    std::function<void()> onChange;
    // A console was chosen (selection code 1, 2, 4 or 5); its start-up belongs to it.
    std::function<void(int code)> onConsoleStart;

private:
    void dispatch(int code);
    void splashDone();
    void changed() {
        if (onChange)
            onChange();
    }
    void quit();

    plat::Platform p_;
    std::unique_ptr<plat::Timer> splashTimer_;
};

} // namespace bz
