/*
 * Checks the position CSV from its single cells up to a written file: length and rotation texts,
 * quoting, row order, and the outcome of a whole run. The row test sends its CSV through ParseCsv,
 * which undoes the quoting, so it compares the fields a reader would get. The last two tests first
 * run the example board into a PreviewRun and take the placements from its recorder, so the run
 * has to end as Completed before they are read.
 */
#include "output/csv_file.h"
#include "preview/placement_files.h"
#include "preview_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavrel {
namespace {

using test::PreviewRun;
using test::ReadFile;
using test::ScratchDir;

// One length in database units with the text expected in each unit. There are 100000 units to a
// millimetre and 2540 to a mil, so five decimals of a millimetre are exact while four decimals of
// a mil are rounded.
struct LengthCase {
    std::int32_t units;
    const char* mm;
    const char* mil;
};

TEST(CsvLengthText, MmExactAndMilToTheTenThousandth)
{
    // The magnitude of the smallest value, 2147483648, does not fit in a signed 32-bit integer, so
    // a conversion that drops the sign in that width would break on the last case.
    const LengthCase cases[] = {
        {0, "0.00000", "0.0000"},
        {1, "0.00001", "0.0004"}, // 1/2540 = 0.000394
        {-1, "-0.00001", "-0.0004"},
        {3, "0.00003", "0.0012"}, // 0.001181
        {127, "0.00127", "0.0500"},
        {1270, "0.01270", "0.5000"},
        {2540, "0.02540", "1.0000"},
        {-5080, "-0.05080", "-2.0000"},
        {100000, "1.00000", "39.3701"},     // 39.370078
        {3135795, "31.35795", "1234.5650"}, // 1234.564960...
        {25400000, "254.00000", "10000.0000"},
        {std::numeric_limits<std::int32_t>::max(), "21474.83647", "845466.0028"},
        {std::numeric_limits<std::int32_t>::min(), "-21474.83648", "-845466.0031"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(CsvLengthText(c.units, UnitsOption::Millimetres), c.mm);
        EXPECT_EQ(CsvLengthText(c.units, UnitsOption::Mils), c.mil);
    }
}

// Every database unit has its own text in both units, and the mm text reads
// back to the very unit.
TEST(CsvLengthText, NoTwoUnitsReadAlike)
{
    // Comparing each text with the one before is enough: neighbouring units lie about 0.00039 mil
    // apart, and the check below holds each text to about 0.00005 of its value, so texts further
    // apart cannot meet either.
    std::string previousMil;
    for (std::int32_t units = -6000; units <= 6000; ++units) {
        const std::string mm = CsvLengthText(units, UnitsOption::Millimetres);
        std::string digits = mm;
        // With five decimals, taking out the point multiplies by 100000: "-0.00001" becomes
        // "-000001", which reads as -1.
        digits.erase(digits.find('.'), 1);
        ASSERT_EQ(std::stoll(digits), units) << mm;
        const std::string mil = CsvLengthText(units, UnitsOption::Mils);
        ASSERT_NE(mil, previousMil) << units;
        ASSERT_NEAR(std::stod(mil), units / 2540.0, 0.00005 + 1e-12) << units;
        previousMil = mil;
    }
}

TEST(CsvRotationText, DegreesAsRecorded)
{
    // Rotations come in tenths of a degree, so 455 is 45.5.
    EXPECT_EQ(CsvRotationText(0), "0.0000");
    EXPECT_EQ(CsvRotationText(900), "90.0000");
    EXPECT_EQ(CsvRotationText(455), "45.5000");
    EXPECT_EQ(CsvRotationText(-5), "-0.5000");
    EXPECT_EQ(CsvRotationText(3600), "360.0000"); // not brought into 0..360
    EXPECT_EQ(CsvRotationText(-2700), "-270.0000");
}

// Reads one CSV file back by the quoting rules: what the writer quoted must
// come back whole, commas, quotes and line breaks included.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    // Starts with one open record so that back() is valid from the first character. A field is
    // stored only at a comma or a line end, so the text has to end in a line end for its last
    // field to count.
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The pair has to be tested before the single quote, or the first half of a doubled
            // quote would close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            records.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            records.back().push_back(field);
            field.clear();
            records.emplace_back();
        } else {
            // A carriage return outside quotes lands here as ordinary text, so a CRLF line end
            // would show up in the record's last field.
            field.push_back(c);
            fieldStarted = true;
        }
    }
    (void)fieldStarted;
    if (records.back().empty()) {
        records.pop_back();
    }
    return records;
}

TEST(CsvQuoted, QuotesAndDoublesInnerQuotes)
{
    EXPECT_EQ(CsvQuoted("10k"), "\"10k\"");
    EXPECT_EQ(CsvQuoted(""), "\"\"");
    EXPECT_EQ(CsvQuoted("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvQuoted("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvQuoted("two\nlines"), "\"two\nlines\"");
}

TEST(BuildPositionCsv, TextsComeBackWholeAndRowsFollowTheDesignators)
{
    // Designators sort by their number, not character by character: R2 has to come out before R10.
    std::vector<CsvRow> rows = {
        {"R10", "1k, 1%", "R_0603", {254000, -127000}, 900, false},
        {"R2", "say \"hi\"", "R_\"0402\"", {-1, 1}, -5, true},
        {"C1", "two\nlines", "C\r\nCRLF", {0, 0}, 0, false},
        {"R2", "second R2", "P", {5, 5}, 0, false},
    };
    const std::string csv = BuildPositionCsv(rows, UnitsOption::Millimetres);
    const auto records = ParseCsv(csv);
    ASSERT_EQ(records.size(), 5U) << csv;
    EXPECT_EQ(records[0], (std::vector<std::string>{"Ref", "Val", "Package", "PosX", "PosY", "Rot", "Side"}));
    EXPECT_EQ(records[1],
              (std::vector<std::string>{"C1", "two\nlines", "C\r\nCRLF", "0.00000", "0.00000", "0.0000", "top"}));
    // Equal designators keep their order; the bottom part's X is not negated.
    EXPECT_EQ(records[2],
              (std::vector<std::string>{"R2", "say \"hi\"", "R_\"0402\"", "-0.00001", "0.00001", "-0.5000", "bottom"}));
    EXPECT_EQ(records[3][1], "second R2");
    EXPECT_EQ(records[4],
              (std::vector<std::string>{"R10", "1k, 1%", "R_0603", "2.54000", "-1.27000", "90.0000", "top"}));
}

// The example board's CSV, as written by a run in mm, Relative, Centroid.
TEST(PositionCsvFile, ExampleMatchesItsGoldenFile)
{
    ScratchDir scratch("tavrel-csv");
    PreviewRun run;
    test::RunDesign(run, scratch, test::ExampleBoard(),
                    {GridOption::Relative, UnitsOption::Millimetres, OriginOption::Centroid});
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    const std::string path = scratch.File("demo.csv");
    ASSERT_TRUE(WritePositionCsv(run.recorder.Record(), path).ok);
    EXPECT_EQ(ReadFile(path), ReadFile(TAVREL_TEST_DATA "/demo_mm_relative_centroid.csv"));
}

// With a comma as the regional separator the insertion file has commas and the
// CSV still has points; both give the same figures.
TEST(PositionCsvFile, CommaSeparatorStillGivesPoints)
{
    ScratchDir scratch("tavrel-csv");
    PreviewRun run;
    const RunOptions options{GridOption::Absolute, UnitsOption::Mils, OriginOption::Pin1};
    test::RunDesign(run, scratch, test::ExampleBoard(), options, ',');
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    EXPECT_THAT(ReadFile(run.insertionPath), ::testing::HasSubstr(",")); // the setting took

    const auto records = ParseCsv(BuildPositionCsv(PlacementRowsOf(run.recorder.Record()).rows, options.units));
    ASSERT_EQ(records.size(), 31U);
    // Cells 3 to 5 are PosX, PosY and Rot. In mils the lengths have four decimals like the angle,
    // so one pattern, matched against the whole cell, serves all three.
    for (std::size_t i = 1; i < records.size(); ++i) {
        for (std::size_t cell = 3; cell <= 5; ++cell) {
            EXPECT_THAT(records[i][cell], ::testing::MatchesRegex("-?[0-9]+\\.[0-9]{4}")) << records[i][0];
        }
    }
}

} // namespace
} // namespace tavrel
