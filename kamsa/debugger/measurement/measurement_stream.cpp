// The COM task: one tick of the measurement stream.
#include "measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kamsa::dbg {

namespace {

// The format must hold exactly one floating-point conversion. The time limit's message uses this
// too, with minutes.
std::string mbytesText(const char *format, double v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

// One tick sends at most one off frame, then handles the stream, then the end of the tick. The
// last step also runs when no measurement is requested, because that is where a stop is noticed.
void Measurement::COM_timer_task() {
    // 1. The off stream of a stop: one frame per tick.
    if (s_.gate.broadcastOffCounter > 0) {
        --s_.gate.broadcastOffCounter;
        Debugger_Brodcast_on_off(0);
        if (s_.gate.broadcastOffCounter == 0) {
            log("COM:Sent stream of Broadcast off requests..");
            log("--------End of Measurement-----");
            changed(measure_change::Running);
        }
    }
    // 2. to 8.
    if (s_.gate.requested)
        requestedTick();
    // 9. to 11.
    endOfTick();
}

// Prepares a run on its first tick, before any byte is read. onGoodFrame and frameTime rely on the
// widths, raster and options set here.
void Measurement::firstTick() {
    firstTick_ = false;
    recording_ = false;
    fileWarned_ = false;
    // -1 marks that no frame has been placed yet; frameTime puts the first one at 0.
    gridIndex_ = -1;
    anchor_ = 0;
    prevTickAt_ = startTime_;
    prevWaiting_ = 0;
    lastDataAt_ = startTime_;
    lastRefresh_ = 0;
    log("Getting Measurement Save options..");
    // The run works on this copy, so options changed meanwhile do not alter its separator, byte
    // order or limits.
    opts_ = s_.debugger.options;
    rasterText = std::to_string(opts_.raster) + " ms";
    raster_ = deviceRaster(opts_.raster);
    stepRasters_ = rastersPerFrame(frameDataBytes(s_.debugger.list), raster_);
    fileSizeGaugeMax = 1023.0 * opts_.warnFileSize;
    fileSizeGauge = 0;
    changed(measure_change::Raster);
    graph.rebuild();
    graph.chart.clear();
    graph.setPlotting(true);

    const auto &list = s_.debugger.list;
    // One width per list entry, at the same index. They are fixed here for the run, and
    // onGoodFrame steps through the cells by them.
    widths_.clear();
    std::vector<std::string> names;
    for (const auto &e : list) {
        widths_.push_back(cellWidth(e));
        names.push_back(e.name);
    }
    if (opts_.saveMode > 0) {
        s_.debugger.statusLine = "Saving Measurement Data.....";
        const std::string path = tempRecordingPath();
        log(path);
        if (recorder_.open(path, headingLine(names, separatorChar(opts_.separator))) == 0) {
            recording_ = true;
        } else {
            // The measurement goes on without a recording; the user is told once.
            const std::string text = "Measurement is not recorded: " + recorder_.error;
            log(text);
            s_.debugger.statusLine = text;
        }
    } else {
        s_.debugger.statusLine = "Measurement file will not be saved.  Change settings to save.";
    }
    // Has to follow the branches above, since each of them replaces the whole status line.
    if (!rasterWarning_.empty())
        s_.debugger.statusLine += "  " + rasterWarning_;
    if (s_.debugger.onChange)
        s_.debugger.onChange(change::Statistics);

    figures = {};
}

// Tops up held_ from the port and lets the decoder say how much of it can be used. The tick then
// either counts as one without data, goes into synchronising, or yields frames through
// onGoodFrame.
void Measurement::requestedTick() {
    // 3.
    s_.link.Engage_COM();
    if (firstTick_)
        firstTick();
    // 4. Whether a whole frame waits.
    const int queued = s_.link.port().bytesWaiting();
    // Bytes left from earlier ticks count as waiting too: 30 held and 50 queued make 80. A
    // negative count from the port is taken as 0.
    const size_t waiting = held_.size() + static_cast<size_t>(std::max(queued, 0));
    size_t want = decoder_.toRead(waiting);
    // Reads only what held_ lacks. If 50 bytes are asked for and 20 come, held_ shrinks to what
    // arrived and the decoder is asked again, so take() is not given bytes that were never read.
    if (want > held_.size()) {
        const size_t more = want - held_.size();
        const size_t at = held_.size();
        held_.resize(want);
        const int got = s_.link.port().read(held_.data() + at, static_cast<int>(more));
        held_.resize(at + static_cast<size_t>(std::max(got, 0)));
        want = decoder_.toRead(held_.size());
    }
    const double now = s_.clock.seconds();
    tickAt_ = now;
    waitingAfterRead_ = static_cast<size_t>(std::max(s_.link.port().bytesWaiting(), 0));
    // A part of a frame also ends up here, so the count is of ticks without usable data. The stop
    // needs more than 10 such ticks and enough time: a device raster of 500 ms asks for 1.5 s, one
    // of 100 ms for the full 1 s.
    if (want == 0) {
        ++figures.ticksWithoutData;
        const double rasters = kNoDataRasters * deviceRaster(opts_.raster) / 1000.0;
        if (figures.ticksWithoutData > kNoDataTicks &&
            now - lastDataAt_ >= std::max(kNoDataSeconds, rasters)) {
            s_.messages.CMessagePopup(
                "Communication Error!",
                "********** No Data found!********* \n\n Unable to get data from the "
                "target.\n\nPlease check the Hardware and try connecting via Connection Manager",
                3);
            stop(StopReason::NoData);
            log("Measurement stopped due to no data received for long time..!");
        }
        // Bytes already read stay in held_. prevTickAt_ and prevWaiting_ still fit them, as
        // nothing has been removed since they were set.
        return;
    }
    figures.ticksWithoutData = 0;
    lastDataAt_ = now;
    debuggerRx = kDebuggerIndicatorTicks;
    activityLamp = kActivityLampTicks;
    changed(measure_change::Indicators);

    // 5. Synchronising.
    if (!decoder_.walking()) {
        // No frame callback here: the bytes used to synchronise bring no values, and what is left
        // waits for the next tick.
        const TickRead r = decoder_.take(held_.data(), want, nullptr);
        held_.erase(held_.begin(), held_.begin() + static_cast<long>(r.consumed));
        if (r.synchronisedNow)
            log("Syn sucessful..! Measurement starts now..");
        prevTickAt_ = now;
        // Counted after the erase, so it is measured from the new start of held_, as the next
        // tick's frame offsets are. With 100 held, 80 consumed and 5 in the port it is 25.
        prevWaiting_ = held_.size() + waitingAfterRead_;
        return;
    }
    // 6. and 7. Whole frames.
    frameTimes_.clear();
    plotValues_.clear();
    bool first = true;
    // onGoodFrame runs inside this call, and frameTime measures positions against held_; the erase
    // must therefore wait until take() returns.
    const TickRead r = decoder_.take(held_.data(), want, [&](const uint8_t *cells) {
        onGoodFrame(cells, first);
        first = false;
    });
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(r.consumed));
    prevTickAt_ = now;
    prevWaiting_ = held_.size() + waitingAfterRead_;
    figures.goodFrames = decoder_.goodFrames;
    figures.frameErrors = decoder_.frameErrors;
    // 8.
    if (!frameTimes_.empty()) {
        if (graph.plotting)
            graph.feed(frameTimes_, plotValues_);
        if (s_.debugger.onChange)
            s_.debugger.onChange(change::Values);
    }
}

// The time of the frame the decoder hands over: on the raster grid, at least the rasters a
// frame takes after the one before, plus the frames skipped right before it. A frame whose
// end was not there at the previous tick arrived after it, so it stands no earlier than that
// tick (less half a raster for stray bytes that held it up) on the clock of the first frame.
// That clock is an estimate never earlier than the first frame's arrival: the read's time
// less the wire time of the bytes behind the frame.
double Measurement::frameTime() {
    const double raster = raster_ > 0 ? raster_ / 1000.0 : 0.001;
    const size_t end = decoder_.frameOffset + decoder_.frameLength();
    // The bytes behind this frame, in held_ and still in the port. The min keeps the subtraction
    // from wrapping below zero.
    const size_t behind = held_.size() - std::min(end, held_.size()) + waitingAfterRead_;
    const double latest = tickAt_ - static_cast<double>(behind) * kLineByteSeconds;
    if (gridIndex_ < 0) {
        gridIndex_ = 0;
        anchor_ = latest;
        return 0;
    }
    // From index 10, with 2 rasters per frame and one skipped frame, this gives 14.
    int64_t index = gridIndex_ + stepRasters_ * (1 + decoder_.skippedBefore);
    // With a 10 ms raster and the previous tick 0.254 s after the anchor, ceil(25.4 - 0.5) makes
    // 25 the lowest index.
    if (end > prevWaiting_)
        index = std::max(index,
                         static_cast<int64_t>(std::ceil((prevTickAt_ - anchor_) / raster - 0.5)));
    // Counts the rasters passed over: going from 10 to 14 adds 3.
    figures.lostFrames += index - gridIndex_ - 1;
    gridIndex_ = index;
    // The anchor only moves back. If frame 14 at 10 ms arrived by 100.135, frame 0 arrived by
    // 99.995, which replaces an anchor of 100.000; a later estimate changes nothing.
    anchor_ = std::min(anchor_, latest - static_cast<double>(index) * raster);
    return static_cast<double>(index) * raster;
}

// Each frame goes to the plot values and the recording, but only the first of a tick updates the
// debugger list.
void Measurement::onGoodFrame(const uint8_t *cells, bool first) {
    auto &list = s_.debugger.list;
    const double time = frameTime();
    frameTimes_.push_back(time);
    const char separator = separatorChar(opts_.separator);
    if (recording_)
        startDataLine(line_, time, raster_);
    size_t offset = 0;
    // Both sizes bound the loop, so a list whose length has changed since the first tick does not
    // run past widths_.
    for (size_t i = 0; i < list.size() && i < widths_.size(); ++i) {
        DebuggerEntry &e = list[i];
        const int w = widths_[i];
        // An entry without a cell keeps NaN and takes no bytes from the frame. It still fills its
        // plot place and writes its separator, so later columns stay under their headings.
        double value = std::nan("");
        int decimals = 0;
        const std::string *unit = nullptr;
        if (w > 0) {
            const double raw = decodeCell(cells + offset, e, opts_.littleEndian);
            offset += static_cast<size_t>(w);
            figures.decodedBytes += w;
            value = raw;
            // If the conversion is not found, the raw value stands with no decimals and no unit.
            if (e.conversion > 0)
                if (const ConversionDefinition *d = s_.debugger.conversions.find(e.conversion)) {
                    value = d->convert(raw);
                    decimals = d->decimals();
                    unit = &d->unit;
                }
        }
        if (plotValues_.size() < kMaxPlotValues)
            plotValues_.push_back(value);
        else
            plotValues_.back() = value;
        if (recording_) {
            if (w > 0)
                line_ += formatValue(value, decimals);
            line_ += separator;
        }
        if (first) {
            if (w > 0) {
                e.number = value;
                e.decimals = decimals;
                e.value = formatValueWithUnit(value, decimals, unit ? *unit : std::string());
                e.live = true;
            } else {
                e.value.clear();
            }
        }
    }
    if (recording_)
        recorder_.writeLine(line_);
}

void Measurement::closeRecording() {
    if (!recording_)
        return;
    recorder_.close();
    recording_ = false;
}

// The order matters: lines are flushed first, then a stop is handled, then the limits are checked
// for a run that goes on.
void Measurement::endOfTick() {
    // The recording reaches the file before anything may read it.
    if (recording_ && recorder_.flush() != 0) {
        // A failed flush ends only the recording; the list and the graph go on.
        const std::string text = "Measurement is not recorded any further: " + recorder_.error;
        log(text);
        s_.debugger.statusLine = text;
        recording_ = false;
        if (s_.debugger.onChange)
            s_.debugger.onChange(change::Statistics);
    }
    // 9.
    if (activityLamp > 0) {
        --activityLamp;
        if (activityLamp == 0)
            changed(measure_change::Indicators);
    }
    // A stop made earlier in this tick is seen here at once. One made by limits() below is seen on
    // the next tick, because prevRequested_ is already set by then.
    const bool edge = prevRequested_ && !s_.gate.requested;
    if (edge)
        stopEdge();
    prevRequested_ = s_.gate.requested;
    // 10. and 11.
    if (s_.gate.requested)
        limits();
    if (s_.gate.requested || edge)
        showFigures();
}

// Runs once per stop. The recording must be closed before it is saved or loaded into the analyzer.
void Measurement::stopEdge() {
    sendbroffcmd();
    if (figures.lostFrames > 0)
        log(std::to_string(figures.lostFrames) +
            " frames lost (the time column counts the rasters they took)");
    clearLive();
    const bool wasRecording = recording_ || recorder_.isOpen();
    if (!wasRecording) {
        changed(measure_change::Running | measure_change::Figures);
        return;
    }
    closeRecording();
    log("Saving Measure file..");
    savedSinceStart = true;
    log("Loading Broadcast off request counter...");
    // A recording with data is offered even when a bad header just dropped the stream's
    // synchronisation; an empty one is not.
    const bool hasData = recorder_.dataLines() > 0;
    if (hasData)
        Open_Measuresave_window();
    // In save mode 1 the save above may already have loaded the saved file; this then makes the
    // temporary recording the analyzer's current file.
    if (opts_.openAnalyzer && hasData) {
        log("Opening/Refreshing DataAnalyzer as per MeasureOption settings..");
        if (analyzer.load)
            analyzer.load(tempRecordingPath());
    }
    changed(measure_change::Running | measure_change::Figures);
}

void Measurement::limits() {
    const double now = s_.clock.seconds();
    // Stays 0 without a recording, so a positive size limit cannot fire then. 5242880 bytes make
    // 5120 kbytes, exactly 5 Mbytes, which does not yet exceed a limit of 5.
    figures.fileSizeKb = recording_ ? recorder_.bytesWritten() / 1024 : 0;
    fileSizeGauge = figures.fileSizeKb;
    const double mbytes = figures.fileSizeKb / 1024.0;
    if (!fileWarned_ && mbytes > opts_.warnFileSize) {
        fileWarned_ = true;
        s_.messages.CMessagePopup(
            "File Size Warning !",
            mbytesText("Measurement file has reached %0.1f Mbytes !", opts_.warnFileSize), 1);
        log("*** Issued File Size Warning !");
    }
    if (mbytes > opts_.maxFileSize) {
        stop(StopReason::FileSize);
        s_.messages.CMessagePopup(
            "File Size Reached",
            mbytesText("Measurement file has reached %0.1f Mbytes.\nso the measurement has been "
                       "stopped!",
                       opts_.maxFileSize),
            2);
        log("*** File Size Reached !");
    }
    figures.elapsed = now - startTime_;
    // Asks for the request again, so a size stop just above is not followed by a second stop and
    // message. A maxDuration of 0 or less means no time limit; 0.5 stops after 30 s.
    if (s_.gate.requested && opts_.maxDuration > 0 && figures.elapsed / 60.0 > opts_.maxDuration) {
        stop(StopReason::Time);
        s_.messages.CMessagePopup(
            "Time Reached",
            mbytesText("Measurement running more than %0.1f minutes.\nso the measurement has been "
                       "stopped!",
                       opts_.maxDuration),
            2);
        log("*** Measurement Time Reached !");
    }
    if (recording_ && opts_.analyzerRefresh > 0 &&
        figures.elapsed - lastRefresh_ > opts_.analyzerRefresh) {
        // Kept in seconds since the start, so the next refresh counts from this one. This tick's
        // lines were flushed before.
        lastRefresh_ = figures.elapsed;
        if (analyzer.refresh)
            analyzer.refresh(tempRecordingPath());
    }
}

// After a stop, elapsed keeps its last value and only the rate is worked out anew: 12.5 s and 250
// good frames give 50 ms.
void Measurement::showFigures() {
    if (s_.gate.requested)
        figures.elapsed = s_.clock.seconds() - startTime_;
    figures.measuredRate =
        figures.goodFrames > 0
            ? std::llround(figures.elapsed * 1000.0 / static_cast<double>(figures.goodFrames))
            : 0;
    changed(measure_change::Figures);
}

} // namespace kamsa::dbg
