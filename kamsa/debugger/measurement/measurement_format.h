// The measurement file, as the recorder writes it and the data analyzer reads it back:
//
//   /*Des_Start                         the description block (a reader takes files without)
//   Measure File: ...
//   ...
//   User comment:
//   any lines the user wrote
//   Des_End*/
//   Time c name c name c ...            the heading: "Time", then every name followed by c
//   0.00,value c value c ...            one line per frame: the time column and a comma
//                                       (whatever c is), then every value followed by c
//
// c is the separator of the measure options: a blank, a comma or a semicolon. The time column
// has two decimals when the raster the device was given is a multiple of 10 ms, three
// otherwise, so that every stamp tells its raster step.
//
// A reader splits a heading that holds a comma at its commas. A heading without one splits at
// its first semicolon or tab, or else at blanks when a blank follows "Time"; its data lines
// split at commas and at that character. Hand-made files read too: a run of blanks is one
// separator, quotes around a field are dropped, and in semicolon- or tab-separated lines a
// comma is a decimal mark (but the one after a time column written with a decimal point).
// The recorder writes a blank inside a name as "_" in a blank-separated heading
// ("DC_voltage_(Udc)", "_nvrange2_[0]"); for files written before it did, a field starting
// with "[" or "(" belongs to the name before it. A reader whose data lines carry another
// number of fields than the heading has says so.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::dbg {

inline constexpr const char *kDescriptionStart = "/*Des_Start";
inline constexpr const char *kDescriptionEnd = "Des_End*/";
inline constexpr const char *kTimeHeading = "Time";
// What follows the time column in every data line, whatever the separator.
inline constexpr char kTimeSeparator = ',';

// --- writing -------------------------------------------------------------------------------

// The separator of the measure options: 0 (and below) a blank, 1 a comma, 2 (and above) a
// semicolon.
char separatorChar(int separator);
// The extension of the measure options' file type: 0 ".txt", 1 ".log", any other ".csv".
const char *measureFileExtension(int fileType);

// The decimals of the time column at the device raster `rasterMs`: 2 for a multiple of 10 ms,
// 3 otherwise.
int timeDecimals(int rasterMs);
// The time column of a frame, with timeDecimals(rasterMs) decimals.
std::string timeColumnText(double seconds, int rasterMs);
// A name as the heading writes it: with a blank separator every blank inside the name becomes
// "_", so that the name stays one field (the values are not touched).
std::string headingName(std::string name, char separator);
std::string headingLine(const std::vector<std::string> &names, char separator);
// Starts a data line: the time column and the comma after it. Each value then follows with the
// separator after it.
void startDataLine(std::string &line, double seconds, int rasterMs);

// What the description block tells.
struct MeasureDescription {
    std::string path;
    plat::LocalTime created;
    std::string mapPath;
    std::string degPath;
    int64_t frameErrors = 0;
    int ticksWithoutData = 0;
    double duration = 0;
    int setRate = 0;
    int64_t measuredRate = 0;
    std::string comment;
};
// The block from "/*Des_Start" to "Des_End*/", without a final line end.
std::string descriptionBlock(const MeasureDescription &d);

// --- reading -------------------------------------------------------------------------------

// The text between the first start marker and the first end marker of `head` (empty without
// them).
std::string descriptionOf(std::string_view head);
// Whether `line` closes the description block.
bool endsDescription(std::string_view line);
// Whether `line` can be the heading: it names "Time", in any case.
bool namesTime(std::string_view line);
// The separator of a heading besides the comma: ';', tab or ' ', or 0 when it splits at commas.
char secondSeparatorOf(std::string_view heading);
// The heading's fields in order, "Time" first, without quotes around them; empty fields stay
// (a name the device list left empty keeps its column), but a run of blanks is one separator.
// A separator that ends the heading starts no further field.
std::vector<std::string> headingFields(std::string_view heading, char secondSeparator);

} // namespace kamsa::dbg
