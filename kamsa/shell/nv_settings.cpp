/*
 * Converts between the settings file and a KamsaSettings through one table of keys and member
 * pointers, which the reader and the writer both hand to the settings store. Values read from a
 * file are brought into range before the caller uses them, and a missing, empty or unreadable file
 * is replaced by one with first-start values.
 */
#include "nv_settings.h"

#include "common/settings_store.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "kamsa/production/network_center.h"
#include "kamsa/production/production_panel.h"
#include "platform/file_guard.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kamsa {

// Picks 0 unless that is the code itself: code 5 gives 0, code 0 gives 1.
int firstStartEnaSecure(int accessCode) {
    return accessCode == 0 ? 1 : 0;
}

const std::vector<cmn::NvKey<KamsaSettings>> &settingsKeys() {
    using S = KamsaSettings;
    // Built on the first call and shared afterwards. "netwrokid=" has to stay above
    // "maxnetwrokid=", because the shorter key is also the tail of the longer one.
    static const std::vector<cmn::NvKey<S>> keys = {
        {"B_mpfileloaded=", &S::B_mpfileloaded},
        {"mpfilename_cb=", &S::mpfilename_cb, kPathMax},
        {"B_degfileloaded=", &S::B_degfileloaded},
        {"degfilename_cb=", &S::degfilename_cb, kPathMax},
        {"Txshow=", &S::Txshow},
        {"DispRate=", &S::DispRate},
        {"B_gafileloaded=", &S::B_gafileloaded},
        {"gafile_cb=", &S::gafile_cb, kPathMax},
        {"comport=", &S::comport},
        {"netwrokid=", &S::netwrokid},
        {"maxnetwrokid=", &S::maxnetwrokid},
        {"type=", &S::type},
        {"volt=", &S::volt},
        {"pnom=", &S::pnom},
        {"pgen=", &S::pgen},
        {"pred=", &S::pred},
        {"phase=", &S::phase},
        {"Ena_Secure=", &S::Ena_Secure},
        {"BZ_Filepath=", &S::BZ_Filepath, kBzPathMax},
        {"B_datalogger=", &S::B_datalogger},
        {"dataloggermeasrate=", &S::dataloggermeasrate},
        {"contout=", &S::contout},
        {"dataloggerfilename_cb=", &S::dataloggerfilename_cb, kDataloggerPathMax},
        {"Autosave=", &S::Autosave},
        {"Stopsearch=", &S::Stopsearch},
    };
    return keys;
}

int NV_WRITE(const std::string &path, const KamsaSettings &s, std::string *why) {
    return cmn::writeNvFile(path, s, settingsKeys(), why);
}

// Texts and Ena_Secure are left alone. As examples, a comport of 300 becomes 254, a switch of 7
// becomes 1 and a DispRate of 5.0 becomes 1.0.
void clampToFields(KamsaSettings &s) {
    const KamsaSettings firstStart;
    auto in = [](int &v, int lo, int hi) { v = std::clamp(v, lo, hi); };
    auto real = [](double &v, double lo, double hi, double fallback) {
        // std::clamp would let a NaN through, since comparisons with it are false, so finiteness
        // is tested first. An infinite value takes the fallback too, not the nearer limit.
        v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    for (int *flag : {&s.B_mpfileloaded, &s.B_degfileloaded, &s.Txshow, &s.B_gafileloaded,
                      &s.B_datalogger, &s.Autosave, &s.Stopsearch})
        in(*flag, 0, kSwitchMax);
    real(s.DispRate, kDispRateMin, kDispRateMax, firstStart.DispRate);
    in(s.comport, kComportMin, kComportMax);
    in(s.netwrokid, 0, kDeviceIndexMax);
    in(s.maxnetwrokid, 0, kMaxNetId);
    in(s.type, 0, kInverterTypeMax);
    in(s.volt, 0, kVoltageClassMax);
    in(s.pnom, 0, kNominalPowerMax);
    in(s.pgen, 0, kGeneratorPowerMax);
    in(s.pred, 0, kReducedPowerMax);
    in(s.phase, 0, kPhaseMax);
    real(s.dataloggermeasrate, 0.0, kLoggerIntervalMax, firstStart.dataloggermeasrate);
    real(s.contout, kSearchWaitMin, kSearchWaitMax, firstStart.contout);
}

int NV_READ(const std::string &path, KamsaSettings &s, int accessCode, std::string *note) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // A file that is empty or cannot be read (left so by a crash, or by hand) would read as
    // all zeros, highest ID 0 included: it is taken as missing, and the user is told once.
    std::string text, why;
    if (exists && plat::readRegularFile(path, cmn::NvStore::kMaxFileBytes, text, &why) == 0 &&
        !text.empty()) {
        if (cmn::readNvFile(path, s, settingsKeys()) != 0)
            return 0;
        clampToFields(s);
        return 0;
    }
    // Only these two fields are set; the rest keep what the caller passed in, so `s` should be
    // freshly constructed.
    s.maxnetwrokid = 246;
    s.Ena_Secure = firstStartEnaSecure(accessCode);
    // The result is ignored: if the file cannot be written, the session still runs on the values
    // in `s`.
    NV_WRITE(path, s);
    // An ordinary first start leaves `note` untouched. For an existing file, an empty `why` means
    // it was read but held nothing.
    if (exists && note)
        *note = path + (why.empty() ? std::string(" is empty") : " cannot be read (" + why + ")") +
                ": the settings of a first start are used.";
    return 1;
}

} // namespace kamsa
