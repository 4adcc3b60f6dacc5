/*
 * Turns the item table into dataset text and saves it with its secure footer. writeDatasetFile
 * refuses unsuitable input first, then datasetText builds the whole text in memory, the code is
 * computed over that same string, and text and footer are written in one piece. The header stands
 * above the first "<start>" line, so its dates and names stay out of the code.
 */
#include "dataset_writer.h"

#include "line_rules.h"
#include "secure_code.h"

#include "platform/file_guard.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kamsa::cal {

namespace {

// The first snprintf call only measures, the second fills a string of that length, so nothing is
// cut. The extra 1 is for the terminator, which lands on the string's own. A formatting error
// gives an empty string.
template <typename... Args> std::string format(const char *f, Args... args) {
    const int n = std::snprintf(nullptr, 0, f, args...);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(s.data(), s.size() + 1, f, args...);
    return s;
}

void tagLine(std::string &t, const char *tag, const std::string &value) {
    t += "\n";
    t += tag;
    t += " ";
    t += value;
}

} // namespace

std::string datasetText(const std::vector<Calib_Item> &items, const DatasetHeader &h) {
    std::string t;
    t += "\n/******************* Machine Generated DataSet file ***********************/";
    t += format("\n%s", kKamsaVersionText);
    t += format("\nKamsa  COM%d  Address:%d  Variant:%s", h.comport, h.netId, h.variant.c_str());
    t += format("    S/N:%04d", h.serialNumber);
    t += format("    RED:%d%%", h.reduction);
    t += format("    PGEN:%dW", h.generatorPower);
    t += format("    PNOM:%s", h.nominalPower.c_str());
    t += format("    phase:%s", h.phase.c_str());
    t += format("    BOM:%d", h.bom);
    t += format("    BBID:%d", h.bbid);
    t += format("    SWID:%d", h.swid);
    t += format("\nCalibrator Version: %s", kCalibratorVersion);
    t += "\nDatawriter Format code:1.02.34.61";
    t += "\nFile Name:" + h.path;
    t += "\n" + h.date + "(MM:DD:YY)\n" + h.time;
    t += "\n/**********************************************************************/";
    for (const auto &row : items) {
        t += "\n\n<start>";
        tagLine(t, "<Label>=", row.Label);
        // The kinds nest: PARA writes one source and data pair, CURVE two, MAP three. A kind not
        // named here leaves only its label.
        if (row.kind == PARA || row.kind == CURVE || row.kind == MAP) {
            tagLine(t, "<LongName>=", row.LongName);
            tagLine(t, "<type>=", row.type);
            tagLine(t, "<Secure>=", row.Secure);
            tagLine(t, "<function>=", row.function);
            tagLine(t, "<source1>=", row.source1);
            tagLine(t, "<data1>=", row.data1);
            if (row.kind == CURVE || row.kind == MAP) {
                tagLine(t, "<source2>=", row.source2);
                tagLine(t, "<data2>=", row.data2);
            }
            if (row.kind == MAP) {
                tagLine(t, "<source3>=", row.source3);
                tagLine(t, "<data3>=", row.data3);
            }
        } else if (row.kind == SPACE) {
            tagLine(t, "<type>=", row.type);
        }
        t += "\n<end>";
    }
    return t;
}

// Checks every text of a row whatever its kind, so a field that the kind would not write can still
// refuse the table. The limit is 10000 - 12 = 9988 characters, also for shorter tags.
int rowWithOverlongLine(const std::vector<Calib_Item> &items) {
    // The longest tag with its blank is "<LongName>= " (12 characters).
    constexpr size_t kRoom = kMaxLineLength - 12;
    for (size_t r = 0; r < items.size(); ++r) {
        const auto &row = items[r];
        for (const std::string *c :
             {&row.Label, &row.LongName, &row.type, &row.Secure, &row.function, &row.source1,
              &row.source2, &row.source3, &row.data1, &row.data2, &row.data3})
            if (c->size() > kRoom)
                return static_cast<int>(r);
    }
    return -1;
}

int writeDatasetFile(const std::string &path, const std::vector<Calib_Item> &items,
                     const DatasetHeader &header, uint32_t *code) {
    if (items.empty())
        return kWriteEmpty;
    if (rowWithOverlongLine(items) >= 0)
        return kWriteOverlong;
    // Never write into a FIFO or a device that took the file's name.
    std::error_code ec;
    // A missing file is no error here: exists() is then false and the write creates it. The same
    // status serves the read-only check below, needed because replacing a file does not ask for
    // write permission on the old one.
    const auto st = std::filesystem::status(path, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        return kWriteFailed;
    const std::string text = datasetText(items, header);
    // The code is taken before the footer is added, yet a reader of the file gets the same one:
    // the footer's two line feeds only end the last "<end>" line and add an empty line, which adds
    // nothing to the sum.
    const uint32_t c = computeSecureCodeOfText(text).code;
    // A file the user made read-only stays as it is.
    if (std::filesystem::exists(st) &&
        (st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return kWriteFailed;
    // The whole file with its footer goes to a temporary file first, which then replaces the
    // old one: a crash or a full disk never leaves a half-written dataset behind.
    if (!plat::writeFileDurably(path, text + secureFooterText(c)).empty())
        return kWriteFailed;
    if (code)
        *code = c;
    return kWriteOk;
}

} // namespace kamsa::cal
