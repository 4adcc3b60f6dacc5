#include "qt_serial_port.h"

#include "../port_map.h"

#include <QSerialPort>

#include <iostream>

namespace plat {

QtSerialPort::QtSerialPort(std::string workDir) : workDir_(std::move(workDir)) {
    log_ = [](const std::string &line) { std::cerr << line << std::endl; };
}

QtSerialPort::~QtSerialPort() { close(); }

int QtSerialPort::open(int number, const SerialSettings &s) {
    close();
    std::string path = resolvePort(number, workDir_, log_);
    if (path.empty())
        return -1;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite))
        return -2;
    bool ok = port->setBaudRate(s.baud);
    ok = ok && port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    ok = ok && port->setParity(s.parity == 'E'   ? QSerialPort::EvenParity
                               : s.parity == 'O' ? QSerialPort::OddParity
                                                 : QSerialPort::NoParity);
    ok = ok && port->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    ok = ok && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        port->close();
        return -3;
    }
    port->clear(QSerialPort::AllDirections);
    port_ = std::move(port);
    number_ = number;
    path_ = path;
    return 0;
}

void QtSerialPort::close() {
    if (port_) {
        port_->close();
        port_.reset();
    }
    number_ = -1;
}

bool QtSerialPort::isOpen() const { return port_ && port_->isOpen(); }

int QtSerialPort::write(const uint8_t *data, int length) {
    if (!isOpen())
        return -1;
    qint64 n = port_->write(reinterpret_cast<const char *>(data), length);
    // QSerialPort hands data to the line from its event handler; push it out now so that
    // the frame is on its way before the caller starts its wait.
    port_->flush();
    return static_cast<int>(n);
}

int QtSerialPort::bytesWaiting() {
    if (!isOpen())
        return -1;
    // Pull whatever the driver holds without relying on the event loop.
    port_->waitForReadyRead(0);
    return static_cast<int>(port_->bytesAvailable());
}

int QtSerialPort::read(uint8_t *data, int length) {
    if (!isOpen() || length <= 0)
        return 0;
    if (port_->bytesAvailable() < length)
        port_->waitForReadyRead(0);
    qint64 n = port_->read(reinterpret_cast<char *>(data), length);
    return n < 0 ? 0 : static_cast<int>(n);
}

void QtSerialPort::flushInput() {
    if (!isOpen())
        return;
    port_->waitForReadyRead(0);
    port_->clear(QSerialPort::Input);
    port_->readAll();
}

int QtSerialPort::outputQueueLength() {
    if (!isOpen())
        return -1;
    return static_cast<int>(port_->bytesToWrite());
}

} // namespace plat
