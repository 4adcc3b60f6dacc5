// Conversion definitions, physical rows and the calculator.
#include "kamsa/debugger/unit_conversion.h"

#include <gtest/gtest.h>

using namespace kamsa::dbg;

namespace {

// Builds a fresh table of four map rows for each test, since reading conversions changes the table
// it is given. _Temp1 stands above _temperature on purpose: a search for "temp" fits both, and the
// order decides. The first list element names the tuple type, which lets the others be plain
// braces.
SymbolTable mapRows() {
    SymbolTable t;
    for (auto [name, addr, size] : {std::tuple{"_Speed", "0100", 2.0},
                                    {"_Temp1", "0102", 2.0},
                                    {"_temperature", "0104", 1.0},
                                    {"_Level", "0105", 4.0}}) {
        SymbolRow r;
        r.name = name;
        r.address = addr;
        r.size = size;
        r.sizeText = formatSize(size);
        r.typeLabel = typeLabelForSize(size);
        t.push_back(r);
    }
    return t;
}

// Writes one complete definition of ten lines, the start and end tags included; the tests on line
// numbers count on that. A non-empty skip leaves out the lines that begin with it. The check for
// an empty skip is needed because every line begins with the empty string, so without it all eight
// fields would vanish.
std::string definition(const std::string &source, const std::string &target,
                       const std::string &skip = "") {
    std::string d = "<start>\n";
    for (std::string line :
         {"source=" + source, "target=" + target, std::string("x1val=0"), std::string("x2val=255"),
          std::string("y1val=0.0"), std::string("y2val=2.55"), std::string("unit=sec"),
          std::string("decpoint=2")})
        if (skip.empty() || line.rfind(skip, 0) != 0)
            d += line + "\n";
    return d + "<end>\n";
}

} // namespace

TEST(CurveInterpolation, ClampsAndInterpolates) {
    // The curve runs from (0, 0) to (255, 2.55), with the first point left at its defaults. 100
    // becomes 100 * 2.55 / 255 = 1.0, while 300 and -5 lie outside and take the value of the
    // nearer end.
    ConversionDefinition d;
    d.x2val = 255;
    d.y2val = 2.55;
    EXPECT_DOUBLE_EQ(d.convert(100), 1.0);
    EXPECT_DOUBLE_EQ(d.convert(300), 2.55);
    EXPECT_DOUBLE_EQ(d.convert(-5), 0.0);
}

TEST(ConversionFile, PhysicalRowsGoOnTopTheLaterFirst) {
    SymbolTable t = mapRows();
    ConversionSet set;
    auto r = readConversionText(
        definition("temp", "Temperature") + "\n" + definition("LEVEL", "Fill level"), t, set);
    EXPECT_TRUE(r.messageTitle.empty());
    ASSERT_EQ(set.size(), 2u);
    ASSERT_EQ(t.size(), 6u);
    // "temp" matches the first row from the top containing it in any case: _Temp1.
    EXPECT_EQ(t[0].name, "\033fg0000FFFill level (LEVEL)");
    // The conversion number counts definitions from 1 in the order of reading, while the rows
    // stack up the other way round. The second definition is thus number 2 but sits at index 0.
    EXPECT_EQ(t[0].conversion, 2);
    EXPECT_EQ(t[0].address, "0105");
    EXPECT_EQ(t[1].name, "\033fg0000FFTemperature (temp)");
    // A physical row takes address and size from its source row, so it reads the same bytes; only
    // the name, type label and bit text are its own.
    EXPECT_EQ(t[1].address, "0102");
    EXPECT_EQ(t[1].sizeText, "2");
    EXPECT_EQ(t[1].typeLabel, "Phys");
    EXPECT_EQ(t[1].bitText(), "");
    // The label is the name without its leading escape sequence.
    EXPECT_EQ(fgGetLabelFromIndex(t, 1), "Temperature (temp)");
    EXPECT_EQ(r.log, (std::vector<std::string>{"temp <--> Temperature", "LEVEL <--> Fill level"}));
    const auto *d = set.find(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->unit, "sec");
    EXPECT_EQ(d->decimals(), 2);
    EXPECT_EQ(formatValueWithUnit(d->convert(100), d->decimals(), d->unit), "1.00 sec");
}

TEST(ConversionFile, ReadingAgainStartsFromNoDefinitions) {
    SymbolTable t = mapRows();
    ConversionSet set;
    const std::string text = definition("temp", "Temperature");
    readConversionText(text, t, set);
    // A source found in a physical row's name ("Temperature (temp)") would stack rows on
    // rows; each reading starts afresh and searches only the map's rows.
    for (int i = 0; i < 12; ++i)
        readConversionText(text, t, set);
    // After thirteen readings of the same text there is still one definition and 4 + 1 = 5 rows,
    // so each reading removes the physical rows of the one before.
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(t.size(), 5u);
    // "(temp)" occurs only in the name of the physical row left by the last reading. Finding
    // nothing proves that this row was gone before the search, and the table is back to its four
    // map rows.
    readConversionText(definition("(temp)", "Again"), t, set);
    EXPECT_EQ(set.size(), 0u); // only map rows are sources; none is named like that
    EXPECT_EQ(t.size(), 4u);
}

TEST(ConversionFile, CounterErrorsAndTheEleventhDefinitionStopTheReading) {
    // The number in the message is the line of the end tag where the missing field is noticed.
    // First case: ten lines of a good definition plus nine of the short one make 19. Second: eight
    // fields and the end tag make 9. Third: two empty lines plus nine make 11. Definitions
    // completed before the error stay, hence 1, 0 and 0.
    struct Case {
        const char *why;
        std::string text;
        std::string title, message;
        size_t kept;
    } cases[] = {
        {"unit line missing", definition("Speed", "A") + definition("Level", "B", "unit="),
         "Error in umrechnung file", "Error while processing the tag before line nr:19", 1},
        {"start line missing", definition("Speed", "A").substr(std::string("<start>\n").size()),
         "Error in umrechnung file", "Error while processing the tag before line nr:9", 0},
        {"empty lines count", "\n\n" + definition("Speed", "A", "x1val="),
         "Error in umrechnung file", "Error while processing the tag before line nr:11", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SymbolTable t = mapRows();
        ConversionSet set;
        auto r = readConversionText(c.text, t, set);
        EXPECT_EQ(r.messageTitle, c.title);
        EXPECT_EQ(r.messageText, c.message);
        EXPECT_EQ(r.log.back(), c.message);
        EXPECT_EQ(set.size(), c.kept);
    }

    // Eleven definitions of the same source, P0 to P10. The limit is ten, so P10 is dropped, P9
    // ends up on top and the table has 4 + 10 = 14 rows.
    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += definition("Speed", "P" + std::to_string(i));
    SymbolTable t = mapRows();
    ConversionSet set;
    auto r = readConversionText(eleven, t, set);
    EXPECT_EQ(r.messageTitle, "Too Many");
    EXPECT_EQ(r.messageText,
              "Too Many physical variables defined in umrechnung.txt!...Not all are loaded");
    // The log line has two dots where the message has three, so the two texts are compared
    // separately.
    EXPECT_EQ(r.log.back(),
              "Too Many physical variables defined in umrechnung.txt!..Not all are loaded");
    EXPECT_EQ(set.size(), 10u);
    EXPECT_EQ(t.size(), 14u);
    EXPECT_EQ(fgGetLabelFromIndex(t, 0), "P9 (Speed)");
}

TEST(ConversionFile, ValuesAsTheFieldsTakeThem) {
    SymbolTable t = mapRows();
    ConversionSet set;
    // An empty number, inf and nan are all taken as 0, while 1e3 is read as 1000. The unit is cut
    // to its maximum length, and decpoint=7 ends up as five decimals. The blank before the end tag
    // does not keep the definition from being stored.
    std::string text = "<start>\r\nsource=Speed\r\ntarget=S\r\nx1val=\r\nx2val=inf\r\n"
                       "y1val=nan\r\ny2val=1e3\r\nunit=" +
                       std::string(150, 'u') + "\r\ndecpoint=7\r\n <end>\r\n";
    auto r = readConversionText(text, t, set);
    ASSERT_EQ(set.size(), 1u) << r.messageText;
    const auto &d = set.definitions[0];
    EXPECT_EQ(d.x1val, 0);
    EXPECT_EQ(d.x2val, 0); // no finite number
    EXPECT_EQ(d.y1val, 0);
    EXPECT_EQ(d.y2val, 1000);
    EXPECT_EQ(d.unit.size(), kMaxUnitLength);
    EXPECT_EQ(formatValue(1.5, d.decimals()), "1.50000");
    // Keys count only at the start of a line; garbage and a missing end change nothing.
    SymbolTable t2 = mapRows();
    // The NUL is added as a single char because inside the literal it would cut the rest off. The
    // source line starts with a blank and so does not count as a key, and the text ends without
    // storing a definition or raising a message.
    const std::string garbage =
        std::string("<start>\n source=Speed\ngarbage") + '\0' + "\x01\xff\nunit=x\n";
    r = readConversionText(garbage, t2, set);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(t2.size(), 4u);
    EXPECT_TRUE(r.messageTitle.empty());
}

TEST(ConversionCalculator, DerivesLimitsAndRefusesWhatHasNoFiniteResolution) {
    ConversionCalculator c;
    c.phymin = 0;
    c.phymax = 25.5;
    c.decmin = 0;
    c.decmax = 255;
    c.phychange();
    // 25.5 / 255 = 0.1 physical units for each raw step.
    EXPECT_DOUBLE_EQ(c.resolution, 0.1);
    EXPECT_EQ(c.output, "<decmin>=0\n<decmax>=255\n<phymin>=0.0000000\n<phymax>=25.5000000\n  "
                        "\nCopy to your umr file!");

    // While frozen the resolution is held and the limits follow it. The new phymax 10.07 / 0.1 =
    // 100.7 is cut to the raw limit 100, and phymax is then set back to 100 * 0.1 = 10.0 so that
    // both agree. In the other direction a decmin of -20 gives a phymin of -2.0.
    c.freez(true);
    EXPECT_TRUE(c.resolutionDimmed);
    EXPECT_DOUBLE_EQ(c.physicalStep, 0.15);
    c.phymax = 10.07;
    c.phychange();
    EXPECT_EQ(c.decmax, 100);
    EXPECT_DOUBLE_EQ(c.phymax, 10.0);
    c.decmin = -20;
    c.decchange();
    EXPECT_DOUBLE_EQ(c.phymin, -2.0);
    c.freez(false);
    EXPECT_DOUBLE_EQ(c.physicalStep, 1.0);

    // Equal raw limits: no resolution; the fields stay as they are.
    c.decmin = c.decmax = 100;
    // The raw span is the divisor for the resolution and is 0 here. The old resolution of 0.1 must
    // survive the refusal.
    c.phychange();
    EXPECT_EQ(c.output, kNotComputable);
    EXPECT_DOUBLE_EQ(c.resolution, 0.1);
    // Freeze on with a resolution of 0 would divide by zero.
    c.resolution = 0;
    c.freez(true);
    c.phymax = 5;
    c.phychange();
    EXPECT_EQ(c.output, kNotComputable);
    EXPECT_EQ(c.decmin, 100);
    EXPECT_EQ(c.decmax, 100);
}

TEST(ConversionHelp, TheSampleFileTeachesTheFormatTheReaderTakes) {
    const std::string help = conversionHelpText();
    EXPECT_EQ(help.rfind("\nThis feature allows you to display a variable value in phsyical "
                         "format",
                         0),
              0u);
    EXPECT_NE(help.find("\n\n<end>:This is the end tag and should be entered at the end of "
                        "definition"),
              std::string::npos);
    // The sample definition between the lines is one the reader accepts.
    const std::string rule = "__________________________________________";
    // Cuts out the text between the first two rules, which is the sample definition alone.
    const size_t from = help.find(rule) + rule.size();
    const std::string sample = help.substr(from, help.find(rule, from) - from);
    SymbolTable t = mapRows();
    // The sample names a placeholder as its source, so one map row is given that name; otherwise
    // the reader would find no source row and store nothing.
    t[0].name = "'Enter your source variable here'";
    ConversionSet set;
    auto r = readConversionText(sample, t, set);
    EXPECT_TRUE(r.messageTitle.empty()) << r.messageText;
    EXPECT_EQ(set.size(), 1u);
}
