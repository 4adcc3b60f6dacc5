// The application shell: start-up and quit in their orders, panel titles, the About box,
// the settings that belong to the connection, and the link to the flash programmer.
#include "kamsa/shell/kamsa_core.h"
#include "kamsa/shell/panel_table.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"
#include "tests/support/manual_platform.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

// Takes the place of the real user interface and notes each call as a short text in calls. The
// hooks set by the tests write to the same list through ShellRig::log, so one list shows the order
// of interface calls and hooks together.
struct RecordingUi : kamsa::ShellUi {
    std::vector<std::string> calls;
    std::map<int, std::string> titles;
    // The panel whose loading is to fail. No panel has the number -1, so by default all of them
    // load.
    int failLoad = -1;
    // Runs inside loadPanel, before the shell gets the result, so it sees the state as it is while
    // the panel loads. It may stay empty.
    std::function<void(int resource)> onLoad;
    int loadPanel(int resource) override {
        calls.push_back("load " + std::to_string(resource));
        if (onLoad)
            onLoad(resource);
        return resource == failLoad ? -1 : 0;
    }
    void putMenuCheckMark() override { calls.push_back("check mark"); }
    // The text goes into the map, where a later title for the same panel replaces an earlier one;
    // calls gets only the panel number.
    void setPanelTitle(int resource, const std::string &title) override {
        titles[resource] = title;
        calls.push_back("title " + std::to_string(resource));
    }
    void hideStartupControl() override { calls.push_back("hide control"); }
    void showMainWindow() override { calls.push_back("show main"); }
    void endEventLoop() override { calls.push_back("end loop"); }
};

// A complete shell core on a platform whose clock, dialogs and files the test controls. The
// platform is the base and core a member, so on destruction core goes first and does not outlive
// the port it was given.
struct ShellRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::unique_ptr<kamsa::KamsaCore> core;
    RecordingUi ui;

    // Only port 3 has the bus behind it, so the tests connect with comport=3. The core has read no
    // settings yet: a test first writes Kamsa.log and then calls startup or readSettings.
    ShellRig() {
        port.attach(3, bus);
        plat::Platform p = platform();
        core = std::make_unique<kamsa::KamsaCore>(p, port, cmn::BuildCodes{});
    }
    void log(const std::string &what) { ui.calls.push_back(what); }
    // Returns the position of the first such call. A call that was not made gets the length of the
    // list, which is above every real position; AMissingPanelEndsTheStartUp uses this to show that
    // something did not happen.
    size_t indexOf(const std::string &call) const {
        auto it = std::find(ui.calls.begin(), ui.calls.end(), call);
        return it == ui.calls.end() ? ui.calls.size() : static_cast<size_t>(it - ui.calls.begin());
    }
};

} // namespace

TEST(Shell, StartUpRunsItsStepsInOrder) {
    ShellRig r;
    r.bus->add(std::make_shared<sim::Inverter>(2));
    r.dir.write("Kamsa.log", "\ncomport=3\nnetwrokid=0\nmaxnetwrokid=4\ncontout=0.05");
    auto &h = r.core->hooks;
    // The hooks have to be set before startup, since it calls them on its way.
    h.setAnalyzerGraphColours = [&] { r.log("analyzer colours"); };
    h.createDataloggerControls = [&] { r.log("datalogger controls"); };
    h.servicePanelInit = [&] { r.log("service labels"); };
    r.panels.onCall = [&](const plat::RecordedPanels::Call &c) {
        if (c.show && c.panel == kamsa::panel::Connect)
            r.log("connect panel");
    };
    // The saved states of the calibrator options and the measure options, and which of them
    // were recalled when each panel was loaded.
    r.dir.write("Caliboption.hdl", "txOption=2\n");
    r.dir.write("MesoptHandle.hdl", "MeasureRate=200\n");
    r.ui.onLoad = [&](int resource) {
        const bool calib = r.core->calibrator.options.txOption == 2;
        const bool measure = r.core->debugger.options.raster == 200;
        r.log("recalled " + std::to_string(resource) + (calib ? " calib" : "") +
              (measure ? " measure" : ""));
    };
    EXPECT_EQ(r.core->startup(r.ui), 0);

    // Panels in table order, the saved states right after their panels: the calibrator
    // options' after panel 1, the measure options' after panel 14.
    std::vector<std::string> loads;
    for (const auto &c : r.ui.calls)
        if (c.rfind("recalled ", 0) == 0)
            loads.push_back(c);
    // The entry for panel 1 has no "calib" yet and the next one, for 18, has it: the state is
    // recalled after its panel is loaded and before the next one is. The same holds for 14 and 21
    // with "measure".
    const std::vector<std::string> expectedLoads = {
        "recalled 20",       "recalled 4",        "recalled 10",
        "recalled 11",       "recalled 3",        "recalled 5",
        "recalled 17",       "recalled 12",       "recalled 13",
        "recalled 22",       "recalled 1",        "recalled 18 calib",
        "recalled 16 calib", "recalled 19 calib", "recalled 2 calib",
        "recalled 15 calib", "recalled 14 calib", "recalled 21 calib measure"};
    EXPECT_EQ(loads, expectedLoads);

    const std::vector<std::string> order = {
        "load 21",        "analyzer colours", "check mark",
        "title 20",       "hide control",     "datalogger controls",
        "service labels", "show main",        "connect panel"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(r.indexOf(order[i - 1]), r.indexOf(order[i])) << order[i];

    // The settings were read before the connection attempt, which found the device.
    EXPECT_EQ(r.core->startupComplete, 1);
    EXPECT_EQ(r.core->link.comport, 3);
    EXPECT_TRUE(r.core->link.B_connected);
    EXPECT_EQ(r.core->devices.netid_count, 1);
    EXPECT_EQ(r.core->connection.panel.maxIdField, 4);
}

TEST(Shell, PanelTitles) {
    ShellRig r;
    r.core->startup(r.ui);
    // The whole map is compared, so a title put on a panel that is not in this list fails the test
    // as well.
    const std::map<int, std::string> expected = {
        {20, "Kamsa 1.60.1"},   {4, "Kamsa 1.60.1"},       {10, "Connect 1.4"},
        {3, "Calibrator 1.12"}, {5, "Debugger 1.10"},      {12, "Data Analyzer 1.4"},
        {18, "Production 1.0"}, {16, "Network Center 1.4"}};
    EXPECT_EQ(r.ui.titles, expected);
}

TEST(Shell, AStartWithoutSettingsCreatesThemAndStillTriesToConnect) {
    ShellRig r;
    EXPECT_EQ(r.core->startup(r.ui), 0);
    EXPECT_TRUE(std::filesystem::exists(r.dir.file("Kamsa.log")));
    EXPECT_NE(r.dir.readText("Kamsa.log").find("\nmaxnetwrokid=246"), std::string::npos);
    // 511 attempts. Port 3 has the bus attached, but no device is on it, so the scan goes through
    // all 255 ports without a hit. startup still returns 0: finding nothing is not an error.
    EXPECT_EQ(r.port.openAttempts.size(), 255u + 1u + 255u); // list, previous, scan
    EXPECT_EQ(r.core->connection.panel.foundIds, "Nothing found!");
}

TEST(Shell, AMissingPanelEndsTheStartUp) {
    ShellRig r;
    r.ui.failLoad = 5;
    // Panel 5 comes sixth in the table. startup stops with -1 and the main window is not shown.
    EXPECT_EQ(r.core->startup(r.ui), -1);
    EXPECT_EQ(r.indexOf("show main"), r.ui.calls.size());
}

TEST(Shell, QuitShutsDownInOrderAndSavesAfterThePortIsClosed) {
    ShellRig r;
    r.bus->add(std::make_shared<sim::Inverter>(1));
    r.dir.write("Kamsa.log", "\ncomport=3\nnetwrokid=0\nmaxnetwrokid=2\ncontout=0.10");
    r.core->startup(r.ui);
    ASSERT_TRUE(r.core->link.B_connected) << r.core->connection.panel.foundIds;
    ASSERT_TRUE(r.port.isOpen()) << r.port.closes;
    r.ui.calls.clear();
    auto &h = r.core->hooks;
    h.stopDebuggerTimers = [&] { r.log("debugger timers"); };
    h.closeCalibrator = [&] { r.log("calibrator"); };
    h.closeDataLogger = [&] { r.log("datalogger"); };
    // Deleting the file at this step proves the order: if the settings had been saved only before
    // it, the file would be missing at the end.
    h.endMeasurementBroadcast = [&] {
        // The broadcast-off frames still reach the open port; the settings come later.
        r.log(r.port.isOpen() ? "broadcast off (port open)" : "broadcast off (port closed)");
        std::filesystem::remove(r.dir.file("Kamsa.log"));
    };
    r.core->link.comport = 3;
    r.core->Quit(r.ui);
    EXPECT_EQ(r.ui.calls, (std::vector<std::string>{"debugger timers", "calibrator", "datalogger",
                                                    "broadcast off (port open)", "end loop"}));
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_NE(r.dir.readText("Kamsa.log").find("\ncomport=3\n"), std::string::npos);
}

// A search gives each ID up to 5 s to answer: a quit does not wait that out.
TEST(Shell, QuitDuringASearchWithTheLongestWaitEndsItAtOnce) {
    ShellRig r;
    r.bus->add(std::make_shared<sim::Inverter>(2));
    r.dir.write("Kamsa.log", "\ncomport=3\nmaxnetwrokid=20\ncontout=5");
    r.core->readSettings();
    double quitAt = -1;
    int probes = 0;
    // The hook runs in the middle of the search, so Quit is called from within Connect. IDs 3 to
    // 20 at 5 s each could hold up the search for another 90 s; instead less than 0.5 s may pass.
    r.events.setIdleHook([&] {
        if (++probes == 4) { // while the search looks for address 03
            quitAt = r.clock.seconds();
            r.core->Quit(r.ui);
        }
    });
    r.core->connection.Connect();
    ASSERT_GE(quitAt, 0.0);
    EXPECT_LT(r.clock.seconds() - quitAt, 0.5);
    EXPECT_EQ(std::count(r.ui.calls.begin(), r.ui.calls.end(), "end loop"), 1);
    EXPECT_NE(r.dir.readText("Kamsa.log").find("\ncomport=3\n"), std::string::npos);
}

TEST(Shell, QuitDuringAFailedScanSavesThePortThatWorkedBefore) {
    ShellRig r;
    for (int n : {10, 20, 29})
        r.port.addEmptyPort(n); // ports that open, with nothing on them
    r.dir.write("Kamsa.log", "\ncomport=3\nmaxnetwrokid=5\ncontout=0.05");
    r.core->readSettings();
    // Port 3 has a device, but its ID 9 is above the limit of 5, so Connect goes on to scan the
    // other ports.
    r.bus->add(std::make_shared<sim::Inverter>(9)); // not searched: above the highest ID
    int probes = 0;
    // The && counts only the calls at port 29, so the third of these triggers the quit. probes
    // still being 3 at the end shows that no further probe was made there.
    r.events.setIdleHook([&] {
        // The user quits while the scan probes COM29.
        if (r.port.number() == 29 && ++probes == 3)
            r.core->Quit(r.ui);
    });
    r.core->connection.Connect();
    // The quit ran after the scan had unwound, not in the middle of it.
    EXPECT_FALSE(r.core->quitPending());
    EXPECT_EQ(std::count(r.ui.calls.begin(), r.ui.calls.end(), "end loop"), 1);
    EXPECT_EQ(probes, 3);
    // The scan had moved on to port 29. The setting saved must be the port from before the scan,
    // since 29 was only being tried.
    const std::string saved = r.dir.readText("Kamsa.log");
    EXPECT_NE(saved.find("\ncomport=3\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\ncomport=29\n"), std::string::npos);
    EXPECT_FALSE(r.port.isOpen());
}

TEST(Shell, ANewScanOrADisconnectClearsTheOperatingValuesShown) {
    ShellRig r;
    auto &c = *r.core;
    // The first pass disconnects, the second connects. No device is on the bus and the values are
    // set by hand, so their being cleared afterwards comes from the call alone.
    for (int i : {0, 1}) {
        c.production.ctl.stateText = "MPP search ongoing..";
        c.production.ctl.statusLeds[2] = true;
        if (i == 0)
            c.connection.Disconnect();
        else
            c.connection.Connect();
        EXPECT_EQ(c.production.ctl.stateText, "") << i;
        EXPECT_FALSE(c.production.ctl.statusLeds[2]) << i;
    }
}

TEST(Shell, ALostPortIsReportedOnceAndStopsTheCyclicReading) {
    ShellRig r;
    r.bus->add(std::make_shared<sim::Inverter>(2));
    r.dir.write("Kamsa.log", "\ncomport=3\nmaxnetwrokid=2\ncontout=0.05");
    auto &c = *r.core;
    c.readSettings();
    ASSERT_EQ(c.connection.Connect(), 0);
    c.production.setCyclic(true);
    c.production.Production_Time_Tasks();
    r.port.hangUp(); // the adapter is pulled
    // One of these cycles meets the dead port and reports it. The later ones must neither turn the
    // cyclic reading on again nor add a message.
    for (int i = 0; i < 12; ++i)
        c.production.Production_Time_Tasks();
    EXPECT_FALSE(c.production.ctl.cyclicOn);
    EXPECT_EQ(c.messageWindow.title(), "COM lost");
    EXPECT_EQ(c.messageWindow.priority(), 3);
    EXPECT_EQ(r.dialogs.count("No Response"), 0u); // not a second message for the same loss
    EXPECT_TRUE(c.connection.deviceControlsDimmed);
    EXPECT_FALSE(c.link.B_connected);
}

TEST(Shell, ConnectionSettingsAreReadAndSaved) {
    ShellRig r;
    r.dir.write("Kamsa.log", "\nTxshow=1\ncomport=7\nnetwrokid=2\nmaxnetwrokid=300\n"
                             "BZ_Filepath=/opt/bz/burnix\ncontout=0.25\nStopsearch=1");
    auto &c = *r.core;
    // The file's values go to the objects that use them: link, devices, connection panel and
    // plugin. writeSettings collects them from there again, so a change made in one of these
    // objects reaches the file.
    c.readSettings();
    EXPECT_EQ(c.link.Txshow, 1);
    EXPECT_EQ(c.link.comport, 7);
    EXPECT_EQ(c.devices.netid_index, 2);
    EXPECT_EQ(c.connection.panel.maxIdField, 246); // the value searched is the value shown
    EXPECT_DOUBLE_EQ(c.link.searchWaitTime, 0.25);
    EXPECT_TRUE(c.connection.panel.stopAtFirst);
    EXPECT_EQ(c.plugin.BZ_Filepath, "/opt/bz/burnix");

    c.connection.panel.stopAtFirst = false;
    c.link.comport = 9;
    c.writeSettings();
    const std::string saved = r.dir.readText("Kamsa.log");
    // Three lines in one search check their order too. The 300 from the file has become 246 for
    // good.
    EXPECT_NE(saved.find("\ncomport=9\nnetwrokid=2\nmaxnetwrokid=246\n"), std::string::npos);
    EXPECT_NE(saved.find("\nBZ_Filepath=/opt/bz/burnix\n"), std::string::npos);
    EXPECT_NE(saved.find("\ncontout=0.25\n"), std::string::npos);
    // No line break is searched after this value, because Stopsearch is the last line and the file
    // ends with it.
    EXPECT_NE(saved.find("\nStopsearch=0"), std::string::npos);
}

TEST(Shell, TheDebuggerComesBackAsItWasLeft) {
    ShellRig r;
    // The map file lists the variables with their addresses, and the selection file names one of
    // them, _b. Only _b ends up in the list, though the map has _a as well.
    r.dir.write("fw.mp", "       0100  __bss_start\n       0100  _a\n       0102  _b\n"
                         "       0104  __bss_end\n");
    r.dir.write("sel.deg", "/*VAR1_START*/_b/*VAR1_END*/");
    r.dir.write("MesoptHandle.hdl", "MeasureRate=200\n");
    r.dir.write("Kamsa.log", "\nB_mpfileloaded=1\nmpfilename_cb=" + r.dir.file("fw.mp") +
                                 "\nB_degfileloaded=1\ndegfilename_cb=" + r.dir.file("sel.deg") +
                                 "\ncomport=3\n");
    ASSERT_EQ(r.core->startup(r.ui), 0);
    auto &d = r.core->debugger;
    EXPECT_EQ(d.options.raster, 200);
    ASSERT_EQ(d.list.size(), 1u);
    EXPECT_EQ(d.list[0].name, "_b");
    EXPECT_TRUE(d.watch.created);

    // The paths and flags are saved at quit.
    d.degfilename_cb = r.dir.file("other.deg");
    // Only the flag is cleared. The path of the map file stays and is saved along with the 0.
    d.B_mpfileloaded = 0;
    r.core->writeSettings();
    const std::string saved = r.dir.readText("Kamsa.log");
    EXPECT_NE(saved.find("\nB_mpfileloaded=0\nmpfilename_cb=" + r.dir.file("fw.mp") +
                         "\nB_degfileloaded=1\ndegfilename_cb=" + r.dir.file("other.deg") + "\n"),
              std::string::npos);
}

TEST(Shell, AboutBoxAndAboutText) {
    ShellRig r;
    auto &c = *r.core;
    c.About_Kamsa();
    EXPECT_TRUE(c.messageWindow.visible());
    EXPECT_EQ(c.messageWindow.title(), "About Kamsa");
    EXPECT_EQ(c.messageWindow.text(), "SW_VERSION: Kamsa 1.60.1");
    EXPECT_EQ(c.messageWindow.priority(), 1);
    c.messageWindow.CMessagePopup("Caution", "a hint", 0); // does not hide the About box
    EXPECT_EQ(c.messageWindow.title(), "About Kamsa");

    c.aboutkamsaRightClick(); // written when missing, then opened
    ASSERT_EQ(r.system.opened.size(), 1u);
    EXPECT_EQ(r.system.opened[0], r.dir.file("AboutKamsa.txt"));
    EXPECT_NE(r.dir.read("AboutKamsa.txt").find("Kamsa 1.60.1"), std::string::npos);
    r.dir.write("AboutKamsa.txt", "our own notes");
    c.aboutkamsaRightClick(); // an existing text is left alone
    EXPECT_EQ(r.dir.read("AboutKamsa.txt"), "our own notes");
}

TEST(PluginLink, HandOverFileIsByteExact) {
    ShellRig r;
    auto &c = *r.core;
    // With nothing connected the file still gets port 1 and address 0, the address being the first
    // entry of the device table.
    EXPECT_EQ(c.plugin.BZ_plugin_Interface(), 0); // nothing connected: the entry at the index
    EXPECT_EQ(r.dir.readText("BZplugin.log"), "\nbzcomport=1\ndeviceaddr=0");
    c.link.comport = 3;
    // The address written is the table entry at the index, 12, and not the index 1.
    c.devices.netid_table[1] = 12;
    c.devices.netid_index = 1;
    c.plugin.BZ_plugin_Interface();
    EXPECT_EQ(r.dir.readText("BZplugin.log"), "\nbzcomport=3\ndeviceaddr=12");
}

TEST(PluginLink, LeftClickStartsALinkedBurnixWithTheHandOverFile) {
    ShellRig r;
    r.dir.write("burnix", "#!/bin/sh\n");
    auto &c = *r.core;
    c.plugin.BZ_Filepath = r.dir.file("burnix");
    c.link.comport = 4;
    c.plugin.FWupdate();
    EXPECT_TRUE(r.dialogs.shown.empty());
    ASSERT_EQ(r.system.launches.size(), 1u);
    EXPECT_EQ(r.system.launches[0].program, r.dir.file("burnix"));
    // The program gets no arguments; port and address are handed over in BZplugin.log, which
    // FWupdate writes.
    EXPECT_TRUE(r.system.launches[0].arguments.empty());
    EXPECT_EQ(r.dir.readText("BZplugin.log"), "\nbzcomport=4\ndeviceaddr=0");
}

TEST(PluginLink, LeftClickWithoutBurnixLinksItFirst) {
    ShellRig r;
    r.dir.write("bz/burnix", "");
    std::filesystem::create_directories(r.dir.file("bz"));
    r.dir.write("bz/burnix", "#!/bin/sh\n");
    auto &c = *r.core;
    // A path to a file that is gone is treated like no link at all, but its folder is still where
    // the file dialog opens.
    c.plugin.BZ_Filepath = r.dir.file("old/burnix"); // gone
    r.dialogs.fileAnswers = {r.dir.file("bz/burnix")};
    c.plugin.FWupdate();

    ASSERT_EQ(r.dialogs.shown.size(), 3u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Burnix(BZ)");
    EXPECT_EQ(r.dialogs.shown[0].text,
              "The file path of BZ plugin has to be selected.\nPlease choose the BZ installed "
              "folder and select the .exe \n\nIf you have not yet installed BZ plugin, then "
              "please install and try again");
    const auto &f = r.dialogs.shown[1].file;
    EXPECT_EQ(f.title, "Please select the BZ installation Path");
    EXPECT_EQ(f.filter, "*.exe");
    EXPECT_TRUE(f.executables);
    EXPECT_TRUE(f.allowCancel);
    EXPECT_EQ(f.defaultDirectory, r.dir.file("old"));
    EXPECT_EQ(r.dialogs.shown[2].text,
              "The BZ plugin has been linked!.\nBZ will be invoked automatically from now.\n\n"
              "To change the path, right click on the icon");
    EXPECT_EQ(c.plugin.BZ_Filepath, r.dir.file("bz/burnix"));
    ASSERT_EQ(r.system.launches.size(), 1u);
    EXPECT_EQ(r.system.launches[0].program, r.dir.file("bz/burnix"));
    EXPECT_EQ(r.dir.readText("BZplugin.log"), "\nbzcomport=1\ndeviceaddr=0");
}

TEST(PluginLink, CancelledLinkingStartsNothing) {
    ShellRig r;
    auto &c = *r.core;
    // An empty answer stands for a cancelled dialog. Only the hint and the file dialog appear; the
    // confirmation, the hand-over file and the launch are left out.
    r.dialogs.fileAnswers = {""};
    c.plugin.FWupdate();
    EXPECT_EQ(r.dialogs.shown.size(), 2u);
    EXPECT_TRUE(r.system.launches.empty());
    EXPECT_FALSE(std::filesystem::exists(r.dir.file("BZplugin.log")));
    EXPECT_TRUE(c.plugin.BZ_Filepath.empty());
}

TEST(PluginLink, RightClickChoosesAnewAndKeepsTheOldHandOverFile) {
    ShellRig r;
    auto &c = *r.core;
    // No plugin path is set yet, so the file dialog opens in the folder of the map file.
    c.debugger.mpfilename_cb = "/work/firmware/build/app.map"; // the current map file
    r.dir.write("BZplugin.log", "\nbzcomport=2\ndeviceaddr=5");
    r.dialogs.fileAnswers = {"/opt/other/burnix"};
    c.plugin.FWupdateRightClick();
    // A right click goes straight to the file dialog: no hint before it and no confirmation after
    // it.
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].file.defaultDirectory, "/work/firmware/build");
    EXPECT_EQ(c.plugin.BZ_Filepath, "/opt/other/burnix");
    ASSERT_EQ(r.system.launches.size(), 1u);
    EXPECT_EQ(r.system.launches[0].program, "/opt/other/burnix");
    EXPECT_EQ(r.dir.readText("BZplugin.log"), "\nbzcomport=2\ndeviceaddr=5");

    r.dialogs.fileAnswers = {""}; // cancelled: nothing changes, nothing starts
    c.plugin.FWupdateRightClick();
    EXPECT_EQ(c.plugin.BZ_Filepath, "/opt/other/burnix");
    EXPECT_EQ(r.system.launches.size(), 1u);
}

// Cuts at the last separator of either kind and leaves it out; a bare name gives an empty folder.
// std::filesystem would not split the first path on Linux, where a backslash is an ordinary
// character.
TEST(PluginLink, FolderOfAcceptsBothSeparators) {
    EXPECT_EQ(kamsa::folderOf("C:\\Tools\\BZ\\bz.exe"), "C:\\Tools\\BZ");
    EXPECT_EQ(kamsa::folderOf("/opt/bz/burnix"), "/opt/bz");
    EXPECT_EQ(kamsa::folderOf("burnix"), "");
}

TEST(Shell, MeasurementRecordingsReachTheAnalyzer) {
    ShellRig r;
    r.dir.write("tempmeasfile.txt", "Time,a,\n0.00,1,\n0.10,2,");
    const std::string rec = r.dir.file("tempmeasfile.txt");
    // A growing recording is reloaded when the analyzer is up, else when it is shown.
    r.core->measurement.analyzer.refresh(rec);
    EXPECT_FALSE(r.core->analyzer.loaded);
    r.core->analyzer.openda();
    EXPECT_TRUE(r.panels.visible(kamsa::panel::Analyzer));
    EXPECT_EQ(r.core->analyzer.data.rows, 2); // the last line has no line end
    r.dir.write("tempmeasfile.txt", "Time,a,\n0.00,1,\n0.10,2,\n0.20,3,");
    r.core->measurement.analyzer.refresh(rec);
    EXPECT_EQ(r.core->analyzer.data.rows, 3);
    // A saved measurement is loaded and shown.
    r.dir.write("saved.csv", "/*Des_Start\nx\nDes_End*/\nTime,a,\n0.00,1,\n");
    r.core->measurement.analyzer.load(r.dir.file("saved.csv"));
    EXPECT_EQ(r.core->analyzer.currentFile, r.dir.file("saved.csv"));
    EXPECT_EQ(r.panels.shows(kamsa::panel::Analyzer), 2); // opened, then shown with the file
    // The analyzer is shown as the analyzer: no other panel took part.
    for (const auto &c : r.panels.calls)
        EXPECT_EQ(c.panel, kamsa::panel::Analyzer);
    // The file chosen is kept in the settings for the next start.
    r.core->writeSettings();
    // A second core on the same files and port plays the next start. Nothing is copied to it from
    // the first core, so the file name can only come from the saved settings.
    kamsa::KamsaCore next(r.platform(), r.port, cmn::BuildCodes{});
    next.readSettings();
    EXPECT_TRUE(next.analyzer.fileChosen);
    EXPECT_EQ(next.analyzer.currentFile, r.dir.file("saved.csv"));
}
