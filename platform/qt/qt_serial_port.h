// Serial port on QSerialPort. Port numbers are turned into device paths by the port map.
#pragma once

#include "../port_map.h"
#include "../serial_port.h"

#include <functional>
#include <memory>
#include <string>

class QSerialPort;

namespace plat {

class QtSerialPort : public SerialPort {
public:
    explicit QtSerialPort(std::string workDir = ".");
    ~QtSerialPort() override;
    int open(int number, const SerialSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    int write(const uint8_t *data, int length) override;
    int bytesWaiting() override;
    int read(uint8_t *data, int length) override;
    int waitForBytes(double seconds) override;
    void flushInput() override;
    int outputQueueLength() override;
    int number() const override { return number_; }
    std::string errorText() const override { return error_; }
    std::string deviceOf(int number) override { return map_.resolve(number); }

    // Where lines about a malformed comports.cfg go (default: standard error). Each problem
    // is reported once per change of the file, not at every open.
    void setLog(std::function<void(const std::string &)> log) { map_.setLog(std::move(log)); }
    const std::string &devicePath() const { return path_; }

private:
    void onError(int error);
    void dropLostPort();

    PortMapReader map_;
    std::unique_ptr<QSerialPort> port_;
    int number_ = -1;
    std::string path_;
    std::string error_;
    bool lost_ = false;
};

} // namespace plat
