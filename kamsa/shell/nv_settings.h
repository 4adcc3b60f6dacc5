// Kamsa's settings file "Kamsa.log": every persisted value, read once at start-up and written
// once at quit, always in the order of the table (a key that is the tail of another key is
// only found correctly because its own line comes first).
#pragma once

#include <string>

namespace kamsa {

inline constexpr const char *kSettingsFile = "Kamsa.log";

struct KamsaSettings {
    int B_mpfileloaded = 0;
    std::string mpfilename_cb;      // up to 999 characters
    int B_degfileloaded = 0;
    std::string degfilename_cb;     // up to 999
    int Txshow = 0;
    double DispRate = 0.5;
    int B_gafileloaded = 0;
    std::string gafile_cb;          // up to 999
    int comport = 1;
    int netwrokid = 0;              // netid_index
    int maxnetwrokid = 246;         // max_netid
    int type = 0;
    int volt = 0;
    int pnom = 0;
    int pgen = 0;
    int pred = 0;
    int phase = 0;
    int Ena_Secure = 0;
    std::string BZ_Filepath;        // up to 299
    int B_datalogger = 0;
    double dataloggermeasrate = 60.0;
    double contout = 0.1;
    std::string dataloggerfilename_cb; // up to 99
    int Autosave = 0;
    int Stopsearch = 0;
};

inline constexpr size_t kPathMax = 999;
inline constexpr size_t kBzPathMax = 299;
inline constexpr size_t kDataloggerPathMax = 99;

// Writes every key in table order. Returns 0, or -1 when the file cannot be written (the
// caller reports nothing).
int NV_WRITE(const std::string &path, const KamsaSettings &s);

// Reads every key in table order into `s`. When the file does not exist, `s` keeps its
// initial values except the highest searched ID (246) and Ena_Secure (a value other than
// `accessCode`), and the file is written at once. Returns 1 when the file was created,
// 0 when it was read.
int NV_READ(const std::string &path, KamsaSettings &s, int accessCode);

// The value written into a new file for Ena_Secure: never the access code.
int firstStartEnaSecure(int accessCode);

} // namespace kamsa
