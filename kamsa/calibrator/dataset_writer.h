// The dataset writer: the item table as a dataset file, with a header that names where the
// data came from and the secure footer.
#pragma once

#include "common/package_version.h"
#include "dataset.h"

#include <string>
#include <vector>

namespace kamsa::cal {

inline constexpr const char *kKamsaVersionText = "Kamsa " KAMSA_PACKAGE_VERSION;
inline constexpr const char *kCalibratorVersion = "1.12";

// What the header line about the source of the data shows.
struct DatasetHeader {
    int comport = 0;
    int netId = 0;
    std::string variant;
    int serialNumber = 0;
    int reduction = 0;        // percent
    int generatorPower = 0;   // watts
    std::string nominalPower; // label of the selection
    std::string phase;        // label of the selection
    int bom = 0, bbid = 0, swid = 0;
    std::string path;
    std::string date; // MM-DD-YYYY
    std::string time; // hh:mm:ss
};

// The file's text up to the footer.
std::string datasetText(const std::vector<Calib_Item> &items, const DatasetHeader &header);

// The row whose record would hold a line longer than a reader takes, or -1.
int rowWithOverlongLine(const std::vector<Calib_Item> &items);

// Results of writeDatasetFile.
inline constexpr int kWriteOk = 0;
inline constexpr int kWriteEmpty = 1;     // nothing written: the table is empty
inline constexpr int kWriteFailed = -1;   // the file could not be written
inline constexpr int kWriteOverlong = -2; // nothing written: a line would be too long

// Writes the table (created or truncated) with its footer; `code` gets the footer's code.
int writeDatasetFile(const std::string &path, const std::vector<Calib_Item> &items,
                     const DatasetHeader &header, uint32_t *code = nullptr);

} // namespace kamsa::cal
