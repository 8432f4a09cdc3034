/*
 * Builds insertion files from small tables and compares the text, mostly by exact line and column,
 * since the format is fixed-width. Helpers supply one fixed set of inputs, split the bytes into CR
 * LF lines and group the rows after $TARGET by section keyword; a test changes just the input it
 * is about. The inputs point at the table instead of holding it, so the table has to outlive them.
 * One test also writes to disk, to check the progress questions and an abandoned run. Line indexes
 * count from zero, and an unwrapped header puts $TARGET at index 21.
 */
#include "output/insertion_file.h"

#include "support/read_file.h"
#include "support/numbered.h"
#include "table/component_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tavrel {
namespace {

std::string ReadBytes(const std::string& path) { return test::ReadFile(path); }

// The file's lines without their CR LF; fails when a line ends any other way.
std::vector<std::string> Lines(const std::string& bytes)
{
    // "a\r\n\r\nb\r\n" gives "a", "" and "b": empty lines are kept, so indexes match the file.
    // Empty input gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            // The unfinished piece is reported and left out of the result.
            ADD_FAILURE() << "the last line has no CR LF";
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Database units in one mil; a millimetre has 100000 of them.
constexpr std::int32_t kMil = 2540;

// The inputs of the documented example: C:\Designs\board.pcb, mils, Centroid,
// Relative, 15 March 2002 at 14:05:09, placeholder version texts.
InsertionFileInputs ExampleInputs(const ComponentTable& table)
{
    InsertionFileInputs inputs;
    inputs.designInfoPath = "C:\\Designs\\board.pcb";
    // Gives C:\Designs\board.INS, which the header repeats in its File Out line.
    inputs.outputPath = InsertionFileName(inputs.designInfoPath);
    inputs.extents.minCorner = {0, 0};
    // 3000 mils are 7,620,000 units. The extents are set here by hand and do not follow from the
    // table's rows.
    inputs.extents.maxCorner = {3000 * kMil, 2000 * kMil};
    // Only the address is kept, so pass a named table that lives until the build is done.
    inputs.table = &table;
    inputs.fileDescription = "(file description)";
    inputs.legalCopyright = "(copyright text)";
    inputs.companyName = "(company name)";
    // tm counts years from 1900 and months from 0, so a month of 2 is March. A fixed clock keeps
    // the output the same on each run.
    inputs.clock.tm_year = 2002 - 1900;
    inputs.clock.tm_mon = 2;
    inputs.clock.tm_mday = 15;
    inputs.clock.tm_hour = 14;
    inputs.clock.tm_min = 5;
    inputs.clock.tm_sec = 9;
    return inputs;
}

void Append(ComponentTable& table, const std::vector<std::string>& cells)
{
    // Repeated for each row, so a test can start with a default-constructed table and append at
    // once.
    table.SetColumnCount(8);
    table.AppendRow(JoinRowCells(cells));
}

ComponentTable ExampleTable()
{
    ComponentTable table;
    // Appended out of order, as a walk would; the ordering puts R1 before U2.
    Append(table, {"U2", "SOIC_14", "1500.75", "820.40", "-90", "-1", "-1", "SO14"});
    Append(table, {"C3", "CAP_0603", "25.00", "10.25", " 180", "-1", "0", "C0603"});
    Append(table, {"J1", "HDR_2X5", "100.00", "55.10", " 0", "0", "-1", "HDR2X5"});
    Append(table, {"R1", "RES_0805", "12.50", "40.00", " 90", "-1", "-1", "R0805"});
    // The build writes rows in the order the table holds them, so ordering has to happen before
    // the build.
    table.OrderRows();
    return table;
}

// The row lines of each section, by keyword.
std::map<std::string, std::vector<std::string>> Sections(const std::vector<std::string>& lines)
{
    std::map<std::string, std::vector<std::string>> sections;
    std::string current;
    // The header has keyword lines of its own, such as $FORMAT, so nothing is collected until
    // $TARGET has passed.
    bool inSections = false;
    for (const std::string& line : lines) {
        if (line == "$TARGET") {
            inSections = true;
        } else if (inSections && !line.empty() && line[0] == '$') {
            current = line;
            // Indexing creates the entry even when no row follows, so at() on an empty section
            // returns an empty list instead of throwing. $END gets an entry in the same way.
            sections[current];
        } else if (inSections) {
            sections[current].push_back(line);
        }
    }
    return sections;
}

TEST(InsertionFile, WholeLayoutMatchesTheGoldenFile)
{
    const ComponentTable table = ExampleTable();
    const std::string golden = ReadBytes(std::string(TAVREL_TEST_DATA) + "/example_mils_centroid_relative.INS");
    // Stops here if there is nothing to compare with, which gives a clearer failure than a
    // mismatch against empty text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(BuildInsertionFile(ExampleInputs(table)), golden);
}

TEST(InsertionFile, EmptyTableGivesTheHeaderAndFourEmptySections)
{
    const ComponentTable table;
    InsertionFileInputs inputs = ExampleInputs(table);
    const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
    // 22 header lines up to and including $TARGET, four section keywords and $END make 27.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[21], "$TARGET");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 22, lines.end()),
              (std::vector<std::string>{"$THROUGH-TOP", "$THROUGH-BOTTOM", "$SMT-TOP", "$SMT-BOTTOM", "$END"}));

    // A null table is accepted and gives the same file as a table without rows.
    inputs.table = nullptr;
    EXPECT_EQ(BuildInsertionFile(inputs), BuildInsertionFile(ExampleInputs(table)));
}

TEST(InsertionFile, EachRowGoesIntoTheOneSectionItsFlagsSelect)
{
    ComponentTable table;
    // Top Flag is cell 6, SMT Flag cell 5; any non-zero number reads as true.
    Append(table, {"A1", "T", "1.00", "2.00", " 0", "0", "-1", "P"});  // through-hole top
    Append(table, {"A2", "T", "1.00", "2.00", " 0", "0", "0", "P"});   // through-hole bottom
    Append(table, {"A3", "T", "1.00", "2.00", " 0", "-1", "-1", "P"}); // SMT top
    Append(table, {"A4", "T", "1.00", "2.00", " 0", "-1", "0", "P"});  // SMT bottom
    // Shows that the flags are not compared with -1: an SMT flag of 1 and an empty top flag put A5
    // in the SMT bottom section.
    Append(table, {"A5", "T", "1.00", "2.00", " 0", "1", "", "P"});    // 1 is true, empty is false
    InsertionFileInputs inputs = ExampleInputs(table);
    SectionCounts counts;
    inputs.sectionCounts = &counts;
    const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
    const auto sections = Sections(lines);
    // Cuts at the first space, which works because these designators are shorter than their field
    // of 10 and so are padded.
    const auto designators = [&](const std::string& keyword) {
        std::vector<std::string> names;
        for (const std::string& line : sections.at(keyword)) {
            names.push_back(line.substr(0, line.find(' ')));
        }
        return names;
    };
    EXPECT_EQ(designators("$THROUGH-TOP"), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(designators("$THROUGH-BOTTOM"), (std::vector<std::string>{"A2"}));
    EXPECT_EQ(designators("$SMT-TOP"), (std::vector<std::string>{"A3"}));
    EXPECT_EQ(designators("$SMT-BOTTOM"), (std::vector<std::string>{"A4", "A5"}));
    EXPECT_EQ(lines.back(), "$END");
    // The counts the run reports are those of the rows written.
    EXPECT_EQ(counts.throughTop, 1);
    EXPECT_EQ(counts.throughBottom, 1);
    EXPECT_EQ(counts.smtTop, 1);
    EXPECT_EQ(counts.smtBottom, 2);
}

// More rows than one piece of the build holds: every section keeps the table's
// order across pieces, progress is asked after each full block of 4096 rows of
// each section, and a "no" abandons the write with no file written.
TEST(InsertionFile, LargeTablesKeepTheOrderAndAskProgressPerBlock)
{
    ComponentTable table;
    // 12,295 rows: three full blocks and a rest of 7, which must be written although no question
    // follows it.
    const int rows = 3 * 4096 + 7;
    std::map<std::string, std::vector<std::string>> expected;
    for (int i = 0; i < rows; ++i) {
        const std::string name = test::Numbered("R", i);
        // The remainders of 3 and 5 mix the four sections along the table: row 0 is through-hole
        // bottom, row 1 SMT top, row 3 through-hole top and row 5 SMT bottom. A section's rows are
        // therefore spread over all the blocks.
        const bool smt = i % 3 != 0;
        const bool top = i % 5 != 0;
        Append(table, {name, "T", "1.00", "2.00", " 0", smt ? "-1" : "0", top ? "-1" : "0", "P"});
        // Names are collected in append order, which stays the table's order because OrderRows is
        // not called here.
        expected[smt ? (top ? "$SMT-TOP" : "$SMT-BOTTOM") : (top ? "$THROUGH-TOP" : "$THROUGH-BOTTOM")].push_back(name);
    }
    InsertionFileInputs inputs = ExampleInputs(table);
    int asked = 0;
    inputs.progress = [&] {
        ++asked;
        return true;
    };
    SectionCounts counts;
    inputs.sectionCounts = &counts;
    const std::string whole = BuildInsertionFile(inputs);
    EXPECT_EQ(asked, 0) << "BuildInsertionFile does not ask";
    // Sizes are compared in the order through-hole top, through-hole bottom, SMT top, SMT bottom.
    EXPECT_EQ((std::vector<std::size_t>{expected["$THROUGH-TOP"].size(), expected["$THROUGH-BOTTOM"].size(),
                                        expected["$SMT-TOP"].size(), expected["$SMT-BOTTOM"].size()}),
              (std::vector<std::size_t>{
                  static_cast<std::size_t>(counts.throughTop), static_cast<std::size_t>(counts.throughBottom),
                  static_cast<std::size_t>(counts.smtTop), static_cast<std::size_t>(counts.smtBottom)}));
    const auto sections = Sections(Lines(whole));
    for (const auto& [keyword, names] : expected) {
        std::vector<std::string> found;
        for (const std::string& line : sections.at(keyword)) {
            found.push_back(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(found, names) << keyword;
    }

    const std::string path = ::testing::TempDir() + "tavrel_large_table.INS";
    // A file left by an earlier run would defeat the check below that nothing was written.
    std::remove(path.c_str());
    inputs.outputPath = path;
    // asked is still 0 here, as the build did not ask. Questions one to four get a yes and the
    // fifth a no, well before the build's twelve are through, so the run ends without reaching the
    // write.
    inputs.progress = [&] { return ++asked < 5; };
    const WriteOutcome outcome = WriteInsertionFile(inputs);
    EXPECT_TRUE(outcome.abandoned);
    EXPECT_EQ(asked, 5) << "not asked again after the no";
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing written";

    asked = 0;
    inputs.progress = [&] {
        ++asked;
        return true;
    };
    ASSERT_TRUE(WriteInsertionFile(inputs).ok);
    // Every section goes through all the rows, not just its own, hence three full blocks for each.
    // The write may add questions, so this is a lower bound.
    EXPECT_GE(asked, 4 * 3) << "four sections of three full blocks, then the write's own questions";
    // Compared from $FORMAT on, because the banner above it names the output path, which changed
    // after `whole` was built.
    EXPECT_EQ(ReadBytes(path).substr(ReadBytes(path).find("$FORMAT")), whole.substr(whole.find("$FORMAT")));
    std::remove(path.c_str());
}

TEST(InsertionFile, BottomSectionsNegateXInGeneralForm)
{
    struct Row {
        const char* x;
        const char* written;
    };
    // The negated number loses its trailing zeros, zero gets no minus sign, and a text that is not
    // a number is passed through unchanged.
    const std::vector<Row> rows = {
        {"12.50", "-12.5"}, {"25.00", "-25"}, {"-3.40", "3.4"}, {"0.00", "0"}, {"0.50", "-0.5"}, {"n/a", "n/a"},
    };
    for (const bool smt : {false, true}) {
        ComponentTable table;
        for (const Row& row : rows) {
            // Each X goes in twice, once per side, so the same build shows the bottom row changed
            // and the top row copied. Appending in step keeps index i of both sections on rows[i].
            Append(table, {"B1", "T", row.x, "12.50", " 0", smt ? "-1" : "0", "0", "P"});  // bottom
            Append(table, {"T1", "T", row.x, "12.50", " 0", smt ? "-1" : "0", "-1", "P"}); // top: kept
        }
        const auto sections = Sections(Lines(BuildInsertionFile(ExampleInputs(table))));
        const std::vector<std::string>& bottom = sections.at(smt ? "$SMT-BOTTOM" : "$THROUGH-BOTTOM");
        const std::vector<std::string>& top = sections.at(smt ? "$SMT-TOP" : "$THROUGH-TOP");
        ASSERT_EQ(bottom.size(), rows.size());
        ASSERT_EQ(top.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(smt ? "SMT " : "through-hole ") + rows[i].x);
            const std::string written = rows[i].written;
            // X is right-aligned in 14 characters from offset 11, after a designator field of 10
            // and one space; Y takes the 14 from offset 26. "-12.5" thus has nine spaces in front.
            EXPECT_EQ(bottom[i].substr(11, 14), std::string(14 - written.size(), ' ') + written);
            EXPECT_EQ(bottom[i].substr(26, 14), "         12.50") << "Y keeps its two decimals";
            const std::string asIs = rows[i].x;
            EXPECT_EQ(top[i].substr(11, 14), std::string(14 - asIs.size(), ' ') + asIs);
        }
    }
}

TEST(InsertionFile, CommaSettingsReadAndWriteCommas)
{
    ComponentTable table;
    Append(table, {"C1", "T", "12,50", "3,25", " 0", "-1", "0", "P"});
    InsertionFileInputs inputs = ExampleInputs(table);
    // The separator counts for reading as well: "12,50" has to be understood as a number before it
    // can be written as "-12,5". Y is copied as it stands.
    inputs.regional.decimalSeparator = ',';
    const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
    // The order is smallest X, largest Y, largest X, smallest Y.
    EXPECT_EQ(lines[18], "                   0,00     2000,00     3000,00        0,00");
    const auto sections = Sections(lines);
    ASSERT_EQ(sections.at("$SMT-BOTTOM").size(), 1u);
    EXPECT_EQ(sections.at("$SMT-BOTTOM")[0].substr(0, 40), "C1                  -12,5           3,25");
}

TEST(InsertionFile, HeaderFollowsTheOptions)
{
    const ComponentTable table;
    InsertionFileInputs inputs = ExampleInputs(table);
    inputs.options.units = UnitsOption::Millimetres;
    inputs.options.origin = OriginOption::Pin1;
    inputs.options.grid = GridOption::Absolute;
    // In millimetres -1270000 units are -12.70 and 500 units are 0.005, written 0.01. Four
    // different values make a swap of two extents visible in the line checked below.
    inputs.extents.minCorner = {-1270000, 500};
    const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
    EXPECT_EQ(lines[8], "%     Format    :  AUTO INSERTION FILE - Absolute Origin                       **");
    EXPECT_EQ(lines[14],
              "    REFDES          PIN1X          PIN1Y     ANGLE                TYPE                       Pattern");
    EXPECT_EQ(lines[16], "         MM");
    EXPECT_EQ(lines[18], "                 -12.70       50.80       76.20        0.01");
    EXPECT_EQ(lines[20], "                      0           0") << "the origin line ignores the grid option";
}

TEST(InsertionFile, TimeLineUsesTheRegionalForm)
{
    const ComponentTable table;
    InsertionFileInputs inputs = ExampleInputs(table);
    // The hour, minute and second arrive as plain numbers and the returned text is used as is: 5
    // and 9 stay without a leading zero, and the banner pads the rest of the line.
    inputs.regional.formatTimeOfDay = [](int h, int m, int s) {
        return std::to_string(h) + "." + std::to_string(m) + "." + std::to_string(s) + " Uhr";
    };
    EXPECT_EQ(Lines(BuildInsertionFile(inputs))[5],
              "%     Time      :  14.5.9 Uhr                                                  **");
}

// The column rule: a text that ends before the next item's column is padded,
// one that ends on it is followed directly, one past it pushes the item to a new
// line that begins with (column - 1) spaces.
TEST(InsertionFile, ColumnRuleAtTheBannerEdge)
{
    const ComponentTable table;
    const std::string path60 = "C:\\" + std::string(53, 'p') + ".pcb"; // 60 characters
    const std::string path61 = "C:\\" + std::string(54, 'p') + ".pcb"; // 61
    ASSERT_EQ(path60.size(), 60u);
    ASSERT_EQ(path61.size(), 61u);
    // The closing stars belong at column 80, so on a line of their own they follow 79 spaces.
    const std::string closing = std::string(79, ' ') + "**";

    struct Case {
        const char* what;
        std::string designPath, outputPath, description;
        std::vector<std::string> expected; // lines 3, 4, ... through the File Out line (and its overflow)
    };
    // The label takes 19 characters, so a path of 60 ends at column 79 and the stars follow
    // directly. The description has a space after it, so its limit is 59.
    const std::string desc59(59, 'd');
    const std::string desc60(60, 'd');
    const std::string out60 = std::string(56, 'o') + ".INS";
    const std::string out61 = std::string(57, 'o') + ".INS";
    const std::vector<Case> cases = {
        {"path and description that end at column 79",
         path60,
         out60,
         desc59,
         {"%     Program   :  " + desc59 + " **", "%     File In   :  " + path60 + "**",
          "%     File Out  :  " + out60 + "**"}},
        {"one character more each",
         path61,
         out61,
         desc60,
         {"%     Program   :  " + desc60 + " ", closing, "%     File In   :  " + path61, closing,
          "%     File Out  :  " + out61, closing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InsertionFileInputs inputs = ExampleInputs(table);
        inputs.designInfoPath = c.designPath;
        inputs.outputPath = c.outputPath;
        inputs.fileDescription = c.description;
        const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
        // Six expected lines mean that each of the three texts overflowed onto a second line.
        const bool wraps = c.expected.size() == 6;
        ASSERT_EQ(lines.size(), wraps ? 30u : 27u) << "each wrapped line adds one";
        EXPECT_EQ(lines[2], c.expected[0]);
        if (wraps) {
            EXPECT_EQ(lines[3], c.expected[1]);
            // The wrapped Program line has pushed File In from index 6 to 7. Its own overflow and
            // that of File Out push the Format line from 8 to 11.
            EXPECT_EQ(lines[7], c.expected[2]);
            EXPECT_EQ(lines[8], c.expected[3]);
            EXPECT_EQ(lines[9], c.expected[4]);
            EXPECT_EQ(lines[10], c.expected[5]);
            EXPECT_EQ(lines[11], "%     Format    :  AUTO INSERTION FILE - Relative Origin                       **");
        } else {
            EXPECT_EQ(lines[6], c.expected[1]);
            EXPECT_EQ(lines[7], c.expected[2]);
        }
    }
}

TEST(InsertionFile, DesignatorLengthsAndLongFields)
{
    ComponentTable table;
    Append(table, {"ABCDEFGHIJ", "T", "1.00", "2.00", " 0", "0", "-1", "P"});   // 10: fills its field
    Append(table, {"ABCDEFGHIJK", "T", "1.00", "2.00", " 0", "0", "-1", "P"});  // 11: ends on column 12
    Append(table, {"ABCDEFGHIJKL", "T", "1.00", "2.00", " 0", "0", "-1", "P"}); // 12: moves the row on
    Append(table, {"R1", std::string(31, 't'), "1.00", "2.00", " 0", "0", "-1", std::string(31, 'p')});
    Append(table, {"R2", "T", "1.00", "2.00", " 0", "0", "-1", std::string(40, 'p')});
    const std::vector<std::string> rows = Sections(Lines(BuildInsertionFile(ExampleInputs(table)))).at("$THROUGH-TOP");
    // What follows the designator and its space: 104 characters, which with the first 11 make the
    // usual 115. The pattern field is 30 wide, so "P" is followed by 29 spaces.
    const std::string fields =
        "          1.00           2.00         0   T                               P" + std::string(29, ' ');
    // Five table rows give six lines, as the designator of 12 characters takes a line of its own.
    // R1 is therefore at index 4 and R2 at 5.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "ABCDEFGHIJ " + fields);
    EXPECT_EQ(rows[0].size(), 115u);
    EXPECT_EQ(rows[1], "ABCDEFGHIJK" + fields) << "column 12 reached: nothing between";
    EXPECT_EQ(rows[2], "ABCDEFGHIJKL") << "written whole";
    EXPECT_EQ(rows[3], std::string(11, ' ') + fields) << "the rest on a new line from column 12";
    // A type of 31 characters ends at column 84: one space, and the pattern starts
    // at 86 as always; a long pattern is written whole.
    EXPECT_EQ(rows[4].substr(53), std::string(31, 't') + " " + std::string(31, 'p'));
    // A long pattern alone: the line runs on past its usual end.
    EXPECT_EQ(rows[5], "R2         " + fields.substr(0, 74) + std::string(40, 'p'));
}

TEST(InsertionFile, TextsAreEightBitAndCountedInCharacters)
{
    ComponentTable table;
    // The literal is split because a hex escape takes in every hex digit after it: joined, the 1
    // would become part of \xA9.
    Append(table, {"R\xC3\xA9"
                   "1",
                   "R\xC3\xA9sistance", "1.00", "2.00", " 0", "0", "-1", "\xE2\x82\xAC-\xE4\xB8\xAD"});
    InsertionFileInputs inputs = ExampleInputs(table);
    inputs.legalCopyright = "\xC2\xA9 2026";
    const std::vector<std::string> lines = Lines(BuildInsertionFile(inputs));
    EXPECT_EQ(lines[3], "%                  \xA9 2026 by (company name)" + std::string(36, ' ') + "**");
    const std::vector<std::string> rows = Sections(lines).at("$THROUGH-TOP");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 115u);
    EXPECT_EQ(rows[0].substr(0, 10), "R\xE9"
                                     "1       ");
    // The word has ten characters, so 22 spaces fill the 32 up to the pattern. Counting its eleven
    // input bytes would give one too few.
    EXPECT_EQ(rows[0].substr(53, 32), "R\xE9sistance" + std::string(22, ' '));
    // The euro sign becomes byte 0x80, its place in Windows-1252. The Chinese character has no
    // place there and becomes a question mark, one character for three input bytes.
    EXPECT_EQ(rows[0].substr(85, 3), "\x80-?");
}

TEST(InsertionFileName, FolderThenNameUpToItsFirstDotThenINS)
{
    struct Row {
        const char* design;
        const char* output;
        const char* namePart;
    };
    // Both slash and backslash end a folder on any platform, and dots in folder names do not
    // count. In the file name the first dot cuts, so board.v2.kicad_pcb gives board.INS, and .pcb
    // leaves an empty name part.
    const std::vector<Row> rows = {
        {"C:\\Designs\\board.pcb", "C:\\Designs\\board.INS", "board"},
        {"C:\\my.dir\\board.pcb", "C:\\my.dir\\board.INS", "board"},
        {"boards/board.v2.kicad_pcb", "boards/board.INS", "board"},
        {"/home/u/board", "/home/u/board.INS", "board"},
        {"/home/u.v/board", "/home/u.v/board.INS", "board"},
        {"board.PCB", "board.INS", "board"},
        {"board.ins", "board.INS", "board"},
        {"C:/mixed\\seps.d/x.pcb", "C:/mixed\\seps.d/x.INS", "x"},
        {"C:\\Designs\\.pcb", "C:\\Designs\\.INS", ""},
        {"", ".INS", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.design);
        EXPECT_EQ(InsertionFileName(row.design), row.output);
        EXPECT_EQ(FileNamePart(row.design), row.namePart);
    }
    EXPECT_EQ(FileNamePart("C:\\Designs\\"), "") << "a path ending in a separator names no file";
}

TEST(InsertionFile, SavedStatusNamesTheFileAsItIsCalled)
{
#ifdef _WIN32
    // On Windows the path is shown in lower case; elsewhere it keeps its case, as Board.INS shows,
    // since there the case can tell two files apart.
    EXPECT_EQ(SavedStatusText("C:\\Designs\\board.INS"), "File saved as c:\\designs\\board.ins");
#else
    EXPECT_EQ(SavedStatusText("/home/u/Board.INS"), "File saved as /home/u/Board.INS");
#endif
}

} // namespace
} // namespace tavrel
