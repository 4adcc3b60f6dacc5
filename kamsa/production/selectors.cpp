/*
 * Supplies the entries and labels of the configuration selectors. Type, power and phase come from
 * fixed lists, while the voltage list is rebuilt for each inverter type.
 */
#include "selectors.h"

#include <cstdio>

namespace kamsa::prod {

const std::vector<SelectorEntry> &inverterTypeEntries() {
    static const std::vector<SelectorEntry> e = {{1, "SOL"}, {2, "WIND"}, {3, "BAT"}};
    return e;
}

const std::vector<SelectorEntry> &nominalPowerEntries() {
    static const std::vector<SelectorEntry> e = {
        {1, "250 W"},   {2, "500 W"},   {3, "800 W"},   {4, "1000 W"},  {5, "1500 W"},
        {6, "2000 W"},  {7, "2500 W"},  {8, "3000 W"},  {9, "3680 W"},  {10, "4000 W"},
        {11, "4600 W"}, {12, "5000 W"}, {13, "6000 W"}, {14, "8000 W"}, {15, "10000 W"}};
    return e;
}

const std::vector<SelectorEntry> &phaseEntries() {
    static const std::vector<SelectorEntry> e = {{0, "None"}, {1, "L1"}, {2, "L2"}, {3, "L3"}};
    return e;
}

// The returned pointer refers into the given list, so it lives only as long as that list; nullptr
// means no entry has the value.
const std::string *labelForValue(const std::vector<SelectorEntry> &entries, int value) {
    for (const auto &e : entries)
        if (e.value == value)
            return &e.label;
    return nullptr;
}

// Leaves text untouched for a type outside 1 to 3 or a class outside 0 to 10, so the caller's
// initial text serves as the fallback.
void Get_Type_Dependent_Voltage(int type, int voltageClass, std::string &text) {
    static const char *const kLabels[3][10] = {
        {"001_12V", "002_17V", "003_35V", "004_50V", "005_70V", "006_90V", "007_120V", "008_160V",
         "009_240V", "010_320V"},
        {"001_8V", "002_12V", "003_24V", "004_30V", "005_36V", "006_48V", "007_96V", "008_120V",
         "009_160V", "010_240V"},
        {"001_12V", "002_18V", "003_24V", "004_36V", "005_48V", "006_72V", "007_96V", "008_120V",
         "009_160V", "010_240V"}};
    if (type < 1 || type > 3)
        return;
    if (voltageClass == 0)
        text = " ";
    else if (voltageClass >= 1 && voltageClass <= 10)
        text = kLabels[type - 1][voltageClass - 1];
}

std::vector<SelectorEntry> voltageClassEntries(int type) {
    std::vector<SelectorEntry> entries;
    for (int cls = 0; cls <= 10; ++cls) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", cls);
        // This is the fallback label: class 3 stays "003" for type 0 but becomes "003_24V" for
        // type 2.
        std::string label = cls == 0 ? " " : number;
        Get_Type_Dependent_Voltage(type, cls, label);
        entries.push_back({cls, label});
    }
    return entries;
}

} // namespace kamsa::prod
