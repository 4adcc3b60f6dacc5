// Port jobs on threads of their own, each with a real clock, a Qt event loop and a port on
// QSerialPort, all made and destroyed on the job's thread.
#pragma once

#include "../port_workers.h"

#include <memory>
#include <string>
#include <vector>

class QThread;

namespace plat {

class QtPortWorkers : public PortWorkers {
public:
    // `workDir`: the folder whose comports.cfg maps the port numbers.
    explicit QtPortWorkers(std::string workDir);
    ~QtPortWorkers() override; // waits for the jobs still running
    void start(Job job) override;
    void waitAll() override;

private:
    std::string workDir_;
    std::vector<std::unique_ptr<QThread>> threads_;
};

} // namespace plat
