// The MERO console's windows on the offscreen platform, against an in-process device on the
// manual clock: opened from the start panel, live values, the parameter panel, help, and the
// hand-over to the flash programmer. Set CONSOLE_SCREENSHOTS to a folder to keep pictures.
#include "sim/legacy_console_device.h"
#include "tests/burnix/consoles/mero_rig.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/burnix/burnix_app.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct ConsoleGuiRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::LegacyConsoleDevice> device;
    std::unique_ptr<ui::BurnixApp> app;
    int quits = 0;

    explicit ConsoleGuiRig(bool zilo = false) {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        device = std::make_shared<sim::LegacyConsoleDevice>(zilo);
        bus->add(device);
        port.attach(4, bus);
        events.addWakeSource([this] { return port.nextArrival(); });
        dir.write(zilo ? "Zilocon.log" : "Merocon.log", "\nCOMnumber=4\nEna_Summerzeit=1");
        dir.write("helpfile.txt", "<Tag_Mero_Messwerte>\nDie Messwerte kommen vom Gerät,\n"
                                  "solange die Übertragung läuft.\n<Tag_Mero_Messwerte>\n");
        app = std::make_unique<ui::BurnixApp>(platform(), port, testsupport::consoleCodes());
        app->onQuit = [this] { ++quits; };
        app->start();
        QTest::mouseClick(find<QPushButton>(app->startPanel(), zilo ? "ziloButton" : "meroButton"),
                          Qt::LeftButton);
        QCoreApplication::processEvents(); // the console starts once the click returned
    }
    template <class T> T *find(QWidget &w, const char *name) {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QWidget &w, const char *button) {
        QTest::mouseClick(find<QAbstractButton>(w, button), Qt::LeftButton);
    }
    void shoot(QWidget &w, const char *name) {
        if (const char *folder = std::getenv("CONSOLE_SCREENSHOTS"))
            w.grab().save(QString("%1/%2.png").arg(folder, name));
    }
};

// Every window must fit a 1366x768 screen with its frame.
void expectFits(const QWidget &w) {
    const QSize s = w.frameGeometry().size().expandedTo(w.size());
    EXPECT_LE(s.width(), 1366) << w.objectName().toStdString();
    EXPECT_LE(s.height() + 30, 768) << w.objectName().toStdString(); // title bar
}

} // namespace

TEST(ConsoleGui, MeroConsoleFromTheStartPanelToTheFlashProgrammer) {
    ConsoleGuiRig r;
    ASSERT_NE(r.app->consoleWindow(), nullptr);
    auto &w = *r.app->consoleWindow();
    EXPECT_FALSE(r.app->startPanel().isVisible());
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.connectPanel().isVisible());
    EXPECT_EQ(w.windowTitle(), "MERO Konsole");
    EXPECT_FALSE(r.find<QTabWidget>(w, "pages")->isTabVisible(4)); // ZILO only
    expectFits(w);
    EXPECT_EQ(r.find<QSpinBox>(w, "firmwareField")->value(), 82);
    EXPECT_EQ(r.find<QSpinBox>(w, "serialField")->value(), 4711);
    EXPECT_EQ(r.find<QSpinBox>(w, "portField")->value(), 4);
    EXPECT_FALSE(r.find<QPushButton>(w, "calibrateButton")->isEnabled());
    r.shoot(w, "production");

    // Live values on the measurement page.
    auto *pages = r.find<QTabWidget>(w, "pages");
    pages->setCurrentIndex(2);
    r.events.runFor(0.1);
    r.click(w, "traceCheck");
    r.click(w, "broadcastButton");
    r.events.runFor(1.0);
    // The trace also shows in a window of its own, for a technician without a terminal.
    r.click(w, "traceWindowButton");
    ASSERT_TRUE(w.traceWindow().isVisible());
    EXPECT_EQ(w.traceWindow().windowTitle(), "MERO Konsole - Trace");
    expectFits(w.traceWindow());
    // The frames run on in one line, as on standard output.
    const QString traced = r.find<QPlainTextEdit>(w.traceWindow(), "traceText")->toPlainText() +
                           r.find<QLabel>(w.traceWindow(), "traceCurrentLine")->text();
    EXPECT_TRUE(traced.contains(" 02 f0 c0")) << traced.toStdString();
    r.click(w, "traceCheck");
    auto *freq = r.find<QLineEdit>(w, "value10");
    EXPECT_TRUE(freq->isEnabled());
    EXPECT_TRUE(freq->text().startsWith("49.9") || freq->text().startsWith("50.0"))
        << freq->text().toStdString();
    EXPECT_EQ(r.find<QPushButton>(w, "broadcastButton")->text(), "Messwerte aus");
    r.click(w, "helpMesswerteButton");
    auto &help = w.helpPanel();
    ASSERT_TRUE(help.isVisible());
    EXPECT_EQ(r.find<QPlainTextEdit>(help, "helpText")->toPlainText(),
              "Die Messwerte kommen vom Gerät,\nsolange die Übertragung läuft.");
    // Beside the console when the screen has room, on the screen in any case.
    EXPECT_EQ(help.frameGeometry().top(), w.frameGeometry().top());
    const QRect screen = w.screen()->availableGeometry();
    if (screen.width() >= w.frameGeometry().right() + 7 + help.frameGeometry().width()) {
        EXPECT_EQ(help.frameGeometry().left(), w.frameGeometry().right() + 1 + 7);
    }
    EXPECT_LE(help.frameGeometry().right(), screen.right());
    expectFits(help);
    r.shoot(w, "measurement");
    r.shoot(help, "help");
    // Leaving the page ends the broadcast; the values no longer look live.
    pages->setCurrentIndex(1);
    r.events.runFor(0.1);
    EXPECT_FALSE(r.device->broadcastOn);
    EXPECT_FALSE(help.isVisible());
    EXPECT_FALSE(freq->isEnabled());
    r.click(w, "readerrorButton");
    r.shoot(w, "diagnostics");

    // The parameter panel reads the device.
    pages->setCurrentIndex(0);
    r.events.runFor(0.1);
    r.click(w, "openparameterButton");
    auto &params = w.parameterWindow();
    ASSERT_TRUE(params.isVisible());
    expectFits(params);
    EXPECT_EQ(r.find<QDoubleSpinBox>(params, "param_TUMAX1")->value(), 60000);
    EXPECT_FALSE(r.find<QDoubleSpinBox>(params, "param_UMAX2")->isEnabled());
    EXPECT_FALSE(r.find<QPushButton>(params, "paraStellenButton")->isEnabled());
    r.find<QLineEdit>(params, "releaseCode")
        ->setText(QString::number(
            bz::con::deriveCode(testsupport::consoleCodes(), bz::con::AccessCode::Release, 4711)));
    r.click(params, "releaseButton");
    EXPECT_TRUE(r.find<QDoubleSpinBox>(params, "param_UMAX2")->isEnabled());
    EXPECT_TRUE(r.find<QPushButton>(params, "paraStellenButton")->isEnabled());
    r.shoot(params, "parameters");
    r.shoot(w, "protection");
    r.click(params, "closeparaButton");
    EXPECT_FALSE(params.isVisible());
    EXPECT_EQ(r.app->messagePanel().isVisible(), true); // the reminder to store the values
    r.app->shell().messageWindow.PopupClose();

    // The update button hands the port to the flash programmer.
    r.click(w, "bcswupdButton");
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.traceWindow().isVisible());
    r.events.runFor(1.1);
    r.click(r.app->confirmPanel(), "agreeButton");
    auto &flash = r.app->flashPanel();
    EXPECT_EQ(flash.windowTitle(), "Burnix für Mero");
    EXPECT_EQ(r.find<QSpinBox>(flash, "portSpin")->value(), 4);
}

TEST(ConsoleGui, ZiloConsoleQuitsThroughItsWindow) {
    ConsoleGuiRig r(true);
    auto &w = *r.app->consoleWindow();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "ZILO Konsole");
    EXPECT_EQ(r.find<QPushButton>(w, "serviceReadButton")->text(), "Schwellwerte sichern ...");
    EXPECT_FALSE(r.find<QPushButton>(w, "helpVerstellenButton")->isVisibleTo(&w));
    // The page of the inverter's display test.
    auto *pages = r.find<QTabWidget>(w, "pages");
    ASSERT_TRUE(pages->isTabVisible(4));
    pages->setCurrentIndex(4);
    r.click(w, "ziloDisplayTestButton");
    EXPECT_EQ(r.find<QLabel>(w, "ziloPreview1")->text(), "PIXEL");
    EXPECT_TRUE(r.find<QLabel>(w, "ziloDisplayStatus")->text().contains("bestätigt"));
    r.shoot(w, "zilo_displaytest");
    w.close();
    EXPECT_EQ(r.quits, 1);
    EXPECT_NE(r.dir.read("Zilocon.log").find("\nCOMnumber=4"), std::string::npos);
}
