// What the console windows show as the core words it: the help topics and their tags, the live
// view's broadcast texts, the labels and decimals of the MERO values, the parameter panel's
// state sentence and ranges, the KURO configuration's form sentence, the display's backlight
// mode and the titles.
#include "burnix/consoles/console_common.h"
#include "burnix/consoles/display_frames.h"
#include "burnix/consoles/mero_measurement.h"
#include "kuro_display_rigs.h"
#include "mero_rig.h"

#include <gtest/gtest.h>

using namespace bz::con;
using bz::ConsoleKind;

// The help tag depends on console and topic together. An empty tag tells the window to offer no
// help, as for Adjustable outside the MERO console, so a new topic needs a row for each console
// that has it.
TEST(ConsoleViews, EveryHelpTagAndTheTopicsAConsoleLacks) {
    const struct {
        ConsoleKind kind;
        HelpTopic topic;
        const char *tag; // "" when the console has no such topic
    } cases[] = {
        {ConsoleKind::Mero, HelpTopic::Adjustable, "<Tag_Mero_Verstellen>"},
        {ConsoleKind::Mero, HelpTopic::Measurement, "<Tag_Mero_Messwerte>"},
        {ConsoleKind::Mero, HelpTopic::Display, "<Tag_Mero_LCD>"},
        {ConsoleKind::Mero, HelpTopic::Diagnostics, "<Tag_Mero_Diagnose>"},
        {ConsoleKind::Mero, HelpTopic::Production, "<Tag_Mero_Produktion>"},
        {ConsoleKind::Mero, HelpTopic::Configuration, "<Tag_Mero_Konfig>"},
        {ConsoleKind::Zilo, HelpTopic::Adjustable, ""},
        {ConsoleKind::Zilo, HelpTopic::Measurement, "<Tag_ZILO_Messwerte>"},
        {ConsoleKind::Zilo, HelpTopic::Display, "<Tag_ZILO_LCD>"},
        {ConsoleKind::Zilo, HelpTopic::Diagnostics, "<Tag_ZILO_Diagnose>"},
        {ConsoleKind::Zilo, HelpTopic::Production, "<Tag_ZILO_Produktion>"},
        {ConsoleKind::Zilo, HelpTopic::Configuration, "<Tag_ZILO_Konfig>"},
        {ConsoleKind::Kuro, HelpTopic::Adjustable, ""},
        {ConsoleKind::Kuro, HelpTopic::Measurement, "<Tag_KURO_Messwerte>"},
        {ConsoleKind::Kuro, HelpTopic::Display, ""},
        {ConsoleKind::Kuro, HelpTopic::Diagnostics, "<Tag_KURO_Diagnose>"},
        {ConsoleKind::Kuro, HelpTopic::Production, "<Tag_KURO_Produktion>"},
        {ConsoleKind::Kuro, HelpTopic::Configuration, "<Tag_KURO_Konfig>"},
        {ConsoleKind::Display, HelpTopic::Measurement, ""},
    };
    for (const auto &k : cases)
        EXPECT_EQ(helpTag(k.kind, k.topic), k.tag)
            << static_cast<int>(k.kind) << " " << helpTopicName(k.topic);
}

// The button names what a press will do, so it reads "aus" while the broadcast is on. The state
// text also separates a broadcast that was switched off from one whose values stopped coming.
TEST(ConsoleViews, BroadcastButtonAndStateFollowTheLink) {
    const struct {
        // `on` is what the link has confirmed; `live` and `lost` come from the view. On without
        // live means the switch was confirmed but no measurement has arrived yet.
        bool on, live, lost;
        const char *button, *state;
    } cases[] = {
        {false, false, false, "Messwerte ein", "aus"},
        {true, false, false, "Messwerte aus", "wartet auf Messwerte"},
        {true, true, false, "Messwerte aus", "läuft"},
        {false, false, true, "Messwerte ein", "keine Messwerte mehr – aus"},
    };
    for (const auto &k : cases) {
        LiveView v;
        v.live = k.live;
        v.lost = k.lost;
        const BroadcastTexts t = broadcastTexts(k.on, v);
        EXPECT_STREQ(t.button, k.button);
        EXPECT_STREQ(t.state, k.state);
    }
}

// The field number decides label, unit and decimals. Value 10 has two decimals, 11 and 13 have
// three, and the other fields listed are whole numbers.
TEST(ConsoleViews, MeroValuesWithTheirLabelsDecimalsAndRanges) {
    const struct {
        // The index is the position of the value in the measurement, so the rows depend on the
        // order of the decoded fields.
        int k;
        double value;
        const char *label, *text;
    } cases[] = {
        {0, 232, "Wert 0", "232"},
        {9, -5.7, "Wert 9", "-5"}, // whole numbers are cut toward zero
        {10, 49.994, "Wert 10 (Hz)", "49.99"},
        {10, 50.0, "Wert 10 (Hz)", "50.00"},
        {11, 2.9296875, "Wert 11 (V)", "2.930"},
        {13, 2.5, "Wert 13 (V)", "2.500"},
        {15, 8, "Wert 15 (h)", "8"},
        {16, 59, "Wert 16 (min)", "59"},
        {23, 11, "Wert 23 (Variante)", "11"},
        {24, 4, "Wert 24 (Nacht aus)", "4"},
        {25, 4, "Wert 25 (Nacht ein)", "4"},
        {26, 0, "Wert 26", "0"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(measurementField(k.k).label, k.label);
        // With decimals the text is rounded: 2.9296875 becomes 2.930. Fields without decimals are
        // cut instead.
        EXPECT_EQ(measurementText(k.k, k.value), k.text) << k.k;
    }
    const RangeTable limits = defaultRangeTable();
    EXPECT_EQ(rangeText(limits, 3), "Bereich 224 … 236");
    EXPECT_EQ(rangeText(limits, 9), "Bereich -1000 … 1000");
    // Ranges print their limits without trailing zeros, 49.9 and not 49.90, unlike the measured
    // value of the same field.
    EXPECT_EQ(rangeText(limits, 10), "Bereich 49.9 … 50.04");
}

// The sentence is put together from three flags: released chooses the opening, then the notes
// about unread values and unsaved changes are added in that order.
TEST(ConsoleViews, ParameterPanelStateAndFieldRanges) {
    const struct {
        bool released, valuesRead, reminder;
        const char *sentence;
    } cases[] = {
        {false, true, false, "Eingeschränkte Bereiche"},
        {false, false, false, "Eingeschränkte Bereiche – Werte nicht vom Gerät gelesen"},
        {true, true, true, "Freigegeben: erweiterte Bereiche – noch nicht gespeichert"},
        {true, false, true,
         "Freigegeben: erweiterte Bereiche – Werte nicht vom Gerät gelesen – noch nicht "
         "gespeichert"},
    };
    for (const auto &k : cases) {
        ParameterPanel p;
        p.released = k.released;
        p.valuesRead = k.valuesRead;
        p.reminder = k.reminder;
        EXPECT_EQ(p.stateText(), k.sentence);
    }
    // The second argument asks for two decimals, as in 50.00; without it the limits are shown as
    // whole numbers.
    EXPECT_EQ(limitsText({50.0, 52.0, false}, true), "50.00 … 52.00");
    EXPECT_EQ(limitsText({80, 160000, false}, false), "80 … 160000");
    // The third member locks the field. A locked field shows "gesperrt" and hides its limits, here
    // 46 and 290.
    EXPECT_EQ(limitsText({46, 290, true}, false), "gesperrt");
}

// The form used for writing follows from the configuration itself. The user sees which of the two
// commands, 0x4B or 0x4C, will carry it.
TEST(ConsoleViews, KuroFormSentenceAndDisplayBacklightMode) {
    KuroConfigPage page;
    EXPECT_EQ(page.formText(), "Form beim Schreiben: Matrix (Befehl 0x4B)");
    // Marked rows only add the second sentence; the form stays the matrix. Rows 2 and 5 are marked
    // together, as a duplicate always concerns two.
    page.marked[2] = page.marked[5] = true;
    EXPECT_EQ(page.formText(), "Form beim Schreiben: Matrix (Befehl 0x4B)\n"
                               "Gelb markierte Zeilen sind doppelt: bitte entfernen.");
    page.marked = {};
    // Setting d1 to 0.95 is enough to change the form from the matrix to plain numbers, and with
    // it the command from 0x4B to 0x4C.
    page.config.d1 = 0.95;
    EXPECT_EQ(page.formText(), "Form beim Schreiben: Zahlenwerte (Befehl 0x4C)");

    EXPECT_STREQ(backlightModeText(kBacklightOff), "Modus: aus");
    EXPECT_STREQ(backlightModeText(kBacklightOn), "Modus: ein");
    EXPECT_STREQ(backlightModeText(kBacklightFull), "Modus: maximal");
}

// The titles are set when a console is built, so make() is enough and no port search is needed.
TEST(ConsoleViews, TitlesOfTheConsolesAndTheirConnectionPanels) {
    testsupport::ConsoleRig mero;
    EXPECT_EQ(mero.make().view.title, "MERO Konsole");
    EXPECT_EQ(mero.console->view.connectionTitle, "MERO Konsole - Verbindung");
    testsupport::ConsoleRig zilo(true);
    // The ZILO panel is headed "Connect", in line with its English connection message, while the
    // other three say "Verbindung".
    EXPECT_EQ(zilo.make().view.connectionTitle, "ZILO Konsole - Connect");
    // Agrees with the empty tag that helpTag() gives for this console and topic.
    EXPECT_FALSE(zilo.console->offersHelp(HelpTopic::Adjustable));
    testsupport::KuroRig kuro;
    EXPECT_EQ(kuro.make().view.connectionTitle, "KURO Konsole - Verbindung");
    testsupport::DisplayRig display;
    EXPECT_EQ(display.make().view.connectionTitle, "Display Konsole - Verbindung");
}
