// Saving a recording as a measurement file: the save window, the file with its description
// block, and the commands that show the results.
#include "kamsa/panel_ids.h"
#include "measurement.h"

#include <filesystem>

namespace kamsa::dbg {

namespace {

bool samePath(const std::string &a, const std::string &b) {
    std::error_code ec1, ec2;
    const auto pa = std::filesystem::weakly_canonical(a, ec1);
    const auto pb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 ? pa == pb : a == b;
}

} // namespace

MeasureDescription Measurement::description(const std::string &path,
                                            const std::string &comment) const {
    MeasureDescription d;
    d.path = path;
    d.created = s_.clock.localTime();
    d.mapPath = s_.debugger.mpfilename_cb;
    d.degPath = s_.debugger.degfilename_cb;
    d.frameErrors = figures.frameErrors;
    d.ticksWithoutData = figures.ticksWithoutData;
    d.duration = figures.elapsed;
    d.setRate = deviceRaster(opts_.raster);
    d.measuredRate = figures.measuredRate;
    d.comment = comment;
    return d;
}

int Measurement::saveRecording(const std::string &path, const std::string &comment,
                               std::string &error) {
    if (samePath(path, tempRecordingPath())) {
        error = path + ": is the temporary recording itself";
        return -1;
    }
    return writeMeasureFile(path, description(path, comment), tempRecordingPath(), error);
}

void Measurement::Open_Measuresave_window() {
    if (s_.debugger.options.saveMode == 1) {
        saveWindow.name = kAutoSaveName;
        Create_measure_file();
        return;
    }
    // The previous comment stays available to the old-comment button.
    saveWindow.name = proposeMeasureName(saveWindow.name, s_.clock.localTime());
    saveWindow.comment.clear();
    saveWindow.visible = true;
    changed(measure_change::SaveWindow);
    s_.panels.show(panel::MeasurementSave);
}

int Measurement::Create_measure_file() {
    // The options as they are now: the user may have changed the file type meanwhile.
    const MeasureOptions &o = s_.debugger.options;
    if (o.saveMode <= 0)
        return 1;
    const std::string path = resolve(saveWindow.name + measureFileExtension(o.fileType));
    if (samePath(path, tempRecordingPath())) {
        s_.messages.CMessagePopup("Error",
                                  "The measurement cannot be saved as " + path +
                                      ":\nthat is the temporary recording itself.",
                                  3);
        return -1;
    }
    // Save mode 1 replaces its fixed name every time; a typed name is replaced only when the
    // user says so.
    std::error_code ec;
    if (o.saveMode != 1 && std::filesystem::exists(path, ec) &&
        s_.dialogs.genericMessagePopup("File exists", path + "\n\nexists already. Replace it?",
                                       "Replace", "Cancel", "") != 1)
        return 1;
    lastComment = saveWindow.comment;
    std::string error;
    if (saveRecording(path, saveWindow.comment, error) != 0) {
        log("Measurement file not saved: " + error);
        s_.messages.CMessagePopup("Error",
                                  "Measurement file not saved:\n" + error +
                                      "\n\nThe measurement stays in " + tempRecordingPath(),
                                  3);
        return -1;
    }
    lastSavedPath = path;
    s_.debugger.statusLine = "Measurement file saved: " + path;
    log(s_.debugger.statusLine);
    if (s_.debugger.onChange)
        s_.debugger.onChange(change::Statistics);
    if (analyzer.load) {
        analyzer.load(path);
        log("Also new measurement loaded to DataAnalyzer");
    }
    return 0;
}

void Measurement::savemeasok() {
    // The window stays up when nothing was saved, so the user can choose another name.
    if (Create_measure_file() != 0)
        return;
    savemeasclose();
}

void Measurement::savemeasclose() {
    saveWindow.visible = false;
    changed(measure_change::SaveWindow);
    s_.panels.hide(panel::MeasurementSave);
}

void Measurement::savemeasoldcomment() {
    saveWindow.comment = lastComment;
    changed(measure_change::SaveWindow);
}

void Measurement::viewmeasuredatafile() {
    if (s_.debugger.options.saveMode <= 0)
        return;
    if (lastSavedPath.empty()) {
        log("No measurement file has been saved yet");
        return;
    }
    if (s_.system.openInEditor(lastSavedPath) != 0) {
        const std::string text = "Cannot open " + lastSavedPath + " in the text editor.";
        log(text);
        s_.messages.CMessagePopup("Error", text, 2);
    }
}

void Measurement::openGraph() {
    s_.logs.LMessagePopup("0");
    log("Graph opened by user...");
    if (s_.gate.requested) {
        log("Measurement running..so opening Real Time Graph!");
        graph.menuopengraph();
        return;
    }
    if (!savedSinceStart) {
        log("Opening DataAnalyzer");
        // The analyzer as it is: its window reads a file that waited once it is up.
        s_.panels.show(panel::Analyzer);
        return;
    }
    log("Opening DataAnalyzer with recently saved measure data");
    const std::string path = lastSavedPath.empty() ? tempRecordingPath() : lastSavedPath;
    if (analyzer.load)
        analyzer.load(path);
}

} // namespace kamsa::dbg
