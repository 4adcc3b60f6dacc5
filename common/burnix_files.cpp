#include "burnix_files.h"

namespace cmn {

const std::vector<NvKey<BurnixNvValues>> &burnixNvKeys() {
    static const std::vector<NvKey<BurnixNvValues>> keys = {
        {"hexfilepath=", &BurnixNvValues::hexfilepath},
    };
    return keys;
}

const std::vector<NvKey<PluginHandOver>> &pluginKeys() {
    static const std::vector<NvKey<PluginHandOver>> keys = {
        {"bzcomport=", &PluginHandOver::bzcomport},
        {"deviceaddr=", &PluginHandOver::deviceaddr},
    };
    return keys;
}

static NvFileKeys makeConsoleKeys(const char *file) {
    NvFileKeys k{file, {}, {}, {}};
    for (int i = 0; i <= 53; ++i)
        k.realKeys.push_back("Range_Check_" + std::to_string(i) + "=");
    k.realKeys.push_back("FDIV=");
    k.intKeys = {"Ena_Calibration=", "Ena_Summerzeit=", "Ena_Show=", "SerialNumber=",
                 "Ena_Abschaltparameter=", "COMnumber="};
    return k;
}

const NvFileKeys &consoleSettingsFile(bool zilo) {
    static const NvFileKeys mero = makeConsoleKeys("Merocon.log");
    static const NvFileKeys ziloKeys = makeConsoleKeys("Zilocon.log");
    return zilo ? ziloKeys : mero;
}

const NvFileKeys &meroParameterFile() {
    static const NvFileKeys k{"MERO_Parameter.txt",
                              {"UMIN1=", "UMIN2=", "UMAX1=", "UMAX2=", "UMIT=", "TUMIN1=",
                               "TUMIN2=", "TUMAX1=", "TUMAX2=", "TWIDERU=", "TUD=", "UDMIN=",
                               "UDMAX=", "TFMIN1=", "TFMIN2=", "TFMAX1=", "TFMAX2=", "TFGRAD=",
                               "TWIDERF="},
                              {"FMIN1=", "FMIN2=", "FMAX1=", "FMAX2=", "FGRAD="},
                              {}};
    return k;
}

const NvFileKeys &ziloParameterFile() {
    static const NvFileKeys k{"ZILO_parameter.txt",
                              {"UMIN1=", "UMIN2=", "UMAX1=", "UMAX2=", "UMIT=", "TUMIN1=",
                               "TUMIN2=", "TUMAX1=", "TUMAX2=", "TWIDERU=", "TFMIN1=", "TFMIN2=",
                               "TFMAX1=", "TFMAX2=", "TWIDERF="},
                              {"FMIN1=", "FMIN2=", "FMAX1=", "FMAX2=", "TUAVG="},
                              {}};
    return k;
}

const NvFileKeys &serviceSettingsFile() {
    static const NvFileKeys k{"MERO_Einstellungen.txt",
                              {"service_an=", "service_aus=", "service_Treak=", "service_tick1=",
                               "service_tick2=", "service_tick3=", "service_tick4=",
                               "service_tick5=", "service_tick6=", "service_umit=",
                               "service_variante="},
                              {"service_fmax="},
                              {}};
    return k;
}

} // namespace cmn
