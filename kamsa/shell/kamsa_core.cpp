#include "kamsa_core.h"

#include <filesystem>

namespace kamsa {

KamsaCore::KamsaCore(plat::Platform p, plat::SerialPort &port, cmn::BuildCodes c)
    : platform(std::move(p)), codes(std::move(c)),
      link(port, *platform.clock, *platform.dialogs, *platform.out), logs(*platform.clock) {
    link.LogCalib = [this](const std::string &t) { logs.LogCalib(t); };
}

std::string KamsaCore::settingsPath() const {
    return (std::filesystem::path(platform.workDir) / kSettingsFile).string();
}

void KamsaCore::readSettings() {
    NV_READ(settingsPath(), settings, codes.enaSecure);
    link.Txshow = settings.Txshow;
    link.comport = settings.comport;
    link.searchWaitTime = settings.contout;
}

void KamsaCore::writeSettings() {
    settings.Txshow = link.Txshow;
    settings.comport = link.comport;
    settings.contout = link.searchWaitTime;
    NV_WRITE(settingsPath(), settings);
}

void KamsaCore::heartbeat() {
    link.Timer_Task_Release_COM();
    link.indicatorTick();
}

void KamsaCore::startHeartbeat() {
    if (!heartbeatTimer_)
        heartbeatTimer_ = platform.events->createTimer([this] { heartbeat(); });
    heartbeatTimer_->start(0.25);
}

void KamsaCore::stopHeartbeat() {
    if (heartbeatTimer_)
        heartbeatTimer_->stop();
}

void KamsaCore::quit() {
    stopHeartbeat();
    link.closePort();
    writeSettings();
}

} // namespace kamsa
