#include "qt_port_workers.h"

#include "qt_event_loop.h"
#include "qt_serial_port.h"

#include <QThread>

#include <iostream>

namespace plat {

QtPortWorkers::QtPortWorkers(std::string workDir) : workDir_(std::move(workDir)) {}

QtPortWorkers::~QtPortWorkers() {
    waitAll();
}

void QtPortWorkers::start(Job job) {
    // A QThread, not a bare std::thread: its timers and the port's notifiers need the
    // thread's own event dispatcher.
    std::unique_ptr<QThread> t(QThread::create([job = std::move(job), dir = workDir_] {
        RealClock clock;
        QtEventLoop events;
        QtSerialPort port(dir);
        // Whole lines, so that the threads' complaints about comports.cfg never interleave.
        port.setLog([](const std::string &line) { std::cerr << line + "\n" << std::flush; });
        Platform p;
        p.clock = &clock;
        p.events = &events;
        p.workDir = dir;
        job(p, port);
    }));
    t->start();
    threads_.push_back(std::move(t));
}

void QtPortWorkers::waitAll() {
    for (auto &t : threads_)
        t->wait();
}

} // namespace plat
