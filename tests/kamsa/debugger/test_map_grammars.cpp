// The four map and symbol file grammars on small fixtures of their own.
#include "kamsa/debugger/map_files.h"
#include "kamsa/debugger/map_grammars.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>

using namespace kamsa::dbg;

namespace {

// Puts a CR in front of each LF. It expects a text with plain LF ends, as the fixtures here have:
// one that already holds CR LF would come out as CR CR LF.
std::string crlf(const std::string &lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The same lines ending in a lone CR.
std::string cr(const std::string &lf) {
    // Replaces each LF in place, so the text keeps its length and its columns, and no LF is left
    // for a parser to split on.
    std::string out = lf;
    std::replace(out.begin(), out.end(), '\n', '\r');
    return out;
}

// Which line ends a text has, for the trace.
const char *lineEnds(const std::string &text) {
    // The LF test has to come first: a text from cr() holds no LF at all, while one from crlf()
    // holds both characters and is told from plain LF only by its CR. A text without any line
    // break is reported as CR too.
    if (text.find('\n') == std::string::npos)
        return "CR";
    return text.find('\r') == std::string::npos ? "LF" : "CR LF";
}

// One expected row. Address and size are compared as text, so leading zeros and blanks count:
// "0100", "20" and "  100" are each the exact form one grammar delivers. The default bit "FF" is
// what bitText() gives for rows that are not single bits, so only the bit row in the CCS test has
// to name its own.
struct Row {
    std::string name, address, sizeText, type;
    std::string bit = "FF";
};

void expectRows(const SymbolTable &rows, const std::vector<Row> &want) {
    // The row counts must agree before the loop indexes both tables. A failed ASSERT leaves only
    // this helper, not the test that called it, so the remaining line-end variants still run.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].address, want[i].address);
        EXPECT_EQ(rows[i].sizeText, want[i].sizeText);
        EXPECT_EQ(rows[i].typeLabel, want[i].type);
        EXPECT_EQ(rows[i].bitText(), want[i].bit);
    }
}

// ICCAVR: address in columns 7..10, name from column 13.
const std::string kIccOld = "Area listing\n"
                            "       0060  __data_end\n"
                            "       0100  __bss_start\n"
                            "       0100  _speed\n"
                            "       0101  _counter\n"
                            "       0103  _total\n"
                            "       0107  _samples_uw\n"
                            "       010F  __bss_end\n";

} // namespace

TEST(Xtoi, ReadsHexFromTheRightSkippingOtherCharacters) {
    // Characters that are no hex digits are passed over, not treated as the end: "1 2" gives 0x12,
    // and the x of a 0x prefix drops out. Nine digits do not fit into 32 bits and give the fixed
    // value 0xFFFF, not the low eight digits 0x23456789.
    struct Case {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"0800", 0x800},
        {"0x0800", 0x800},
        {" 1A", 0x1A},
        {"ff", 0xFF},
        {"FfFf", 0xFFFF},
        {"12345678", 0x12345678},
        {"123456789", 0xFFFF},
        {"0x123456", 0x123456},
        {"x y", 0},
        {"1 2", 0x12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xtoi(c.text), c.value) << '"' << c.text << '"';
}

TEST(IccAvrGrammar, ReadsTheBssBlockWithCrLfAndLfAlike) {
    // This grammar finds no sizes in the file: each one is the distance to the next row's address,
    // for example 0x0107 - 0x0103 = 4 for _total. The end marker therefore has to stay as a last
    // row to give _samples_uw its 0x010F - 0x0107 = 8. It appears as "__b", what is left of
    // __bss_end when cut before "ss_end", with size 0 because nothing follows it.
    const std::vector<Row> want = {
        {"_speed", "0100", "1", "Byte"},       {"_counter", "0101", "2", "Word"},
        {"_total", "0103", "4", "Long/Array"}, {"_samples_uw", "0107", "8", "Array"},
        {"__b", "010F", "0", "Unknown"},
    };
    for (const std::string &text : {kIccOld, crlf(kIccOld), cr(kIccOld)}) {
        SCOPED_TRACE(lineEnds(text));
        GrammarResult r = parseMap(MapGrammar::IccAvr, text);
        EXPECT_TRUE(r.identified);
        expectRows(r.rows, want);
    }
}

TEST(IccAvrGrammar, TakesTheFirstVariableFromAboveTheBssMarker) {
    // The line directly above __bss_start becomes the first row only if it has the marker's own
    // address, 0100, and is not a linker symbol such as __data_end. A variable at 00F0 or a blank
    // line is left out, and the rows then begin with _speed.
    struct Case {
        const char *why;
        std::string above;
        std::vector<std::string> names;
    } cases[] = {
        {"a variable at the marker's address",
         "       0100  _first\n",
         {"_first", "_speed", "_counter", "_total", "_samples_uw", "__b"}},
        {"a linker symbol at the same address",
         "       0100  __data_end\n",
         {"_speed", "_counter", "_total", "_samples_uw", "__b"}},
        {"a variable at another address",
         "       00F0  _data\n",
         {"_speed", "_counter", "_total", "_samples_uw", "__b"}},
        {"a blank line", "\n", {"_speed", "_counter", "_total", "_samples_uw", "__b"}},
    };
    // The first variable inside the block is at 0101, one byte past the marker. That leaves 0100
    // free for the line above to fill.
    const std::string block = "       0100  __bss_start\n"
                              "       0101  _speed\n"
                              "       0102  _counter\n"
                              "       0104  _total\n"
                              "       0108  _samples_uw\n"
                              "       0110  __bss_end\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        for (const std::string &text :
             {"Header\n" + c.above + block, crlf("Header\n" + c.above + block)}) {
            // Only the names are compared here, since the cases differ just in whether a first row
            // is added. The size of such a row is checked once, after the loop.
            GrammarResult r = parseIccAvrMap(text);
            std::vector<std::string> names;
            for (const auto &row : r.rows)
                names.push_back(row.name);
            EXPECT_EQ(names, c.names);
        }
    }
    // The mended first row takes its size from the next row.
    GrammarResult r = parseIccAvrMap("       0100  _first\n" + block);
    EXPECT_EQ(r.rows[0].address, "0100");
    // 0x0101 - 0x0100 = 1, so the added row is measured against _speed like a row from within the
    // block.
    EXPECT_EQ(r.rows[0].sizeText, "1");
}

TEST(IccAvrGrammar, MissingOrMisplacedMarkersGiveNoRows) {
    // In turn: no start marker, no end marker, the end marker only above the start, and an empty
    // text. Each must yield both identified == false and an empty table, so that a caller can tell
    // this from a block which is present but has no variables.
    for (const char *text :
         {"       0100  _a\n       0101  __bss_end\n",
          "       0100  __bss_start\n       0101  _a\n",
          "       0100  __bss_end\n       0100  __bss_start\n       0101  _a\n", ""}) {
        GrammarResult r = parseIccAvrMap(text);
        EXPECT_FALSE(r.identified) << text;
        EXPECT_TRUE(r.rows.empty()) << text;
    }
    // Markers present, nothing between them: identified, empty.
    GrammarResult r = parseIccAvrMap("       0100  __bss_start\r\n       0100  __bss_end\r\n");
    EXPECT_TRUE(r.identified);
    ASSERT_EQ(r.rows.size(), 1u); // only the start of the end-marker line
    EXPECT_EQ(r.rows[0].address, "0100");
}

TEST(IccAvrGrammar, TheEndMarkerIsTheBssEndLineAfterTheStart) {
    // Names ending in "ss_end" are variables, wherever they stand.
    const std::string text = "       00C0  _uart_process_end\n"
                             "       0100  __bss_start\n"
                             "       0100  _speed\n"
                             "       0101  _address_end\n"
                             "       0103  _total\n"
                             "       0107  __bss_end\n";
    // A search for the bare "ss_end" would hit _uart_process_end before the block even starts, or
    // stop at _address_end and lose _total. Both rows must survive with proper sizes: _address_end
    // gets 0x0103 - 0x0101 = 2.
    GrammarResult r = parseIccAvrMap(text);
    EXPECT_TRUE(r.identified);
    const std::vector<Row> want = {
        {"_speed", "0100", "1", "Byte"},
        {"_address_end", "0101", "2", "Word"},
        {"_total", "0103", "4", "Long/Array"},
        {"__b", "0107", "0", "Unknown"},
    };
    expectRows(r.rows, want);
}

TEST(IccAvrGrammar, RowsOutOfOrderShowTheirNegativeSizeButCountNoBytes) {
    GrammarResult r = parseIccAvrMap("       0100  __bss_start\n       0110  _late\n"
                                     "       0100  _early\n       0102  __bss_end\n");
    ASSERT_EQ(r.rows.size(), 3u);
    // The next address is lower: 0x0100 - 0x0110 = -16. The text shows that difference as it is,
    // while bytes() gives 0 for it, so such a row cannot reduce a sum of bytes. The row after it
    // is measured normally, 0x0102 - 0x0100 = 2.
    EXPECT_EQ(r.rows[0].sizeText, "-16");
    EXPECT_EQ(r.rows[0].typeLabel, "Unknown");
    EXPECT_EQ(r.rows[0].bytes(), 0);
    EXPECT_EQ(r.rows[1].bytes(), 2);
}

TEST(IccAvrGrammar, CutsLongNamesAndReadsPastBinaryJunkUpToANul) {
    // 150 characters are more than a name may have; the row keeps the first 99 and the parse goes
    // on.
    const std::string longName(150, 'n');
    GrammarResult r = parseIccAvrMap("       0100  __bss_start\n       0100  " + longName +
                                     "\n       0104  __bss_end\n");
    ASSERT_FALSE(r.rows.empty());
    EXPECT_EQ(r.rows[0].name, std::string(99, 'n'));

    // The file is a C string: nothing behind a NUL counts.
    std::string text = "       0100  __bss_start\n       0100  _a\n";
    // The explicit length of 1 is needed, because a string built from the literal alone would end
    // at the NUL and be empty. With the NUL in place the end marker lies behind it, so the block
    // counts as unfinished.
    text += std::string("\0", 1) + "       0104  __bss_end\n";
    EXPECT_FALSE(parseIccAvrMap(text).identified);
}

TEST(FreescaleGrammar, ReadsTheObjectListByColumns) {
    // name after the first five blanks up to the first six; address 46..50; size 63..69.
    auto line = [](const std::string &lead, const std::string &name, const std::string &addr,
                   const std::string &size) {
        // Each resize pads with blanks up to the next field's column, so the address starts at 46
        // and the size at 63 whatever the length of the name. The arguments must already be
        // right-aligned to five and seven characters, since their leading blanks turn up unchanged
        // in the expected rows.
        std::string l = lead + name;
        l.resize(46, ' ');
        l += addr;
        l.resize(63, ' ');
        return l + size + "     .bss";
    };
    // A blank line within the list does not end it, but the row of asterisks does, which is why
    // _after is missing from the expected rows. Sizes come from their own column here, so _level
    // keeps its 2 bytes and the last row, _block, needs no successor.
    const std::string lf = "SECTION-ALLOCATION\n"
                           "OBJECT LIST SORTED BY ADDRESS\n"
                           "     Name     Addr   Size\n"
                           "     -------------------\n" +
                           line("     ", "_speed", "  100", "      1") + "\n" +
                           line("     ", "_level", "  101", "      2") + "\n\n" +
                           line("     ", "_code", "1C000", "     64") + "\n" + // not RAM
                           line("          ", "_wide", "  103", "      4") + "\n" +
                           line("     ", "_block", "  107", "     12") + "\n" +
                           std::string(93, '*') + "\n" +
                           line("     ", "_after", "  200", "      1") + "\n";
    const std::vector<Row> want = {
        {"_speed", "  100", "      1", "Byte"},
        {"_level", "  101", "      2", "Word"},
        {"", "  103", "      4", "Long/Array"}, // the first gap holds six blanks
        {"_block", "  107", "     12", "Array"},
    };
    for (const std::string &text : {lf, crlf(lf), cr(lf)}) {
        SCOPED_TRACE(lineEnds(text));
        GrammarResult r = parseMap(MapGrammar::Freescale, text);
        EXPECT_TRUE(r.identified);
        expectRows(r.rows, want);
    }
    // Without the heading of the object list the text is not taken for this format.
    EXPECT_FALSE(parseFreescaleMap("no list here\n").identified);
}

TEST(CcsGrammar, ReadsBytesRangesAndBits) {
    // A single address is one byte and a range counts both ends: 0x022 - 0x021 + 1 = 2 and 0x037 -
    // 0x030 + 1 = 8. A bit is an eighth of a byte, 0.125. The backwards range gives 0x0FF - 0x100
    // + 1 = 0 and so the type Unknown. The line starting with a lower case letter is skipped
    // without ending the parse, whereas the ROM heading ends it.
    const std::string lf = "RAM Allocation:\n"
                           "020     speed\n"
                           "021-022 counter\n"
                           "02A.3   flag\n"
                           "a30     lower case first character\n"
                           "030-037 table\n"
                           "100-0FF backwards\n"
                           "ROM Allocation:\n"
                           "040     after\n";
    // Addresses are written anew from their number, so the leading zero of "020" is gone, unlike
    // in the ICCAVR and C30 rows, which keep "0100" and "0800".
    const std::vector<Row> want = {
        {"speed", "20", "1", "Byte"},
        {"counter", "21", "2", "Word"},
        {"flag", "2A", "0.125", "Bit", "3"},
        {"table", "30", "8", "Array"},
        {"backwards", "100", "0.000", "Unknown"},
    };
    for (const std::string &text : {lf, crlf(lf), cr(lf)}) {
        SCOPED_TRACE(lineEnds(text));
        GrammarResult r = parseMap(MapGrammar::Ccs, text);
        expectRows(r.rows, want);
    }
}

TEST(CcsGrammar, ABlankLineEndsTheParse) {
    // The third text shows that a line holding just "x" ends the parse like a blank one. In all
    // three texts the row for b is therefore never reached. No RAM heading is needed for the first
    // row to be read.
    for (const std::string &text :
         {std::string("020 a\n\n021 b\n"), std::string("020 a\r\n\r\n021 b\r\n"),
          std::string("020 a\nx\n021 b\n")}) {
        GrammarResult r = parseCcsSym(text);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0].name, "a");
    }
}

TEST(C30Grammar, ReadsTheBlockByAddressWithoutTheLeadingUnderscore) {
    auto line = [](const char *addr, const char *name) {
        // Puts "0x" at column 20 and the name at column 44, padding with blanks in between.
        std::string l(20, ' ');
        l += std::string("0x") + addr;
        l.resize(44, ' ');
        return l + name;
    };
    // Only lines between the "by address" and the "by name" headings count: _ignored stands before
    // the first, and the second _speed after the other would be a duplicate. The blank line inside
    // the block is passed over. Sizes are address differences, 0x0806 - 0x0802 = 4 for total, and
    // the last row has no successor and gets 0.
    const std::string lf =
        "Program Memory\n" + line("0800", "_ignored") + "\n" +
        "External Symbols in Data Memory (by address):\n" + line("0800", "_speed") + "\n\n" +
        line("0802", "_total") + "\n" + line("0806", "_end") + "\n" +
        "External Symbols in Data Memory (by name):\n" + line("0800", "_speed") + "\n";
    const std::vector<Row> want = {
        {"speed", "0800", "2", "Word"},
        {"total", "0802", "4", "Long/Array"},
        {"end", "0806", "0", "Unknown"},
    };
    for (const std::string &text : {lf, crlf(lf), cr(lf)}) {
        SCOPED_TRACE(lineEnds(text));
        GrammarResult r = parseMap(MapGrammar::C30, text);
        EXPECT_TRUE(r.identified);
        expectRows(r.rows, want);
    }
    EXPECT_FALSE(parseC30Map(line("0800", "_speed")).identified);
}

TEST(MapDispatch, ChoosesTheGrammarByThePath) {
    const std::string c30 = "External Symbols in Data Memory (by address):\n";
    // A path with ".mp" anywhere wins before anything else is looked at, even in a directory name
    // such as fw.mpx, and letter case does not matter. Only for a .map path does the text decide:
    // the object list heading beats the C30 heading even when it comes second, and Freescale is
    // also the choice when neither is found. A path that fits nothing gives nullopt.
    struct Case {
        const char *path;
        std::string text;
        std::optional<MapGrammar> grammar;
    } cases[] = {
        {"fw/project.mp", "", MapGrammar::IccAvr},
        {"fw/project.mp.bak", "", MapGrammar::IccAvr}, // ".mp" anywhere, searched first
        {"FW/PROJECT.MP", "", MapGrammar::IccAvr},
        {"fw.mpx/project.map", "", MapGrammar::IccAvr},
        {"fw/project.map", "OBJECT LIST SORTED BY ADDRESS\n", MapGrammar::Freescale},
        {"fw/project.MAP", "", MapGrammar::Freescale},
        {"fw/project.map", c30, MapGrammar::C30},
        {"fw/project.map", c30 + "OBJECT LIST SORTED BY ADDRESS\n", MapGrammar::Freescale},
        {"fw/project.sym", "", MapGrammar::Ccs},
        {"fw/project.txt", "", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dispatchGrammar(c.path, c.text), c.grammar) << c.path;
}

TEST(MapGrammars, SurviveJunkLongLinesAndBinaryBytes) {
    // The fixed seed makes the same junk on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string junk(3 << 20, '\0');
    // About one byte in seven is a line feed, which breaks the 3 MiB into many short lines; the
    // rest take any value, including NUL and CR.
    for (auto &c : junk)
        c = static_cast<char>(rng() % 7 == 0 ? '\n' : rng() & 0xFF);
    // The headings of three grammars stand in front of the long line, so that it comes after the
    // text those parsers look for; CCS needs no heading. Name and number are 100,000 characters
    // each, far beyond any field.
    const std::string longLine = "OBJECT LIST SORTED BY ADDRESS\nExternal Symbols in Data Memory "
                                 "(by address):\n__bss_start\n" +
                                 std::string(100000, 'A') + " " + std::string(100000, '1') +
                                 "\nss_end\n";
    // The list holds pointers because an initializer_list of strings would copy the 3 MiB text.
    for (const std::string *text : std::initializer_list<const std::string *>{&junk, &longLine})
        for (auto g : {MapGrammar::IccAvr, MapGrammar::Freescale, MapGrammar::Ccs, MapGrammar::C30})
            for (const auto &row : parseMap(g, *text).rows)
                ASSERT_LE(row.name.size(), kMaxNameLength);
    // A 100,000-character address token reads as 0xFFFF, written "%X".
    GrammarResult r = parseCcsSym(std::string(100000, '1') + " name\n");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].address, "FFFF");
}
