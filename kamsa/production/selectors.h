// The entries of the production panel's configuration selectors. The device receives and
// returns the selector values; the operating values list shows the labels.
#pragma once

#include <string>
#include <vector>

namespace kamsa::prod {

struct SelectorEntry {
    int value = 0;
    std::string label;
};

// Inverter type: 1 SOL, 2 WIND, 3 BAT.
const std::vector<SelectorEntry> &inverterTypeEntries();
// Nominal power classes of the product range.
const std::vector<SelectorEntry> &nominalPowerEntries();
// Grid phase the inverter feeds: 0 none, 1 L1, 2 L2, 3 L3.
const std::vector<SelectorEntry> &phaseEntries();

// The label of `value` in `entries`; nullptr when the value has no entry.
const std::string *labelForValue(const std::vector<SelectorEntry> &entries, int value);

// The voltage-class label for a type: class 0 is a single space; a type other than 1..3 (or
// a class outside 0..10) leaves `text` as it was.
void Get_Type_Dependent_Voltage(int type, int voltageClass, std::string &text);

// The eleven voltage-class entries (values 0..10) labelled for `type`. Classes without a
// label for that type read as their number ("003").
std::vector<SelectorEntry> voltageClassEntries(int type);

} // namespace kamsa::prod
