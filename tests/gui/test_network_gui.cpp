// The network center's window inside Kamsa on the offscreen platform, on a simulated bus of
// three inverters: opening it from the main window, the slots as the rotation fills them, the
// logger controls, and closing it.
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "tests/fleet/fake_broker.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/kamsa/shell/kamsa_app.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

struct NetworkGuiRig : testsupport::ManualPlatform {
    std::unique_ptr<ui::KamsaApp> app;

    NetworkGuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        for (uint8_t id : {1, 2, 3})
            bus->add(std::make_shared<sim::Inverter>(id));
        port.attach(1, bus);
        dir.write("Kamsa.log", "\ncomport=1\nnetwrokid=0\nmaxnetwrokid=4\ncontout=0.05");
        app = std::make_unique<ui::KamsaApp>(platform(), port, cmn::BuildCodes{});
    }
    void clickNetworkButton() {
        QTest::mouseClick(app->mainWindow().findChild<QPushButton *>("networkButton"),
                          Qt::LeftButton);
    }
};

} // namespace

TEST(NetworkGui, OpensFromTheMainWindowAndShowsTheRotation) {
    NetworkGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    ASSERT_EQ(r.app->core().devices.netid_count, 3);
    r.clickNetworkButton();
    auto &w = r.app->networkCenter();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Network Center 1.4");
    EXPECT_FALSE(r.app->productionPanel().isVisible());
    for (int k = 0; k < kamsa::kNetworkSlots; ++k) {
        EXPECT_EQ(w.slotLabel(k)->text().toStdString(),
                  k < 3 ? kamsa::slotLabel(k + 1) : std::string("Device ID:--"));
        EXPECT_EQ(w.slotValues(k)->isEnabled(), k < 3) << k;
    }

    // Slot 0 for two seconds, then slot 1.
    for (int i = 0; i < 40 && w.slotValues(1)->text().isEmpty(); ++i)
        r.events.runFor(0.25);
    EXPECT_EQ(r.app->core().devices.netid_index, 2);
    EXPECT_TRUE(w.slotValues(0)->text().startsWith("S/N : 2001\nVolt : 005_70V\nPnom : "))
        << w.slotValues(0)->text().toStdString();
    EXPECT_TRUE(w.slotValues(1)->text().startsWith("S/N : 2002\n"));
    EXPECT_TRUE(w.slotLabel(1)->styleSheet().contains("#00ff00"));
    EXPECT_TRUE(w.slotLabel(0)->styleSheet().contains("#c0c0c0"));
    // The main window follows the device being read, and its ID field stays locked.
    auto *idField = r.app->mainWindow().findChild<QSpinBox *>("deviceIdField");
    EXPECT_EQ(idField->value(), 3);
    EXPECT_FALSE(idField->isEnabled());

    // 32 readable slots and the logger's row fit a 1366x768 screen.
    const QSize size = w.sizeHint();
    EXPECT_LE(size.width(), 1366 - 20);
    EXPECT_LE(size.height(), 768 - 60);

    QTest::mouseClick(w.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(r.app->productionPanel().isVisible());
    EXPECT_TRUE(idField->isEnabled());
    r.events.runFor(0.5);
    EXPECT_EQ(r.app->core().devices.netid_index, 0);
    EXPECT_EQ(idField->value(), 1);
    EXPECT_FALSE(r.app->core().production.ctl.cyclicOn);
}

TEST(NetworkGui, LoggerControlsDriveTheLoggerAndAreSavedAtQuit) {
    NetworkGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    r.clickNetworkButton();
    auto &w = r.app->networkCenter();
    w.intervalField()->setValue(0.0);
    QTest::mouseClick(w.loggerSwitch(), Qt::LeftButton);
    EXPECT_TRUE(r.app->core().network.ctl.loggerOn);
    r.events.runFor(2.0);
    EXPECT_EQ(w.fileNameText()->text(), "datalogger_12_2026.csv");
    EXPECT_TRUE(w.statusText()->text().startsWith("Recent File update @: "))
        << w.statusText()->text().toStdString();
    EXPECT_FALSE(r.dir.read("datalogger_12_2026.csv").empty());

    QTest::mouseClick(w.openFileButton(), Qt::LeftButton);
    ASSERT_EQ(r.system.opened.size(), 1u);
    EXPECT_EQ(r.system.opened[0], r.dir.file("datalogger_12_2026.csv"));

    // Closing the window with the logger on: quit closes the file and keeps the settings.
    w.close();
    EXPECT_FALSE(r.app->core().network.networkActive);
    r.app->quit();
    EXPECT_FALSE(r.app->core().network.loggerFileOpen());
    const std::string log = r.dir.read("Kamsa.log");
    EXPECT_NE(log.find("\nB_datalogger=1\ndataloggermeasrate=0.00\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\ndataloggerfilename_cb=datalogger_12_2026.csv\n"), std::string::npos);
}

TEST(NetworkGui, TheStopAtFirstSearchKeepsItClosed) {
    NetworkGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    r.app->core().connection.panel.stopAtFirst = true;
    r.clickNetworkButton();
    EXPECT_FALSE(r.app->networkCenter().isVisible());
    EXPECT_EQ(r.dialogs.count("Connect window"), 1u);
}

TEST(NetworkGui, MqttSwitchShowsTheConnectionAndStaysOffForAFileThatCannotBeUsed) {
    NetworkGuiRig r;
    auto broker = std::make_shared<testsupport::FakeBroker>();
    ASSERT_EQ(r.app->start(), 0);
    r.app->core().mqtt.clientFactory = testsupport::fakeClients(broker);
    r.clickNetworkButton();
    auto &w = r.app->networkCenter();
    ASSERT_TRUE(w.mqttSwitch()->isEnabled());

    // No mqtt.cfg: the switch stays off and says why, once, in red.
    QTest::mouseClick(w.mqttSwitch(), Qt::LeftButton);
    EXPECT_FALSE(w.mqttSwitch()->isChecked());
    EXPECT_TRUE(w.mqttStateText()->toolTip().contains("mqtt.cfg: no such file"))
        << w.mqttStateText()->toolTip().toStdString();
    EXPECT_TRUE(w.mqttStateText()->styleSheet().contains("color"));
    EXPECT_TRUE(r.app->core().messageWindow.visible());
    EXPECT_EQ(broker->clientsMade, 0);
    // A long reason (the file's whole path) does not widen the window past the screen.
    r.app->core().mqtt.ctl.stateText = "cannot reach " + std::string(400, 'x') + ": why";
    w.refresh();
    EXPECT_LE(w.sizeHint().width(), 1366 - 20);
    // Cut in the middle: what failed and why stay in sight.
    const QString shown = w.mqttStateText()->text();
    EXPECT_TRUE(shown.startsWith("cannot reach ") && shown.endsWith(": why") &&
                shown.contains(QChar(0x2026)))
        << shown.toStdString();

    r.dir.write("mqtt.cfg", "broker=mqtt://broker:1883\nstation=gui\n");
    QTest::mouseClick(w.mqttSwitch(), Qt::LeftButton);
    EXPECT_TRUE(w.mqttSwitch()->isChecked());
    // The publisher connects on its own thread; the heartbeat shows it.
    for (int i = 0; i < 400 && !w.mqttStateText()->toolTip().contains("connected"); ++i) {
        r.events.runFor(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The connection, and below it the dropped count.
    EXPECT_EQ(w.mqttStateText()->text().toStdString(),
              "connected to mqtt://broker:1883\n0 dropped");
    EXPECT_TRUE(w.mqttStateText()->styleSheet().isEmpty());
    // The rotation's updates go out.
    for (int i = 0; i < 40 && broker->topics().size() < 3; ++i)
        r.events.runFor(0.25);
    const auto topics = broker->topics();
    EXPECT_NE(std::find(topics.begin(), topics.end(), "kamsa/gui/inverter/2001/state"),
              topics.end());

    // The broker goes away: why on the first line in red, when it is tried again on the second.
    {
        std::lock_guard<std::mutex> lock(broker->mutex);
        broker->connectFailures = {"Connection refused"};
    }
    broker->drop();
    for (int i = 0; i < 400 && !w.mqttStateText()->toolTip().contains("next attempt"); ++i) {
        r.events.runFor(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const QStringList lines = w.mqttStateText()->toolTip().split('\n');
    ASSERT_EQ(lines.size(), 2) << w.mqttStateText()->toolTip().toStdString();
    EXPECT_TRUE(lines[0].contains("mqtt://broker:1883")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("0 dropped, next attempt in ")) << lines[1].toStdString();
    EXPECT_TRUE(w.mqttStateText()->styleSheet().contains("color"));

    QTest::mouseClick(w.mqttSwitch(), Qt::LeftButton);
    EXPECT_FALSE(w.mqttSwitch()->isChecked());
    EXPECT_EQ(w.mqttStateText()->toolTip().toStdString(), "MQTT off");
    EXPECT_FALSE(r.app->core().mqtt.on());
}
