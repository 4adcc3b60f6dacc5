// invsim: a bus of simulated devices on a pseudo-terminal, registered as a COM number in
// comports.cfg so that the programs open it like a real port.
#include "common/build_codes.h"
#include "common/cli_args.h"
#include "common/package_version.h"
#include "common/work_folder.h"
#include "control_board.h"
#include "debug_stream.h"
#include "display_board.h"
#include "invsim_options.h"
#include "kuro_device.h"
#include "legacy_console_device.h"
#include "platform/file_guard.h"
#include "platform/port_map.h"
#include "platform/signals.h"
#include "pty_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

// Reading the /proc/self/exe link gives the folder of the real binary, even when the program was
// started through PATH or a symbolic link. Only when that link cannot be read is argv0 used, made
// absolute against the current directory. main passes the result on when it looks for the work
// folder and for codes.cfg.
std::string programDir(const char *argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path().string();
}

// Writes a flash image whole (readers never see half of it).
bool writeImage(const std::string &path, const std::vector<uint8_t> &image) {
    // The string serves only as a byte container: it is built from an iterator pair, so zero bytes
    // in the image are kept. writeFileDurably returns an error text, and an empty one means
    // success.
    return plat::writeFileDurably(path, std::string(image.begin(), image.end())).empty();
}

} // namespace

// The order matters: options, folder and codes, RAM layout, devices with their faults, and only
// then the pseudo-terminal and its entry in comports.cfg. Every mistake in the arguments therefore
// returns 2 before an entry exists that would have to be removed. Failures of the map file, the
// terminal or the port map return 1.
int main(int argc, char **argv) {
    sim::InvsimOptions opt;
    std::string err = sim::parseInvsimOptions(argc, argv, opt);
    if (!err.empty()) {
        std::cerr << cmn::argumentErrorLine("invsim", err) << std::endl;
        return 2;
    }
    if (opt.help) {
        std::cout << sim::invsimUsage();
        return 0;
    }
    if (opt.version) {
        std::cout << "invsim " << cmn::kPackageVersion << std::endl;
        return 0;
    }

    // The chosen folder is stored back in opt.workDir because three later steps depend on it:
    // loading the codes, registering the port and removing it again. The last two must use the
    // same folder, or the entry would stay behind.
    if (opt.workDir.empty()) {
        // No --workdir: the port goes where Kamsa and Burnix will look for it.
        std::error_code ec;
        const cmn::WorkFolder folder = cmn::chooseWorkFolder(cmn::workFolderRequest(
            std::filesystem::current_path(ec).string(), programDir(argv[0]), true));
        if (!folder.message.empty())
            std::cerr << "invsim: " << folder.message << std::endl;
        opt.workDir = folder.path;
    }
    const cmn::BuildCodes codes = cmn::loadBuildCodes(opt.workDir, programDir(argv[0]));
    if (!codes.problem.empty())
        std::cerr << "invsim: " << codes.problem << std::endl;
    // Missing codes are reported but do not stop the simulator; the boards below are built with
    // whatever loadBuildCodes returned.
    if (!codes.loaded)
        std::cerr << "invsim: no codes.cfg found; guard patterns are unset" << std::endl;

    // One layout is shared out to all inverters. The demo layout holds unless --map is given, and
    // then the file replaces it whole. The option parser checks only that a file name is present,
    // so an unusable map shows up here and ends the program with 1.
    sim::RamLayout layout = sim::demoRamLayout();
    if (!opt.mapFile.empty()) {
        std::string why;
        auto l = sim::ramLayoutFromFile(opt.mapFile, &why);
        if (!l) {
            std::cerr << "invsim: cannot lay out RAM from " << opt.mapFile << ": " << why << "\n";
            return 1;
        }
        layout = std::move(*l);
    }

    auto bus = std::make_shared<sim::SimBus>();
    bus->setWireTiming(opt.wireTiming);
    // byId holds shared ownership of the boards, while the next two maps hold plain pointers into
    // them. The pointers stay valid because byId lives until main returns. If an ID is listed
    // twice, the later board replaces the entries in all three maps together.
    std::map<int, std::shared_ptr<sim::ModbusSlave>> byId;
    std::map<int, sim::Inverter *> inverters;
    std::map<std::string, sim::BootLoader *> loaders; // "display" or the network ID
    for (size_t i = 0; i < opt.ids.size(); ++i) {
        const int id = opt.ids[i];
        auto inv = std::make_shared<sim::ControlBoard>(static_cast<uint8_t>(id), codes);
        inv->setRamLayout(layout);
        // Types are matched to devices by position, and the index is capped so that the last type
        // repeats. With --ids 1,5,12 and --types 3,2, device 1 gets type 3 while devices 5 and 12
        // get type 2. Without --types the board keeps the identity it was built with. Only the
        // type changes; the production data is passed back as it was.
        if (!opt.types.empty()) {
            auto config = inv->working.config;
            config.type = static_cast<uint8_t>(opt.types[std::min(i, opt.types.size() - 1)]);
            inv->setIdentity(inv->working.production, config);
        }
        byId[id] = inv;
        inverters[id] = inv.get();
        loaders[std::to_string(id)] = &inv->bootLoader();
        bus->add(inv);
    }
    std::shared_ptr<sim::DisplayBoard> display;
    // The debugger talks to one device: it streams, the others only hear the frames.
    std::shared_ptr<sim::DebugStream> stream;
    // A debugId of -2 means no stream and -1 means the first inverter, so --ids 5,7 alone streams
    // from 5. The check for an empty list protects the front() call. An ID that is not among the
    // inverters is an argument error.
    if (opt.debugId != -2 && !opt.ids.empty()) {
        const int id = opt.debugId == -1 ? opt.ids.front() : opt.debugId;
        auto it = inverters.find(id);
        if (it == inverters.end()) {
            std::cerr << "invsim: no inverter " << id << " for --debug-id\n";
            return 2;
        }
        // byId stores its boards as ModbusSlave, but the loop above put only ControlBoard objects
        // there, so the downcast to Inverter is valid. The cast pointer shares ownership with the
        // map entry.
        stream =
            std::make_shared<sim::DebugStream>(std::static_pointer_cast<sim::Inverter>(byId[id]));
        stream->order =
            opt.streamLittleEndian ? sim::ByteOrder::LittleEndian : sim::ByteOrder::BigEndian;
        // All specs go into the same fault record in the order they were given on the command
        // line.
        for (const auto &spec : opt.streamFaults)
            if (!sim::parseStreamFault(spec, stream->faults)) {
                std::cerr << "invsim: cannot apply stream fault '" << spec << "'\n";
                return 2;
            }
        bus->add(stream);
    }
    if (opt.display) {
        display = std::make_shared<sim::DisplayBoard>(codes);
        // An empty spec means the option was not given. The option parser tried the same spec on a
        // throwaway record; this call sets it on the live device.
        if (!opt.displayFault.empty() && !sim::parseFault(opt.displayFault, display->faults)) {
            std::cerr << "invsim: cannot apply display fault '" << opt.displayFault << "'\n";
            return 2;
        }
        // The start time comes from PtyHost::now(), the same clock that the traffic and bootstate
        // commands pass in.
        if (opt.displayTraffic > 0)
            display->setTraffic(opt.displayTraffic, sim::PtyHost::now());
        loaders["display"] = &display->bootLoader();
        bus->add(display);
    }
    std::shared_ptr<sim::KuroDevice> kuro;
    if (opt.kuro) {
        kuro = std::make_shared<sim::KuroDevice>();
        if (!opt.kuroFault.empty() && !sim::parseFault(opt.kuroFault, kuro->faults)) {
            std::cerr << "invsim: cannot apply KURO fault '" << opt.kuroFault << "'\n";
            return 2;
        }
        bus->add(kuro);
    }
    std::shared_ptr<sim::LegacyConsoleDevice> console;
    if (!opt.console.empty()) {
        // The flag is true for "zilo" and false for "mero", the two names the option parser
        // stores.
        console = std::make_shared<sim::LegacyConsoleDevice>(opt.console == "zilo");
        if (!opt.consoleFault.empty() && !sim::parseFault(opt.consoleFault, console->faults)) {
            std::cerr << "invsim: cannot apply console fault '" << opt.consoleFault << "'\n";
            return 2;
        }
        bus->add(console);
    }
    // An empty device name means the first inverter: with --ids 5,7 it is looked up as "5". Keys
    // are "display" or the plain decimal ID. The result is null when the device is not on the bus,
    // and callers must check that.
    auto loaderOf = [&](const std::string &dev) -> sim::BootLoader * {
        auto it =
            loaders.find(dev.empty() && !opt.ids.empty() ? std::to_string(opt.ids.front()) : dev);
        return it == loaders.end() ? nullptr : it->second;
    };
    // Remembers each loader with its file so that the images can be written once more after the
    // run.
    std::vector<std::pair<sim::BootLoader *, std::string>> flashFiles;
    for (auto &[dev, file] : opt.flashOut) {
        sim::BootLoader *l = loaderOf(dev);
        if (!l) {
            std::cerr << "invsim: --flash-out: device " << dev
                      << " is missing (devices: " << sim::listOfIds(opt.ids, opt.display) << ")"
                      << std::endl;
            return 2;
        }
        flashFiles.emplace_back(l, file);
        writeImage(file, l->flash());
        // The image was just written once, so the file exists before the first page arrives. The
        // callback copies the path and keeps the raw loader pointer, which is valid as long as the
        // boards are.
        l->onPage = [l, path = file](int) { writeImage(path, l->flash()); };
    }
    // The specs were checked with the options; what can still be wrong is the device.
    for (auto &[dev, spec] : opt.bootFaults) {
        sim::BootLoader *l = loaderOf(dev);
        if (!l) {
            std::cerr << "invsim: --boot-fault: device " << dev
                      << " is missing (devices: " << sim::listOfIds(opt.ids, opt.display) << ")"
                      << std::endl;
            return 2;
        }
        // The return value needs no check, because the option parser accepted this spec with the
        // same function.
        sim::parseBootFault(spec, l->faults);
    }
    // A fault of the Modbus slave, or of an inverter's calibration access.
    auto applyFault = [&](int id, const std::string &spec) {
        auto it = byId.find(id);
        auto inv = inverters.find(id);
        if (it == byId.end() || inv == inverters.end())
            return false;
        // The calibration parser is asked only if the Modbus parser refuses the spec, so "crc"
        // lands in the slave's faults and "calib-size" in the calibration faults. The result is
        // false both for a missing device and for an unknown spec; callers that need to tell them
        // apart check the device first.
        return sim::parseFault(spec, it->second->faults) ||
               sim::parseCalibFault(spec, inv->second->calib.faults);
    };
    // The specs were checked with the options; what can still be wrong is the device.
    for (auto &[id, spec] : opt.faults) {
        if (!applyFault(id, spec)) {
            std::cerr << "invsim: --fault: device " << id
                      << " is missing (devices: " << sim::listOfIds(opt.ids, false) << ")"
                      << std::endl;
            return 2;
        }
    }

    sim::PtyHost pty;
    if (pty.create() != 0) {
        std::perror("invsim: cannot create a pseudo-terminal");
        return 1;
    }
    // The terminal must exist before this step, since its slave path is what the COM number is
    // mapped to.
    if (std::string why;
        plat::writePortMapEntry(opt.workDir, opt.com, pty.slavePath(), &why) != 0) {
        std::cerr << "invsim: cannot write " << why << std::endl;
        return 1;
    }

    // With broken pipes ignored, a reader that closes our output cannot kill the process before
    // the port entry is removed. Caught stop signals serve the same end: they are polled through
    // stopRequested() and let the run finish normally.
    plat::ignoreBrokenPipe();
    plat::catchStopSignals();

    std::cout << "invsim: COM" << opt.com << " -> " << pty.slavePath() << " devices";
    for (int id : opt.ids)
        std::cout << ' ' << id;
    if (opt.display)
        std::cout << " display";
    if (console)
        std::cout << ' ' << opt.console;
    if (kuro)
        std::cout << " kuro";
    std::cout << (opt.wireTiming ? " (57600 baud wire timing)" : " (no wire timing)") << std::endl;

    // Set by the quit command and read by the stop condition of pty.run; both lambdas capture it
    // by reference.
    bool quit = false;
    // Handles one line of standard input. Each command except quit answers with a single flushed
    // line, and a blank line gets no answer. The fault commands write to the same records that the
    // startup options fill, so behaviour can be changed while the bus is running.
    auto onLine = [&](const std::string &line) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") {
            quit = true;
        } else if (cmd == "fault") {
            std::string idText, spec;
            in >> idText >> spec;
            std::vector<int> one;
            // The list parser doubles as a number check, and exactly one ID must come out: "3"
            // passes, "1-2" yields two and is refused. The tests below run from syntax to device
            // to spec, so a failure of applyFault at the end can only mean an unknown spec.
            const bool idOk = sim::parseIdList(idText, one) && one.size() == 1;
            auto it = idOk ? byId.find(one.front()) : byId.end();
            if (!idOk || spec.empty())
                std::cout << "error: fault ID SPEC" << std::endl;
            else if (it == byId.end())
                std::cout << "error: device " << idText
                          << " is missing (devices: " << sim::listOfIds(opt.ids, false) << ")"
                          << std::endl;
            else if (!applyFault(one.front(), spec))
                std::cout << "error: '" << spec << "' is not a fault; valid: " << sim::kFaultSpecs
                          << "; " << sim::kCalibFaultSpecs << std::endl;
            else
                std::cout << "ok" << std::endl;
        } else if (cmd == "bootfault") {
            std::string dev, spec;
            in >> dev >> spec;
            // loaderOf would turn an empty name into the first inverter, so that case is kept away
            // from it; this command needs a named device.
            sim::BootLoader *l = dev.empty() ? nullptr : loaderOf(dev);
            if (dev.empty() || spec.empty())
                std::cout << "error: bootfault DEV SPEC" << std::endl;
            else if (!l)
                std::cout << "error: device " << dev
                          << " is missing (devices: " << sim::listOfIds(opt.ids, opt.display) << ")"
                          << std::endl;
            else if (!sim::parseBootFault(spec, l->faults))
                std::cout << "error: '" << spec
                          << "' is not a boot-loader fault; valid: " << sim::kBootFaultSpecs
                          << std::endl;
            else
                std::cout << "ok" << std::endl;
        } else if (cmd == "consolefault") {
            std::string spec;
            in >> spec;
            if (!console)
                std::cout << "error: consolefault SPEC (needs --mero or --zilo)" << std::endl;
            else if (!sim::parseFault(spec, console->faults))
                std::cout << "error: '" << spec << "' is not a fault; valid: " << sim::kFaultSpecs
                          << std::endl;
            else
                std::cout << "ok" << std::endl;
        } else if (cmd == "kurofault" || cmd == "displayfault") {
            std::string spec;
            in >> spec;
            // The pointer is null when the device was not put on the bus, which leads to the hint
            // about the option it needs.
            sim::ModbusFaults *faults = cmd == "kurofault" ? (kuro ? &kuro->faults : nullptr)
                                                           : (display ? &display->faults : nullptr);
            if (!faults)
                std::cout << "error: " << cmd << " SPEC (needs --"
                          << (cmd == "kurofault" ? "kuro" : "display") << ")" << std::endl;
            else if (!sim::parseFault(spec, *faults))
                std::cout << "error: '" << spec << "' is not a fault; valid: " << sim::kFaultSpecs
                          << std::endl;
            else
                std::cout << "ok" << std::endl;
        } else if (cmd == "traffic") {
            double seconds = -1;
            in >> seconds;
            // A missing number leaves seconds at -1, which fails the range test. Unlike
            // --display-traffic, the command also takes 0, the value for no traffic.
            if (display && (seconds == 0 || (seconds >= 0.1 && seconds <= 60))) {
                display->setTraffic(seconds, sim::PtyHost::now());
                std::cout << "ok" << std::endl;
            } else {
                std::cout << "error: traffic SECONDS (0 or 0.1..60, needs --display)" << std::endl;
            }
        } else if (cmd == "bootstate") {
            std::string dev;
            in >> dev;
            sim::BootLoader *l = loaderOf(dev);
            if (l && !dev.empty())
                std::cout << dev << (l->active(sim::PtyHost::now()) ? " boot" : " run")
                          << " pages=" << l->pagesWritten().size()
                          << " accepted=" << l->framesAccepted << " rejected=" << l->framesRejected
                          << std::endl;
            else
                std::cout << "error: bootstate DEV" << std::endl;
        } else if (cmd == "stream") {
            if (stream)
                std::cout << "stream " << (stream->broadcasting() ? "on" : "off")
                          << " raster=" << stream->raster() << " cells=" << stream->cells().size()
                          << " sent=" << stream->framesSent << " dropped=" << stream->framesDropped
                          << " corrupted=" << stream->framesCorrupted << std::endl;
            else
                std::cout << "error: no debugger stream" << std::endl;
        } else if (cmd == "streamfault") {
            std::string spec;
            in >> spec;
            if (stream && sim::parseStreamFault(spec, stream->faults))
                std::cout << "ok" << std::endl;
            else
                std::cout << "error: streamfault SPEC" << std::endl;
        } else if (cmd == "ram") {
            // ram ID VARIABLE|ADDRESS [WIDTH]: a RAM value, most significant byte first.
            int id = -1;
            std::string where;
            // Zero stands for a width that was not given.
            int width = 0;
            in >> id >> where >> width;
            // The text is tried as a variable name first and read as an address only if no
            // variable matches, so a variable whose name looks like a hex number wins.
            auto it = inverters.find(id);
            const sim::RamVariable *v =
                it == inverters.end() ? nullptr : it->second->ramLayout.find(where);
            uint32_t address = 0;
            bool ok = it != inverters.end() && !where.empty();
            if (v) {
                address = v->address;
                // An explicit width is kept. Otherwise a variable of 1, 2 or 4 bytes is shown
                // whole, and one of another size, such as a 10-byte array, shows its first byte.
                if (width == 0)
                    width = v->size == 1 || v->size == 2 || v->size == 4 ? static_cast<int>(v->size)
                                                                         : 1;
            } else if (ok) {
                char *end = nullptr;
                // Addresses are hexadecimal with or without 0x. The whole text must be used up, so
                // "12G" is refused.
                address = static_cast<uint32_t>(std::strtoul(where.c_str(), &end, 16));
                ok = end && *end == '\0';
            }
            if (width == 0)
                width = 1;
            // ok also guarantees that the inverter was found, so the iterator may be used inside.
            // Two digits are printed per byte: a 2-byte value of 0x1F4 appears as 01F4.
            if (ok && (width == 1 || width == 2 || width == 4)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%04X %0*X", address, width * 2,
                              it->second->ram.read(address, width));
                std::cout << buf << std::endl;
            } else {
                std::cout << "error: ram ID VARIABLE|ADDRESS [1|2|4]" << std::endl;
            }
        } else if (!cmd.empty()) {
            std::cout << "error: unknown command " << cmd << std::endl;
        }
    };

    // Runs the bus until a stop signal or quit; everything below is the orderly shutdown.
    pty.run(
        *bus, [&] { return plat::stopRequested() || quit; }, STDIN_FILENO, onLine);

    // Writes each image again so that the file also holds changes made after the last page
    // callback.
    for (auto &[l, file] : flashFiles)
        writeImage(file, l->flash());
    // An empty path removes the entry. If that fails, the exit status is 1, because the COM number
    // still points to a terminal that is going away.
    if (std::string why; plat::writePortMapEntry(opt.workDir, opt.com, "", &why) != 0) {
        std::cerr << "invsim: stopped, but COM" << opt.com
                  << " is still in comports.cfg: cannot write " << why << std::endl;
        return 1;
    }
    std::cout << "invsim: stopped, COM" << opt.com << " removed from comports.cfg" << std::endl;
    return 0;
}
