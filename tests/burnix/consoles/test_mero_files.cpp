// The key tables of the MERO and ZILO consoles' files: whatever the writer puts in a file, the
// reader takes back, field for field.
#include "burnix/consoles/mero_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

using namespace bz::con;

namespace {

// Every field a different value than its default and than every other field.
ConsoleSettings unusualSettings() {
    ConsoleSettings s;
    for (size_t i = 0; i < s.ranges.size(); ++i)
        s.ranges[i] = -500.25 + 10.5 * static_cast<double>(i);
    s.fdiv = 123.45;
    s.enaCalibration = 24680;
    s.enaSummerzeit = 0;
    s.enaShow = 1;
    s.serialNumber = 4711;
    s.enaAbschaltparameter = 7;
    s.comNumber = 17;
    return s;
}

} // namespace

TEST(MeroFiles, ConsoleSettingsComeBackAsWritten) {
    testsupport::TempDir dir;
    const ConsoleSettings written = unusualSettings();
    ASSERT_EQ(MERO_NV_WRITE(dir.file(kMeroSettingsFile), written), 0);
    const auto read = MERO_NV_READ(dir.file(kMeroSettingsFile));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, written);

    // One key per field, each once.
    ConsoleSettings s;
    std::set<std::string> keys;
    for (const KeyField &k : consoleSettingsKeys(s)) {
        EXPECT_TRUE((k.real != nullptr) != (k.whole != nullptr)) << k.key;
        EXPECT_TRUE(keys.insert(k.key).second) << k.key;
    }
    EXPECT_EQ(keys.size(), static_cast<size_t>(kRangeEntries) + 7);
}

TEST(MeroFiles, ServiceSettingsComeBackAsWritten) {
    ServiceSettings written;
    written.aus = 22;
    written.an = 6;
    written.variante = 11;
    written.fmax = 51.5;
    written.umit = 253;
    written.Treak = 190;
    written.ticks = {1, 2, 3, 4, 5, 6};
    const ServiceImport in =
        readServiceKeys(parseKeyFile(serviceFileText(written, "01-02-26", "10:11:12", 4711)));
    ASSERT_EQ(in.problem, "");
    EXPECT_EQ(in.settings, written);
}
