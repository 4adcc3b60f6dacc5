// What every console command goes through: a running broadcast is switched off first where the
// command needs a quiet line, and a command without an answer names itself and its code in the
// message window.
#include "kuro_display_rigs.h"
#include "mero_rig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bz::con;
using testsupport::ConsoleRig;
using testsupport::DisplayRig;
using testsupport::KuroRig;

namespace {

// The console type is a parameter so that the MERO and the KURO table share one shape. `press`
// calls the console method directly, as its button would.
template <class Console> struct CommandCase {
    const char *name;
    std::function<void(Console &)> press;
    uint8_t command; // what the button sends once the line is quiet
};

// True when the first request since `from` switched the broadcast off and `command` followed.
template <class Rig>
bool broadcastOffThen(const Rig &r, size_t from, uint8_t broadcast, uint8_t command) {
    // `from` also indexes device->requests below, which works because the list was checked to be
    // non-empty first.
    const auto sent = r.commandsSince(from);
    if (sent.empty() || sent.front() != broadcast)
        return false;
    // Parameter 0 of the broadcast command is the switch: 1 turns it on, 0 turns it off. at()
    // throws on a request without parameters, so such a frame fails the test instead of passing
    // unnoticed.
    if (r.device->requests[from].parameters.at(0) != 0)
        return false; // switched on instead of off
    // The search starts after the first request and accepts the command at any later place, so a
    // button may send other frames in between.
    return std::find(sent.begin() + 1, sent.end(), command) != sent.end();
}

} // namespace

// Each button is pressed while measurement frames are arriving. The requests the device recorded
// then show the order: 0x16 with parameter 0 first, the button's own command after it.
TEST(ConsoleCommands, MeroCommandsThatNeedAQuietLineEndTheBroadcastFirst) {
    const CommandCase<MeroConsole> cases[] = {
        {"pdread", [](MeroConsole &c) { c.pdread(); }, 0x13},
        {"settime", [](MeroConsole &c) { c.settime(); }, 0x11},
        {"rtctime", [](MeroConsole &c) { c.rtctime(); }, 0x12},
        {"readerror", [](MeroConsole &c) { c.readerror(); }, 0x14},
        {"errorhistory", [](MeroConsole &c) { c.errorhistory(); }, 0x1E},
        {"clearerror", [](MeroConsole &c) { c.clearerror(); }, 0x17},
        {"ReadConfiguration", [](MeroConsole &c) { c.ReadConfiguration(); }, 0x22},
        {"WriteConfiguration", [](MeroConsole &c) { c.WriteConfiguration(); }, 0x21},
        {"Schutzfkt_lesen", [](MeroConsole &c) { c.Schutzfkt_lesen(); }, 0x1F},
        {"para_lesen", [](MeroConsole &c) { c.para_lesen(); }, 0x29},
    };
    for (const auto &k : cases) {
        // A fresh rig for each button keeps a broadcast state or an open message from one case out
        // of the next.
        ConsoleRig r;
        auto &c = r.start();
        // The measurement page is selected and given a moment to settle before the broadcast is
        // switched on.
        c.selectPage(Page::Measurement);
        r.events.runFor(0.1);
        c.broadcast();
        r.events.runFor(1.0);
        // Without a live broadcast the check below would prove nothing, so the case stops here if
        // no measurement has arrived.
        ASSERT_TRUE(c.measurement.live) << k.name;
        // Taken after the broadcast was switched on, so that its own 0x16 request is not mistaken
        // for the one that ends it.
        const size_t before = r.device->requests.size();
        k.press(c);
        EXPECT_TRUE(broadcastOffThen(r, before, 0x16, k.command)) << k.name;
        EXPECT_FALSE(c.link.broadcastOn) << k.name;
        EXPECT_FALSE(c.measurement.live) << k.name; // the values no longer look live
        EXPECT_FALSE(c.view.busy) << k.name;
    }
}

// The same sequence on the KURO console, whose broadcast switch is command 0x45 instead of 0x16.
TEST(ConsoleCommands, KuroCommandsThatNeedAQuietLineEndTheBroadcastFirst) {
    const CommandCase<KuroConsole> cases[] = {
        {"kuro_pdread", [](KuroConsole &c) { c.kuro_pdread(); }, 0x43},
        {"kuro_settime", [](KuroConsole &c) { c.kuro_settime(); }, 0x41},
        {"kuro_rtctime", [](KuroConsole &c) { c.kuro_rtctime(); }, 0x42},
        {"kuro_setvariante", [](KuroConsole &c) { c.kuro_setvariante(); }, 0x49},
        {"kuro_clearerror", [](KuroConsole &c) { c.kuro_clearerror(); }, 0x46},
        {"readlastevents", [](KuroConsole &c) { c.readlastevents(); }, 0x4F},
        {"lesen_cmd_4e", [](KuroConsole &c) { c.lesen_cmd_4e(); }, 0x4E},
        {"Kuro_Konfig_lesen", [](KuroConsole &c) { c.Kuro_Konfig_lesen(); }, 0x4D},
    };
    for (const auto &k : cases) {
        KuroRig r;
        auto &c = r.start();
        c.selectPage(Page::Measurement);
        r.events.runFor(0.1);
        c.kuro_broadcast();
        r.events.runFor(1.0);
        ASSERT_TRUE(c.measurement.live) << k.name;
        const size_t before = r.device->requests.size();
        k.press(c);
        EXPECT_TRUE(broadcastOffThen(r, before, 0x45, k.command)) << k.name;
        EXPECT_FALSE(c.link.broadcastOn) << k.name;
        EXPECT_FALSE(c.measurement.live) << k.name;
    }
}

// A silent device makes each button fail. The window title then names the button's action, and the
// text carries the command code as the table spells it, with upper-case hex digits.
TEST(ConsoleCommands, ACommandWithoutAnswerNamesItselfAndItsCode) {
    struct Case {
        const char *title;
        std::function<void(MeroConsole &)> press;
        const char *code;
    };
    const Case mero[] = {
        {"Gerätedaten lesen", [](MeroConsole &c) { c.pdread(); }, "0x13"},
        {"Nachtabschaltung", [](MeroConsole &c) { c.settime(); }, "0x11"},
        {"Uhrzeit stellen", [](MeroConsole &c) { c.rtctime(); }, "0x12"},
        {"Fehlerhistorie", [](MeroConsole &c) { c.errorhistory(); }, "0x1E"},
        {"Fehler löschen", [](MeroConsole &c) { c.clearerror(); }, "0x17"},
        {"Konfiguration", [](MeroConsole &c) { c.ReadConfiguration(); }, "0x22"},
        {"Schutzfunktionen", [](MeroConsole &c) { c.Schutzfkt_Schreiben(); }, "0x20"},
    };
    for (const auto &k : mero) {
        ConsoleRig r;
        auto &c = r.start();
        // The fault is set after start(), since the console has to find its device first. A silent
        // device during the search would leave it without a port and bring up a different message.
        sim::parseFault("silent", r.device->faults);
        k.press(c);
        // back() on an empty list is undefined, so the case ends here if no message came up.
        ASSERT_FALSE(r.messagesShown.empty()) << k.title;
        EXPECT_EQ(r.messagesShown.back().first, k.title);
        EXPECT_EQ(r.messagesShown.back().second, std::string("Keine gültige Antwort vom Gerät auf "
                                                             "Befehl ") +
                                                     k.code + ".\nBitte Verbindung prüfen.");
        // A failed command has to release the console as well, or its buttons would stay blocked.
        EXPECT_FALSE(c.view.busy) << k.title;
    }

    // One command is enough for the KURO console, as the wording is what counts here: its title
    // differs from the MERO one for a similar action.
    KuroRig kuro;
    auto &k = kuro.start();
    sim::parseFault("silent", kuro.device->faults);
    k.Kuro_Konfig_lesen();
    EXPECT_EQ(kuro.messages.shown.back(),
              std::make_pair(std::string("Konfiguration lesen"),
                             std::string("Keine gültige Antwort vom Gerät auf Befehl 0x4D.\n"
                                         "Bitte Verbindung prüfen.")));

    // The display console says "vom Display" where the inverter consoles say "vom Gerät", so its
    // text is compared in full.
    DisplayRig display;
    auto &d = display.start();
    sim::parseFault("silent", display.device->faults);
    d.readntc();
    EXPECT_EQ(display.messages.shown.back(),
              std::make_pair(std::string("Temperatursensor"),
                             std::string("Keine gültige Antwort vom Display auf Befehl 0x36.\n"
                                         "Bitte Verbindung prüfen.")));
}
