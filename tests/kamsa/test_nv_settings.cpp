/*
 * Writes and reads the settings file in a temporary folder and checks both the text and the
 * values. NV_READ returns 0 after reading a file, and 1 when it found none, or an empty one, and
 * wrote the defaults. NV_WRITE returns 0, or -1 when the file cannot be written. The file holds
 * one key=value per line, with a line break in front of the first. Numbers outside their field's
 * range are brought into it on reading, so a later save stores what was taken and not what the
 * file held before.
 */
#include "kamsa/bus/link.h"
#include "kamsa/shell/nv_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

using kamsa::KamsaSettings;

TEST(KamsaSettingsFile, FirstStartCreatesTheFileWithDefaults) {
    testsupport::TempDir dir;
    KamsaSettings s;
    // Set to a value other than the default, to show that a first start fills the struct with
    // defaults and does not keep what the caller had in it.
    s.maxnetwrokid = 17;
    EXPECT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), s, 81290), 1);
    EXPECT_EQ(s.maxnetwrokid, 246);
    EXPECT_NE(s.Ena_Secure, 81290);
    std::string text = dir.readText("Kamsa.log");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '\n');
    EXPECT_NE(text.find("\nmaxnetwrokid=246\n"), std::string::npos);
    EXPECT_NE(kamsa::firstStartEnaSecure(0), 0);
}

// A settings file of 0 bytes (a kill while it was written in place) would read as all
// zeros, the highest searched ID 0 among them: no device would ever be found.
TEST(KamsaSettingsFile, AnEmptyFileCountsAsMissingAndSaysSo) {
    testsupport::TempDir dir;
    dir.write("Kamsa.log", "");
    KamsaSettings s;
    std::string note;
    EXPECT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), s, 81290, &note), 1);
    EXPECT_EQ(s.maxnetwrokid, 246);
    EXPECT_NE(note.find("Kamsa.log is empty"), std::string::npos) << note;
    EXPECT_NE(dir.readText("Kamsa.log").find("\nmaxnetwrokid=246\n"), std::string::npos);
    // Once: the next start reads the file it wrote, without a word.
    note.clear();
    KamsaSettings again;
    EXPECT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), again, 81290, &note), 0);
    EXPECT_EQ(again.maxnetwrokid, 246);
    EXPECT_EQ(note, "");
}

TEST(KamsaSettingsFile, WritesEveryKeyInTableOrderAndReadsBack) {
    testsupport::TempDir dir;
    KamsaSettings s;
    s.B_mpfileloaded = 1;
    s.mpfilename_cb = "/maps/fw.mp";
    s.Txshow = 1;
    // Numbers of this kind are stored with two decimals, so 0.567 comes back as 0.57 and contout
    // 0.5 is written as 0.50.
    s.DispRate = 0.567;
    s.comport = 7;
    s.netwrokid = 2;
    s.maxnetwrokid = 31;
    s.type = 3;
    s.pgen = 1200;
    s.Ena_Secure = 81290;
    s.BZ_Filepath = "/opt/burnix";
    s.dataloggermeasrate = 10;
    s.contout = 0.5;
    s.Stopsearch = 1;
    ASSERT_EQ(kamsa::NV_WRITE(dir.file("Kamsa.log"), s), 0);
    const std::string text = dir.readText("Kamsa.log");
    EXPECT_NE(text.find("\ncontout=0.50\n"), std::string::npos);
    // netwrokid= carries its line break because the same letters end maxnetwrokid=, and the search
    // must not match there.
    const char *order[] = {"B_mpfileloaded=",
                           "mpfilename_cb=",
                           "B_degfileloaded=",
                           "degfilename_cb=",
                           "Txshow=",
                           "DispRate=",
                           "B_gafileloaded=",
                           "gafile_cb=",
                           "comport=",
                           "\nnetwrokid=",
                           "maxnetwrokid=",
                           "type=",
                           "volt=",
                           "pnom=",
                           "pgen=",
                           "pred=",
                           "phase=",
                           "Ena_Secure=",
                           "BZ_Filepath=",
                           "B_datalogger=",
                           "dataloggermeasrate=",
                           "contout=",
                           "dataloggerfilename_cb=",
                           "Autosave=",
                           "Stopsearch="};
    size_t pos = 0;
    for (const char *k : order) {
        // The search starts at the previous key, so a key that is missing or stands too early is
        // not found and the test names it.
        size_t at = text.find(k, pos);
        ASSERT_NE(at, std::string::npos) << k;
        pos = at;
    }
    EXPECT_EQ(text.back(), '1'); // no line break after the last line

    KamsaSettings back;
    EXPECT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), back, 81290), 0);
    EXPECT_EQ(back.mpfilename_cb, "/maps/fw.mp");
    EXPECT_DOUBLE_EQ(back.DispRate, 0.57);
    EXPECT_EQ(back.comport, 7);
    EXPECT_EQ(back.netwrokid, 2);
    EXPECT_EQ(back.maxnetwrokid, 31);
    EXPECT_EQ(back.pgen, 1200);
    EXPECT_EQ(back.Ena_Secure, 81290);
    EXPECT_DOUBLE_EQ(back.contout, 0.5);
    EXPECT_EQ(back.Stopsearch, 1);
}

TEST(KamsaSettingsFile, OddFilesReadByTheRules) {
    testsupport::TempDir dir;
    // No "netwrokid=" line: the selected index comes from inside "maxnetwrokid=".
    dir.write("Kamsa.log", "\ncomport=\nmaxnetwrokid=246\nBZ_Filepath=" + std::string(500, 'p') +
                               "\ncontout=abc");
    KamsaSettings s;
    // Tells an absent key from an empty one: mpfilename_cb has no line and keeps this text, while
    // comport= has nothing after it and becomes 0.
    s.mpfilename_cb = "keep";
    EXPECT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), s, 81290), 0);
    EXPECT_EQ(s.netwrokid, 246);
    EXPECT_EQ(s.comport, 0);
    EXPECT_EQ(s.BZ_Filepath.size(), kamsa::kBzPathMax);
    EXPECT_EQ(s.mpfilename_cb, "keep");
    EXPECT_DOUBLE_EQ(s.contout, 0.01); // "abc" reads as 0, taken at the field's minimum
}

TEST(KamsaSettingsFile, ValuesAreTakenWithinTheirFieldsAndSavedSo) {
    // Values no field can show: a search wait that would block each probe for 100 s, infinity,
    // not-a-number, a port above 254, a negative ID and so on.
    testsupport::TempDir dir;
    dir.write("Kamsa.log", "\nB_mpfileloaded=7\nTxshow=-2\nDispRate=nan\ncomport=300"
                           "\nnetwrokid=-5\nmaxnetwrokid=9999\ntype=9\nvolt=-1\npnom=99"
                           "\npgen=99999\npred=300\nphase=4\nEna_Secure=81290"
                           "\nB_datalogger=2\ndataloggermeasrate=-inf\ncontout=100.00"
                           "\nAutosave=3\nStopsearch=-1");
    KamsaSettings s;
    ASSERT_EQ(kamsa::NV_READ(dir.file("Kamsa.log"), s, 81290), 0);
    // A fresh struct holds the defaults. The nan and -inf in the file are replaced by these, so
    // DispRate becomes 0.50 and dataloggermeasrate 60.00. Finite values go to the nearer limit
    // instead, as comport 300 to 254 and netwrokid -5 to 0.
    const KamsaSettings firstStart;
    EXPECT_EQ(s.B_mpfileloaded, 1);
    EXPECT_EQ(s.Txshow, 0);
    EXPECT_DOUBLE_EQ(s.DispRate, firstStart.DispRate);
    EXPECT_EQ(s.comport, 254);
    EXPECT_EQ(s.netwrokid, 0);
    EXPECT_EQ(s.maxnetwrokid, 246);
    EXPECT_EQ(s.type, 3);
    EXPECT_EQ(s.volt, 0);
    EXPECT_EQ(s.pnom, 15);
    EXPECT_EQ(s.pgen, 25500);
    EXPECT_EQ(s.pred, 255);
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.Ena_Secure, 81290); // a code, not a field: taken as it is
    EXPECT_EQ(s.B_datalogger, 1);
    EXPECT_DOUBLE_EQ(s.dataloggermeasrate, firstStart.dataloggermeasrate);
    EXPECT_DOUBLE_EQ(s.contout, kamsa::kSearchWaitMax);
    EXPECT_EQ(s.Autosave, 1);
    EXPECT_EQ(s.Stopsearch, 0);

    for (const char *inf : {"inf", "-inf", "1e999"}) {
        dir.write("Kamsa.log", std::string("\ncontout=") + inf);
        KamsaSettings t;
        kamsa::NV_READ(dir.file("Kamsa.log"), t, 81290);
        // Only the range matters here, not which value is taken. 1e999 is too large for a double
        // and becomes infinity when it is converted, so it belongs with the other two.
        EXPECT_TRUE(std::isfinite(t.contout)) << inf;
        EXPECT_GE(t.contout, kamsa::kSearchWaitMin) << inf;
        EXPECT_LE(t.contout, kamsa::kSearchWaitMax) << inf;
    }

    // What is saved is what was taken: the next start reads the same values.
    ASSERT_EQ(kamsa::NV_WRITE(dir.file("Kamsa.log"), s), 0);
    const std::string text = dir.readText("Kamsa.log");
    for (const char *line : {"\nDispRate=0.50\n", "\ncomport=254\n", "\ncontout=5.00\n",
                             "\ndataloggermeasrate=60.00\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // None of the keys contains these letters, so a hit could only be a stored value.
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST(KamsaSettingsFile, LongTextsAreCutWhenWritten) {
    testsupport::TempDir dir;
    KamsaSettings s;
    s.dataloggerfilename_cb = std::string(300, 'd');
    s.gafile_cb = "a\nb"; // a line break cannot be stored
    ASSERT_EQ(kamsa::NV_WRITE(dir.file("Kamsa.log"), s), 0);
    KamsaSettings back;
    kamsa::NV_READ(dir.file("Kamsa.log"), back, 1);
    EXPECT_EQ(back.dataloggerfilename_cb.size(), kamsa::kDataloggerPathMax);
    // The text after the break would stand in the file as a line of its own, so it is dropped and
    // the field ends before it.
    EXPECT_EQ(back.gafile_cb, "a");
    // NV_WRITE does not create a missing folder; it returns -1.
    EXPECT_EQ(kamsa::NV_WRITE("/nonexistent-dir/Kamsa.log", s), -1);
}
