// The Qt serial port on real pseudo-terminals: why a port does not open, and a line that
// hangs up while it is open.
#include "platform/port_map.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        int s = -1;
        char name[256] = {};
        if (::openpty(&master, &s, name, nullptr, nullptr) == 0) {
            ::close(s);
            slave = name;
        }
    }
    ~Pty() { hangUp(); }
    void hangUp() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};

} // namespace

TEST(QtSerialPort, AFailedOpenNamesTheDeviceAndTheReason) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    dir.write("plain.txt", "not a port");
    dir.write("comports.cfg", "COM5=" + dir.file("missing") + "\nCOM6=" + dir.file("plain.txt") +
                                  "\nCOM7=" + dir.str() + "\n");
    plat::QtSerialPort port(dir.str());
    port.setLog([](const std::string &) {});
    const struct {
        int com;
        std::string path, reason;
    } cases[] = {
        {5, dir.file("missing"), "no such device"},
        {6, dir.file("plain.txt"), "not a serial device"},
        {7, dir.str(), "directory"},
        {250, "COM250", "has no device"},
    };
    for (const auto &c : cases) {
        EXPECT_NE(port.open(c.com, {}), 0) << c.com;
        EXPECT_FALSE(port.isOpen());
        const std::string why = port.errorText();
        EXPECT_EQ(why.rfind(c.path, 0), 0u) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(QtSerialPort, ALineThatHangsUpClosesThePortInsteadOfWakingEveryWait) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 3, pty.slave), 0);
    plat::QtSerialPort port(dir.str());
    ASSERT_EQ(port.open(3, {}), 0) << port.errorText();
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_TRUE(port.errorText().empty());

    pty.hangUp();
    // Wait as the flash programmer does: sleep in the event loop until bytes come. A hung-up
    // line is "readable" at once and for ever; the port must notice and close.
    plat::QtEventLoop events;
    int wakeUps = 0;
    while (port.isOpen() && port.bytesWaiting() < 9 && wakeUps < 10000) {
        events.waitEvents(0.1);
        ++wakeUps;
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_LE(wakeUps, 2);
    EXPECT_EQ(port.bytesWaiting(), -1);
    EXPECT_LT(port.write(reinterpret_cast<const uint8_t *>("x"), 1), 0);
    EXPECT_EQ(port.errorText().rfind(pty.slave, 0), 0u) << port.errorText();
    EXPECT_NE(port.errorText().find("lost"), std::string::npos) << port.errorText();
    events.processEvents(); // the port is dropped on the next turn of the loop
    EXPECT_EQ(port.number(), -1);
}
