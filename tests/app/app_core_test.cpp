/*
 * Checks the program's core without a real window or editor: start-up, the run that turns a design
 * into a component table and an insertion file, shut-down, and the elapsed-time label. A Design
 * built in memory is served by a DesignLibrary, a RecordingLibrary notes the calls made on it, and
 * a RecordingPort takes the window's place. A port given the recording library puts both into one
 * log, so their order can be compared; given nullptr it logs its own calls alone. A run needs a
 * StartUp that returned Ready, and onProcessEvents lets a test act in the middle of it.
 */
#include "app/app_core.h"
#include "app/elapsed_time.h"
#include "app/status_throttle.h"
#include "base/version_label.h"
#include "design/design_library.h"
#include "output/insertion_file.h"
#include "support/code_page_library.h"
#include "support/recording_port.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "support/numbered.h"
#include "version/version_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using test::DbxOp;
using test::RecordingLibrary;
using test::RecordingPort;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

using Log = std::vector<std::string>;

using test::ReadFile;

// File gives a path inside the folder without creating anything, so a test that needs an existing
// file writes it first.
class TempDir : public test::ScratchDir {
public:
    TempDir() : ScratchDir("tavrel-core") {}
};

// The layer entry and the outline item in Board must carry the same number, or the outline would
// not lie on the layer named BOARD.
constexpr std::int32_t kBoardLayer = 3;

// A component with neither items nor pads, so its location is also the point that the table
// reports for it.
DesignComponent Part(std::string refDes, DbPoint location)
{
    DesignComponent part;
    part.refDes = std::move(refDes);
    part.type = "RES_0805";
    part.pattern = "R0805";
    part.location = location;
    return part;
}

// A board outline of one line from (0, 0) to (1016000, 508000), 0 wide: the board
// extents are its two points, and its walk is three library calls.
Design Board(std::string path, std::vector<DesignComponent> parts = {})
{
    Design design;
    design.path = std::move(path);
    // The second layer is there so that the board layer has to be found by its name and not by
    // being the sole one.
    design.layers = {{kBoardLayer, "BOARD"}, {6, "TOP SILK"}};
    DesignItem outline;
    outline.kind = kItemLine;
    outline.layer = kBoardLayer;
    outline.x2 = 1016000;
    outline.y2 = 508000;
    design.items = {outline};
    design.components = std::move(parts);
    return design;
}

// Every progress update goes to the window, so each step shows in the log.
AppCoreSettings Unthrottled()
{
    AppCoreSettings settings;
    settings.statusInterval = std::chrono::milliseconds(0);
    return settings;
}

// Reads the first column from row 1 on, because row 0 holds the headings: a table without
// components has a RowCount of 1 and gives an empty list here.
std::vector<std::string> RefDesColumn(const ComponentTable& table)
{
    std::vector<std::string> column;
    for (int row = 1; row < table.RowCount(); ++row) {
        column.push_back(table.CellText(row, 0));
    }
    return column;
}

// The texts that start-up sets before it touches the library. They open the log whether start-up
// succeeds or not, so the tests put them in front of the entries they expect.
const Log kStartUpTexts = {
    "Caption(Tavrel)",
    "TitleLabel(Tavrel)",
    // the one label formula (tested on its own) over this build's version
    "VersionLabel(" + VersionLabelText(kVersionInfo.major, kVersionInfo.minor, kVersionInfo.revision) + ")",
    "AboutMenu(&About Tavrel...)",
};

// Takes the head by value, so the shared start-up texts are copied and stay as they are.
Log Joined(Log head, const Log& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---------------------------------------------------------------------------
// Start-up

TEST(StartUp, OpensReadsThePathReopensAndShowsTheWindow)
{
    // The order of these four objects matters: each refers to those above it, and C++ destroys
    // them in reverse, so nothing outlives what it refers to.
    DesignLibrary served(Board("C:\\Designs\\board.pcb"));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());

    EXPECT_EQ(core.StartUp(), StartUpResult::Ready);
    // The design is opened twice: the first opening serves to learn the path, and the design is
    // then closed and opened again before the window shows. The whole log is compared, so an extra
    // or missing call fails as well.
    EXPECT_EQ(port.Log(), Joined(kStartUpTexts, {"TOpenDesign", "TGetDesignInfo", "DesignName(C:\\Designs\\board.pcb)",
                                                 "TCloseDesign", "TOpenDesign", "ShowWindow"}));
    EXPECT_EQ(core.OpenDesignPath(), "C:\\Designs\\board.pcb");
    EXPECT_EQ(core.Phase(), AppPhase::Ready);
    EXPECT_EQ(core.BusyMark(), "");

    // The arguments the editor's library expects.
    const auto& calls = library.CallLog();
    // Stops the test before the indexing below if calls are missing. Index 0 is the first
    // TOpenDesign, index 1 TGetDesignInfo and index 2 TCloseDesign.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].arguments, "0, 16000, \"PCB\"");
    EXPECT_EQ(calls[2].arguments, "\"\"");
}

// The call index counts TOpenDesign calls from 1. In the first row call 1 fails, call 2 is the
// retry and call 3 the usual reopening; in the last row call 1 succeeds, so call 2 is that
// reopening, and its status does not stop the start-up.
TEST(StartUp, RetriesOnceOnServerTerminatedAndNeverMore)
{
    // What every failed start-up in this table ends with: the design is closed even though no
    // opening succeeded, and EndProgram comes last.
    const Log kEnd = {"Timer(off)", "TCloseDesign", "EndProgram"};
    struct Row {
        const char* what;
        std::vector<std::pair<DbxStatus, int>> scripted; // status, call index of TOpenDesign
        StartUpResult result;
        Log log;
    } const rows[] = {
        {"first open 32102, second 0: one close and one reopen, then on as usual",
         {{DbxStatus::ServerTerminated, 1}},
         StartUpResult::Ready,
         {"TOpenDesign", "TCloseDesign", "TOpenDesign", "TGetDesignInfo", "DesignName(C:\\Designs\\board.pcb)",
          "TCloseDesign", "TOpenDesign", "ShowWindow"}},
        {"both opens 32102: one error box, the end, the window never shown",
         {{DbxStatus::ServerTerminated, 1}, {DbxStatus::ServerTerminated, 2}},
         StartUpResult::OpenFailed,
         Joined({"TOpenDesign", "TCloseDesign", "TOpenDesign", "Message(Tavrel|DBX - Server Terminated|)"}, kEnd)},
        {"another failure is not retried",
         {{static_cast<DbxStatus>(32001), 1}},
         StartUpResult::OpenFailed,
         Joined({"TOpenDesign", "Message(Tavrel|DBX - Connection Error|)"}, kEnd)},
        {"32102 on the reopen after the design information is stored, not examined",
         {{DbxStatus::ServerTerminated, 2}},
         StartUpResult::Ready,
         {"TOpenDesign", "TGetDesignInfo", "DesignName(C:\\Designs\\board.pcb)", "TCloseDesign", "TOpenDesign",
          "ShowWindow"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DesignLibrary served(Board("C:\\Designs\\board.pcb"));
        RecordingLibrary library(served);
        // Calls without a scripted status go through to the served design and succeed, so a row
        // lists its failures only.
        for (const auto& [status, callIndex] : row.scripted) {
            library.ScriptStatus(DbxOp::TOpenDesign, status, callIndex);
        }
        RecordingPort port(&library);
        AppCore core(port, library, Unthrottled());

        EXPECT_EQ(core.StartUp(), row.result);
        EXPECT_EQ(port.Log(), Joined(kStartUpTexts, row.log));
    }
}

// Here the library gets a path and not a Design, so the failures come from opening the file itself
// and not from a scripted status.
TEST(StartUp, FailedOpenShowsTheLibrarysReasonAndEnds)
{
    TempDir dir;
    struct Row {
        const char* what;
        // The name of 120 letters alone exceeds the 100-byte field, wherever the scratch folder
        // lies.
        std::string path;
        const char* message;
    } const rows[] = {
        {"a file that does not exist", dir.File("missing.json"), "DBX - Unable to open file"},
        {"a path longer than the record's 100-byte field", dir.File(std::string(120, 'x') + ".json"),
         "DBX - Name Too Long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DesignLibrary served(row.path);
        RecordingLibrary library(served);
        RecordingPort port(&library);
        AppCore core(port, library, Unthrottled());

        EXPECT_EQ(core.StartUp(), StartUpResult::OpenFailed);
        const Log messages = port.Only("Message(");
        ASSERT_EQ(messages.size(), 1u);
        // The three fields are title, text and detail; the detail must be the library's own, which
        // names the file and so tells the user which one failed.
        EXPECT_EQ(messages[0], "Message(Tavrel|" + std::string(row.message) + "|" + library.LastFailureDetail() + ")");
        EXPECT_THAT(library.LastFailureDetail(), HasSubstr(".json"));
        EXPECT_THAT(port.Only("ShowWindow"), IsEmpty());
        EXPECT_EQ(port.Log().back(), "EndProgram");
        EXPECT_EQ(core.Phase(), AppPhase::Ended);
        EXPECT_TRUE(core.Failed());
        // A program that failed to start also refuses a run, so nothing can be written without an
        // open design.
        EXPECT_EQ(core.StartRun().outcome, RunOutcome::NotRun);
    }
}

TEST(StartUp, NoDesignFileShowsTheMessageAndEnds)
{
    // None of these paths has a file name at its end; a backslash and a slash both count as the
    // end of a folder.
    for (const char* path : {"", "C:\\Designs\\", "/home/u/boards/"}) {
        SCOPED_TRACE(std::string("design path \"") + path + "\"");
        DesignLibrary served(Board(path));
        RecordingLibrary library(served);
        RecordingPort port(&library);
        AppCore core(port, library, Unthrottled());

        EXPECT_EQ(core.StartUp(), StartUpResult::NoDesign);
        // The opening itself succeeds here. The missing name shows only after TGetDesignInfo, so
        // the design has to be closed again before the program ends.
        EXPECT_EQ(port.Log(),
                  Joined(kStartUpTexts, {"TOpenDesign", "TGetDesignInfo",
                                         "Message(Tavrel|Please open a .PCB file before starting this program!|)",
                                         "Timer(off)", "TCloseDesign", "EndProgram"}));
        EXPECT_TRUE(core.Failed());
    }
}

// A name without a part before its first dot is a design all the same: it opens,
// and its insertion file is named by the output-name rule.
TEST(StartUp, ANameThatBeginsWithItsDotStillOpens)
{
    TempDir dir;
    // The library is passed without a recorder and the port gets nullptr, since this test looks at
    // results and files and not at the order of calls.
    DesignLibrary library(Board(dir.File(".kicad_pcb"), {Part("R1", {0, 0})}));
    RecordingPort port(nullptr);
    AppCore core(port, library, Unthrottled());

    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    const RunResult run = core.StartRun();
    EXPECT_EQ(run.outcome, RunOutcome::Completed);
    // Nothing stands before the first dot of .kicad_pcb, so the extension alone remains as the
    // name, in the design's own folder.
    EXPECT_EQ(run.outputPath, dir.File(".INS"));
    EXPECT_TRUE(fs::exists(dir.File(".INS")));
}

// A design whose insertion file would be the design itself (named board.INS,
// or an output path that reaches it) is never offered a run: the window says
// so, naming both, and ends; the design stays as it was.
TEST(StartUp, AnInsertionFileThatIsTheDesignIsRefused)
{
    TempDir dir;
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the core looks at the file.
        std::ofstream(dir.File("board.INS")) << "the design";
    }
    // The second path is spelled differently from the design's but leads to the same file, so
    // comparing the two texts would not be enough to notice the clash.
    for (const std::string& output : {std::string(), dir.File("./board.INS")}) {
        SCOPED_TRACE(output);
        DesignLibrary library(Board(dir.File("board.INS"), {Part("R1", {0, 0})}));
        RecordingPort port(nullptr);
        AppCoreSettings settings = Unthrottled();
        settings.outputPath = output;
        AppCore core(port, library, settings);

        EXPECT_EQ(core.StartUp(), StartUpResult::OutputClash);
        EXPECT_THAT(port.Log(), Contains(HasSubstr("Message(Tavrel|The insertion file ")));
        EXPECT_THAT(port.Log(), Contains(HasSubstr("would replace the design " + dir.File("board.INS"))));
        EXPECT_THAT(port.Log(), Not(Contains("ShowWindow")));
        EXPECT_TRUE(core.Failed());
        EXPECT_EQ(core.StartRun().outcome, RunOutcome::NotRun);
        // Checked on disk because a refusal that came after the file had been opened for writing
        // would already have emptied it.
        EXPECT_EQ(ReadFile(dir.File("board.INS")), "the design");
    }
}

// ---------------------------------------------------------------------------
// The run

TEST(StartRun, StepsInOrderFromBusyToDone)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb"), {Part("R1", {508000, 0})}));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    std::string busyMarkDuringRun;
    // Sampled while the run is handling events, the one moment when the test can look in from
    // outside. The mark is a text with three states: empty before the run, True during it and
    // False after it.
    port.onProcessEvents = [&] { busyMarkDuringRun = core.BusyMark(); };
    // Marks the end of the start-up entries, so that LogFrom returns those of the run alone.
    const std::size_t runStart = port.Size();

    const RunResult result = core.StartRun();

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(result.outputPath, dir.File("board.INS"));
    // The order carries the rules: both ways to start are disabled before the first event is
    // handled, so a click cannot begin a second run; the design is closed before the file is
    // written; and the saved text appears only after the writing. The second ProcessEvents belongs
    // to the writing. The six options are enabled again at the end, Start and FileStart are not.
    EXPECT_EQ(port.LogFrom(runStart), (Log{"WindowPointer(11)",
                                           "FramePointer(11)",
                                           "Timer(on)",
                                           "Enabled(Start,0)",
                                           "Enabled(FileStart,0)",
                                           "Enabled(OptGridAbs,0)",
                                           "Enabled(OptGridRel,0)",
                                           "Enabled(OptOrgCent,0)",
                                           "Enabled(OptOrgComp,0)",
                                           "Enabled(OptUnitsMils,0)",
                                           "Enabled(OptUnitsMm,0)",
                                           "Status0(Scanning components...)",
                                           "Status1(Get board extents)",
                                           "TGetLayerByName",
                                           "TGetFirstLayerItem",
                                           "TGetNextLayerItem",
                                           "TGetFirstComponent",
                                           "Status1(Processing R1)",
                                           "TGetFirstCompItem",
                                           "TGetFirstCompPad",
                                           "ProcessEvents",
                                           "TGetNextComponent",
                                           "Repaint",
                                           "TCloseDesign",
                                           "ProcessEvents",
                                           "Status0(" + SavedStatusText(dir.File("board.INS")) + ")",
                                           "Status1(Completed successfully! )",
                                           "Enabled(OptGridAbs,1)",
                                           "Enabled(OptGridRel,1)",
                                           "Enabled(OptOrgCent,1)",
                                           "Enabled(OptOrgComp,1)",
                                           "Enabled(OptUnitsMils,1)",
                                           "Enabled(OptUnitsMm,1)",
                                           "WindowPointer(0)",
                                           "FramePointer(0)",
                                           "Timer(off)",
                                           "Focus(OptGridRel)"}));
    EXPECT_FALSE(core.Failed());
    EXPECT_EQ(busyMarkDuringRun, "True");
    EXPECT_EQ(core.BusyMark(), "False");
    EXPECT_EQ(core.Phase(), AppPhase::Done);
    EXPECT_TRUE(fs::exists(dir.File("board.INS")));

    // One run per program start: Start stays disabled, and neither way in does anything.
    EXPECT_FALSE(port.enabled[static_cast<int>(Control::Start)]);
    EXPECT_FALSE(port.enabled[static_cast<int>(Control::FileStart)]);
    const std::size_t afterRun = port.Size();
    EXPECT_EQ(core.StartRun().outcome, RunOutcome::NotRun);
    // Entry 1 is left out because it is Exit and would end the program.
    core.FileMenu(0);
    core.FileMenu(2);
    EXPECT_EQ(port.Size(), afterRun);
}

// A part counts as mechanical when its stored designator begins with MEC in either case. The test
// looks at the text before it is trimmed, so the one with a leading space is listed, and is shown
// as MEC5 without the space.
TEST(StartRun, ListsAllButMechanicalPartsInDesignatorOrder)
{
    TempDir dir;
    std::vector<DesignComponent> parts;
    for (const char* refDes : {"R10", "MEC1", "MECH2", "mec3", "Mec4", "XMEC1", " MEC5", "U1", "Q", "ME", "R2"}) {
        parts.push_back(Part(refDes, {0, 0}));
    }
    DesignLibrary served(Board(dir.File("board.pcb"), parts));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    // MEC, MECH, mec, Mec skipped; XMEC1 and the one stored with a leading space
    // listed; designators shorter than three characters listed.
    EXPECT_THAT(port.Only("Status1(Processing"),
                ElementsAre("Status1(Processing R10)", "Status1(Processing XMEC1)", "Status1(Processing MEC5)",
                            "Status1(Processing U1)", "Status1(Processing Q)", "Status1(Processing ME)",
                            "Status1(Processing R2)"));
    // The status lines follow the design's order, the table is sorted: numbers compare by value,
    // so R2 precedes R10, and the shorter ME precedes MEC5.
    EXPECT_THAT(RefDesColumn(core.Table()), ElementsAre("ME", "MEC5", "Q", "R2", "R10", "U1", "XMEC1"));
    // Every component is walked, the skipped ones included.
    EXPECT_EQ(port.Only("TGetNextComponent").size(), parts.size());
    // Eleven parts less the four mechanical ones leaves seven; a skipped part is not measured.
    EXPECT_EQ(port.Only("TGetFirstCompPad").size(), 7u);
}

// One mil is 2540 units and one millimetre 100000. Relative x is 508000 - 254000 = 254000, which
// is 100.00 mils or 2.54 mm; relative y is 0 + 127000, which is 50.00 mils or 1.27 mm. Absolute x
// is 508000, so 200.00 mils or 5.08 mm. The extents move by the same origin but stay in design
// units.
TEST(StartRun, RowCellsAndOriginOffsetForEachGridAndUnit)
{
    // The design's origin at (254000, -127000); R1's reference point (its location:
    // no items, no pads) at (508000, 0); the board from (0, 0) to (1016000, 508000).
    struct Row {
        const char* what;
        GridOption grid;
        UnitsOption units;
        const char* x;
        const char* y;
        BoardExtents extents;
    } const rows[] = {
        {"relative mils",
         GridOption::Relative,
         UnitsOption::Mils,
         "100.00",
         "50.00",
         {{-254000, 127000}, {762000, 635000}}},
        {"absolute mils", GridOption::Absolute, UnitsOption::Mils, "200.00", "0.00", {{0, 0}, {1016000, 508000}}},
        {"relative mm",
         GridOption::Relative,
         UnitsOption::Millimetres,
         "2.54",
         "1.27",
         {{-254000, 127000}, {762000, 635000}}},
        {"absolute mm", GridOption::Absolute, UnitsOption::Millimetres, "5.08", "0.00", {{0, 0}, {1016000, 508000}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        DesignComponent r1 = Part("R1", {508000, 0});
        // Tenths of a degree: 900 shows as 90, padded to three characters in its cell.
        r1.rotation = 900;
        r1.flipped = 1;
        Design design = Board(dir.File("board.pcb"), {r1});
        // The negative y makes a wrong sign visible: subtracting the origin has to add 127000 to
        // every y.
        design.origin = {254000, -127000};
        DesignLibrary served(design);
        RecordingLibrary library(served);
        RecordingPort port(&library);
        port.options.grid = row.grid;
        port.options.units = row.units;
        AppCore core(port, library, Unthrottled());
        ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

        ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

        const ComponentTable& table = core.Table();
        // The heading row and R1; the cells below are read from row 1.
        ASSERT_EQ(table.RowCount(), 2);
        std::vector<std::string> cells;
        for (int column = 0; column < 8; ++column) {
            cells.push_back(table.CellText(1, column));
        }
        // No pads: surface-mount; flipped 1: bottom side, Top Flag 0.
        EXPECT_THAT(cells, ElementsAre("R1", "RES_0805", row.x, row.y, " 90", "-1", "0", "R0805"));
        EXPECT_EQ(core.Extents().minCorner.x, row.extents.minCorner.x);
        EXPECT_EQ(core.Extents().minCorner.y, row.extents.minCorner.y);
        EXPECT_EQ(core.Extents().maxCorner.x, row.extents.maxCorner.x);
        EXPECT_EQ(core.Extents().maxCorner.y, row.extents.maxCorner.y);
    }
}

// The pads lie at x 450000 and 566000. Their middle is 508000, which is 200.00 mils, while pin 1
// alone gives 450000 / 2540 = 177.17. The same choice also decides the column name in the file.
TEST(StartRun, PinOneChoiceReachesTheGeometryAndTheFile)
{
    TempDir dir;
    Design design = Board(dir.File("board.pcb"));
    design.padStyles = {{1, "P:EX60Y60", {{1, 2, 0, 152400, 152400}}}};
    DesignComponent r1 = Part("R1", {508000, 0});
    // The last number is the pin: the pad at 450000 is pin 1. Both pads use style 1 and are
    // equally wide, so the centre of their outlines is also 508000.
    r1.pads = {{1, {450000, 0}, 0, 1}, {1, {566000, 0}, 0, 2}};
    design.components = {r1};
    for (const OriginOption origin : {OriginOption::Centroid, OriginOption::Pin1}) {
        const bool centroid = origin == OriginOption::Centroid;
        SCOPED_TRACE(centroid ? "centroid" : "pin 1");
        DesignLibrary served(design);
        RecordingLibrary library(served);
        RecordingPort port(&library);
        // Absolute, so that the expected x depends on the pads alone and not on the design's
        // origin.
        port.options.grid = GridOption::Absolute;
        port.options.origin = origin;
        AppCore core(port, library, Unthrottled());
        ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
        ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

        EXPECT_EQ(core.Table().CellText(1, 2), centroid ? "200.00" : "177.17");
        // Both passes write the same board.INS, so the second one also shows that a run replaces
        // the file of an earlier one.
        EXPECT_THAT(ReadFile(dir.File("board.INS")), HasSubstr(centroid ? "CENTX" : "PIN1X"));
        // The item walk belongs to Centroid mode only.
        EXPECT_EQ(port.Only("TGetFirstCompItem").size(), centroid ? 1u : 0u);
    }
}

TEST(StartRun, DesignWithoutComponentsStillWritesTheFile)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb")));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    // Only the heading row is left.
    EXPECT_EQ(core.Table().RowCount(), 1);
    EXPECT_THAT(port.Only("Status1(Processing"), IsEmpty());
    EXPECT_EQ(port.statusLine[1], "Completed successfully! ");
    // With nothing to list, the section marks follow one another directly, with CR LF line ends,
    // from $TARGET to $END.
    EXPECT_THAT(ReadFile(dir.File("board.INS")),
                HasSubstr("$TARGET\r\n$THROUGH-TOP\r\n$THROUGH-BOTTOM\r\n$SMT-TOP\r\n$SMT-BOTTOM\r\n$END\r\n"));
}

TEST(StartRun, MissingBoardLayerShowsTheErrorAndGoesOn)
{
    TempDir dir;
    Design design = Board(dir.File("board.pcb"), {Part("R1", {0, 0})});
    design.layers = {{6, "TOP SILK"}};
    // The outline lies on the layer that was just taken away, so it goes too.
    design.items.clear();
    DesignLibrary served(design);
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    // One message for the failed lookup, after which the run goes on to list R1 and to complete.
    EXPECT_THAT(port.Only("Message("), ElementsAre("Message(Tavrel|DBX - Layer Not Found|)"));
    EXPECT_EQ(core.Table().RowCount(), 2);
    EXPECT_EQ(port.statusLine[1], "Completed successfully! ");
}

TEST(StartRun, FailedWriteIsReportedAndNotCalledASuccess)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb"), {Part("R1", {0, 0})}));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCoreSettings settings = Unthrottled();
    // The folder is missing, so the file cannot be created; start-up does not object to such a
    // path, and the failure comes out in the run.
    settings.outputPath = dir.File("no-such-folder/board.INS");
    AppCore core(port, library, settings);
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    const RunResult result = core.StartRun();

    EXPECT_EQ(result.outcome, RunOutcome::WriteFailed);
    EXPECT_THAT(result.error, HasSubstr(settings.outputPath));
    const Log messages = port.Only("Message(");
    // One message and not two, so the reason and the path must both stand in it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("The insertion file " + settings.outputPath + " could not be written."));
    EXPECT_THAT(messages[0], HasSubstr(result.error));
    EXPECT_THAT(port.Only("Status1(Completed"), IsEmpty());
    EXPECT_THAT(port.Only("Status0(File saved"), IsEmpty());
    EXPECT_EQ(port.statusLine[0], "File not saved: " + settings.outputPath);
    EXPECT_EQ(port.statusLine[1], kRunFailedStatus);
    // The run still ends in the done state, and the program in a failure.
    EXPECT_EQ(port.Log().back(), "Focus(OptGridRel)");
    // The failure takes the same way out as a success: the timer stops once, the options are
    // enabled again and the busy mark falls. Without that the window would look busy for ever.
    EXPECT_EQ(port.Only("Timer(off)").size(), 1u);
    EXPECT_TRUE(core.Failed());
    EXPECT_EQ(core.BusyMark(), "False");
    EXPECT_TRUE(port.enabled[static_cast<int>(Control::OptUnitsMm)]);
}

// Each row's clock moves by a fixed step per reading, and a line is due 40 ms after the last one
// that was due. With 20 ms steps R1, R3 and R5 are due; R2, R4 and R6 are not, but the last line
// held back is still shown at the end, hence R6.
TEST(StartRun, ThrottledProgressKeepsTheFirstAndTheLastComponent)
{
    TempDir dir;
    std::vector<DesignComponent> parts;
    for (int i = 1; i <= 6; ++i) {
        parts.push_back(Part("R" + std::to_string(i), {0, 0}));
    }
    parts.push_back(Part("MEC1", {0, 0})); // the last listed one is R6
    struct Row {
        const char* what;
        std::chrono::milliseconds step; // how far the clock moves per reading
        Log processing;
        // Skipped MEC1 counts here too. At 20 ms the first, third, fifth and seventh components
        // are due, which makes four; at 40 ms all seven are, and one more comes from the writing.
        std::size_t processEvents;
    } const rows[] = {
        {"a clock that stands still: the first line, then the last one at the end",
         std::chrono::milliseconds(0),
         {"Status1(Processing R1)", "Status1(Processing R6)"},
         1},
        {"a reading every 20 ms: every other component",
         std::chrono::milliseconds(20),
         {"Status1(Processing R1)", "Status1(Processing R3)", "Status1(Processing R5)", "Status1(Processing R6)"},
         4},
        {"a reading every 40 ms: every component",
         std::chrono::milliseconds(40),
         {"Status1(Processing R1)", "Status1(Processing R2)", "Status1(Processing R3)", "Status1(Processing R4)",
          "Status1(Processing R5)", "Status1(Processing R6)"},
         8}, // and once while the file is written
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DesignLibrary served(Board(dir.File("board.pcb"), parts));
        RecordingLibrary library(served);
        RecordingPort port(&library);
        AppCoreSettings settings;
        settings.statusInterval = std::chrono::milliseconds(40);
        auto now = std::chrono::steady_clock::time_point{};
        // Moves the clock with each reading, so the outcome depends on how often the core asks and
        // not on the speed of the machine.
        settings.steadyClock = [&now, step = row.step] { return now += step; };
        AppCore core(port, library, settings);
        ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

        ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

        EXPECT_EQ(port.Only("Status1(Processing"), row.processing);
        EXPECT_EQ(port.Only("ProcessEvents").size(), row.processEvents);
        EXPECT_EQ(core.Table().RowCount(), 7);
    }
}

// ---------------------------------------------------------------------------
// The editor's library writes its texts in the system code page, ours in
// UTF-8: the core reads both into the same UTF-8 texts (the table, the path,
// the status line), and the insertion file gets the code page's bytes.
TEST(StartRun, CodePageAndUtf8RecordsGiveTheSameTextsAndFile)
{
    TempDir dir;
    const std::string folder = dir.File("caf\xC3\xA9");
    // The folder must exist, because the insertion file is written next to the design.
    fs::create_directory(folder);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 1
    // would become part of the escape. The F, the 5 and the c in the texts below are split off for
    // the same reason.
    Design design = Board(folder + "/board.pcb", {Part("R\xC3\xA9"
                                                       "1",
                                                       {0, 0})});
    design.components[0].type = "10\xC2\xB5"
                                "F \xC2\xB1"
                                "5%";
    design.components[0].pattern = "D\xC3\xA9"
                                   "cal 90\xC2\xB0";
    std::string files[2];
    for (const bool codePage : {false, true}) {
        SCOPED_TRACE(codePage ? "code page records" : "UTF-8 records");
        DesignLibrary ours(design);
        test::CodePageLibrary editors(ours);
        // Both sides of the conditional need one common type, hence the cast to the base class.
        DbxService& library = codePage ? static_cast<DbxService&>(editors) : ours;
        RecordingPort port(nullptr);
        AppCoreSettings settings = Unthrottled();
        // A fixed time for both passes, so that the two files cannot differ merely by when they
        // were written.
        settings.wallClock = [] { return std::tm{}; };
        AppCore core(port, library, settings);
        ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
        ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);
        EXPECT_EQ(core.OpenDesignPath(), folder + "/board.pcb");
        // The same UTF-8 text is expected in both passes, whichever encoding the records came in.
        EXPECT_EQ(core.Table().CellText(1, 0), design.components[0].refDes);
        EXPECT_EQ(core.Table().CellText(1, 1), design.components[0].type);
        EXPECT_EQ(core.Table().CellText(1, 7), design.components[0].pattern);
        EXPECT_THAT(port.Only("Status1(Processing"),
                    ElementsAre("Status1(Processing " + design.components[0].refDes + ")"));
        files[codePage ? 1 : 0] = ReadFile(folder + "/board.INS");
    }
    // Byte for byte the same file, whichever encoding the library used. The checks below then pin
    // the encoding itself, since two equally wrong files would also be equal.
    EXPECT_EQ(files[0], files[1]);
    // In UTF-8 the micro sign is the two bytes C2 B5; in the file the single byte B5 remains, and
    // B1 stands for the plus-minus sign.
    EXPECT_THAT(files[1], HasSubstr("10\xB5"
                                    "F \xB1"
                                    "5%"));
    EXPECT_THAT(files[1], HasSubstr("D\xE9"
                                    "cal 90\xB0"));
    EXPECT_THAT(files[1], HasSubstr("R\xE9"
                                    "1 "));
    EXPECT_THAT(files[1], HasSubstr("caf\xE9/board.pcb"));
}

// Shut-down

TEST(ShutDown, ClosesTheDesignFirstAndThenNothingMoreHappens)
{
    DesignLibrary served(Board("C:\\Designs\\board.pcb"));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    // Taken after start-up, so that the entries compared below are those of the Exit alone.
    const std::size_t start = port.Size();

    core.FileMenu(1);

    EXPECT_EQ(port.LogFrom(start), (Log{"Timer(off)", "TCloseDesign", "EndProgram"}));
    // Asked of the served library itself: the close really arrived there and was not merely
    // logged.
    EXPECT_FALSE(served.IsOpen());
    EXPECT_EQ(core.Phase(), AppPhase::Ended);
    const std::size_t ended = port.Size();
    // Events can still arrive once the program has ended. Each of these calls must leave the log
    // as it is; a second ShutDown, above all, must not close the design or end the program again.
    core.ShutDown(); // the window's destroy event after Exit
    core.TimerTick();
    core.MouseMovedOverWindow();
    EXPECT_EQ(core.StartRun().outcome, RunOutcome::NotRun);
    EXPECT_EQ(port.Size(), ended);
}

TEST(ShutDown, MidRunStopsAtOnceAndWritesNothing)
{
    TempDir dir;
    const std::string output = dir.File("board.INS");
    {
        // Binary mode keeps the line end exactly as written, so the later comparison is one of
        // bytes.
        std::ofstream previous(output, std::ios::binary);
        previous << "the previous run's file\r\n";
    }
    DesignLibrary served(Board(dir.File("board.pcb"), {Part("R1", {0, 0}), Part("R2", {0, 0}), Part("R3", {0, 0})}));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    int components = 0;
    // The hook is called from inside StartRun, so ShutDown runs while the run is still on the
    // stack; the run has to notice this when the hook returns. The second call comes after R2 was
    // measured and before R3 is fetched.
    port.onProcessEvents = [&] {
        if (++components == 2) {
            core.ShutDown(); // Exit clicked while R2 was measured
        }
    };

    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Ended);

    const Log log = port.Log();
    ASSERT_GE(log.size(), 4u);
    // EndProgram is the very last entry: after it there is no further library call, no status text
    // and no control enabled again.
    EXPECT_THAT(Log(log.end() - 4, log.end()),
                ElementsAre("ProcessEvents", "Timer(off)", "TCloseDesign", "EndProgram"));
    EXPECT_THAT(port.Only("Status1(Processing"), ElementsAre("Status1(Processing R1)", "Status1(Processing R2)"));
    EXPECT_EQ(ReadFile(output), "the previous run's file\r\n");
    // The design exists in memory only, so the earlier board.INS is the one entry allowed in the
    // folder; a temporary left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(output).parent_path()), fs::directory_iterator{}), 1);
}

// Ordering and writing the table of a large board, the window goes on handling
// its events: Exit ends the run at any moment of them, with nothing replaced and
// no temporary left, and a run left alone sees its timer ticks there.
class LargeRun : public ::testing::Test {
protected:
    static constexpr int kParts = 20000; // the file is 2.3 MB: three pieces to write

    // The stages in the order in which a run passes through them. The trace text prints them as
    // numbers, so Order is 1, Build 2 and Write 3.
    enum class Stage { Walk, Order, Build, Write };

    // A fresh library and an insertion file of an earlier run.
    void Prepare()
    {
        std::vector<DesignComponent> parts;
        for (int i = kParts; i >= 1; --i) {
            parts.push_back(Part(test::Numbered("R", i), {i * 2540, 0})); // the reverse of the file's order
        }
        // Replaces the library of an earlier pass, so no core that refers to the old one may still
        // be alive. In the loop below the core is local to its pass and already gone.
        m_library = std::make_unique<DesignLibrary>(Board(m_dir.File("board.pcb"), std::move(parts)));
        std::ofstream(m_dir.File("board.INS"), std::ios::binary) << kPrevious;
    }

    // Looks for the marker in the file names, because the temporary's full name is not known here.
    bool TemporaryExists() const
    {
        for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
            if (entry.path().filename().string().find(kTemporaryMarker) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Where the run stands at its count-th ProcessEvents: the walk gives one per
    // component; the design stays open while the table is ordered.
    Stage StageAt(int count) const
    {
        // Relies on the caller counting each event once and on unthrottled settings: events 1 to
        // 20000 belong to the walk. After that the state tells the stage: design open means
        // ordering, closed without a temporary means building the text, closed with one means
        // writing.
        if (count <= kParts) {
            return Stage::Walk;
        }
        if (m_library->IsOpen()) {
            return Stage::Order;
        }
        return TemporaryExists() ? Stage::Write : Stage::Build;
    }

    const std::string kPrevious = "the previous run's file\r\n";
    TempDir m_dir;
    std::unique_ptr<DesignLibrary> m_library;
};

TEST_F(LargeRun, ExitWhileOrderingOrWritingEndsAtOnceAndKeepsTheOldFile)
{
    for (const Stage exitAt : {Stage::Order, Stage::Build, Stage::Write}) {
        SCOPED_TRACE("Exit at stage " + std::to_string(static_cast<int>(exitAt)));
        // Needed in every pass: the run before has ended its design, and the old file must be in
        // place for the comparison.
        Prepare();
        RecordingPort port(nullptr);
        AppCore core(port, *m_library, Unthrottled());
        ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
        int count = 0;
        bool exited = false;
        port.onProcessEvents = [&] {
            // The flag is tested first, so after the exit the counter stands still and ShutDown is
            // not called again.
            if (!exited && StageAt(++count) == exitAt) {
                exited = true;
                core.ShutDown();
            }
        };

        EXPECT_EQ(core.StartRun().outcome, RunOutcome::Ended);

        EXPECT_TRUE(exited);
        const Log log = port.Log();
        ASSERT_GE(log.size(), 3u);
        // TCloseDesign is absent because this port does not log library calls; IsOpen below checks
        // the closing in its place.
        EXPECT_THAT(Log(log.end() - 3, log.end()), ElementsAre("ProcessEvents", "Timer(off)", "EndProgram"));
        // This prefix covers both outcomes, File saved and File not saved: a run that the user
        // ended reports neither.
        EXPECT_THAT(port.Only("Status0(File"), IsEmpty());
        EXPECT_THAT(port.Only("Message("), IsEmpty());
        EXPECT_FALSE(m_library->IsOpen());
        EXPECT_EQ(ReadFile(m_dir.File("board.INS")), kPrevious);
        EXPECT_FALSE(TemporaryExists());
        EXPECT_FALSE(core.Failed()) << "the user ended it: no failure";
    }
}

TEST_F(LargeRun, TimerTicksAreHandledWhileOrderingAndWriting)
{
    Prepare();
    RecordingPort port(nullptr);
    AppCore core(port, *m_library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    int count = 0;
    std::vector<Stage> ticked;
    port.onProcessEvents = [&] {
        const Stage stage = StageAt(++count);
        // Ticks at the first event of each stage after the walk. A stage that handled no events
        // would be missing from the list, and a return to an earlier one would appear twice.
        if (stage != Stage::Walk && (ticked.empty() || ticked.back() != stage)) {
            ticked.push_back(stage);
            core.TimerTick();
        }
    };

    ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    EXPECT_THAT(ticked, ElementsAre(Stage::Order, Stage::Build, Stage::Write));
    // Each tick adds one second and shows it at once, so three stages give the seconds 1 to 3.
    EXPECT_THAT(port.Only("TimeLabel("),
                ElementsAre("TimeLabel(Elapsed Time: 0:00:01)", "TimeLabel(Elapsed Time: 0:00:02)",
                            "TimeLabel(Elapsed Time: 0:00:03)"));
    // The parts were handed over from the highest number down, so R1 in the first row shows that
    // the ordering was really carried out.
    EXPECT_EQ(core.Table().CellText(1, 0), "R1");
    EXPECT_FALSE(TemporaryExists());
}

// ---------------------------------------------------------------------------
// Busy state as the window's events see it

TEST(MouseMoves, SetThePointerOnlyWhileBusy)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb"), {Part("R1", {0, 0})}));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);

    std::size_t mark = port.Size();
    core.MouseMovedOverWindow();
    core.MouseMovedOverExit();
    EXPECT_EQ(port.Size(), mark) << "idle: the pointer is left alone";

    Log duringRun;
    // Overwritten at every event, so what is compared is the last one, which falls in the writing
    // of the file.
    port.onProcessEvents = [&] {
        const std::size_t from = port.Size();
        core.MouseMovedOverWindow();
        core.MouseMovedOverExit();
        duringRun = port.LogFrom(from);
    };
    ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);
    // While busy, the window shows pointer 11, but over Exit it is 0, since that button can still
    // be used during a run.
    EXPECT_THAT(duringRun, ElementsAre("WindowPointer(11)", "WindowPointer(0)"));

    mark = port.Size();
    core.MouseMovedOverWindow();
    core.MouseMovedOverExit();
    EXPECT_EQ(port.Size(), mark) << "done: the busy mark is False";
}

// ---------------------------------------------------------------------------
// The elapsed-time label

TEST(ElapsedTimeText, HoursMinutesSecondsWithTheRegionalSeparator)
{
    // Hours are neither padded nor wrapped at a day, so 360000 seconds read 100:00:00; minutes and
    // seconds have two digits. For 32767, nine hours take 32400 and the remaining 367 seconds are
    // 6:07. A negative count is shown as zero.
    struct Row {
        std::int64_t seconds;
        char separator;
        const char* expected;
    } const rows[] = {
        {0, ':', "Elapsed Time: 0:00:00"},        {1, ':', "Elapsed Time: 0:00:01"},
        {61, ':', "Elapsed Time: 0:01:01"},       {3600, ':', "Elapsed Time: 1:00:00"},
        {32767, ':', "Elapsed Time: 9:06:07"}, // the last value of a 16-bit count
        {32768, ':', "Elapsed Time: 9:06:08"},    {86399, ':', "Elapsed Time: 23:59:59"},
        {360000, ':', "Elapsed Time: 100:00:00"}, {3723, '.', "Elapsed Time: 1.02.03"},
        {-1, ':', "Elapsed Time: 0:00:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(ElapsedTimeText(row.seconds, row.separator), row.expected);
    }
}

TEST(TimerTick, CountsOnPastTheSixteenBitLimitAndAcrossTheRun)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb")));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCoreSettings settings = Unthrottled();
    // Differs from the usual colon, so the label shows that the regional setting reaches it.
    settings.regional.timeSeparator = '.';
    AppCore core(port, library, settings);
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    core.TimerTick();
    EXPECT_EQ(port.timeLabel, "Elapsed Time: 0.00.01");
    // Goes up to the largest signed 16-bit value through real ticks, so the step to 32768 is made
    // by the counter itself; in 16 bits it would turn negative.
    while (core.ElapsedSeconds() < 32767) {
        core.TimerTick();
    }
    EXPECT_EQ(port.timeLabel, "Elapsed Time: 9.06.07");
    core.TimerTick();
    EXPECT_EQ(port.timeLabel, "Elapsed Time: 9.06.08");
    EXPECT_EQ(core.ElapsedSeconds(), 32768);
}

TEST(TimerTick, FirstTickAfterTheRunBeginsReadsOneSecond)
{
    TempDir dir;
    DesignLibrary served(Board(dir.File("board.pcb"), {Part("R1", {0, 0})}));
    RecordingLibrary library(served);
    RecordingPort port(&library);
    AppCore core(port, library, Unthrottled());
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    bool ticked = false;
    port.onProcessEvents = [&] {
        // exchange returns the old value, so the tick happens at the first event only; the run
        // handles events again while writing and would otherwise count a second one.
        if (!std::exchange(ticked, true)) {
            core.TimerTick();
        }
    };

    ASSERT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    EXPECT_THAT(port.Only("TimeLabel("), ElementsAre("TimeLabel(Elapsed Time: 0:00:01)"));
}

// ---------------------------------------------------------------------------
// Helpers

TEST(StatusThrottle, DueOncePerInterval)
{
    auto now = std::chrono::steady_clock::time_point{};
    StatusThrottle throttle(std::chrono::milliseconds(40), [&now] { return now; });
    std::vector<bool> due;
    // The interval runs from the last reading that was due: 39 is too early after 0, 40 is due, 79
    // is 39 later and too early, 80 is due. The first reading is due at once, and the long gap up
    // to 200 gives one update, not several to catch up.
    for (const int ms : {0, 10, 39, 40, 79, 80, 200}) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
        due.push_back(throttle.Due());
    }
    EXPECT_THAT(due, ElementsAre(true, false, false, true, false, true, true));

    // An interval of zero is due at every reading, even twice at the same instant; the tests that
    // compare whole logs depend on this.
    StatusThrottle off(std::chrono::milliseconds(0), [&now] { return now; });
    EXPECT_TRUE(off.Due());
    EXPECT_TRUE(off.Due());
}

} // namespace
} // namespace tavrel
