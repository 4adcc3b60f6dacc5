#include "qt_serial_port.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include <chrono>
#include <thread>

#include <iostream>

#ifndef _WIN32
#include <poll.h>
#endif

namespace plat {

namespace {

// A reason a technician can act on, for a port that does not open.
std::string openFailureReason(const QSerialPort &port) {
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return "no such device";
    case QSerialPort::PermissionError:
        return "no permission, or in use by another program";
    case QSerialPort::UnsupportedOperationError:
        return "not a serial device";
    default: {
        std::string text = port.errorString().toStdString();
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text.empty() ? "cannot be opened" : text;
    }
    }
}

// Whether the line behind `port` has hung up (the peer closed a pty, the adapter is gone).
bool hungUp(QSerialPort &port) {
#ifndef _WIN32
    pollfd p{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    (void)port;
    return false; // Windows reports a vanished adapter as a resource error
#endif
}

} // namespace

QtSerialPort::QtSerialPort(std::string workDir) : map_(std::move(workDir)) {
    map_.setLog([](const std::string &line) { std::cerr << line << std::endl; });
}

QtSerialPort::~QtSerialPort() {
    close();
}

int QtSerialPort::open(int number, const SerialSettings &s) {
    close();
    error_.clear();
    lost_ = false;
    const std::string path = map_.resolve(number);
    if (path.empty()) {
        error_ = "COM" + std::to_string(number) + " has no device (add COM" +
                 std::to_string(number) + "=<device> to " + kPortMapFile + ")";
        return -1;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite)) {
        error_ = path + ": " + openFailureReason(*port);
        return -2;
    }
    bool ok = port->setBaudRate(s.baud);
    ok = ok && port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    ok = ok && port->setParity(s.parity == 'E'   ? QSerialPort::EvenParity
                               : s.parity == 'O' ? QSerialPort::OddParity
                                                 : QSerialPort::NoParity);
    ok = ok && port->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    ok = ok && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        error_ = path + ": not a serial device (" + port->errorString().toStdString() + ")";
        port->close();
        return -3;
    }
    port->clear(QSerialPort::AllDirections);
    QObject::connect(port.get(), &QSerialPort::errorOccurred, port.get(),
                     [this](QSerialPort::SerialPortError e) { onError(static_cast<int>(e)); });
    port_ = std::move(port);
    number_ = number;
    path_ = path;
    return 0;
}

void QtSerialPort::onError(int error) {
    if (lost_ || !port_)
        return;
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    // A hung-up line keeps reporting "readable" with nothing to read, which would wake every
    // wait at once for ever: such a port is gone.
    if (e != QSerialPort::ResourceError && !(e == QSerialPort::ReadError && hungUp(*port_)))
        return;
    lost_ = true;
    error_ = path_ + ": connection lost (device unplugged or hung up)";
    // Not closed here: we are inside the port's own signal. The next call or the next turn of
    // the event loop drops it.
    QTimer::singleShot(0, port_.get(), [this] { dropLostPort(); });
}

void QtSerialPort::dropLostPort() {
    if (!port_)
        return;
    QSerialPort *p = port_.release();
    p->disconnect();
    p->close();
    p->deleteLater();
    number_ = -1;
}

void QtSerialPort::close() {
    if (port_) {
        port_->disconnect();
        port_->close();
        port_.reset();
    }
    number_ = -1;
}

bool QtSerialPort::isOpen() const {
    return port_ && port_->isOpen() && !lost_;
}

int QtSerialPort::write(const uint8_t *data, int length) {
    if (!isOpen())
        return -1;
    qint64 n = port_->write(reinterpret_cast<const char *>(data), length);
    // QSerialPort hands data to the line from its event handler; push it out now so that
    // the frame is on its way before the caller starts its wait.
    port_->flush();
    return lost_ ? -1 : static_cast<int>(n);
}

int QtSerialPort::bytesWaiting() {
    if (!isOpen())
        return -1;
    // Pull whatever the driver holds without relying on the event loop.
    port_->waitForReadyRead(0);
    if (lost_)
        return -1;
    return static_cast<int>(port_->bytesAvailable());
}

int QtSerialPort::read(uint8_t *data, int length) {
    if (!port_ || !port_->isOpen() || length <= 0)
        return 0;
    if (!lost_ && port_->bytesAvailable() < length)
        port_->waitForReadyRead(0);
    // What arrived before the line was lost can still be read.
    qint64 n = port_->read(reinterpret_cast<char *>(data), length);
    return n < 0 ? 0 : static_cast<int>(n);
}

int QtSerialPort::waitForBytes(double seconds) {
    if (!isOpen())
        return -1;
    const auto sleep = [](double s) {
        if (s > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(s));
    };
    const int ms = static_cast<int>(seconds * 1000.0);
    if (ms <= 0) {
        sleep(seconds);
        return bytesWaiting();
    }
    QElapsedTimer timer;
    timer.start();
    const bool arrived = port_->waitForReadyRead(ms);
    if (lost_)
        return -1;
    // A line that ends the wait without bytes (an error it recovers from) must not turn the
    // caller's wait into a spin: the rest of the time is slept.
    if (!arrived)
        sleep(seconds - static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return lost_ ? -1 : static_cast<int>(port_->bytesAvailable());
}

void QtSerialPort::flushInput() {
    if (!isOpen())
        return;
    port_->waitForReadyRead(0);
    if (lost_)
        return;
    port_->clear(QSerialPort::Input);
    port_->readAll();
}

int QtSerialPort::outputQueueLength() {
    if (!isOpen())
        return -1;
    return static_cast<int>(port_->bytesToWrite());
}

} // namespace plat
