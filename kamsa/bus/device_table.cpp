/*
 * Looks up and steps through the found network IDs, reading only the entries within the current
 * count.
 */
#include "device_table.h"

#include <algorithm>
#include <vector>

namespace kamsa {

namespace {
int foundCount(const DeviceTable &t) {
    return std::min<int>(t.netid_count, 255);
}
} // namespace

int DeviceTable::foundIndex(int id) const {
    int match = -1;
    // Runs to the end instead of stopping at a match, so a duplicate ID yields its last entry.
    for (int i = 0; i < foundCount(*this); ++i)
        if (netid_table[i] == id)
            match = i;
    return match;
}

int DeviceTable::stepFoundId(int current, int steps) const {
    std::vector<int> ids(netid_table, netid_table + foundCount(*this));
    if (ids.empty() || steps == 0)
        return current;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Position of `current` among the found IDs: the first ID not below it.
    const auto at = std::lower_bound(ids.begin(), ids.end(), current);
    // With IDs 3, 8, 12 and current 5, the position is already that of 8, so +1 must add nothing
    // to land on 8, while -1 lands on 3. From 8 itself, +1 gives 12.
    long pos = at - ids.begin();
    const bool onAnId = at != ids.end() && *at == current;
    if (steps > 0)
        pos += onAnId ? steps : steps - 1;
    else
        pos += steps;
    pos = std::clamp<long>(pos, 0, static_cast<long>(ids.size()) - 1);
    return ids[static_cast<size_t>(pos)];
}

std::string DeviceTable::foundIdList() const {
    std::string list;
    for (int i = 0; i < foundCount(*this); ++i) {
        if (!list.empty())
            list += ", ";
        list += std::to_string(netid_table[i]);
    }
    return list;
}

} // namespace kamsa
