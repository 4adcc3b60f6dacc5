// kamsa-cli symbols: the symbol table of a map file as the debugger reads it.
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/kamsa/debugger/debugger_rig.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Prefixes the symbols command to the arguments of every run, so a test passes just the map file
// and its options. A test writes its maps into the scratch folder, runs the command and compares
// exit status, out and err. One rig serves several runs, which works because out then holds the
// last run's text alone.
struct SymbolsRig : testsupport::CliRig {
    SymbolsRig() : CliRig({"symbols"}) {}
};

} // namespace

TEST(KamsaCliSymbols, ListsRowsInTableOrderWithPhysicalRowsFirst) {
    SymbolsRig r;
    // Sizes come from the distance to the next address: _level at 0101 and _adc_uw at 0103 give 2.
    // The end marker stands at 010B, after 0103 + 8.
    r.mp.dir.write("fw.mp", testsupport::iccMap({{"_speed", 1}, {"_level", 2}, {"_adc_uw", 8}}));
    r.mp.dir.write("umrechnung.txt", "<start>\nsource=LEVEL\ntarget=Fill\nx1val=0\nx2val=1\n"
                                     "y1val=0\ny2val=1\nunit=%\ndecpoint=1\n<end>\n");
    ASSERT_EQ(r.run({r.mp.dir.file("fw.mp")}), 0) << r.err.str();
    // The conversion for LEVEL adds a row with the address and size of _level, ahead of the table
    // and without replacing it. The closing __b is what is left of __bss_end in front of ss_end;
    // nothing follows it, so its size is 0.
    EXPECT_EQ(r.out.str(), "Fill (LEVEL)\t0101\t2\t\tPhys\n"
                           "_speed\t0100\t1\tFF\tByte\n"
                           "_level\t0101\t2\tFF\tWord\n"
                           "_adc_uw\t0103\t8\tFF\tArray\n"
                           "__b\t010B\t0\tFF\tUnknown\n");

    // The same rows as JSON.
    ASSERT_EQ(r.run({r.mp.dir.file("fw.mp"), "--json"}), 0);
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["grammar"], "iccavr");
    // Four rows from the map and one physical row.
    ASSERT_EQ(j["symbols"].size(), 5u);
    EXPECT_EQ(j["symbols"][1]["name"], "_speed");
    EXPECT_EQ(j["symbols"][0]["bit"], "");
}

TEST(KamsaCliSymbols, FieldsAreTrimmedAndTheGrammarCanBeNamed) {
    SymbolsRig r;
    std::string line = "     _speed";
    // This listing has fixed columns: the padding puts the address field at column 46 and the size
    // field at column 63. Shifting either would move the digits out of their field.
    line.resize(46, ' ');
    line += "  100";
    line.resize(63, ' ');
    line += "      1";
    r.mp.dir.write("fw.txt", "OBJECT LIST SORTED BY ADDRESS\nhead\n----\n" + line + "\n");
    EXPECT_EQ(r.run({r.mp.dir.file("fw.txt")}), 1); // the name tells no grammar
    ASSERT_EQ(r.run({r.mp.dir.file("fw.txt"), "--grammar=freescale"}), 0) << r.err.str();
    // The address keeps the digits of the file, 100, and is not padded to four as in the other
    // grammar's maps.
    EXPECT_EQ(r.out.str(), "_speed\t100\t1\tFF\tByte\n");
    // An unknown grammar is a usage error, status 2, while a file whose grammar cannot be told
    // ends with 1.
    EXPECT_EQ(r.run({r.mp.dir.file("fw.txt"), "--grammar", "gcc"}), 2);
}

TEST(KamsaCliSymbols, FailuresAndFilesWithoutVariablesExitOne) {
    SymbolsRig r;
    r.mp.dir.write("nomarker.mp", "       0100  _a\n");
    r.mp.dir.write("nolist.map", "nothing here\n");
    // Both marker texts are present here, but run together in one word with no table between them.
    r.mp.dir.write("glued.mp", "       0100  __bss_startss_end\n");
    r.mp.dir.write("empty.sym", "\n020 a\n");
    r.mp.dir.write("cronly.mp",
                   "       0100  __bss_start\r       0100  _a\r       0101  __bss_end\r");
    // The name ends like a map file's, so the failure has to come from reading it.
    std::filesystem::create_directory(r.mp.dir.file("folder.mp"));
    struct Case {
        const char *file;
        int status;
        const char *error;
    } cases[] = {
        {"nomarker.mp", 1, "Unable to find '__bss_start' followed by 'ss_end'"},
        {"nolist.map", 1, "Unable to find the identifier line 'OBJECT LIST SORTED BY ADDRESS'"},
        {"folder.mp", 1, "is a directory"},
        {"missing.sym", 1, "no such file"},
        {"glued.mp", 1, "Unable to find '__bss_start' followed by 'ss_end'"},
        {"empty.sym", 1, "no variables found in"},
        {"cronly.mp", 0, ""}, // lone CR line ends
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(r.run({r.mp.dir.file(c.file)}), c.status);
        // For the successful case the error text is empty, and find then returns 0, so this check
        // holds whatever err contains.
        EXPECT_NE(r.err.str().find(c.error), std::string::npos) << r.err.str();
        if (c.status == 0)
            EXPECT_EQ(r.out.str().rfind("_a\t0100\t1\t", 0), 0u) << r.out.str();
        else
            EXPECT_EQ(r.out.str(), "");
    }
}

// Bytes from a file or a command line never drive the terminal: control bytes in a symbol name
// or a file name are printed as \xHH (JSON escapes them its own way).
TEST(KamsaCliSymbols, ControlBytesArePrintedAsEscapesNeverRaw) {
    SymbolsRig r;
    // A hex escape in a literal takes in every hex digit after it, so the character following \x1b
    // or \x07 must not be one.
    r.mp.dir.write("fw.mp", testsupport::iccMap({{"_a\x1b[2Jb", 1}, {"_bell\x07", 1}}));
    ASSERT_EQ(r.run({r.mp.dir.file("fw.mp")}), 0) << r.err.str();
    EXPECT_EQ(r.out.str().rfind("_a\\x1B[2Jb\t0100\t1\tFF\tByte\n_bell\\x07\t", 0), 0u)
        << r.out.str();

    EXPECT_EQ(r.run({r.mp.dir.file("gone\x1b]0;title\x07.mp")}), 1);
    EXPECT_EQ(r.err.str().find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.str().find('\x07'), std::string::npos);
    // Proves that the name was printed in escaped form, since the two checks above would also pass
    // if it were left out.
    EXPECT_NE(r.err.str().find("gone\\x1B]0;title\\x07.mp"), std::string::npos) << r.err.str();
}
