#include "nv_settings.h"

#include "common/settings_store.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "kamsa/production/network_center.h"
#include "kamsa/production/production_panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kamsa {

int firstStartEnaSecure(int accessCode) {
    return accessCode == 0 ? 1 : 0;
}

int NV_WRITE(const std::string &path, const KamsaSettings &s) {
    cmn::NvStore nv;
    if (nv.open(path, "w") != 0)
        return -1;
    nv.PUT_NV_INT("B_mpfileloaded=", s.B_mpfileloaded);
    nv.PUT_NV_STRING("mpfilename_cb=", s.mpfilename_cb.substr(0, kPathMax));
    nv.PUT_NV_INT("B_degfileloaded=", s.B_degfileloaded);
    nv.PUT_NV_STRING("degfilename_cb=", s.degfilename_cb.substr(0, kPathMax));
    nv.PUT_NV_INT("Txshow=", s.Txshow);
    nv.PUT_NV_DOUBLE("DispRate=", s.DispRate);
    nv.PUT_NV_INT("B_gafileloaded=", s.B_gafileloaded);
    nv.PUT_NV_STRING("gafile_cb=", s.gafile_cb.substr(0, kPathMax));
    nv.PUT_NV_INT("comport=", s.comport);
    nv.PUT_NV_INT("netwrokid=", s.netwrokid);
    nv.PUT_NV_INT("maxnetwrokid=", s.maxnetwrokid);
    nv.PUT_NV_INT("type=", s.type);
    nv.PUT_NV_INT("volt=", s.volt);
    nv.PUT_NV_INT("pnom=", s.pnom);
    nv.PUT_NV_INT("pgen=", s.pgen);
    nv.PUT_NV_INT("pred=", s.pred);
    nv.PUT_NV_INT("phase=", s.phase);
    nv.PUT_NV_INT("Ena_Secure=", s.Ena_Secure);
    nv.PUT_NV_STRING("BZ_Filepath=", s.BZ_Filepath.substr(0, kBzPathMax));
    nv.PUT_NV_INT("B_datalogger=", s.B_datalogger);
    nv.PUT_NV_DOUBLE("dataloggermeasrate=", s.dataloggermeasrate);
    nv.PUT_NV_DOUBLE("contout=", s.contout);
    nv.PUT_NV_STRING("dataloggerfilename_cb=",
                     s.dataloggerfilename_cb.substr(0, kDataloggerPathMax));
    nv.PUT_NV_INT("Autosave=", s.Autosave);
    nv.PUT_NV_INT("Stopsearch=", s.Stopsearch);
    nv.close();
    return 0;
}

void clampToFields(KamsaSettings &s) {
    const KamsaSettings firstStart;
    auto in = [](int &v, int lo, int hi) { v = std::clamp(v, lo, hi); };
    auto real = [](double &v, double lo, double hi, double fallback) {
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

int NV_READ(const std::string &path, KamsaSettings &s, int accessCode) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        s.maxnetwrokid = 246;
        s.Ena_Secure = firstStartEnaSecure(accessCode);
        NV_WRITE(path, s);
        return 1;
    }
    cmn::NvStore nv;
    if (nv.open(path, "r") != 0)
        return 0;
    s.B_mpfileloaded = nv.GET_NV_INT_ROUTINE("B_mpfileloaded=");
    nv.GET_NV_STRING("mpfilename_cb=", s.mpfilename_cb, kPathMax);
    s.B_degfileloaded = nv.GET_NV_INT_ROUTINE("B_degfileloaded=");
    nv.GET_NV_STRING("degfilename_cb=", s.degfilename_cb, kPathMax);
    s.Txshow = nv.GET_NV_INT_ROUTINE("Txshow=");
    s.DispRate = nv.GET_NV_DOUBLE_ROUTINE("DispRate=");
    s.B_gafileloaded = nv.GET_NV_INT_ROUTINE("B_gafileloaded=");
    nv.GET_NV_STRING("gafile_cb=", s.gafile_cb, kPathMax);
    s.comport = nv.GET_NV_INT_ROUTINE("comport=");
    s.netwrokid = nv.GET_NV_INT_ROUTINE("netwrokid=");
    s.maxnetwrokid = nv.GET_NV_INT_ROUTINE("maxnetwrokid=");
    s.type = nv.GET_NV_INT_ROUTINE("type=");
    s.volt = nv.GET_NV_INT_ROUTINE("volt=");
    s.pnom = nv.GET_NV_INT_ROUTINE("pnom=");
    s.pgen = nv.GET_NV_INT_ROUTINE("pgen=");
    s.pred = nv.GET_NV_INT_ROUTINE("pred=");
    s.phase = nv.GET_NV_INT_ROUTINE("phase=");
    s.Ena_Secure = nv.GET_NV_INT_ROUTINE("Ena_Secure=");
    nv.GET_NV_STRING("BZ_Filepath=", s.BZ_Filepath, kBzPathMax);
    s.B_datalogger = nv.GET_NV_INT_ROUTINE("B_datalogger=");
    s.dataloggermeasrate = nv.GET_NV_DOUBLE_ROUTINE("dataloggermeasrate=");
    s.contout = nv.GET_NV_DOUBLE_ROUTINE("contout=");
    nv.GET_NV_STRING("dataloggerfilename_cb=", s.dataloggerfilename_cb, kDataloggerPathMax);
    s.Autosave = nv.GET_NV_INT_ROUTINE("Autosave=");
    s.Stopsearch = nv.GET_NV_INT_ROUTINE("Stopsearch=");
    nv.close();
    clampToFields(s);
    return 0;
}

} // namespace kamsa
