// Panels: the option values, the copies in the insertion file and the CSV
// against the single board moved copy by copy, the refusals, the record the
// picture and the position files are made from, and the machines' array.

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "corrections/correction_set.h"
#include "design/design.h"
#include "design/design_loader.h"
#include "design/json/json_reader.h"
#include "geometry/placement_record.h"
#include "panel/panel.h"
#include "preview/placement_svg.h"
#include "support/insertion_text.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "table/component_table.h"
#include "table/refdes_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Checks how one board is repeated in columns and rows, from option values read into a Panel,
// through whole command-line runs, to the table, the record and the machines' array worked on
// directly. The run tests share a fixture that loads the example board, and they write it as JSON
// to a scratch directory, call RunCli and read the files back as text. The expected side is often
// a second run of a single board, so both paths are held to the same rounding. Coordinates are
// whole counts of 0.00001 mm, kMm of them to the millimetre.
constexpr std::int32_t kMm = 100000;

TEST(PanelOptions, ValuesAreReadExactlyAndFaultsNameTheOption)
{
    Panel panel;
    EXPECT_EQ(ReadPanelSize("3x2", panel), "");
    EXPECT_TRUE(panel.active);
    EXPECT_EQ(panel.columns, 3);
    EXPECT_EQ(panel.rows, 2);
    // Five decimals are the finest step: 52.00001 mm becomes 52 * 100000 + 1 = 5200001, with
    // nothing lost on the way.
    EXPECT_EQ(ReadPanelPitch("52.00001,30", panel), "");
    EXPECT_EQ(panel.pitch.x, 5200001);
    EXPECT_EQ(panel.pitch.y, 30 * kMm);
    EXPECT_EQ(ReadPanelFiducial("-3.5,.25", panel), "");
    // The 32-bit limit itself is accepted, 21474.83647 mm being 2147483647 counts, and so is a
    // sixth decimal when it is zero. The table below refuses 21474.83648, one count further, and
    // 1.000001, whose sixth decimal does not fit in whole counts.
    EXPECT_EQ(ReadPanelFiducial("21474.83647,-21474.836470", panel), "");
    ASSERT_EQ(panel.fiducials.size(), 2u);
    EXPECT_EQ(panel.fiducials[0].x, -350000);
    EXPECT_EQ(panel.fiducials[0].y, 25000);
    EXPECT_EQ(panel.fiducials[1].x, 2147483647);
    EXPECT_EQ(panel.fiducials[1].y, -2147483647);

    // The function pointer serves twice: it is called with the value, and it is compared below to
    // choose the hint that the message must end with.
    const struct {
        std::string (*read)(std::string_view, Panel&);
        const char* value;
        const char* option;
    } bad[] = {
        {ReadPanelSize, "3", "--panel"},
        {ReadPanelSize, "0x2", "--panel"},
        {ReadPanelSize, "3x-2", "--panel"},
        {ReadPanelSize, "03x2", "--panel"},
        {ReadPanelSize, "3x2x1", "--panel"},
        {ReadPanelPitch, "10", "--panel-pitch"},
        {ReadPanelPitch, "0,10", "--panel-pitch"},
        {ReadPanelPitch, "10,-1", "--panel-pitch"},
        {ReadPanelPitch, "1.000001,5", "--panel-pitch"},
        {ReadPanelPitch, "1e3,5", "--panel-pitch"},
        {ReadPanelFiducial, "1,2,3", "--panel-fiducial"},
        {ReadPanelFiducial, "21474.83648,0", "--panel-fiducial"},
        {ReadPanelFiducial, "-,1", "--panel-fiducial"},
        {ReadPanelFiducial, "+1,1", "--panel-fiducial"},
    };
    // A fresh Panel per row shows that a refusal leaves no trace: the panel stays inactive and no
    // mark is added, even for 1,2,3, whose first two numbers read well.
    for (const auto& c : bad) {
        Panel unchanged;
        EXPECT_EQ(c.read(c.value, unchanged),
                  "invalid value '" + std::string(c.value) + "' for " + c.option +
                      (c.read == ReadPanelSize    ? " (CxR: columns x rows, each 1 or more, e.g. 3x2)"
                       : c.read == ReadPanelPitch ? " (DX,DY in mm, both above 0, e.g. 52.5,30)"
                                                  : " (X,Y in mm, e.g. -3,2.5)"));
        EXPECT_FALSE(unchanged.active);
        EXPECT_TRUE(unchanged.fiducials.empty());
    }
}

TEST(PanelOptions, CommandLineTakesNegativeMarksAsValuesAndRefusesHalfAPanel)
{
    const auto parse = [](std::vector<std::string> args) {
        args.push_back("board.json");
        return ParseCliArguments(args);
    };
    // Both spellings are mixed, the value as the next argument and the value after an equals sign.
    // In the first, -5,-2.5 starts with a dash and still has to be taken as the mark.
    const CliParse ok = parse({"--panel", "2x3", "--panel-pitch=40,25.5", "--panel-fiducial", "-5,-2.5",
                               "--panel-fiducial=-1,3", "--panel-expand"});
    ASSERT_EQ(ok.action, CliAction::Run) << ok.error;
    EXPECT_EQ(ok.options.panel.columns, 2);
    EXPECT_EQ(ok.options.panel.rows, 3);
    EXPECT_EQ(ok.options.panel.pitch.y, 2550000);
    ASSERT_EQ(ok.options.panel.fiducials.size(), 2u);
    EXPECT_EQ(ok.options.panel.fiducials[0].x, -5 * kMm);
    EXPECT_EQ(ok.options.panel.fiducials[1].y, 3 * kMm);
    EXPECT_TRUE(ok.options.panel.expand);
    EXPECT_EQ(ok.options.designPath, "board.json");

    // Marks alone are a run of one board.
    EXPECT_EQ(parse({"--panel-fiducial", "-5,3"}).action, CliAction::Run);

    // Size and pitch need each other, and --panel-expand needs the size. The last row has two
    // faults, 3x and no pitch, and expects the value's message: a bad value is reported ahead of a
    // missing partner.
    const std::pair<std::vector<std::string>, std::string> faults[] = {
        {{"--panel", "3x2"}, "option '--panel' needs '--panel-pitch DX,DY'"},
        {{"--panel-pitch", "40,25"}, "option '--panel-pitch' needs '--panel CxR'"},
        {{"--panel-expand"}, "option '--panel-expand' needs '--panel CxR'"},
        {{"--panel", "3x"}, "invalid value '3x' for --panel (CxR: columns x rows, each 1 or more, e.g. 3x2)"},
    };
    for (const auto& [args, error] : faults) {
        const CliParse refused = parse(args);
        EXPECT_EQ(refused.action, CliAction::UsageError);
        EXPECT_EQ(refused.error, error);
    }
}

// What a run wrote, by designator: the insertion file's section and the
// row's fields after the designator, the CSV's fields after the designator,
// and both files' designators in their order.
struct RunFiles {
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> insRows;
    std::vector<std::string> insOrder;
    std::vector<std::string> extent; // the $BOARD-EXTENT line's four numbers
    std::map<std::string, std::string> csvRows;
    std::vector<std::string> csvOrder;
    std::map<std::string, std::string> jlcpcbRows; // after the designator
};

// The lines of a file that follow its line `header` (the whole file for ""), CR LF taken off.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& header)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    bool taking = header.empty();
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (taking) {
            lines.push_back(line);
        }
        // Set after the push, so the header line itself is left out. Once true it stays true: the
        // result runs to the end of the file, later tables included, and a header that never
        // occurs gives an empty list.
        taking = taking || line == header;
    }
    return lines;
}

using test::Words;

// Keeps the fields as text, not numbers, so comparing two results also compares how each value was
// rounded and written. The designator is found by each file's own form: the first word in the
// insertion file, quoted in the CSV, bare in the jlcpcb file.
RunFiles ReadRunFiles(const fs::path& ins, const fs::path& csv, const fs::path& jlcpcb)
{
    RunFiles files;
    std::istringstream insText(test::ReadFile(ins));
    std::string section;
    bool extentNext = false;
    for (std::string line; std::getline(insText, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (extentNext) {
            files.extent = Words(line);
            extentNext = false;
        } else if (line == "$BOARD-EXTENT") {
            extentNext = true;
        } else if (line.starts_with("$")) {
            section = line;
        } else if (section.ends_with("-TOP") || section.ends_with("-BOTTOM")) {
            std::vector<std::string> words = Words(line);
            const std::string ref = words.front();
            // The designator is taken off because it is what differs between a copy and the moved
            // board; the section and the remaining words must be equal.
            words.erase(words.begin());
            files.insRows[ref] = {section, words};
            files.insOrder.push_back(ref);
        }
    }
    std::istringstream csvText(test::ReadFile(csv));
    std::string line;
    std::getline(csvText, line); // the header
    while (std::getline(csvText, line)) {
        // A row starts with a quote, so the search for the closing one begins at 1. For "R12", it
        // is found at 4: substr(1, 3) gives R12, and the rest starts at the comma.
        const std::size_t close = line.find('"', 1);
        const std::string ref = line.substr(1, close - 1);
        files.csvRows[ref] = line.substr(close + 1);
        files.csvOrder.push_back(ref);
    }
    for (const std::string& row :
         LinesAfter(test::ReadFile(jlcpcb), "Designator,Val,Package,Mid X,Mid Y,Rotation,Layer")) {
        files.jlcpcbRows[row.substr(0, row.find(','))] = row.substr(row.find(','));
    }
    return files;
}

// GoogleTest builds a new fixture for each test, and SetUp loads the board again, so a test may
// change m_design without touching another's.
class PanelRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(LoadDesignFile(TAVREL_SOURCE_DIR "/examples/demo.kicad_pcb", m_design, error)) << error;
    }

    // The design (its origin moved by -move, so that every row moves by
    // +move) written as JSON, run with the arguments; its files read back.
    RunFiles Run(const std::string& name, DbPoint move, std::vector<std::string> args)
    {
        Design design = m_design;
        // Positions are written relative to the origin, so a move of 10500001 across takes that
        // much off origin.x and adds 105.00001 mm to x. The change is made to a copy, so
        // successive moves do not add up.
        design.origin = {design.origin.x - move.x, design.origin.y - move.y};
        const fs::path json = m_dir.Path() / (name + ".json");
        std::ofstream(json, std::ios::binary) << WriteJsonDesign(design);
        const fs::path ins = m_dir.Path() / (name + ".INS");
        const fs::path csv = m_dir.Path() / (name + ".csv");
        const fs::path jlcpcb = m_dir.Path() / (name + "-jlcpcb.csv");
        args.insert(args.end(), {"--output", ins.string(), "--csv", csv.string(), "--export",
                                 "jlcpcb=" + jlcpcb.string(), json.string()});
        std::ostringstream out;
        std::ostringstream err;
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which does not
        // compile in a function that returns RunFiles.
        EXPECT_EQ(RunCli(args, out, err), kCliSuccess) << err.str();
        // Holds the last run's output alone, so a test has to look at it before calling Run again.
        m_out = out.str();
        return ReadRunFiles(ins, csv, jlcpcb);
    }

    Design m_design;
    test::ScratchDir m_dir{"tavrel-panel"};
    std::string m_out;
};

// Each copy of a 3x2 panel is the single board moved by its (i * DX, j * DY),
// row for row in both files and both units, under REF_N with N = 1 + i + j * 3;
// every file lists its rows in designator order, and the insertion file's
// extents are the box around every copy.
TEST_F(PanelRun, EveryCopyIsTheBoardMovedCopyByCopy)
{
    const DbPoint pitch{10500001, 8500000}; // 105.00001 mm: not a whole hundredth, so rounding shows
    // In mm the parts are corrected too: every copy carries its part's correction.
    const fs::path rules = m_dir.Path() / "rules.csv";
    std::ofstream(rules, std::ios::binary) << "match,pattern,rotation,dx,dy\nfootprint,^R_,90,0.25,-0.125\n";
    const fs::path report = m_dir.Path() / "report.csv";
    for (const char* units : {"mm", "mil"}) {
        SCOPED_TRACE(units);
        // Corrections join in for the mm pass when the build offers them; the mil pass covers the
        // plain rows.
        const bool corrected = units == std::string("mm") && CorrectionsAvailable();
        std::vector<std::string> options = {"--units", units};
        if (corrected) {
            options.insert(options.end(), {"--corrections", rules.string()});
        }
        std::vector<std::string> panelOptions = options;
        panelOptions.insert(panelOptions.end(),
                            {"--panel", "3x2", "--panel-pitch", "105.00001,85", "--panel-fiducial", "-3,-3"});
        if (corrected) {
            panelOptions.insert(panelOptions.end(), {"--corrections-report", report.string()});
        }
        const RunFiles panel = Run(std::string("panel-") + units, {0, 0}, panelOptions);
        EXPECT_THAT(m_out, HasSubstr(std::string(kPanelFiducialNote)));
        std::size_t boardRows = 0;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) {
                // Columns count fastest: i = 2, j = 0 is copy 3, i = 0, j = 1 is copy 4, and the
                // last is copy 6.
                const int copy = 1 + i + j * 3;
                // The move is the exact product: copy 3 goes 2 * 10500001 = 21000002, or 210.00002
                // mm. A pitch rounded to 105.00 first would lose the 0.00002, which can tip a
                // position over a rounding edge.
                const RunFiles single =
                    Run(std::string("copy-") + units + std::to_string(copy), {i * pitch.x, j * pitch.y}, options);
                boardRows = single.insRows.size();
                ASSERT_EQ(single.csvRows.size(), boardRows);
                for (const auto& [ref, row] : single.insRows) {
                    const std::string copied = ref + "_" + std::to_string(copy);
                    ASSERT_TRUE(panel.insRows.contains(copied)) << copied;
                    EXPECT_EQ(panel.insRows.at(copied), row) << copied;
                    EXPECT_EQ(panel.csvRows.at(copied), single.csvRows.at(ref)) << copied;
                    EXPECT_EQ(panel.jlcpcbRows.at(copied), single.jlcpcbRows.at(ref)) << copied;
                }
                if (copy == 1) {
                    EXPECT_EQ(panel.extent[0], single.extent[0]); // min x
                    EXPECT_EQ(panel.extent[3], single.extent[3]); // min y
                }
                if (copy == 6) {
                    EXPECT_EQ(panel.extent[1], single.extent[1]); // max y of the last copy
                    EXPECT_EQ(panel.extent[2], single.extent[2]); // max x
                }
            }
        }
        // The loops find each expected row; the counts show that there are no others, such as an
        // original left beside its copies.
        EXPECT_EQ(panel.insRows.size(), 6 * boardRows);
        EXPECT_EQ(panel.csvRows.size(), 6 * boardRows);
        EXPECT_EQ(panel.jlcpcbRows.size(), 6 * boardRows);
        if (corrected) {
            // The report has a row per part of the board, under its own designator.
            const std::string text = test::ReadFile(report);
            EXPECT_THAT(text, HasSubstr("\nR1,R_0402,"));
            EXPECT_THAT(text, Not(HasSubstr("R1_1")));
            // The parts end at the first blank line, and adding 1 keeps the last row's own line
            // break in the cut. The count is then one break per part and one for the heading.
            const std::string rows = text.substr(0, text.find("\n\n") + 1);
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), static_cast<std::ptrdiff_t>(boardRows) + 1);
        }
        for (const std::vector<std::string>* order : {&panel.insOrder, &panel.csvOrder}) {
            for (std::size_t k = 1; k < order->size(); ++k) {
                // The CSV is sorted as one list, the insertion file within each section, so
                // neighbours in the latter are compared when their sections agree. The lists are
                // told apart by address.
                const bool sameSection = order == &panel.csvOrder ||
                                         panel.insRows.at((*order)[k - 1]).first == panel.insRows.at((*order)[k]).first;
                if (sameSection) {
                    // Exactly -1 means strictly before: a designator listed twice in a row would
                    // compare equal and fail.
                    EXPECT_EQ(CompareRefDes((*order)[k - 1], (*order)[k]), -1) << (*order)[k];
                }
            }
        }
    }
}

// yy1 and dpv list the board once, as the single board's files do, with the
// array and the marks filled in; --panel-expand lists every copy against the
// panel's extents, so that on the bottom the copy the machine meets first
// (3 of a 3x2 panel, turned over) lands where the single board's rule puts it.
TEST_F(PanelRun, MachineFormatsGetTheBoardOnceAndTheArray)
{
    const fs::path json = m_dir.Path() / "board.json";
    std::ofstream(json, std::ios::binary) << WriteJsonDesign(m_design);
    // Returns four files in a fixed order, yy1 top, yy1 bottom, dpv top, dpv bottom, so the loop
    // below finds yy1 at [bottom] and dpv at [2 + bottom]. One --export path gives two files:
    // name.yy1 is written as name-top.yy1 and name-bottom.yy1.
    const auto run = [&](const std::string& name, std::vector<std::string> args) {
        for (const char* format : {"yy1", "dpv"}) {
            args.insert(args.end(),
                        {"--export", std::string(format) + "=" + (m_dir.Path() / (name + "." + format)).string()});
        }
        args.insert(args.end(), {"--output", (m_dir.Path() / (name + ".INS")).string(), json.string()});
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, out, err), kCliSuccess) << err.str();
        const auto file = [&](const char* format, bool bottom) {
            return test::ReadFile(m_dir.Path() / (name + (bottom ? "-bottom." : "-top.") + format));
        };
        return std::vector<std::string>{file("yy1", false), file("yy1", true), file("dpv", false), file("dpv", true)};
    };
    // One mark lies outside the panel's low corner and one outside its high corner, which is at
    // 99.95 + 210 = 309.95 and 79.95 + 85 = 164.95 mm. Turned over, the second lands at -0.05 +
    // 99.95 + 210 - 312 = -2.1, so a negative x has to be written too.
    const std::vector<std::string> marks = {"--panel-fiducial", "-3,-3", "--panel-fiducial", "312,167"};
    std::vector<std::string> panelArgs = {"--units", "mm", "--panel", "3x2", "--panel-pitch", "105,85"};
    panelArgs.insert(panelArgs.end(), marks.begin(), marks.end());
    const std::vector<std::string> single = run("single", {"--units", "mm"});
    const std::vector<std::string> once = run("once", panelArgs);
    panelArgs.push_back("--panel-expand");
    const std::vector<std::string> every = run("every", panelArgs);

    // LinesAfter compares whole lines, so this text has to agree with the file to the character,
    // the space behind Mid Y(mm) included.
    const std::string yy1Header = "Designator,Comment,Footprint,Mid X(mm),Mid Y(mm) ,Rotation,Head ,FeederNo,Mount "
                                  "Speed(%),Pick Height(mm),Place Height(mm),Mode,Skip";
    const std::string dpvComponents = "Table,No.,ID,PHead,STNo.,DeltX,DeltY,Angle,Height,Skip,Speed,Explain,Note,Delay";
    for (int bottom = 0; bottom < 2; ++bottom) {
        SCOPED_TRACE(bottom ? "bottom" : "top");
        const std::string& yy1 = once[static_cast<std::size_t>(bottom)];
        const std::string& dpv = once[static_cast<std::size_t>(2 + bottom)];
        // Compares everything below the heading, so the array and the marks, which the single
        // board lacks, have to stand above it.
        EXPECT_EQ(LinesAfter(yy1, yy1Header), LinesAfter(single[static_cast<std::size_t>(bottom)], yy1Header));
        EXPECT_THAT(yy1, HasSubstr("\r\nPanelizedPCB,UnitLength,105.00,UnitWidth,85.00,Rows,2,Columns,3,\r\n"));
        // The first mark: top (fx - minx, fy - miny); bottom (maxx + 2 DX - fx, fy - miny), board -0.05..99.95.
        EXPECT_THAT(yy1, HasSubstr(bottom ? "\r\nFiducial,1-X,312.95,1-Y,-2.95,OverallOffsetX,0,OverallOffsetY,0,\r\n"
                                          : "\r\nFiducial,1-X,-2.95,1-Y,-2.95,OverallOffsetX,0,OverallOffsetY,0,\r\n"));
        const std::vector<std::string> components = LinesAfter(dpv, dpvComponents);
        const std::vector<std::string> singleComponents =
            LinesAfter(single[static_cast<std::size_t>(2 + bottom)], dpvComponents);
        ASSERT_FALSE(components.empty());
        // LinesAfter may run on into later tables, so three lines are compared and not the whole
        // rest; both files need at least three.
        EXPECT_EQ(std::vector<std::string>(components.begin(), components.begin() + 3),
                  std::vector<std::string>(singleComponents.begin(), singleComponents.begin() + 3));
        EXPECT_THAT(dpv, HasSubstr("\r\nPANELYPE,1\r\n"));
        EXPECT_THAT(
            dpv, HasSubstr("\r\nTable,No.,ID,IntervalX,IntervalY,NumX,NumY\r\nPanel_Array,0,1,105.00,85.00,3,2\r\n"));
        EXPECT_THAT(dpv, Not(HasSubstr("Panel_Coord")));
        EXPECT_THAT(dpv, HasSubstr("\r\nPcbCalib,0,1,0,0\r\n"));
        // minx + maxx + 2 DX - fx on the bottom: -0.05 + 99.95 + 210 + 3 = 312.9.
        EXPECT_THAT(dpv,
                    HasSubstr(bottom ? "CalibPoint,0,1,312.90,-3.00,Mark1\r\nCalibPoint,1,2,-2.10,167.00,Mark2\r\n"
                                     : "CalibPoint,0,1,-3.00,-3.00,Mark1\r\nCalibPoint,1,2,312.00,167.00,Mark2\r\n"));
        EXPECT_THAT(single[static_cast<std::size_t>(2 + bottom)], HasSubstr("\r\nPANELYPE,0\r\n"));

        const std::string& expanded = every[static_cast<std::size_t>(bottom)];
        EXPECT_THAT(expanded, HasSubstr("\r\nPanelizedPCB,UnitLength,0,UnitWidth,0,Rows,1,Columns,1,\r\n"));
        EXPECT_THAT(every[static_cast<std::size_t>(2 + bottom)], HasSubstr("\r\nPANELYPE,0\r\n"));
        const std::vector<std::string> boardRows = LinesAfter(yy1, yy1Header);
        std::map<std::string, std::string> copies;
        for (const std::string& row : LinesAfter(expanded, yy1Header)) {
            copies[row.substr(0, row.find(','))] = row.substr(row.find(','));
        }
        EXPECT_EQ(copies.size(), 6 * boardRows.size());
        for (const std::string& row : boardRows) {
            const std::string ref = row.substr(0, row.find(','));
            // The bottom turns over about the whole panel, so the rightmost copy of the first row
            // lands where a lone board would. A part at x stands at x + 210 in copy 3, and 99.95 +
            // 210 - (x + 210) = 99.95 - x, the lone board's own value.
            const std::string first = bottom ? ref + "_3" : ref + "_1";
            ASSERT_TRUE(copies.contains(first)) << first;
            EXPECT_EQ(copies.at(first), row.substr(row.find(','))) << first;
        }
    }
}

TEST_F(PanelRun, RefusalsNameTheOptionAndWriteNothing)
{
    // A board that has a real R1_2 beside an R1 (the example has no R1: make both).
    ASSERT_GE(m_design.components.size(), 2u);
    m_design.components[0].refDes = "R1";
    m_design.components[1].refDes = "R1_2";
    const fs::path json = m_dir.Path() / "clash.json";
    std::ofstream(json, std::ios::binary) << WriteJsonDesign(m_design);

    // One board serves all the cases, and each panel here has a copy 2, so R1_2 would clash in all
    // of them. The cases after the first expect a pitch or range message: those faults are
    // reported ahead of the names.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--panel", "2x1", "--panel-pitch", "105,85"},
         "--panel 2x1: copy 2 of R1 would be named R1_2, a designator the board already has"},
        {{"--panel", "3x2", "--panel-pitch", "99.9,85"},
         "--panel-pitch 99.9,85: the pitch across, 99.9 mm, is smaller than the board's width, 100 mm: the copies "
         "would overlap"},
        {{"--panel", "1x2", "--panel-pitch", "1,79.99"},
         "--panel-pitch 1,79.99: the pitch up, 79.99 mm, is smaller than the board's height, 80 mm: the copies "
         "would overlap"},
        {{"--panel", "200x1", "--panel-pitch", "108,85"},
         "--panel 200x1 --panel-pitch 108,85: the panel reaches x = 21591.95 mm, past the 32-bit range of the "
         "design's coordinates (21474.83647 mm)"},
        {{"--panel", "1x300", "--panel-pitch", "108,85"},
         "--panel 1x300 --panel-pitch 108,85: the panel reaches y = 25494.95 mm, past the 32-bit range of the "
         "design's coordinates (21474.83647 mm)"},
    };
    // The messages fix the arithmetic too. In the 1x2 case the 1 mm pitch across passes, there
    // being one column, and the pitch up is refused. For 200x1 the far edge is 99.95 + 199 * 108 =
    // 21591.95 mm; for 1x300 it is 79.95 + 299 * 85 = 25494.95 mm.
    for (const auto& [panelArgs, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = panelArgs;
        const fs::path ins = m_dir.Path() / "refused.INS";
        args.insert(args.end(),
                    {"--output", ins.string(), "--csv", (m_dir.Path() / "refused.csv").string(), json.string()});
        std::ostringstream out;
        std::ostringstream err;
        // A failed run and not a usage error: the arguments read well by themselves, and the
        // refusal needs the loaded board's size and names.
        EXPECT_EQ(RunCli(args, out, err), kCliFailure);
        EXPECT_EQ(err.str(), "tavrel-cli: " + message + "\n");
        EXPECT_FALSE(fs::exists(ins));
        EXPECT_FALSE(fs::exists(m_dir.Path() / "refused.csv"));
    }
    // A 1x1 panel makes R1_1 and R1_2_1: no clash.
    std::ostringstream out;
    std::ostringstream err;
    // A 1 mm pitch passes on a board 100 mm wide, since one column and one row have no neighbour
    // to overlap.
    EXPECT_EQ(RunCli(std::vector<std::string>{"--panel", "1x1", "--panel-pitch", "1,1", "--output",
                                              (m_dir.Path() / "one.INS").string(), json.string()},
                     out, err),
              kCliSuccess)
        << err.str();
}

// Checked on the table itself: a board without extents, so that only the
// table's row count stands in the way.
TEST(PanelTable, MoreRowsThanATableHoldsAreRefusedAndTheTableKept)
{
    ComponentTable table;
    ComponentTable::Row cells(kComponentColumnCount);
    cells[0] = "R1";
    AddPanelPointCells(cells, {0, 0});
    table.SetColumnCount(kPanelRowCellCount);
    table.AppendRowCells(cells);
    Panel panel;
    ASSERT_EQ(ReadPanelSize("50000x50000", panel), "");
    // One count is the smallest pitch there is. The last copy then moves 49999 counts, about half
    // a millimetre, so the coordinate range is not what refuses. The row count is: 50000 * 50000 =
    // 2500000000, a product that is itself too large for 32 signed bits.
    ASSERT_EQ(ReadPanelPitch("0.00001,0.00001", panel), "");
    EXPECT_EQ(ExpandPanelTable(panel, {}, table, UnitsOption::Millimetres, '.'),
              "--panel 50000x50000: 2500000000 copies of the board are more rows than a table holds (2147483646)");
    // The count includes a row that was not appended here, so one part gives 2 and stands at row
    // 1.
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.CellText(1, ComponentColumn::RefDes), "R1");
}

// A recorded board of two listed parts and a mechanical one.
PlacementRecord SmallRecord()
{
    PlacementRecord record;
    record.options.units = UnitsOption::Millimetres;
    record.extents = {{0, 0}, {20 * kMm, 10 * kMm}};
    record.outline.push_back({kItemLine, 100, {0, 0}, {20 * kMm, 0}});
    RecordedPart r1;
    r1.placement = {"R1", "10k", "R_0603", 900, false, true, {5 * kMm, 2 * kMm}};
    r1.measured.refPoint = {5 * kMm, 2 * kMm};
    r1.measured.boxMin = {4 * kMm, 1 * kMm};
    r1.measured.boxMax = {6 * kMm, 3 * kMm};
    r1.pads.push_back({{4 * kMm, 2 * kMm}, 0, 1, 1, 50000, 50000, 0, 0, 0});
    RecordedPart c2 = r1;
    c2.placement.refDes = "C2";
    c2.placement.bottom = true;
    RecordedPart mec = r1;
    mec.placement.refDes = "MEC1";
    mec.placement.listed = false;
    // The order counts: the expanded record keeps these three in front, and the test indexes them
    // there.
    record.parts = {r1, c2, mec};
    return record;
}

TEST(PanelRecord, CopiesMoveOnTheirPointsAndTheBoardComesBackOnce)
{
    Panel panel;
    ASSERT_EQ(ReadPanelSize("2x2", panel), "");
    ASSERT_EQ(ReadPanelPitch("25,12", panel), "");
    ASSERT_EQ(ReadPanelFiducial("-2,-1", panel), "");
    PlacementRecord record = SmallRecord();
    const PlacementRecord board = record;
    ExpandPanelRecord(panel, record);

    // Copy 1 is the board's own three parts, kept in place; copies 2 to 4 add the two listed ones
    // each, 3 + 2 * 3 = 9.
    ASSERT_EQ(record.parts.size(), 3u + 2u * 3u);
    ASSERT_EQ(record.copyMoves.size(), 4u);
    EXPECT_EQ(record.copyMoves[3].x, 25 * kMm);
    EXPECT_EQ(record.copyMoves[3].y, 12 * kMm);
    EXPECT_EQ(record.panelFiducials.size(), 1u);
    EXPECT_EQ(record.parts[0].placement.refDes, "R1_1");
    EXPECT_EQ(record.parts[2].placement.refDes, "MEC1"); // left out: once, with the board
    const RecordedPart& last = record.parts.back();
    EXPECT_EQ(last.placement.refDes, "C2_4");
    EXPECT_EQ(last.copy, 4);
    EXPECT_TRUE(last.pads.empty());
    // The move of copy 4, 25 and 12 mm, is added to the point and to the box alike: 5 + 25 = 30, 2
    // + 12 = 14, 6 + 25 = 31.
    EXPECT_EQ(last.placement.filePoint.x, 30 * kMm);
    EXPECT_EQ(last.placement.filePoint.y, 14 * kMm);
    EXPECT_EQ(last.measured.boxMax.x, 31 * kMm);
    EXPECT_TRUE(last.placement.bottom);
    EXPECT_EQ(record.parts[0].pads.size(), 1u);

    // Undoes the expansion: the numbered names become the board's own again, the further copies
    // drop out, and copy reads 0.
    const std::vector<RecordedPart> once = BoardOnceParts(record);
    ASSERT_EQ(once.size(), board.parts.size());
    for (std::size_t k = 0; k < once.size(); ++k) {
        EXPECT_EQ(once[k].placement.refDes, board.parts[k].placement.refDes);
        EXPECT_EQ(once[k].placement.filePoint.x, board.parts[k].placement.filePoint.x);
        EXPECT_EQ(once[k].copy, 0);
    }

    // The picture: four outlines, one mark, copy 1 labelled in full and the
    // others as points only.
    const std::string svg = BuildPlacementSvg(record);
    EXPECT_THAT(svg, HasSubstr("M0 0L20 0"));
    // The y is negated because SVG counts it downwards; the line runs from 25 to 20 + 25 = 45. The
    // extents box below follows the same way, its height 10 + 12 = 22 giving V-22.
    EXPECT_THAT(svg, HasSubstr("M25 -12L45 -12")); // copy 4's outline, y up
    EXPECT_THAT(svg, HasSubstr("<g id=\"panel\">"));
    EXPECT_THAT(svg, HasSubstr(">R1_1</text>"));
    EXPECT_THAT(svg, ::testing::Not(HasSubstr(">R1_2</text>")));
    EXPECT_THAT(svg, HasSubstr("panel of 4 copies | 1 marks"));
    // The extents box is the file's $BOARD-EXTENT: around every copy, not the board alone.
    EXPECT_THAT(svg, HasSubstr("<path class=\"extents\" d=\"M0 0H45V-22H0z\"/>"));
}

// The machine formats that hold an array get the board once and C, R, DX, DY;
// --panel-expand, or a format without an array, gets every copy and a 1x1
// array. Marks on the bottom turn over about the whole panel.
TEST(PanelArray, BoardOnceOrEveryCopyAndTheMarksOnEachSide)
{
    Panel panel;
    ASSERT_EQ(ReadPanelSize("3x2", panel), "");
    ASSERT_EQ(ReadPanelPitch("105,85", panel), "");
    ASSERT_EQ(ReadPanelFiducial("-3,-2", panel), "");
    const BoardExtents board{{-5000, -5000}, {9995000, 7995000}}; // the example board, mm
    // The second argument says whether the format can hold an array; without one, the copies are
    // listed even though --panel-expand is not set.
    EXPECT_EQ(ListingOf(panel, true), PanelListing::BoardOnce);
    EXPECT_EQ(ListingOf(panel, false), PanelListing::EveryCopy);

    const MachineArray once = MachineArrayOf(panel, board, PanelListing::BoardOnce);
    EXPECT_EQ(once.columns, 3);
    EXPECT_EQ(once.rows, 2);
    EXPECT_EQ(once.pitch.x, 105 * kMm);
    EXPECT_EQ(once.pitch.y, 85 * kMm);
    EXPECT_EQ(once.rowsExtents.maxCorner.x, 9995000);
    EXPECT_EQ(once.panelExtents.maxCorner.x, 9995000 + 2 * 105 * kMm);
    EXPECT_EQ(once.panelExtents.maxCorner.y, 7995000 + 85 * kMm);
    ASSERT_EQ(once.fiducials.size(), 1u);
    // One stored mark gives both sides: the top takes it unchanged, the bottom mirrors x about the
    // panel and keeps y.
    const DbPoint top = FiducialOnSide(once, once.fiducials[0], false);
    const DbPoint bottom = FiducialOnSide(once, once.fiducials[0], true);
    EXPECT_EQ(top.x, -3 * kMm);
    // minx + maxx + (C - 1) * DX - fx = -0.05 + 99.95 + 210 + 3 = 312.9 mm
    EXPECT_EQ(bottom.x, 31290000);
    EXPECT_EQ(bottom.y, -2 * kMm);

    panel.expand = true;
    EXPECT_EQ(ListingOf(panel, true), PanelListing::EveryCopy);
    const MachineArray every = MachineArrayOf(panel, board, PanelListing::EveryCopy);
    EXPECT_EQ(every.columns, 1);
    EXPECT_EQ(every.rows, 1);
    EXPECT_EQ(every.pitch.x, 0);
    // With the copies listed, the rows cover the whole panel, so both boxes end at the same x. The
    // array is now 1 by 1 with no pitch, so a mirror reckoned from those would lose the 210 mm;
    // the mark still has to come to 312.9 mm, as before.
    EXPECT_EQ(every.rowsExtents.maxCorner.x, every.panelExtents.maxCorner.x);
    EXPECT_EQ(FiducialOnSide(every, every.fiducials[0], true).x, 31290000);
}

} // namespace
} // namespace tavrel
