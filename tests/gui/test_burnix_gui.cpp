// Burnix's panels on the offscreen platform: start panel, confirmation, and a flash run
// against an in-process boot loader, whose log equals the command-line flasher's.
#include "burnix/flash/bzflash.h"
#include "tests/burnix/flash_rig.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/burnix/burnix_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the Burnix panels through their whole sequence against a simulated control board at
// address 7 on port 3. The rig puts the settings on disk before it builds and starts the app; the
// tests then click widgets found by object name and advance the clock with events.runFor() where a
// panel waits for time. Dialogs are answered from a script, so answers are queued before the click
// that needs them. What the panels show is checked against the board's flash and against a
// command-line run with the same hex file.
struct GuiRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::ControlBoard> board;
    std::unique_ptr<ui::BurnixApp> app;
    int quits = 0;

    GuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        board = std::make_shared<sim::ControlBoard>(7, testsupport::testCodes());
        bus->add(board);
        port.attach(3, bus);
        // Tells the event loop when the next bytes are due on the simulated port, so that a wait
        // can end at their arrival.
        events.addWakeSource([this] { return port.nextArrival(); });
        // Port and address must match the bus attached above and the board's constructor argument;
        // the flash panel is expected to show both.
        dir.write("BZplugin.log", "\nbzcomport=3\ndeviceaddr=7");
        app = std::make_unique<ui::BurnixApp>(platform(), port, testsupport::testCodes());
        app->onQuit = [this] { ++quits; };
        app->start();
    }
    // Searches nested children too, and matches type as well as object name. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    template <class T> T *find(QWidget &w, const char *name) {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Sends a real mouse event instead of calling click(), so the button has to be enabled to
    // react.
    void click(QWidget &w, const char *button) {
        QTest::mouseClick(find<QPushButton>(w, button), Qt::LeftButton);
    }
    // Rows are returned from top to bottom. The newest message is at the top, so front() is the
    // latest one.
    std::vector<std::string> logShown() {
        auto *list = find<QListWidget>(app->flashPanel(), "logList");
        std::vector<std::string> v;
        for (int i = 0; i < list->count(); ++i)
            v.push_back(list->item(i)->text().toStdString());
        return v;
    }
};

} // namespace

TEST(BurnixGui, StartConfirmLoadAndFlashLikeTheCommandLineFlasher) {
    GuiRig r;
    auto &start = r.app->startPanel();
    EXPECT_TRUE(start.isVisible());
    EXPECT_EQ(r.find<QLabel>(start, "versionLabel")->text(), "V 1.30");
    EXPECT_TRUE(std::filesystem::exists(r.dir.file("TQS_4.8.04.log")));

    r.click(start, "controlBoardButton");
    EXPECT_FALSE(start.isVisible());
    EXPECT_TRUE(r.app->splashPanel().isVisible());
    EXPECT_EQ(r.find<QLabel>(r.app->splashPanel(), "pluginLabel")->text(), "Plug-in:QPX_Burnix");
    // Moves the clock past the splash panel's display time; only then does the confirmation
    // appear.
    r.events.runFor(1.1);
    EXPECT_FALSE(r.app->splashPanel().isVisible());
    auto &confirm = r.app->confirmPanel();
    ASSERT_TRUE(confirm.isVisible());
    r.click(confirm, "agreeButton");
    EXPECT_FALSE(confirm.isVisible());

    auto &flash = r.app->flashPanel();
    ASSERT_TRUE(flash.isVisible());
    EXPECT_EQ(flash.windowTitle(), "Burnix für QPX");
    EXPECT_EQ(r.find<QSpinBox>(flash, "portSpin")->value(), 3);
    EXPECT_EQ(r.find<QSpinBox>(flash, "addressSpin")->value(), 7);
    EXPECT_TRUE(r.find<QSpinBox>(flash, "addressSpin")->isEnabled());
    EXPECT_EQ(r.find<QLabel>(flash, "portListLabel")->text(), "COM: 3,");
    EXPECT_EQ(r.logShown(),
              (std::vector<std::string>{"Burnix für QPX", "Plug-in:QPX_Burnix", "Burnix-v1.30"}));
    EXPECT_FALSE(r.find<QLineEdit>(flash, "addressField")->isVisible());

    const std::string path = r.dir.file("fw.hex");
    // The two blocks lie apart on purpose: with pages of 256 bytes, 700 bytes fill three pages and
    // the 64 bytes at 0x9000 a fourth, which gives the 4 expected from the progress bar. Together
    // they are 764 bytes, less than one kByte, so the size message reads 0.
    r.dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(700, 1)},
                                                {0x9000, testsupport::bytesOf(64, 2)}}));
    r.dialogs.fileAnswers.push_back(path);
    r.click(flash, "loadHexButton");
    EXPECT_EQ(r.dialogs.shown.front().title, "Warning!");
    EXPECT_EQ(r.logShown().front(), "(534) Gesamtgröße des Codebereiches ist 0 kBytes.");

    std::vector<std::string> guiRun;
    // Hooked up after loading, so guiRun holds just the lines of the flash run, oldest first,
    // unlike the list on the panel.
    r.app->shell().flash.onLog = [&](const std::string &l) { guiRun.push_back(l); };
    r.click(flash, "flashButton");
    EXPECT_EQ(r.logShown().front(), "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_EQ(r.find<QListWidget>(flash, "logList")->currentRow(), 0);
    // The bar counted the image's four pages that hold code.
    EXPECT_EQ(r.find<QProgressBar>(flash, "progressBar")->maximum(), 4);
    EXPECT_EQ(r.find<QProgressBar>(flash, "progressBar")->value(), 4);
    EXPECT_TRUE(r.find<QLineEdit>(flash, "addressField")->isVisible());
    // The address ends one page past the start of the last block: 0x9000 + 0x100.
    EXPECT_EQ(r.find<QLineEdit>(flash, "addressField")->text(),
              "(526) Schreiben Flash-Adresse -0x9100");
    EXPECT_EQ(r.find<QLineEdit>(flash, "finishField")->text(), "15-Dez-2026 / 08:00");
    EXPECT_TRUE(r.find<QPushButton>(flash, "flashButton")->isEnabled());
    bz::FlashImage image;
    bz::readHexFile(path, image, {});
    // Compares the whole image, gaps between the blocks included. This form of std::equal needs
    // the board's flash to be at least as long as the image.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), r.board->bootLoader().flash().begin()));

    // The same run from the command-line flasher prints the same log lines.
    testsupport::FlashRig cli;
    // Same file, target and address as the GUI run, but with a rig of its own, so the second run
    // starts on a fresh board and port.
    bz::BzflashArgs a{testsupport::FlashRig::kPort, bz::FlashTarget::ControlBoard, 7, path, false};
    std::ostringstream printed;
    std::ostringstream errors;
    EXPECT_EQ(
        bz::runBzflash(a, cli.platform(), cli.port, testsupport::testCodes(), printed, errors), 0);
    EXPECT_EQ(errors.str(), "");
    std::vector<std::string> cliRun;
    std::istringstream in(printed.str());
    // The "page " lines are dropped because the GUI log has no counterpart to them; the rest must
    // agree in text and order.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("page ", 0) != 0)
            cliRun.push_back(l);
    EXPECT_EQ(cliRun, guiRun);

    r.click(flash, "closeButton");
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(flash.isVisible());
}

TEST(BurnixGui, DisplayBoardDimsTheAddressAndDecliningEnds) {
    GuiRig r;
    r.click(r.app->startPanel(), "displayBoardButton");
    r.events.runFor(1.1);
    r.click(r.app->confirmPanel(), "agreeButton");
    auto &flash = r.app->flashPanel();
    EXPECT_EQ(flash.windowTitle(), "Burnix für Display");
    EXPECT_FALSE(r.find<QSpinBox>(flash, "addressSpin")->isEnabled());
    // The port stays at 0 here although the rig's settings name port 3.
    EXPECT_EQ(r.find<QSpinBox>(flash, "portSpin")->value(), 0);

    // A second rig, because the first app has already passed its confirmation.
    GuiRig d;
    d.click(d.app->startPanel(), "controlBoardButton");
    d.events.runFor(1.1);
    d.click(d.app->confirmPanel(), "disagreeButton");
    EXPECT_EQ(d.quits, 1);
    EXPECT_FALSE(d.app->flashPanel().isVisible());
}
