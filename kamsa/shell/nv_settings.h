// Kamsa's settings file "Kamsa.log": every persisted value, read once at start-up and written
// once at quit, always in the order of the table (a key that is the tail of another key is
// only found correctly because its own line comes first).
#pragma once

#include "common/settings_store.h"

#include <string>
#include <vector>

namespace kamsa {

inline constexpr const char *kSettingsFile = "Kamsa.log";

struct KamsaSettings {
    int B_mpfileloaded = 0;
    std::string mpfilename_cb; // up to 999 characters
    int B_degfileloaded = 0;
    std::string degfilename_cb; // up to 999
    int Txshow = 0;
    double DispRate = 0.5;
    int B_gafileloaded = 0;
    std::string gafile_cb; // up to 999
    int comport = 1;
    int netwrokid = 0;      // netid_index
    int maxnetwrokid = 246; // max_netid
    int type = 0;
    int volt = 0;
    int pnom = 0;
    int pgen = 0;
    int pred = 0;
    int phase = 0;
    int Ena_Secure = 0;
    std::string BZ_Filepath; // up to 299
    int B_datalogger = 0;
    double dataloggermeasrate = 60.0;
    double contout = 0.1;
    std::string dataloggerfilename_cb; // up to 99
    int Autosave = 0;
    int Stopsearch = 0;
};

// Ranges of the fields the numeric settings belong to. A value read from the file is taken
// within its field's range (a non-finite real takes the first-start value), so that the value
// in use is always the value the field shows, and no setting can make a wait too long to
// abort.
inline constexpr int kSwitchMax = 1;  // switches and flags: 0 or 1
inline constexpr int kComportMin = 0; // connect panel's COM field
inline constexpr int kComportMax = 254;
inline constexpr int kDeviceIndexMax = 254;  // index into the 255 entries of the device table
inline constexpr double kDispRateMin = 0.01; // debugger's display rate, seconds
inline constexpr double kDispRateMax = 1.0;

// Takes every numeric value of `s` within its field's range.
void clampToFields(KamsaSettings &s);

inline constexpr size_t kPathMax = 999;
inline constexpr size_t kBzPathMax = 299;
inline constexpr size_t kDataloggerPathMax = 99;

// The keys of the file in their order, each with the field it holds (texts cut to the
// lengths above). The writer and the reader both walk it.
const std::vector<cmn::NvKey<KamsaSettings>> &settingsKeys();

// Writes every key in table order. Returns 0, or -1 when the file cannot be written (`why`,
// when given, says why; the old file is left as it was).
int NV_WRITE(const std::string &path, const KamsaSettings &s, std::string *why = nullptr);

// Reads every key in table order into `s`, each value taken within its field's range
// (clampToFields). When the file does not exist, `s` keeps its initial values except the
// highest searched ID (246) and Ena_Secure (a value other than `accessCode`), and the file is
// written at once. A file that is empty or cannot be read counts as missing, and `note` (when
// given) says so. Returns 1 when the file was (re)created, 0 when it was read.
int NV_READ(const std::string &path, KamsaSettings &s, int accessCode, std::string *note = nullptr);

// The value written into a new file for Ena_Secure: never the access code.
int firstStartEnaSecure(int accessCode);

} // namespace kamsa
