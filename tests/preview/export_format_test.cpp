/*
 * Checks the writers of the placement formats in three ways: byte for byte against golden files,
 * by reading the output back as numbers, and by small cases for angles, lengths, texts, file names
 * and described formats. In the read-back, SampleRows goes through BuildExport, Records splits the
 * bytes into fields, ReadBack brings them into ReadRow, and kExpectations says which position and
 * angle must come out. FixedContext keeps time and names the same in each run, which the byte
 * comparisons rely on. Formats parsed from text are tried out through the same BuildExport.
 */
#include "output/export_format.h"
#include "output/format_file.h"
#include "preview/placement_files.h"
#include "preview_run.h"
#include "support/numbered.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tavrel {
namespace {

using test::PreviewRun;
using test::ReadFile;
using test::ScratchDir;

// tm_year counts from 1900 and tm_mon from 0, so these values are 3 January 2027, 19:32:57, with
// an offset of +0100. The test of the kicad-pos columns expects this very stamp, so a change here
// has to be carried over to it.
ExportContext FixedContext()
{
    ExportContext context;
    context.localTime.tm_year = 127;
    context.localTime.tm_mon = 0;
    context.localTime.tm_mday = 3;
    context.localTime.tm_hour = 19;
    context.localTime.tm_min = 32;
    context.localTime.tm_sec = 57;
    context.utcOffsetMinutes = 60;
    context.program = "Tavrel version 0.0.0";
    context.designFileName = "demo.kicad_pcb";
    return context;
}

// Throws for an unknown name, which fails the test at the lookup instead of letting a null pointer
// through. The reference points into the list BuiltInFormats() gives, so it is good only as long
// as that list lives.
const FormatDescription& Format(std::string_view name)
{
    const FormatDescription* format = FindFormat(BuiltInFormats(), name);
    if (format == nullptr) {
        throw std::out_of_range(std::string(name));
    }
    return *format;
}

// The example board, every built-in format, byte for byte. The golden files
// were read against each format's rules by hand once; a change to any of them
// must be a deliberate one.
TEST(Export, ExampleBoardMatchesTheGoldenFiles)
{
    ScratchDir scratch("tavrel-export");
    PreviewRun run;
    test::RunDesign(run, scratch, test::ExampleBoard(),
                    {GridOption::Relative, UnitsOption::Millimetres, OriginOption::Centroid});
    ASSERT_EQ(run.outcome, RunOutcome::Completed);
    const PlacementRows rows = PlacementRowsOf(run.recorder.Record());
    const std::map<std::string, std::string> names = {{"kicad-pos", "demo.pos"},       {"kicad-csv", "demo.csv"},
                                                      {"jlcpcb", "demo-jlcpcb.csv"},   {"pcbway", "demo-pcbway.csv"},
                                                      {"neoden4", "demo-neoden4.csv"}, {"yy1", "demo-yy1.csv"},
                                                      {"macrofab", "demo.xyrs"},       {"dpv", "demo.dpv"}};
    ASSERT_EQ(names.size(), BuiltInFormats().size());
    for (const FormatDescription& format : BuiltInFormats()) {
        SCOPED_TRACE(format.name);
        const ExportResult result = BuildExport(format, rows, FixedContext(), names.at(format.name));
        EXPECT_TRUE(result.sidesWithoutRows.empty());
        EXPECT_EQ(result.files.size(), format.perSide ? 2U : 1U);
        for (const ExportFile& file : result.files) {
            const std::string golden = std::string(TAVREL_TEST_DATA "/export/") + file.path;
            // With TAVREL_WRITE_GOLDEN set, each output is written over its golden file first, so
            // the comparison below then reads what was just written. Binary mode keeps the line
            // ends as built, and the temporary stream closes at the end of its statement, before
            // ReadFile opens the file.
            if (std::getenv("TAVREL_WRITE_GOLDEN") != nullptr) {
                std::ofstream(golden, std::ios::binary) << file.bytes;
            }
            EXPECT_EQ(file.bytes, ReadFile(golden)) << file.path;
        }
    }
    // kicad-csv is what --csv writes.
    const ExportResult csv = BuildExport(Format("kicad-csv"), rows, FixedContext(), "x.csv");
    EXPECT_EQ(csv.files[0].bytes, BuildPositionCsv(rows.rows, UnitsOption::Millimetres));
}

// --- Reading the files back, by the readers' rules --------------------------

// Splits a file into records: `separator` between fields, a field that starts
// with '"' runs to its closing quote (inner quotes doubled); CRLF or LF ends a
// record. whiteSpace: fields split on runs of blanks instead (kicad-pos).
std::vector<std::vector<std::string>> Records(std::string text, char separator, bool whiteSpace = false)
{
    // The byte-order mark would otherwise become part of the first field and hide a heading's name
    // or the quote that opens the field.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    // Matters when splitting on blanks: it is true while the current field has characters, so a
    // run of blanks ends one field and adds no empty ones.
    bool any = false;
    const auto endField = [&] {
        fields.push_back(field);
        field.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.push_back(c);
            }
            continue;
        }
        // A quote opens a quoted field only at the field's start; further in it is kept as text.
        // When splitting on blanks, quotes are ordinary characters.
        if (c == '"' && field.empty() && !whiteSpace) {
            inQuotes = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            // With a separator, the line end closes a field even on a blank line, so such a record
            // has one empty field and r[0] exists. When splitting on blanks, a blank line gives a
            // record with no fields, which ReadBack has to test for.
            if (!whiteSpace || any) {
                endField();
            }
            records.push_back(std::move(fields));
            fields.clear();
            any = false;
        } else if (whiteSpace && c == ' ') {
            if (any) {
                endField();
                any = false;
            }
        } else if (!whiteSpace && c == separator) {
            endField();
        } else {
            field.push_back(c);
            any = true;
        }
    }
    return records;
}

// One row in the form the formats share after reading: position in the format's own units and
// frame, angle in degrees, and whether the file marks the part to be skipped.
struct ReadRow {
    std::string ref;
    double x = 0;
    double y = 0;
    double angle = 0;
    bool bottom = false;
    bool skipped = false;
};

// Takes off the suffix, then insists on digits on both sides of a point, so a bare "12", a decimal
// comma or an exponent is reported as a failure.
double Number(std::string text, std::string_view suffix = {})
{
    if (!suffix.empty()) {
        EXPECT_TRUE(text.ends_with(suffix)) << text;
        text.resize(text.size() - suffix.size());
    }
    EXPECT_THAT(text, ::testing::MatchesRegex("-?[0-9]+\\.[0-9]+")) << text;
    return std::stod(text);
}

// Each format's rows as its reader takes them: by header name or by position,
// past the lines the reader skips.
std::vector<ReadRow> ReadBack(const std::string& name, const std::vector<ExportFile>& files)
{
    std::vector<ReadRow> rows;
    for (const ExportFile& file : files) {
        // Per-side formats have the side in the file name. For yy1 and dpv this is the only source
        // of the side, as none of their columns is read for it.
        const bool bottomFile = file.path.find("-bottom") != std::string::npos;
        if (name == "kicad-pos") {
            for (const auto& r : Records(file.bytes, ' ', true)) {
                if (r.empty() || r[0].starts_with("#")) {
                    continue;
                }
                EXPECT_EQ(r.size(), 7U);
                rows.push_back({r[0], Number(r[3]), Number(r[4]), Number(r[5]), r[6] == "bottom", false});
                EXPECT_EQ(r[6] == "bottom", bottomFile);
            }
        } else if (name == "macrofab") {
            for (const auto& r : Records(file.bytes, '\t')) {
                if (r[0].starts_with("#")) {
                    continue;
                }
                EXPECT_EQ(r.size(), 11U);
                rows.push_back({r[0], Number(r[1]), Number(r[2]), Number(r[3]), r[4] == "2", false});
            }
        } else if (name == "dpv") {
            for (const auto& r : Records(file.bytes, ',')) {
                if (r[0] == "EComponent") {
                    EXPECT_EQ(r.size(), 14U);
                    rows.push_back({r[11], Number(r[5]), Number(r[6]), Number(r[7]), bottomFile, r[9] == "7"});
                }
            }
        } else {
            // Header by name: neoden4 and yy1 skip their lines before the
            // header, neoden4 the line after it.
            auto records = Records(file.bytes, ',');
            // Looks for the first line that starts with a known heading. The pcbway header is
            // recognised by pos_x, because its designator heading is in lower case. If none is
            // found, the index reaches the end and at() below throws.
            std::size_t headerAt = 0;
            while (headerAt < records.size() && records[headerAt][0] != "Designator" && records[headerAt][0] != "Ref" &&
                   records[headerAt][0] != "pos_x") {
                ++headerAt;
            }
            EXPECT_EQ(headerAt, name == "yy1" ? 11U : 0U);
            const std::vector<std::string>& header = records.at(headerAt);
            // Finds a cell by its heading, so the order of the columns does not matter. A missing
            // heading is reported, and the index one past the last column then makes r.at() throw
            // for a row of the header's length.
            const auto at = [&](const std::vector<std::string>& r, std::string_view column) {
                const auto found = std::find(header.begin(), header.end(), column);
                EXPECT_NE(found, header.end()) << column;
                return r.at(static_cast<std::size_t>(found - header.begin()));
            };
            const std::size_t first = headerAt + (name == "neoden4" ? 2 : 1);
            const std::string suffix = name == "neoden4" ? "mm" : "";
            // Headings in the order reference, x, y, angle, side. The blank at the end of "Mid
            // Y(mm) " is part of the heading and has to match. The empty side name for yy1 makes
            // the loop below take the side from the file name.
            const std::map<std::string, std::array<std::string, 5>> columns = {
                {"kicad-csv", {"Ref", "PosX", "PosY", "Rot", "Side"}},
                {"jlcpcb", {"Designator", "Mid X", "Mid Y", "Rotation", "Layer"}},
                {"pcbway", {"designator", "pos_x", "pos_y", "rotation", "side"}},
                {"neoden4", {"Designator", "Mid X", "Mid Y", "Rotation", "Layer"}},
                {"yy1", {"Designator", "Mid X(mm)", "Mid Y(mm) ", "Rotation", ""}}};
            const auto& c = columns.at(name);
            for (std::size_t i = first; i < records.size(); ++i) {
                const auto& r = records[i];
                EXPECT_EQ(r.size(), header.size());
                const bool bottom = c[4].empty()
                                        ? bottomFile
                                        : (at(r, c[4]) == "bottom" || at(r, c[4]) == "Bottom" || at(r, c[4]) == "B");
                // The && keeps at() from looking for a Skip column in the other formats, where it
                // would report a missing heading.
                rows.push_back({at(r, c[0]), Number(at(r, c[1]), suffix), Number(at(r, c[2]), suffix),
                                Number(at(r, c[3])), bottom, name == "yy1" && at(r, "Skip") == "1"});
            }
        }
    }
    return rows;
}

// The inner fmod keeps the sign of a, so 360 is added and the remainder taken again: -90 gives
// 270, and 360 gives 0.
double N360(double a) { return std::fmod(std::fmod(a, 360.0) + 360.0, 360.0); }
// The result lies above -180 and goes up to 180 itself: 270 becomes -90, while -180 becomes 180.
double N180(double a)
{
    const double n = N360(a);
    return n > 180.0 ? n - 360.0 : n;
}

// What each reader must find, by the facts of its format: the position in its
// units and frame, the angle by its rule, its last decimal.
struct Expectation {
    std::string name;
    double perMm; // the format's units in a mm
    int decimals;
    int angleDecimals;
    bool smtOnly;
    // The position rules take and give millimetres; the read-back test multiplies by perMm
    // afterwards. The limits are those of the extents, for formats that count from an edge or
    // mirror about the middle.
    double (*x)(double x, bool bottom, double minX, double maxX);
    double (*y)(double y, double minY);
    double (*angle)(double a, bool bottom);
};

// The rules are written out here and not read from the format descriptions, so a wrong description
// shows up as a difference. For a bottom part, yy1 counts from the right edge (hi - x), while dpv
// mirrors within the same range (lo + hi - x). A bottom part at 33.3 degrees has to read 146.7 in
// jlcpcb and 56.7 in dpv; macrofab turns 90 into 270.
const Expectation kExpectations[] = {
    {"kicad-pos", 1, 4, 4, false, [](double x, bool b, double, double) { return b ? -x : x; },
     [](double y, double) { return y; }, [](double a, bool) { return N180(a); }},
    {"kicad-csv", 1, 5, 4, false, [](double x, bool, double, double) { return x; }, [](double y, double) { return y; },
     [](double a, bool) { return a; }},
    {"jlcpcb", 1, 4, 2, false, [](double x, bool, double, double) { return x; }, [](double y, double) { return y; },
     [](double a, bool b) { return N360(b ? 180 - a : a); }},
    {"pcbway", 1, 4, 2, false, [](double x, bool, double, double) { return x; }, [](double y, double) { return y; },
     [](double a, bool) { return N360(a); }},
    {"neoden4", 1, 2, 2, true, [](double x, bool b, double, double) { return b ? -x : x; },
     [](double y, double) { return y; }, [](double a, bool b) { return N180(b ? 180 - a : a); }},
    {"yy1", 1, 2, 2, true, [](double x, bool b, double lo, double hi) { return b ? hi - x : x - lo; },
     [](double y, double lo) { return y - lo; }, [](double a, bool b) { return N360(b ? 180 - a : a); }},
    {"macrofab", 1 / 0.0254, 2, 2, false, [](double x, bool, double lo, double) { return x - lo; },
     [](double y, double lo) { return y - lo; }, [](double a, bool) { return N360(-a); }},
    {"dpv", 1, 2, 2, true, [](double x, bool b, double lo, double hi) { return b ? lo + hi - x : x; },
     [](double y, double) { return y; }, [](double a, bool b) { return N180(b ? 90 - a : a - 90); }},
};

// Top and bottom parts at the four right angles, an odd angle and a negative
// one, at odd positions, plus a through-hole part and a fiducial.
PlacementRows SampleRows()
{
    PlacementRows rows;
    rows.units = UnitsOption::Millimetres;
    // The read-back test repeats these corners in millimetres as minX, maxX and minY, so the two
    // have to change together. The positions below all lie within them.
    rows.extents = {{-5050, -2500}, {10012345, 8000005}};
    const std::int32_t angles[] = {0, 900, 1800, 2700, 333, -450};
    // The count runs on from the top parts to the bottom ones, so no two of these parts share a
    // position and a mixed-up row cannot pass.
    int n = 0;
    for (const bool bottom : {false, true}) {
        for (const std::int32_t angle : angles) {
            ++n;
            rows.rows.push_back({test::Numbered(bottom ? "B" : "T", n), "10k", "R_0603",
                                 DbPoint{123457 * n - 40000, 7654321 - 98765 * n}, angle, bottom, true});
        }
    }
    // The last flag is smt: J1 is the one row that SMT-only formats leave out. FID1 is on the
    // bottom and stays in the list, but yy1 and dpv have to mark it as skipped.
    rows.rows.push_back({"J1", "Conn", "PinHeader", {5000000, 4000000}, 900, false, false});
    rows.rows.push_back({"FID1", "Fiducial", "Fid_1mm", {100000, 100000}, 0, true, true});
    return rows;
}

TEST(Export, EveryFormatReadsBackToTheRows)
{
    const PlacementRows sample = SampleRows();
    const double minX = -0.0505;
    const double maxX = 100.12345;
    const double minY = -0.025;
    for (const Expectation& e : kExpectations) {
        SCOPED_TRACE(e.name);
        const ExportResult result = BuildExport(Format(e.name), sample, FixedContext(), "out/board.txt");
        const std::vector<ReadRow> read = ReadBack(e.name, result.files);
        EXPECT_EQ(result.throughHoleLeftOut, e.smtOnly ? 1 : 0);
        std::vector<const PlacementRow*> listed;
        for (const PlacementRow& row : sample.rows) {
            if (!e.smtOnly || row.smt) {
                listed.push_back(&row);
            }
        }
        // Per-side files list the top side first.
        std::stable_sort(listed.begin(), listed.end(), [&](const PlacementRow* a, const PlacementRow* b) {
            return Format(e.name).perSide && !a->bottom && b->bottom;
        });
        ASSERT_EQ(read.size(), listed.size());
        // Half of the last decimal the format writes, so two decimals allow 0.005; the 1e-9 takes
        // up errors of the double arithmetic.
        const double lengthStep = 0.5 / std::pow(10.0, e.decimals) + 1e-9;
        const double angleStep = 0.5 / std::pow(10.0, e.angleDecimals) + 1e-9;
        for (std::size_t i = 0; i < read.size(); ++i) {
            const PlacementRow& row = *listed[i];
            SCOPED_TRACE(row.ref);
            EXPECT_EQ(read[i].ref, row.ref);
            EXPECT_EQ(read[i].bottom, row.bottom);
            const double x = row.position.x / 100000.0;
            const double y = row.position.y / 100000.0;
            EXPECT_NEAR(read[i].x, e.x(x, row.bottom, minX, maxX) * e.perMm, lengthStep);
            EXPECT_NEAR(read[i].y, e.y(y, minY) * e.perMm, lengthStep);
            // The angles are compared as plain numbers, not around the circle: 360 where 0 is
            // expected fails, so the range of each format is checked too.
            EXPECT_NEAR(read[i].angle, e.angle(row.rotationTenths / 10.0, row.bottom), angleStep);
            const bool skips = e.name == "yy1" || e.name == "dpv";
            EXPECT_EQ(read[i].skipped, skips && row.ref == "FID1");
        }
    }
}

// --- Numbers, texts, file names ---------------------------------------------

TEST(Export, AnglesAreRangedAfterRounding)
{
    FormatDescription f;
    struct Case {
        AngleRange range;
        int decimals;
        std::int32_t tenths;
        const char* text;
    };
    // With no decimals, 359.5 degrees rounds to 360 and must then wrap to 0, while 359.4 stays
    // 359. -180 becomes 180.00 because the lower end is outside the range, and -0.4 becomes 0 with
    // no sign. As recorded, -720.5 is not wrapped.
    const Case cases[] = {
        {AngleRange::From0To360, 2, 3600, "0.00"},       {AngleRange::From0To360, 2, -900, "270.00"},
        {AngleRange::From0To360, 0, 3595, "0"},          {AngleRange::From0To360, 0, 3594, "359"},
        {AngleRange::Minus180To180, 2, -1800, "180.00"}, {AngleRange::Minus180To180, 2, 2700, "-90.00"},
        {AngleRange::Minus180To180, 0, -4, "0"},         {AngleRange::AsRecorded, 4, -7205, "-720.5000"},
    };
    for (const Case& c : cases) {
        f.range = c.range;
        f.angleDecimals = c.decimals;
        EXPECT_EQ(FormatAngle(f, c.tenths, false), c.text) << c.tenths;
    }
}

// A corrected angle (millionths of a degree) takes the format's own bottom rule
// before it is rounded: the house's worked examples, θ' as the correction gives it.
TEST(Export, CorrectedAnglesTakeTheFormatsBottomRule)
{
    struct Case {
        bool bottom;
        std::int64_t thetaMicro;
        const char* jlcpcb;
    };
    // The bottom rule of jlcpcb is 180 minus the angle, brought into 0 to 360: -90 gives 270, and
    // 33.333333 gives 146.666667, written 146.67.
    const Case cases[] = {
        {false, 90000000, "90.00"},  {false, 180000000, "180.00"}, {false, 270000000, "270.00"},
        {true, -90000000, "270.00"}, {true, 90000000, "90.00"},    {true, 170000000, "10.00"},
        {true, 30000000, "150.00"},  {true, 33333333, "146.67"},
    };
    for (const Case& c : cases) {
        // The tenths are passed as 0, so the expected texts can come only from the millionths in
        // the last argument.
        EXPECT_EQ(FormatAngle(Format("jlcpcb"), 0, c.bottom, c.thetaMicro), c.jlcpcb) << c.thetaMicro;
    }

    // Rounded first and ranged after: 359.996 is 0.00, -180.004 is 180.00.
    FormatDescription f;
    struct Ranged {
        AngleRange range;
        int decimals;
        std::int64_t micro;
        const char* text;
    };
    // -5000 millionths is -0.005, a half, which rounds away from zero to -0.01; -4000 rounds to
    // zero and loses its sign.
    const Ranged ranged[] = {
        {AngleRange::From0To360, 2, 359996000, "0.00"},        {AngleRange::Minus180To180, 2, -180004000, "180.00"},
        {AngleRange::Minus180To180, 4, -90000000, "-90.0000"}, {AngleRange::Minus180To180, 2, -5000, "-0.01"},
        {AngleRange::Minus180To180, 2, -4000, "0.00"},         {AngleRange::AsRecorded, 4, 12345678, "12.3457"},
    };
    for (const Ranged& c : ranged) {
        f.range = c.range;
        f.angleDecimals = c.decimals;
        EXPECT_EQ(FormatAngle(f, 0, false, c.micro), c.text) << c.micro;
    }
}

TEST(Export, LengthsRoundHalfAwayAndZeroHasNoSign)
{
    FormatDescription f;
    f.lengthDecimals = 2;
    // The run's units are given as mils but the results are in millimetres, because the format's
    // own unit decides. At 100000 units to a millimetre, -499 is -0.00499 and rounds to zero
    // without a sign.
    EXPECT_EQ(FormatLength(f, 500, UnitsOption::Mils), "0.01"); // 0.005 mm
    EXPECT_EQ(FormatLength(f, -500, UnitsOption::Mils), "-0.01");
    EXPECT_EQ(FormatLength(f, -499, UnitsOption::Mils), "0.00");
    f.units = LengthUnit::Mils;
    EXPECT_EQ(FormatLength(f, 2540, UnitsOption::Mils), "1.00");
    EXPECT_EQ(FormatLength(f, 127, UnitsOption::Mils), "0.05"); // exactly half of a hundredth
    f.units = LengthUnit::RunUnits;
    // With RunUnits the last argument decides, and it sets the decimals too: four for mils and
    // five for millimetres, although lengthDecimals is still 2.
    EXPECT_EQ(FormatLength(f, 3135795, UnitsOption::Mils), "1234.5650");
    EXPECT_EQ(FormatLength(f, 3135795, UnitsOption::Millimetres), "31.35795");
}

TEST(Export, TextsTheReaderCannotCarryAreQuotedOrReplaced)
{
    struct Case {
        const char* format;
        const char* text;
        const char* written;
    };
    // jlcpcb leaves a text bare unless it holds something like a comma or a quote, while kicad-csv
    // quotes a plain text too. In yy1, CR and LF become one blank each, and the byte FF, which is
    // not valid UTF-8, becomes '?'. Some literals are split because a hex escape takes in all hex
    // digits that follow, so the 7 after B5 would be read as part of the escape.
    const Case cases[] = {
        {"jlcpcb", "1k, 1%", "\"1k, 1%\""},
        {"jlcpcb", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"jlcpcb", "10\xC2\xB5", "10\xC2\xB5"},
        {"kicad-csv", "10k", "\"10k\""},
        {"neoden4", "1k, 1%", "1k; 1%"},
        {"neoden4",
         "4\xC2\xB5"
         "7 10\xCE\xA9 \xC2\xB0"
         "C \xE2\x82\xAC",
         "4u7 10Ohm degC ?"},
        {"yy1", "a\tb\r\nc\xFF", "a b  c?"},
        {"macrofab", "a\tb", "a b"},
        {"kicad-pos", "Conn 01\tx04", "Conn_01_x04"},
        // A no-break or an ideographic space splits a field too; a µ stays.
        {"kicad-pos",
         "1\xC2\xA0k\xE3\x80\x80"
         "5\xC2\xB5",
         "1_k_5\xC2\xB5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(Format(c.format), c.text, true), c.written) << c.format << ' ' << c.text;
    }
}

TEST(Export, SideFilesAndSidesWithoutParts)
{
    // The side goes before the last dot of the file name. A dot in a directory name does not
    // count, nor does one that begins the file name, so ".pos" becomes ".pos-top".
    EXPECT_EQ(SideFilePath("out/board.pos", false), "out/board-top.pos");
    EXPECT_EQ(SideFilePath("out/board.v2.pos", true), "out/board.v2-bottom.pos");
    EXPECT_EQ(SideFilePath("out.d/board", true), "out.d/board-bottom");
    EXPECT_EQ(SideFilePath(".pos", false), ".pos-top");

    PlacementRows rows = SampleRows();
    // With the bottom parts gone, no empty bottom file may be built; the side is reported by name
    // instead.
    std::erase_if(rows.rows, [](const PlacementRow& row) { return row.bottom; });
    const ExportResult result = BuildExport(Format("kicad-pos"), rows, FixedContext(), "b.pos");
    ASSERT_EQ(result.files.size(), 1U);
    EXPECT_EQ(result.files[0].path, "b-top.pos");
    EXPECT_EQ(result.sidesWithoutRows, std::vector<std::string>{"bottom"});
}

// A value longer than its column widens the column for every row; a number
// wider than its column widens its own row only.
TEST(Export, KicadPosColumnsWidenToTheirTexts)
{
    PlacementRows rows;
    rows.rows.push_back({"R1", "a long value", "P", {100000, 200000}, 0, false, true});
    // -123456789 units is -1234.56789 mm, written -1234.5679. That is one character wider than the
    // column, so the rest of this row moves right by one while R1 stays in place.
    rows.rows.push_back({"R2", "", "P", {-123456789, 0}, -900, false, true});
    const ExportResult result = BuildExport(Format("kicad-pos"), rows, FixedContext(), "b.pos");
    const std::string& text = result.files.at(0).bytes;
    EXPECT_THAT(text, ::testing::HasSubstr("\n# Ref     Val           Package                PosX       PosY       "
                                           "Rot  Side\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\nR1        a_long_value  P                    1.0000     2.0000    "
                                           "0.0000  top\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\nR2                      P                 -1234.5679     0.0000  "
                                           "-90.0000  top\n"));
    EXPECT_THAT(text, ::testing::StartsWith("### Footprint positions - created on 2027-01-03T19:32:57+0100 ###\n"
                                            "### Printed by Tavrel version 0.0.0\n"));
    EXPECT_THAT(text, ::testing::EndsWith("\n## End\n"));
}

// --- Format files -----------------------------------------------------------

TEST(FormatFile, DescribesAFormatInTheBuiltInsTerms)
{
    // Saved with a byte-order mark, as Windows editors do.
    const std::string text = "\xEF\xBB\xBF# a house that wants tabs, mils and clockwise angles\n"
                             "format = house\n"
                             "description = \"The house's list\"\n"
                             "separator = tab\n"
                             "units = mil\n"
                             "decimals = 1\n"
                             "top-angle = -a\n"
                             "bottom-angle = 180 - a\n"
                             "side-words = T \"B side\"\n"
                             "parts = smt\n"
                             "column = ref Designator\n"
                             "column = x \"X (mil)\"\n"
                             "column = rotation Angle\n"
                             "column = side Side\n"
                             "column = \"yes\" Fit\n"
                             "\n"
                             "format = house2\n"
                             "based-on = house\n"
                             "line-end = lf\n"
                             "format = pipes\n"
                             "separator = \" | \"\n"
                             "text = replace\n"
                             "column = ref Ref\n"
                             "column = value Value\n"
                             "format = underscored\n"
                             "text = underscore\n"
                             "column = ref Ref\n"
                             "column = value Value\n";
    // The text describes four formats. house2 takes over the settings and columns of house and
    // changes the line end alone; pipes and underscored set little and rely on defaults such as
    // CRLF line ends.
    const FormatFileRead read = ParseFormatFile(text, "house.fmt", BuiltInFormats());
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.formats.size(), 4U);
    EXPECT_EQ(read.formats[0].description, "The house's list");
    PlacementRows rows;
    // U1 is at 254000 units, 2.54 mm, which is 100.0 mils; on the bottom its angle is 180 - 90 =
    // 90.00 and its side is the second word, "B side". J1 is absent from the output of house and
    // house2 because they list SMT parts only.
    rows.rows.push_back({"U1", "x", "SO8", {254000, 0}, 900, true, true});
    rows.rows.push_back({"J1", "x", "HDR", {0, 0}, 0, false, false});
    EXPECT_EQ(BuildExport(read.formats[0], rows, FixedContext(), "f").files.at(0).bytes,
              "Designator\tX (mil)\tAngle\tSide\tFit\r\nU1\t100.0\t90.00\tB side\tyes\r\n");
    EXPECT_EQ(BuildExport(read.formats[1], rows, FixedContext(), "f").files.at(0).bytes,
              "Designator\tX (mil)\tAngle\tSide\tFit\nU1\t100.0\t90.00\tB side\tyes\n");
    // A separator of several characters is replaced in a text as a whole.
    rows.rows[0].value = "a | b | c";
    // The three characters of the separator together give one ';'. J1 is listed here because this
    // format does not limit its parts.
    EXPECT_EQ(BuildExport(read.formats[2], rows, FixedContext(), "f").files.at(0).bytes,
              "Ref | Value\r\nU1 | a;b;c\r\nJ1 | x\r\n");
    // Under 'underscore' a separator that is no white space goes as the white space does.
    rows.rows[0].value = "10k, 1%";
    // The comma and the blank each give an underscore, hence two in a row.
    EXPECT_EQ(BuildExport(read.formats[3], rows, FixedContext(), "f").files.at(0).bytes,
              "Ref,Value\r\nU1,10k__1%\r\nJ1,x\r\n");
}

TEST(FormatFile, FaultsNameTheLine)
{
    // Line numbers count from 1 and include blank lines, so the bad key after an empty line is at
    // f:3. Faults that show only once a format is complete, such as having no columns, are
    // reported at its 'format' line. The semicolon case gives no 'replacement', so the clash is
    // with the default ';'.
    const std::pair<const char*, const char*> cases[] = {
        {"separator = tab\n", "f:1: 'separator' before the first 'format = NAME' line"},
        {"format = a\ncolumn = ref R\nunits = km\n", "f:3: invalid value 'km' for units (mm, mil or run)"},
        {"format = a\ncolumn = nozzle R\n", "f:2: unknown field 'nozzle' (ref, value, package, x, y, rotation, "
                                            "side, mount, skip, or a quoted text)"},
        {"format = a\n\ncolour = red\n", "f:3: unknown key 'colour'"},
        {"format = a\ntop-angle = 2 * a\n",
         "f:2: invalid value '2 * a' for top-angle (the angle a, its negation -a, plus or minus degrees: '180 - a')"},
        {"format = jlcpcb\n", "f:1: a format named 'jlcpcb' is already there"},
        {"format = a\ndescription = \"open\n", "f:2: a quoted text is not closed"},
        {"format = a\n", "f:1: format 'a' has no columns"},
        {"format = a\ncolumn = ref R\nbased-on = jlcpcb\n", "f:3: 'based-on' must come right after the 'format' line"},
        {"# nothing\n", "f:1: no format described (a format begins with 'format = NAME')"},
        {"format = a\ncolumn ref R\n", "f:2: expected 'key = value'"},
        {"format = a\nside-words = T\n", "f:2: invalid value 'T' for side-words (two words)"},
        {"format = a\ncolumn = ref R\ntext = replace\nseparator = semicolon\n",
         "f:1: format 'a': its replacement ';' is its separator, which would split a row where a text holds it "
         "(give another 'replacement')"},
        {"format = a\nskip-words = \n", "f:2: invalid value '' for skip-words (two words)"},
    };
    for (const auto& [text, message] : cases) {
        const FormatFileRead read = ParseFormatFile(text, "f", BuiltInFormats());
        EXPECT_EQ(read.error, message) << text;
        // The list has to be empty next to an error, so a caller cannot go on with part of a file.
        EXPECT_TRUE(read.formats.empty());
    }
}

} // namespace
} // namespace tavrel
