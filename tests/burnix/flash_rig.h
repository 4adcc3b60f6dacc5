// The flash programmer against simulated boards on an in-process bus, on the manual clock.
#pragma once

#include "burnix/flash/flash_programmer.h"
#include "hex_text.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/control_board.h"
#include "sim/display_board.h"
#include "sim/sim_port.h"
#include "tests/support/manual_platform.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <sstream>

namespace testsupport {

// The lines of a program's output, without their line ends.
inline std::vector<std::string> splitLines(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

inline cmn::BuildCodes testCodes() {
    cmn::BuildCodes c;
    c.loaded = true;
    c.bootGuardControl = {0x11, 0x22, 0x33, 0x44};
    c.bootGuardDisplay = {0x55, 0x66, 0x77, 0x88};
    return c;
}

struct FlashRig : testsupport::ManualPlatform {
    static constexpr int kPort = 3;
    static constexpr uint8_t kBoardId = 7;

    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<sim::ControlBoard> board;
    std::shared_ptr<sim::DisplayBoard> display;
    std::unique_ptr<bz::FlashProgrammer> fp;
    std::vector<std::string> lines; // log lines in the order they were added

    explicit FlashRig(cmn::BuildCodes codes = testCodes()) {
        board = std::make_shared<sim::ControlBoard>(kBoardId, codes);
        display = std::make_shared<sim::DisplayBoard>(codes);
        bus->add(board);
        bus->add(display);
        port.attach(kPort, bus);
        events.addWakeSource([this] { return port.nextArrival(); });
        fp = std::make_unique<bz::FlashProgrammer>(platform(), port, codes);
        fp->onLog = [this](const std::string &l) { lines.push_back(l); };
        fp->panel.port = kPort;
        fp->panel.deviceAddr = kBoardId;
        fp->targets.controlBoard = true;
        fp->startTime = bz::GET_PC_TIME_ALL_FORMAT(clock);
        fp->setTickEnabled(true);
    }

    // Writes a HEX file and makes it the loaded image.
    std::string useHex(const std::vector<HexBlock> &blocks, const std::string &name = "fw.hex") {
        dir.write(name, hexFile(blocks));
        fp->hexfilepath = dir.file(name);
        fp->imageLoaded = true;
        return fp->hexfilepath;
    }

    // Page frames written to the port (frames of the given length).
    std::vector<std::vector<uint8_t>> framesOfLength(size_t n) const {
        std::vector<std::vector<uint8_t>> f;
        for (const auto &w : port.written)
            if (w.size() == n)
                f.push_back(w);
        return f;
    }

    std::vector<std::string> linesFrom(const std::string &first) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == first)
                return {lines.begin() + static_cast<long>(i), lines.end()};
        return {};
    }
};

} // namespace testsupport
