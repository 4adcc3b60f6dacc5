// The production and service panels inside Kamsa on the offscreen platform: Kamsa connects
// at start to an in-process simulated device and the panels show what it answers.
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"
#include "tests/kamsa/scripted_device.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "ui/kamsa/shell/kamsa_app.h"
#include "ui/widgets/led.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The id the scripted device answers under; the panel's deviceId field must show the same number.
constexpr uint8_t kDeviceId = 5;

// An app on a bus with one scripted device. Its answers are fixed bytes keyed by function code, so
// a test can foretell each text on the panels, and can change or erase an answer while the app
// runs.
struct ProductionGuiRig : testsupport::ManualPlatform {
    std::shared_ptr<testsupport::ScriptedDevice> device =
        std::make_shared<testsupport::ScriptedDevice>(kDeviceId);
    std::unique_ptr<ui::KamsaApp> app;

    // The answers are filled in before the app is built, so that the connection made by start()
    // already finds them.
    ProductionGuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(device);
        port.attach(1, bus);
        device->answers[0x23] = {0xFF};                           // presence
        // The serial number is two bytes, high byte first: 0x30 * 256 + 0x39 = 12345. Further on,
        // 17 is shown as the bom and 60 as the swid.
        device->answers[0x31] = {0x30, 0x39, 1, 2, 3, 17, 60, 9}; // serial 12345
        // In order: type 2, voltage class 6, nominal power 4, generator power 15 in steps of 100
        // (1500 on the panel), 90, and phase 1, shown as L1. The same values come back in the
        // settings file at quit.
        device->answers[0x43] = {2, 6, 4, 15, 90, 1, 0};          // WIND, class 6
        // The operating values for the first list. The leading 0x03E8 is 1000, which class 6 turns
        // into 142.0 V.
        device->answers[0x33] = {0x03, 0xE8, 180, 182, 201, 0x13, 0x88, 0x01, 0xF4, 5,   3,
                                 0x00, 0x07, 8,   9,   25,  22,   42,   100,  0x04, 0x00};
        // The values for the second list: serial number, type and class again, then 0x0E10 = 3600
        // seconds, shown as one hour, and 3, shown as the jumper bits 0-0-1-1.
        device->answers[0x3E] = {0x30, 0x39, 2, 6, 4,    100,  0, 0, 0x8C, 0xA0,
                                 0,    0,    0, 0, 0x0E, 0x10, 1, 3, 0};
        // Forty bytes make twenty two-byte counters, numbered 0 to 19 on the service panel. The
        // first is 0x012C = 300 and the others are 0.
        std::vector<uint8_t> counters(40, 0);
        counters[0] = 0x01;
        counters[1] = 0x2C;
        device->answers[0x40] = counters;
        device->answers[0x41] = {1};
        // Gives the device a memory: a 0x41 frame replaces the counters with zeros, so a later
        // 0x40 reads 0 instead of 300. The callback holds the rig's address, so the rig must stay
        // where it was built.
        device->onFrame = [this](const testsupport::ScriptedDevice::Frame &f) {
            if (f.func == 0x41)
                device->answers[0x40] = std::vector<uint8_t>(40, 0);
        };
        plat::Platform p = platform();
        app = std::make_unique<ui::KamsaApp>(p, port, cmn::BuildCodes{});
    }

    // Looks a widget up by object name and type. A gtest ASSERT can't be used in a function that
    // returns a value, so a wrong name is reported with EXPECT and the null pointer is still
    // returned.
    template <typename T> T *find(QWidget &w, const char *name) {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

} // namespace

TEST(ProductionGui, ConnectingShowsTheDeviceOnTheProductionPanel) {
    ProductionGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    ASSERT_TRUE(r.app->core().link.B_connected);

    auto &p = r.app->productionPanel();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.windowTitle(), "Production 1.0");
    // These fields are compared with the scripted answers, so a byte read from the wrong place
    // shows up as a wrong number here.
    EXPECT_EQ(r.find<QSpinBox>(p, "serialNumber")->value(), 12345);
    EXPECT_EQ(r.find<QSpinBox>(p, "bom")->value(), 17);
    EXPECT_EQ(r.find<QSpinBox>(p, "deviceId")->value(), kDeviceId);
    EXPECT_EQ(r.find<QSpinBox>(p, "swid")->value(), 60);
    EXPECT_EQ(r.find<QComboBox>(p, "typeSelector")->currentText(), "WIND");
    EXPECT_EQ(r.find<QComboBox>(p, "voltageSelector")->currentText(), "006_48V");
    EXPECT_EQ(r.find<QSpinBox>(p, "generatorPower")->value(), 1500);
    EXPECT_EQ(r.find<QComboBox>(p, "phaseSelector")->currentText(), "L1");
    EXPECT_FALSE(r.find<QLabel>(p, "configNotice1")->isVisible());

    // Locked until Ctrl+K.
    auto *write = r.find<QPushButton>(p, "writeConfigButton");
    EXPECT_FALSE(write->isEnabled());
    EXPECT_FALSE(r.find<QComboBox>(p, "typeSelector")->isEnabled());
    auto *unlock = r.find<QPushButton>(p, "writeEnableButton");
    EXPECT_EQ(unlock->text(), "Unlock writing (Ctrl+K)");
    p.activateWindow();
    // A key shortcut needs an active window, and activation is asynchronous, so the test waits for
    // it and gives up if it doesn't come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    auto *serial = r.find<QSpinBox>(p, "serialNumber");
    serial->setFocus(); // the key works from inside a text field, which keeps its text
    QTest::keyClick(serial, Qt::Key_K, Qt::ControlModifier);
    // Unchanged, so the key combination was taken as the shortcut and not as input to the field.
    EXPECT_EQ(serial->value(), 12345);
    EXPECT_TRUE(write->isEnabled());
    EXPECT_TRUE(r.find<QComboBox>(p, "typeSelector")->isEnabled());
    EXPECT_EQ(unlock->text(), "Writing unlocked"); // the button shows the state

    // The fields limit what can be typed.
    EXPECT_EQ(r.find<QSpinBox>(p, "serialNumber")->maximum(), 65535);
    // One byte in the device's answer, hence 255.
    EXPECT_EQ(r.find<QSpinBox>(p, "b1")->maximum(), 255);
    EXPECT_EQ(r.find<QSpinBox>(p, "deviceId")->maximum(), 246);
    // The device holds this power as one byte in steps of 100, so 255 * 100 is the largest value
    // that fits.
    EXPECT_EQ(r.find<QSpinBox>(p, "generatorPower")->maximum(), 25500);

    // Choosing the battery type sets the operating mode and locks it, without a command.
    const size_t framesBefore = r.device->frames.size();
    auto *type = r.find<QComboBox>(p, "typeSelector");
    // The item is found by the type code stored with it, 3 for the battery, so the test doesn't
    // depend on the order of the list.
    type->setCurrentIndex(type->findData(3));
    // Setting the index from code doesn't emit activated(), which Qt sends for a user's choice, so
    // the test emits it itself.
    emit type->activated(type->currentIndex());
    auto *opmode = r.find<QCheckBox>(p, "opmodeSwitch");
    EXPECT_TRUE(opmode->isChecked());
    EXPECT_FALSE(opmode->isEnabled());
    // The class is still 6, but its text depends on the type: 006_48V for WIND, 006_72V for the
    // battery.
    EXPECT_EQ(r.find<QComboBox>(p, "voltageSelector")->currentText(), "006_72V");
    // The choice stays on the panel: not one frame has gone to the device since the count was
    // taken.
    EXPECT_EQ(r.device->frames.size(), framesBefore);

    // The six selectors are saved at quit.
    r.app->quit();
    const std::string log = r.dir.read("Kamsa.log");
    // The type is the newly chosen 3, while the rest is still what the device reported. pgen is
    // saved as 1500, not as the byte 15.
    EXPECT_NE(log.find("\ntype=3\nvolt=6\npnom=4\npgen=1500\npred=90\nphase=1\n"),
              std::string::npos)
        << log;
}

TEST(ProductionGui, CyclicReadingFillsTheListsAndIndicators) {
    ProductionGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &p = r.app->productionPanel();
    auto *cyclic = r.find<QCheckBox>(p, "cyclicSwitch");
    auto *list1 = r.find<QListWidget>(p, "opValues1List");
    auto *list2 = r.find<QListWidget>(p, "opValues2List");
    // Disabled until the polling is switched on and brings values.
    EXPECT_FALSE(list1->isEnabled());

    QTest::mouseClick(cyclic, Qt::LeftButton);
    ASSERT_TRUE(cyclic->isChecked());
    // Simulated time, long enough for the polling to have read both 0x33 and 0x3E.
    r.events.runFor(1.1);
    EXPECT_TRUE(list1->isEnabled());
    // The counts are asserted because item() returns null past the end of a list, and the checks
    // below use its result directly.
    ASSERT_EQ(list1->count(), 24);
    ASSERT_EQ(list2->count(), 22);
    EXPECT_EQ(list1->item(1)->text(), "Udc : 142.0 V"); // 1000 x 0.142 (class 6)
    EXPECT_EQ(list1->item(11)->text(), "Power : 50 W");
    EXPECT_EQ(list2->item(1)->text(), "S/N : 12345");
    EXPECT_EQ(list2->item(3)->text(), "Type : WIND");
    EXPECT_EQ(list2->item(5)->text(), "Volt : 006_48V");
    EXPECT_EQ(list2->item(13)->text(), "P_MAX : Not Active");
    EXPECT_EQ(list2->item(15)->text(), "Time : 1h :00m :00s");
    EXPECT_EQ(list2->item(19)->text(), "Jumper : 0-0-1-1");
    EXPECT_TRUE(p.findChild<ui::Led *>("statusLed0")->isOn());
    EXPECT_TRUE(p.findChild<ui::Led *>("statusLed2")->isOn());
    EXPECT_FALSE(p.findChild<ui::Led *>("statusLed3")->isOn());
    EXPECT_TRUE(p.findChild<ui::Led *>("dacLed")->isOn());
    EXPECT_EQ(r.find<QLabel>(p, "stateText")->text(), "MPP search ongoing..");

    // The device stops answering: six failed readings switch the polling off.
    r.device->answers.erase(0x33);
    r.device->answers.erase(0x3E);
    r.events.runFor(3.0);
    EXPECT_FALSE(cyclic->isChecked());
    EXPECT_FALSE(list1->isEnabled());
    // One message for the whole series of failures, not one for each failed reading.
    EXPECT_EQ(r.dialogs.count("No Response"), 1u);
}

TEST(ProductionGui, ServicePanelReadsAndClearsTheCounters) {
    ProductionGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    QTest::mouseClick(r.find<QPushButton>(r.app->mainWindow(), "serviceButton"), Qt::LeftButton);
    auto &s = r.app->servicePanel();
    ASSERT_TRUE(s.isVisible());
    EXPECT_EQ(s.counterLabel(0)->text(), "AC Max");
    EXPECT_EQ(s.counterLabel(16)->text(), "High Pac");
    EXPECT_EQ(s.counterLabel(19)->text(), "Reserved");
    // trimmed() lets a blank that stands in for the number count as empty.
    EXPECT_EQ(s.counterField(0)->text().trimmed(), ""); // not read yet: empty, not 0

    QTest::mouseClick(r.find<QPushButton>(s, "readButton"), Qt::LeftButton);
    EXPECT_EQ(s.counterField(0)->value(), 300);
    QTest::mouseClick(r.find<QPushButton>(s, "clearButton"), Qt::LeftButton);
    // The rig zeroes its counters on the clear command. The field must show 0 here, not go back to
    // being empty.
    EXPECT_EQ(s.counterField(0)->value(), 0);

    QTest::mouseClick(r.find<QPushButton>(s, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(s.isVisible());
}

// Built without the rig because it needs the simulated inverter instead of fixed answers. The
// platform parts are local variables declared before the app, which holds their addresses, so they
// are destroyed after it.
TEST(ProductionGui, ShowsTheSimulatedInvertersSerialNumberAfterConnecting) {
    testsupport::TempDir dir;
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    sim::SimPort port{clock};
    testsupport::ensureQtApp();
    auto bus = std::make_shared<sim::SimBus>();
    bus->add(std::make_shared<sim::Inverter>(3));
    port.attach(1, bus);
    ui::KamsaApp app({&clock, &events, &dialogs, &system, &out, dir.str()}, port, {});
    ASSERT_EQ(app.start(), 0);
    auto &p = app.productionPanel();
    EXPECT_TRUE(p.isVisible());
    // The simulated inverter's serial number follows its bus id: 3 gives 2003.
    EXPECT_EQ(p.findChild<QSpinBox *>("serialNumber")->value(), 2003);
    EXPECT_EQ(p.findChild<QSpinBox *>("deviceId")->value(), 3);
    EXPECT_EQ(p.findChild<QComboBox *>("typeSelector")->currentText(), "BAT");
}
