// The component walk split over walk views: the same table and file as the
// walk on one thread, the window's progress and Exit kept, a failing view
// ending the walk where the one thread's walk would end, and a library
// without views walked exactly as before.

#include "app/app_core.h"
#include "design/design_library.h"
#include "support/edge_designs.h"
#include "support/read_file.h"
#include "support/recording_library.h"
#include "support/recording_port.h"
#include "support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

using test::DbxOp;
using test::RecordingLibrary;
using test::RecordingPort;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

// Every operation handed on to Target(): the base of the wrappers below.
class ForwardingService : public DbxService {
public:
    DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* type, DbxContext& ctx) override
    {
        return Target().TOpenDesign(mode, version, type, ctx);
    }
    DbxStatus TCloseDesign(DbxContext& ctx, const char* text) override { return Target().TCloseDesign(ctx, text); }
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) override
    {
        return Target().TGetDesignInfo(ctx, info);
    }
    DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& c) override
    {
        return Target().TGetFirstComponent(ctx, c);
    }
    DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& c) override
    {
        return Target().TGetNextComponent(ctx, c);
    }
    DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer) override
    {
        return Target().TGetLayerByName(ctx, name, layer);
    }
    DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item) override
    {
        return Target().TGetFirstLayerItem(ctx, layerId, item);
    }
    DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item) override
    {
        return Target().TGetNextLayerItem(ctx, item);
    }
    DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item) override
    {
        return Target().TGetFirstCompItem(ctx, refDes, item);
    }
    DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item) override
    {
        return Target().TGetNextCompItem(ctx, item);
    }
    DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer) override
    {
        return Target().TGetLayerById(ctx, layerId, layer);
    }
    DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad) override
    {
        return Target().TGetFirstCompPad(ctx, refDes, pad);
    }
    DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) override { return Target().TGetNextCompPad(ctx, pad); }
    DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t id, PadStyleRecord& style) override
    {
        return Target().TGetPadStyle(ctx, id, style);
    }
    DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t id, std::int32_t layer, PadShapeRecord& shape) override
    {
        return Target().TGetPadShapeByLayer(ctx, id, layer, shape);
    }

protected:
    virtual DbxService& Target() = 0;
};

// A view with scripted statuses: the library's view inside a recording wrapper.
class ScriptedView final : public ForwardingService {
public:
    explicit ScriptedView(std::unique_ptr<DbxService> view) : m_view(std::move(view)), m_recording(*m_view) {}
    RecordingLibrary& Recording() { return m_recording; }

private:
    DbxService& Target() override { return m_recording; }
    std::unique_ptr<DbxService> m_view;
    RecordingLibrary m_recording;
};

// Our library, its views offered on, each view scripted as the test asks; the
// library's own calls are recorded.
class ViewOffering final : public ForwardingService, public DbxWalkViews {
public:
    struct ViewScript {
        std::size_t view; // the view's place, in the order opened
        DbxOp op;
        DbxStatus status;
        int callIndex;
    };

    explicit ViewOffering(Design design) : m_library(std::move(design)), m_recording(m_library) {}

    DbxWalkViews* WalkViews() override { return this; }
    std::size_t ComponentCount(const DbxContext& ctx) override { return m_library.WalkViews()->ComponentCount(ctx); }
    std::unique_ptr<DbxService> OpenView(const DbxContext& ctx, std::size_t first, std::size_t last) override
    {
        auto view = std::make_unique<ScriptedView>(m_library.WalkViews()->OpenView(ctx, first, last));
        for (const ViewScript& script : scripts) {
            if (script.view == opened) {
                view->Recording().ScriptStatus(script.op, script.status, script.callIndex);
            }
        }
        ++opened;
        return view;
    }

    RecordingLibrary& Recording() { return m_recording; }
    std::vector<ViewScript> scripts;
    std::size_t opened = 0;

private:
    DbxService& Target() override { return m_recording; }
    DesignLibrary m_library;
    RecordingLibrary m_recording;
};

class SplitWalk : public ::testing::Test {
protected:
    test::ScratchDir m_dir{"tavrel-split-walk"};

    std::string DesignPath() const { return (m_dir.Path() / "board.pcb").string(); }
    std::string OutputPath() const { return (m_dir.Path() / "board.INS").string(); }

    Design WithPath(Design design) const
    {
        design.path = DesignPath();
        return design;
    }

    AppCoreSettings Settings(unsigned walkThreads) const
    {
        AppCoreSettings settings;
        settings.outputPath = OutputPath();
        settings.walkThreads = walkThreads;
        settings.wallClock = [] { return std::tm{}; };
        return settings;
    }

    struct Ran {
        RunOutcome outcome;
        std::string error;
        std::vector<std::vector<std::string>> table;
        std::string file;
        std::vector<std::string> log;
    };

    // One whole run; the file is removed after it is read.
    Ran Run(DbxService& library, RecordingLibrary* recorded, AppCoreSettings settings, RunOptions options = {})
    {
        RecordingPort port(recorded);
        port.options = options;
        AppCore core(port, library, std::move(settings));
        EXPECT_EQ(core.StartUp(), StartUpResult::Ready);
        const RunResult result = core.StartRun();
        Ran ran{result.outcome, result.error, {}, {}, {}};
        for (int row = 0; row < core.Table().RowCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < kComponentColumnCount; ++column) {
                cells.push_back(core.Table().CellText(row, column));
            }
            ran.table.push_back(std::move(cells));
        }
        if (fs::exists(OutputPath())) {
            ran.file = test::ReadFile(OutputPath());
            fs::remove(OutputPath());
        }
        ran.log = port.Log();
        return ran;
    }

    Ran RunOnOurLibrary(const Design& design, unsigned walkThreads, RunOptions options = {})
    {
        DesignLibrary library(WithPath(design));
        return Run(library, nullptr, Settings(walkThreads), options);
    }
};

// Mechanical parts at the start, in the middle and at the end of the walk, in
// every spelling that counts as one or does not.
Design MechanicalPartsDesign()
{
    Design design = test::RowsDesign(10);
    for (const auto& [index, refDes] : {std::pair{0, "MEC1"}, std::pair{3, "mec2"}, std::pair{4, " MEC3"},
                                        std::pair{6, "MECH4"}, std::pair{9, "Mec5"}}) {
        design.components[static_cast<std::size_t>(index)].refDes = refDes;
    }
    return design;
}

// Parts of several sizes, some through-hole and some on the bottom, with
// outline items, in an order unrelated to their designators.
Design MixedDesign(int count)
{
    Design design;
    design.layers = {{3, "BOARD"}, {6, "TOP SILK"}, {7, "BOT SILK"}, {10, "F.Fab"}};
    design.items = {{kItemLine, 3, 0, 0, 0, 0, count * 254000, 2540000}};
    design.padStyles = {
        {1, "P:RECT", {{1, kShapeRectangle, 0, 50000, 30000}}},
        {2, "P:ROUND", {{1, kShapeEllipse, 40000, 80000, 80000}, {2, kShapeEllipse, 40000, 80000, 80000}}},
        {3, "P:FIDUCIAL", {{1, kShapeEllipse, 0, 100000, 100000}}}};
    for (int i = 0; i < count; ++i) {
        DesignComponent part;
        part.refDes = (i % 3 == 0 ? "U" : "R") + std::to_string((i * 7919) % (count + 13) + 1);
        part.type = "TYPE" + std::to_string(i % 5);
        part.pattern = "PATTERN_NAME_LONGER_THAN_A_SHORT_STRING_" + std::to_string(i % 4);
        part.location = {i * 254000, (i % 11) * 127000 - 500000};
        part.rotation = (i * 450) % 3600;
        part.flipped = i % 4 == 0 ? 1 : 0;
        const int pads = 1 + i % 6;
        for (int p = 0; p < pads; ++p) {
            const std::int32_t style = i % 7 == 0 ? 3 : (i % 2 == 0 ? 1 : 2);
            part.pads.push_back({style, {part.location.x + p * 50000, part.location.y}, (p * 900) % 3600, p + 1});
        }
        part.items.push_back({kItemLine, i % 2 == 0 ? 6 : 10, 1000, 0, part.location.x - 90000, part.location.y - 40000,
                              part.location.x + 90000, part.location.y + 40000});
        design.components.push_back(std::move(part));
    }
    return design;
}

// Beyond the file's range from one component on, in the grid relative to the
// origin: far into the walk, so that several pieces hold such components.
Design BeyondTheRangeDesign()
{
    Design design = MixedDesign(2500);
    design.origin = {-2000000000, 0};
    return design;
}

TEST_F(SplitWalk, GivesTheTableAndFileOfTheOneThreadWalk)
{
    struct Case {
        const char* what;
        Design design;
        bool refusedRelative = false; // beyond the file's range with the grid relative to the origin
        bool refusedAbsolute = false;
    };
    const std::vector<Case> cases = {
        {"no components", test::RowsDesign(0), false},
        {"one component", test::RowsDesign(1), false},
        {"fewer components than walkers", test::RowsDesign(3), false},
        {"mechanical parts first, between and last", MechanicalPartsDesign(), false},
        {"one designator for every part", test::RowsDesign(20, "R1"), false},
        {"pads of no size", test::ZeroSizePadsDesign(), false},
        {"a mixed board", MixedDesign(2500), false},
        {"the ends of the int32 range", test::LimitsDesign(), true, true},
        {"beyond the file's range from a component on", BeyondTheRangeDesign(), true},
    };
    RunOptions pin1mm;
    pin1mm.units = UnitsOption::Millimetres;
    pin1mm.origin = OriginOption::Pin1;
    pin1mm.grid = GridOption::Absolute;
    for (const Case& c : cases) {
        for (const RunOptions& options : {RunOptions{}, pin1mm}) {
            SCOPED_TRACE(c.what);
            const Ran one = RunOnOurLibrary(c.design, 1, options);
            const bool refused = options.grid == GridOption::Relative ? c.refusedRelative : c.refusedAbsolute;
            ASSERT_EQ(one.outcome, refused ? RunOutcome::Refused : RunOutcome::Completed) << one.error;
            for (const unsigned walkers : {2u, 3u, 8u}) {
                SCOPED_TRACE(walkers);
                const Ran split = RunOnOurLibrary(c.design, walkers, options);
                EXPECT_EQ(split.outcome, one.outcome);
                EXPECT_EQ(split.error, one.error) << "the first component beyond the range in design order";
                EXPECT_EQ(split.table, one.table);
                EXPECT_EQ(split.file, one.file);
            }
        }
    }
}

TEST_F(SplitWalk, CorrectsEveryPartAsTheOneThreadWalkDoes)
{
    if (!CorrectionsAvailable()) {
        GTEST_SKIP() << "this build has no pattern engine";
    }
    const RulesText rules{"rules.csv", "match,pattern,rotation,dx,dy\n"
                                       "footprint,_2$,90,0.5,0.25\n"
                                       "value,^TYPE3$,-30,0,1\n"
                                       "designator,^U1[0-9]$,12.34,0.1,0\n"};
    std::string error;
    const auto corrections = CorrectionSet::FromTexts(std::span(&rules, 1), error);
    ASSERT_NE(corrections, nullptr) << error;
    const Design design = MixedDesign(2500);
    const auto run = [&](unsigned walkers, const CorrectionSet* set) {
        DesignLibrary library(WithPath(design));
        AppCoreSettings settings = Settings(walkers);
        settings.corrections = set;
        return Run(library, nullptr, std::move(settings));
    };
    const Ran one = run(1, corrections.get());
    ASSERT_EQ(one.outcome, RunOutcome::Completed);
    EXPECT_NE(one.table, run(1, nullptr).table);
    for (const unsigned walkers : {3u, 8u}) {
        SCOPED_TRACE(walkers);
        const Ran split = run(walkers, corrections.get());
        EXPECT_EQ(split.table, one.table);
        EXPECT_EQ(split.file, one.file);
    }
}

// The walkers' rows carry their points as the one thread's do, so a panel's
// copies are the same either way.
TEST_F(SplitWalk, APanelGetsTheOneThreadWalksCopies)
{
    const auto panelled = [this](unsigned walkers) {
        AppCoreSettings settings = Settings(walkers);
        settings.panel.active = true;
        settings.panel.columns = 3;
        settings.panel.rows = 2;
        settings.panel.pitch = {700000000, 3000000}; // 7000 mm: the board is 6350 mm wide
        DesignLibrary library(WithPath(MixedDesign(2500)));
        return Run(library, nullptr, std::move(settings));
    };
    const Ran one = panelled(1);
    ASSERT_EQ(one.outcome, RunOutcome::Completed) << ::testing::PrintToString(one.log);
    EXPECT_EQ(one.table.size(), 1u + 6u * 2500u);
    const Ran split = panelled(4);
    EXPECT_EQ(split.table, one.table);
    EXPECT_EQ(split.file, one.file);
}

TEST_F(SplitWalk, WalksOnTheViewsAndLeavesTheLibraryItselfAlone)
{
    ViewOffering library(WithPath(MixedDesign(100)));
    const Ran split = Run(library, &library.Recording(), Settings(4));
    EXPECT_EQ(split.outcome, RunOutcome::Completed);
    EXPECT_EQ(library.opened, 32u) << "eight pieces for each of the four walkers";
    EXPECT_EQ(split.table.size(), 101u);
    // The board extents are measured on the library; the components only on views.
    EXPECT_THAT(split.log, Contains(HasSubstr("TGetFirstLayerItem")));
    EXPECT_THAT(split.log, Not(Contains(HasSubstr("Component"))));
    EXPECT_THAT(split.log, Not(Contains(HasSubstr("CompPad"))));
}

// A view that answers a status where the walk expects 0: the walk ends at the
// same component as the one-thread walk given the same status there, whatever
// the walkers took after it. Seventy-two components, three walkers:
// twenty-four pieces of three, [0, 3), [3, 6), ... [69, 72), each on a view.
TEST_F(SplitWalk, AFailingViewEndsTheWalkWhereTheOneThreadWalkEnds)
{
    struct Case {
        const char* what;
        DbxOp oneThreadOp; // scripted on the one-thread walk...
        int oneThreadCall;
        ViewOffering::ViewScript onView; // ...and the same call on its view
    };
    const std::vector<Case> cases = {
        {"the walk's first call",
         DbxOp::TGetFirstComponent,
         1,
         {0, DbxOp::TGetFirstComponent, DbxStatus::ServerTerminated, 1}},
        {"inside the first view",
         DbxOp::TGetNextComponent,
         2,
         {0, DbxOp::TGetNextComponent, DbxStatus::ServerTerminated, 2}},
        {"a middle view's first component",
         DbxOp::TGetNextComponent,
         3,
         {1, DbxOp::TGetFirstComponent, DbxStatus::ServerTerminated, 1}},
        {"inside a middle view",
         DbxOp::TGetNextComponent,
         17,
         {5, DbxOp::TGetNextComponent, DbxStatus::ServerTerminated, 2}},
        {"the last component",
         DbxOp::TGetNextComponent,
         71,
         {23, DbxOp::TGetNextComponent, DbxStatus::ServerTerminated, 2}},
        {"a pad walk, which only loses that part's pads",
         DbxOp::TGetFirstCompPad,
         5,
         {1, DbxOp::TGetFirstCompPad, DbxStatus::ServerTerminated, 2}},
    };
    const Design design = WithPath(MixedDesign(72));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignLibrary served(design);
        RecordingLibrary oneThread(served);
        oneThread.ScriptStatus(c.oneThreadOp, c.onView.status, c.oneThreadCall);
        const Ran one = Run(oneThread, nullptr, Settings(1));

        ViewOffering views(design);
        views.scripts = {c.onView};
        const Ran split = Run(views, nullptr, Settings(3));
        EXPECT_EQ(split.outcome, one.outcome);
        EXPECT_EQ(split.table, one.table);
        EXPECT_EQ(split.file, one.file);
    }
}

// Our library, its views counting the calls made once the program has ended:
// a process that ends under running walkers can hang on a lock one of them held.
class CallsAfterTheEnd final : public ForwardingService, public DbxWalkViews {
public:
    explicit CallsAfterTheEnd(Design design) : m_library(std::move(design)) {}

    DbxWalkViews* WalkViews() override { return this; }
    std::size_t ComponentCount(const DbxContext& ctx) override { return m_library.WalkViews()->ComponentCount(ctx); }
    std::unique_ptr<DbxService> OpenView(const DbxContext& ctx, std::size_t first, std::size_t last) override
    {
        return std::make_unique<Counted>(m_library.WalkViews()->OpenView(ctx, first, last), *this);
    }

    std::atomic<bool> ended{false};
    std::atomic<int> callsAfter{0};

private:
    class Counted final : public ForwardingService {
    public:
        Counted(std::unique_ptr<DbxService> view, CallsAfterTheEnd& owner) : m_view(std::move(view)), m_owner(owner) {}

    private:
        DbxService& Target() override
        {
            if (m_owner.ended.load()) {
                ++m_owner.callsAfter;
            }
            return *m_view;
        }
        std::unique_ptr<DbxService> m_view;
        CallsAfterTheEnd& m_owner;
    };

    DbxService& Target() override { return m_library; }
    DesignLibrary m_library;
};

TEST_F(SplitWalk, ExitDuringTheWalkEndsTheRunAndWritesNothing)
{
    {
        std::ofstream old(OutputPath());
        old << "an earlier run's file";
    }
    CallsAfterTheEnd library(WithPath(MixedDesign(3000)));
    RecordingPort port(nullptr);
    AppCore core(port, library, Settings(4));
    port.onProcessEvents = [&] { core.ShutDown(); };
    port.onEndProgram = [&] { library.ended.store(true); };
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Ended);
    EXPECT_EQ(library.callsAfter.load(), 0) << "walkers ran on after the program's end";
    EXPECT_EQ(port.Log().back(), "EndProgram");
    EXPECT_EQ(core.Phase(), AppPhase::Ended);
    EXPECT_EQ(core.Table().RowCount(), 1);
    EXPECT_EQ(test::ReadFile(OutputPath()), "an earlier run's file");
    EXPECT_THAT(port.Only("Status0(Saved"), IsEmpty());
}

// With a clock that moves on a second per reading, every reading is a tick:
// the window is asked to handle its events while the walkers run, the lines
// advance in design order, and the last listed part is shown at the end.
TEST_F(SplitWalk, ShowsProgressAtTheTicksAndTheLastListedPartAtTheEnd)
{
    Design design = MixedDesign(3000);
    design.components.back().refDes = "MEC9"; // the last listed part is the one before
    const std::string lastListed = "Processing " + design.components[design.components.size() - 2].refDes;
    DesignLibrary library(WithPath(design));
    RecordingPort port(nullptr);
    AppCoreSettings settings = Settings(4);
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    settings.steadyClock = [now] { return *now += std::chrono::seconds(1); };
    settings.statusInterval = std::chrono::milliseconds(1);
    AppCore core(port, library, settings);
    ASSERT_EQ(core.StartUp(), StartUpResult::Ready);
    EXPECT_EQ(core.StartRun().outcome, RunOutcome::Completed);

    const std::vector<std::string> lines = port.Only("Status1(Processing ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Status1(" + lastListed + ")");
    EXPECT_THAT(port.Only("ProcessEvents"), Not(IsEmpty()));
    // In design order: each line's part comes later in the walk than the one before.
    std::vector<std::size_t> places;
    for (const std::string& line : lines) {
        const std::string refDes = line.substr(19, line.size() - 20);
        std::size_t place = 0;
        while (place < design.components.size() && design.components[place].refDes != refDes) {
            ++place;
        }
        places.push_back(place);
    }
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

// Every call an observer gets, each with all it was told, as one line.
class ObserverLog final : public PlacementObserver {
public:
    std::vector<std::string> lines;

    void BoardStrokeTaken(const BoardStroke& s) override
    {
        Add("stroke", {s.kind, s.width, s.first.x, s.first.y, s.second.x, s.second.y});
    }
    void BoardMeasured(const BoardExtents& e, DbPoint offset, DbPoint origin, const RunOptions&) override
    {
        Add("board",
            {e.minCorner.x, e.minCorner.y, e.maxCorner.x, e.maxCorner.y, offset.x, offset.y, origin.x, origin.y});
    }
    void CorrectionsTaken(const CorrectionSet&) override { Add("corrections", {}); }
    void PadMeasured(const PadPlacement& p) override
    {
        Add("pad", {p.location.x, p.location.y, p.rotation, p.pinNumber, p.shapeKind, p.width, p.height, p.holeSize,
                    p.halfExtentX, p.halfExtentY});
    }
    void PartMeasured(const PartMeasurement& m) override
    {
        Add("part", {m.centroid, m.boxMin.x, m.boxMin.y, m.boxMax.x, m.boxMax.y, m.refPoint.x, m.refPoint.y, m.smt,
                     m.hasPin1, m.pin1.x, m.pin1.y});
    }
    void Component(const ComponentPlacement& c) override
    {
        Add("component " + c.refDes + "|" + c.type + "|" + c.pattern,
            {c.rotation, c.bottom, c.listed, c.filePoint.x, c.filePoint.y, c.rule, c.angleMicro, c.uncorrectedPoint.x,
             c.uncorrectedPoint.y, c.uncorrectedRotation});
    }
    void RunFinished(const std::string& path, bool written) override { Add("finished " + path, {written}); }

private:
    void Add(std::string line, std::initializer_list<std::int64_t> values)
    {
        for (const std::int64_t value : values) {
            line.append(" ").append(std::to_string(value)); // not " " + ...: a -Wrestrict false alarm at -O3
        }
        lines.push_back(std::move(line));
    }
};

// With an observer the walk is split all the same, and the observer is told
// what the one-thread walk tells it, in its order, mechanical parts and
// corrections included, up to where a failing view ends the walk.
TEST_F(SplitWalk, TellsTheObserverWhatTheOneThreadWalkTellsIt)
{
    std::unique_ptr<CorrectionSet> corrections;
    if (CorrectionsAvailable()) {
        const RulesText rules{"rules.csv", "match,pattern,rotation,dx,dy\n"
                                           "footprint,_2$,90,0.5,0.25\n"
                                           "designator,^U1[0-9]$,12.34,0.1,0\n"};
        std::string error;
        corrections = CorrectionSet::FromTexts(std::span(&rules, 1), error);
        ASSERT_NE(corrections, nullptr) << error;
    }
    Design mixed = MixedDesign(2500);
    for (const std::size_t place : {0u, 700u, 2499u}) {
        mixed.components[place].refDes = "MEC" + std::to_string(place);
    }
    struct Case {
        const char* what;
        Design design;
        std::vector<unsigned> walkers;
        // A failing call on the one-thread walk and the same call on its view.
        std::optional<std::pair<std::pair<DbxOp, int>, ViewOffering::ViewScript>> failing;
    };
    const std::vector<Case> cases = {
        {"a whole walk", WithPath(mixed), {2u, 3u, 8u}, std::nullopt},
        {"a view that stops inside the walk",
         WithPath(MixedDesign(72)),
         {3u},
         std::pair{std::pair{DbxOp::TGetNextComponent, 17},
                   ViewOffering::ViewScript{5, DbxOp::TGetNextComponent, DbxStatus::ServerTerminated, 2}}},
        {"a view whose first component fails",
         WithPath(MixedDesign(72)),
         {3u},
         std::pair{std::pair{DbxOp::TGetNextComponent, 3},
                   ViewOffering::ViewScript{1, DbxOp::TGetFirstComponent, DbxStatus::ServerTerminated, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto observed = [&](DbxService& library, unsigned walkers) {
            ObserverLog log;
            AppCoreSettings settings = Settings(walkers);
            settings.observer = &log;
            settings.corrections = corrections.get();
            const Ran ran = Run(library, nullptr, std::move(settings));
            return std::pair{ran, std::move(log.lines)};
        };
        DesignLibrary served(c.design);
        RecordingLibrary oneThread(served);
        if (c.failing) {
            oneThread.ScriptStatus(c.failing->first.first, DbxStatus::ServerTerminated, c.failing->first.second);
        }
        const auto [one, oneCalls] = observed(oneThread, 1);
        EXPECT_THAT(oneCalls, Contains(HasSubstr("component MEC")).Times(c.failing ? 0 : 3));
        for (const unsigned walkers : c.walkers) {
            SCOPED_TRACE(walkers);
            ViewOffering views(c.design);
            if (c.failing) {
                views.scripts = {c.failing->second};
            }
            const auto [split, splitCalls] = observed(views, walkers);
            EXPECT_EQ(views.opened, walkers * 8u) << "the walk was split";
            EXPECT_EQ(split.table, one.table);
            EXPECT_EQ(split.file, one.file);
            EXPECT_EQ(splitCalls, oneCalls);
        }
    }
}

// A library that offers no views, as the binding to the editor's: the calls are
// those of the walk on one thread, whatever number of walkers is asked for.
TEST_F(SplitWalk, ALibraryWithoutViewsSeesTheOneThreadCalls)
{
    const Design design = WithPath(MixedDesign(40));
    std::vector<std::string> logs[2];
    for (const unsigned walkers : {1u, 8u}) {
        DesignLibrary served(design);
        RecordingLibrary library(served);
        const Ran ran = Run(library, &library, Settings(walkers));
        EXPECT_EQ(ran.outcome, RunOutcome::Completed);
        logs[walkers == 1 ? 0 : 1] = ran.log;
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_THAT(logs[1], Contains("TGetFirstComponent"));
}

} // namespace
} // namespace tavrel
