#include "app/app_core.h"

#include "app/elapsed_time.h"
#include "base/local_time.h"
#include "base/pooled_thread.h"
#include "base/usable_cpus.h"
#include "base/text_helpers.h"
#include "base/version_label.h"
#include "corrections/correction_math.h"
#include "dbx/text.h"
#include "dbx/dbx_error.h"
#include "output/coord_text.h"
#include "output/insertion_file.h"
#include "output/number_text.h"
#include "version/version_info.h"

#include <algorithm>
#include <cstdio>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

// The arguments with which the design is opened, as the editor's library expects them.
constexpr std::int32_t kOpenMode = 0;
constexpr std::int32_t kOpenVersion = 16000;
constexpr const char* kDesignType = "PCB";

// Shifting by the origin cannot leave the int32 range on a real board; should a
// design put it there, the coordinate sticks at the range's end instead of wrapping
// to the other side of the board, and the run is refused (RangeFault).
std::int32_t Shifted(std::int32_t value, std::int32_t offset)
{
    const std::int64_t shifted = std::int64_t{value} - std::int64_t{offset};
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(shifted, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool FitsInt32(double value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// A value beyond the file's coordinates, in mils and millimetres (database units
// of 10 nm), for the message that refuses the run.
std::string RangeFaultText(std::string_view what, std::string_view axis, double value)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.2f mil (%.4f mm)", value / 2540.0, value / 100000.0);
    return std::string(what) + ": " + std::string(axis) + " " + text +
           " is beyond the coordinates an insertion file can hold (+/-845466.00 mil)";
}

// "" when the reference point, shifted by the origin, fits the file; else the
// message that names the component and the value.
std::string RangeFault(const ComponentRecord& component, DbPoint refPoint, DbPoint offset)
{
    const double x = static_cast<double>(refPoint.x) - offset.x;
    const double y = static_cast<double>(refPoint.y) - offset.y;
    if (FitsInt32(x) && FitsInt32(y)) {
        return {};
    }
    return RangeFaultText("Component " + TrimAtNul(component.refDes), FitsInt32(x) ? "Y" : "X", FitsInt32(x) ? y : x);
}

// The first three characters of the designator as the record holds it (leading
// spaces count, a shorter text gives what it has), upper-cased, against "MEC":
// mechanical parts take no place on the machine.
bool IsMechanicalPart(const char (&refDes)[kRecordTextSize])
{
    static constexpr char kPrefix[] = "MEC";
    for (int i = 0; i < 3; ++i) {
        if (AsciiUpper(refDes[i]) != kPrefix[i]) {
            return false; // a NUL ends a shorter designator here
        }
    }
    return true;
}

// Whether a design path names a file: something after its last separator. A
// name that begins with its dot (".kicad_pcb") has no name part, but it is a
// design all the same, and its insertion file is ".INS" beside it.
bool NamesAFile(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? !path.empty() : separator + 1 < path.size();
}

// Where a component goes in every output, on whichever thread walks it: the
// reference point shifted by the origin offset and, with corrections, moved
// and turned by the rule that wins for it (the memo is the thread's own).
AppCore::PlacedPart PlacePart(const ComponentRecord& component, DbPoint offset, DbPoint refPoint,
                              const CorrectionSet* corrections, CorrectionMemo& memo)
{
    AppCore::PlacedPart placed;
    placed.point = {Shifted(refPoint.x, offset.x), Shifted(refPoint.y, offset.y)};
    placed.uncorrectedPoint = placed.point;
    placed.rotationTenths = component.rotation;
    placed.angleMicro = std::int64_t{component.rotation} * (kMicroPerDegree / 10);
    if (corrections == nullptr) {
        return placed;
    }
    const auto text = [](const char(&field)[kRecordTextSize]) {
        return TrimAtNulView(std::string_view(field, sizeof field));
    };
    placed.rule =
        corrections->Match({text(component.refDes), text(component.compType), text(component.patternName), {}}, memo);
    if (placed.rule >= 0) {
        const CorrectedPlacement corrected =
            ApplyCorrection(corrections->Rules()[static_cast<std::size_t>(placed.rule)], placed.point,
                            component.rotation, component.flipped == 1);
        placed.point = corrected.point;
        placed.rotationTenths = corrected.rotationTenths;
        placed.angleMicro = corrected.angleMicro;
    }
    return placed;
}

// The table row of a listed component: the same cells on every thread, made
// in the row the table keeps.
ComponentTable::Row ComponentRowCells(const ComponentRecord& component, const RunOptions& options,
                                      const AppCore::PlacedPart& placed, std::int16_t smtFlag, char separator)
{
    const std::int32_t x = placed.point.x;
    const std::int32_t y = placed.point.y;
    const bool mils = options.units == UnitsOption::Mils;
    // flipped 0 (top) gives -1, the truth value; 64 bits so that no flipped value overflows.
    const std::int64_t topFlag = std::int64_t{component.flipped} - 1;

    ComponentTable::Row cells(kComponentColumnCount);
    const auto cell = [&cells](ComponentColumn column) -> std::string& {
        return cells[static_cast<std::size_t>(ColumnIndex(column))];
    };
    cell(ComponentColumn::RefDes) = TrimAtNul(component.refDes);
    cell(ComponentColumn::Type) = TrimAtNul(component.compType);
    cell(ComponentColumn::X) = mils ? DbToMils(x, separator) : DbToMm(x, separator);
    cell(ComponentColumn::Y) = mils ? DbToMils(y, separator) : DbToMm(y, separator);
    cell(ComponentColumn::Rotation) = RotationText(placed.rotationTenths);
    cell(ComponentColumn::SmtFlag) = smtFlag == -1 ? "-1" : std::to_string(smtFlag);
    cell(ComponentColumn::TopFlag) = topFlag == -1 ? "-1" : std::to_string(topFlag);
    cell(ComponentColumn::Pattern) = TrimAtNul(component.patternName);
    return cells;
}

// Fewer components than this per walker cost more in threads than they save.
constexpr std::size_t kComponentsPerWalker = 512;
constexpr unsigned kMaxWalkers = 16;
// The walk is cut into this many pieces per walker, taken in design order as
// walkers come free, so that a walker held up (its CPU shared with other
// work) leaves its share to the others, and the walkers end within a small
// piece of each other. Each piece starts its pad extents memo afresh, which
// is what more pieces would cost.
constexpr std::size_t kPiecesPerWalker = 8;

// A piece of the split walk: the components [first, first + size) through a
// view of its own, walked by whichever walker takes it. The calling thread
// reads it after the join, and only the latest designator (under its mutex)
// and `finished` before that. Pieces side by side are walked at once by
// different walkers, each writing its own piece for every component: each
// piece starts a cache line of its own, so that they share none.
struct alignas(64) WalkPiece {
    std::unique_ptr<DbxService> view;
    std::size_t first = 0;
    std::size_t size = 0;
    std::atomic<bool> finished{false};
    // The designator of the latest listed component, for the status line.
    std::mutex latestMutex;
    std::string latestRefDes;
    bool anyListed = false;
    std::size_t walked = 0;     // components served Ok
    ComponentRecord last{};     // the record as the last served component left it
    std::exception_ptr failure; // thrown on the walker, rethrown on the calling thread
    std::string rangeFault;     // its first component beyond the file's coordinates (RangeFault)
};

// What one walker made of the pieces it took, in the table's own form, each
// row with its component's place in the design's order (rising, as pieces
// are taken in order); ordered by the walker at the end. A cache line of
// its own, as each walker grows its vectors for every row.
struct alignas(64) WalkerRows {
    std::vector<ComponentTable::Row> rows;
    std::vector<std::size_t> places;
    ComponentTable::OrderedRun ordered;
    CorrectionMemo memo;
    std::vector<AppCore::CorrectionNote> notes; // with corrections only
};

// The note of a listed component at `place` in the design's order.
AppCore::CorrectionNote NoteOf(std::size_t place, const AppCore::PlacedPart& placed, const ComponentRecord& component)
{
    return {place, placed.rule, placed.rule < 0 ? TrimAtNul(component.patternName) : std::string()};
}

// What the notes of the walked components come to.
CorrectionCounts CountCorrections(const std::vector<AppCore::CorrectionNote>& notes)
{
    CorrectionCounts counts;
    counts.applied = true;
    std::set<std::string_view> unmatched;
    for (const AppCore::CorrectionNote& note : notes) {
        if (note.rule >= 0) {
            ++counts.corrected;
        } else {
            unmatched.insert(note.footprint);
        }
    }
    counts.unmatchedFootprints = static_cast<int>(unmatched.size());
    return counts;
}

// The walkers' threads; stopping and joining them on every way out, so that
// no walker outlives the run's frame.
class Walkers {
public:
    explicit Walkers(std::atomic<bool>& stop) : m_stop(stop) {}
    ~Walkers() { StopAndJoin(); }
    Walkers(const Walkers&) = delete;
    Walkers& operator=(const Walkers&) = delete;

    template <typename Work>
    void Start(Work work)
    {
        const std::size_t worker = m_threads.size();
        m_threads.emplace_back([this, worker, work = std::move(work)]() mutable {
            m_spread.Place(worker);
            work();
        });
    }

    void StopAndJoin()
    {
        m_stop.store(true);
        Join();
    }

    void Join()
    {
        for (PooledThread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::atomic<bool>& m_stop;
    const CpuSpread m_spread; // made on the calling thread
    std::vector<PooledThread> m_threads;
};
} // namespace

AppCore::AppCore(WindowPort& port, DbxService& library, AppCoreSettings settings)
    : m_port(port),
      m_dbx(library),
      m_settings(std::move(settings)),
      m_boardMeter(m_dbx, m_ctx, port),
      m_refPoints(m_dbx, m_ctx)
{
    m_boardMeter.SetObserver(m_settings.observer);
    m_refPoints.SetObserver(m_settings.observer);
    m_outputs = m_settings.outputs != nullptr ? m_settings.outputs : &m_ownOutputs;
}

void AppCore::OpenDesign() { m_dbx.TOpenDesign(kOpenMode, kOpenVersion, kDesignType, m_ctx); }

StartUpResult AppCore::StartUp()
{
    if (m_phase != AppPhase::Starting) {
        return StartUpResult::NotStarted;
    }
    const std::string productName(kVersionInfo.productName);
    m_port.SetCaption(productName);
    m_port.SetTitleLabel(productName);
    m_port.SetVersionLabel(VersionLabelText(kVersionInfo.major, kVersionInfo.minor, kVersionInfo.revision));
    m_port.SetAboutMenuText("&About " + productName + "...");

    // Serving a long design path may make the design's folder the working
    // directory; a relative output path that the user gave keeps its meaning.
    std::error_code noFolder;
    const std::filesystem::path startFolder = std::filesystem::current_path(noFolder);
    OpenDesign();
    if (!m_settings.outputPath.empty() && std::filesystem::path(m_settings.outputPath).is_relative() &&
        std::filesystem::current_path(noFolder) != startFolder && !startFolder.empty()) {
        m_settings.outputPath = (startFolder / m_settings.outputPath).string();
    }
    if (m_dbx.LastStatus() == DbxStatus::ServerTerminated) {
        // The editor drops a stale connection with this status; one fresh
        // connection is worth a try, a second failure is real.
        m_dbx.TCloseDesign(m_ctx, "");
        OpenDesign();
    }
    if (m_dbx.LastStatus() != DbxStatus::Ok) {
        ShowDbxError(m_port, m_dbx.LastStatus(), m_dbx.LastFailureDetail());
        m_failed = true;
        ShutDown();
        return StartUpResult::OpenFailed;
    }

    m_dbx.TGetDesignInfo(m_ctx, m_designInfo);
    m_openDesignPath = TrimAtNul(m_designInfo.designPath);
    if (!NamesAFile(m_openDesignPath)) {
        m_port.ShowMessage(productName, kNoDesignMessage, {});
        m_failed = true;
        ShutDown();
        return StartUpResult::NoDesign;
    }
    m_port.SetDesignName(m_openDesignPath);

    // Refused before anything is offered: no output may replace the design or
    // another output of the run.
    m_insertionPath = m_settings.outputPath.empty() ? InsertionFileName(m_openDesignPath) : m_settings.outputPath;
    m_outputs->AddInput(m_openDesignPath, "the design");
    m_outputs->Add(m_insertionPath, "the insertion file",
                   [this] { return BuildInsertionFileWithProgress(m_insertion); });
    if (std::string clash = m_outputs->Clash(); !clash.empty()) {
        clash.front() = AsciiUpper(clash.front());
        m_port.ShowMessage(productName, clash + "; nothing is written.", {});
        m_failed = true;
        ShutDown();
        return StartUpResult::OutputClash;
    }

    m_dbx.TCloseDesign(m_ctx, "");
    OpenDesign();
    m_phase = AppPhase::Ready;
    m_port.ShowWindow();
    return StartUpResult::Ready;
}

void AppCore::SetOptionButtonsEnabled(bool enabled)
{
    static constexpr std::array kOptionButtons = {Control::OptGridAbs, Control::OptGridRel,   Control::OptOrgCent,
                                                  Control::OptOrgComp, Control::OptUnitsMils, Control::OptUnitsMm};
    for (const Control control : kOptionButtons) {
        m_port.SetEnabled(control, enabled);
    }
}

RunResult AppCore::StartRun()
{
    if (m_phase != AppPhase::Ready) {
        return {};
    }
    m_phase = AppPhase::Busy;
    m_port.SetWindowPointer(Pointer::Hourglass);
    m_port.SetStatusFramePointer(Pointer::Hourglass);
    m_port.SetTimerRunning(true);
    m_busyMark = "True";
    m_port.SetEnabled(Control::Start, false);
    m_port.SetEnabled(Control::FileStart, false);
    SetOptionButtonsEnabled(false);

    // The option buttons are disabled from here on, so one reading holds for the run.
    const RunOptions options = m_port.SelectedOptions();
    const DbPoint offset = options.grid == GridOption::Relative ? m_designInfo.origin : DbPoint{0, 0};

    m_port.SetStatusLine(0, "Scanning components...");
    m_port.SetStatusLine(1, "Get board extents");

    m_boardMeter.GetBoardExtents(m_extents.minCorner, m_extents.maxCorner);
    if (Ended()) {
        return {RunOutcome::Ended, {}, {}, {}, {}}; // Exit while the error box was open
    }
    if (const std::optional<double> beyond = m_boardMeter.OutOfRange()) {
        m_rangeFault = RangeFaultText("The board outline (an edge with half its line width)", "a coordinate", *beyond);
    }
    for (const auto& [corner, name] :
         {std::pair{m_extents.minCorner, "the lower left"}, std::pair{m_extents.maxCorner, "the upper right"}}) {
        const double x = static_cast<double>(corner.x) - offset.x;
        const double y = static_cast<double>(corner.y) - offset.y;
        if (m_rangeFault.empty() && !(FitsInt32(x) && FitsInt32(y))) {
            m_rangeFault = RangeFaultText(std::string("The board's extents, ") + name + " corner",
                                          FitsInt32(x) ? "Y" : "X", FitsInt32(x) ? y : x);
        }
    }
    m_extents.minCorner.x = Shifted(m_extents.minCorner.x, offset.x);
    m_extents.minCorner.y = Shifted(m_extents.minCorner.y, offset.y);
    m_extents.maxCorner.x = Shifted(m_extents.maxCorner.x, offset.x);
    m_extents.maxCorner.y = Shifted(m_extents.maxCorner.y, offset.y);
    if (m_settings.observer != nullptr) {
        m_settings.observer->BoardMeasured(m_extents, offset, m_designInfo.origin, options);
        if (m_settings.corrections != nullptr) {
            m_settings.observer->CorrectionsTaken(*m_settings.corrections);
        }
    }

    const std::int16_t centroidMode = options.origin == OriginOption::Centroid ? -1 : 0;

    StatusThrottle throttle(m_settings.statusInterval, m_settings.steadyClock);
    // Ordering and writing a large table take seconds: the window goes on
    // handling its events at the walk's pace, so Exit and the timer keep working.
    const std::function<bool()> keepGoing = [&] {
        if (throttle.Due()) {
            m_port.ProcessEvents();
        }
        return !Ended();
    };
    const WalkInputs walkInputs{options, offset, centroidMode};
    const WalkSplit split = SplitWalk();
    std::vector<CorrectionNote> notes;
    const WalkEnd walkEnd = split.walkers > 0 ? WalkOnWalkers(walkInputs, throttle, split, keepGoing, notes)
                                              : WalkOnThisThread(walkInputs, throttle, notes);
    if (walkEnd == WalkEnd::Ended) {
        return {RunOutcome::Ended, {}, {}, {}, {}};
    }
    if (walkEnd != WalkEnd::WalkedInOrder) {
        m_table.OrderRows(keepGoing);
    }
    if (Ended()) {
        return {RunOutcome::Ended, {}, {}, {}, {}};
    }
    m_port.Repaint();
    m_dbx.TCloseDesign(m_ctx, "");

    CorrectionCounts corrections;
    std::string completedNote;
    if (m_settings.corrections != nullptr) {
        corrections = CountCorrections(notes);
        completedNote = std::to_string(corrections.corrected) +
                        (corrections.corrected == 1 ? " part corrected" : " parts corrected");
    }
    RunResult result;
    if (!m_rangeFault.empty()) {
        // Written, the value would stick at the range's end: a wrong file
        // taken for a right one. Nothing is written.
        result = {RunOutcome::Refused, m_insertionPath, m_rangeFault, {}, {}};
        m_failed = true;
        m_port.SetStatusLine(0, std::string(kNotSavedStatus) + m_insertionPath);
        m_port.SetStatusLine(1, kRunFailedStatus);
        m_port.ShowMessage(kVersionInfo.productName, "The design cannot be written to an insertion file.",
                           m_rangeFault);
    } else {
        result = WriteFile(options, keepGoing, completedNote);
    }
    result.corrections = corrections;
    if (m_settings.observer != nullptr) {
        m_settings.observer->RunFinished(result.outputPath, result.outcome == RunOutcome::Completed);
    }
    if (Ended()) {
        // Exit while the file was written (nothing replaced) or its failure box was open.
        return {RunOutcome::Ended, result.outputPath, result.error, {}, {}};
    }

    SetOptionButtonsEnabled(true);
    m_busyMark = "False";
    m_port.SetWindowPointer(Pointer::Default);
    m_port.SetStatusFramePointer(Pointer::Default);
    m_port.SetTimerRunning(false);
    m_phase = AppPhase::Done;
    // Start is disabled for good: the focus goes where a key press does no harm,
    // and not on to Exit.
    m_port.SetFocus(options.grid == GridOption::Relative ? Control::OptGridRel : Control::OptGridAbs);
    return result;
}

AppCore::WalkSplit AppCore::SplitWalk()
{
    if (m_settings.observer != nullptr || m_settings.statusInterval.count() <= 0) {
        return {}; // the observer is told in design order; interval 0 shows every component
    }
    DbxWalkViews* views = m_dbx.WalkViews();
    if (views == nullptr) {
        return {};
    }
    const std::size_t count = views->ComponentCount(m_ctx);
    std::size_t walkers = 0;
    if (m_settings.walkThreads != 0) {
        // As many as asked, even for a design too small to split (tests).
        walkers = m_settings.walkThreads == 1
                      ? 0
                      : std::min<std::size_t>(m_settings.walkThreads, std::max<std::size_t>(count, 1));
    } else {
        walkers = std::min<std::size_t>(std::min(UsableCpus(), kMaxWalkers), count / kComponentsPerWalker);
        if (walkers < 2) {
            walkers = 0;
        }
    }
    return {views, count, walkers};
}

AppCore::WalkEnd AppCore::WalkOnThisThread(const WalkInputs& in, StatusThrottle& throttle,
                                           std::vector<CorrectionNote>& notes)
{
    const CorrectionSet* corrections = m_settings.corrections;
    CorrectionMemo memo;
    std::size_t place = 0;
    const char separator = m_settings.regional.decimalSeparator;
    // The designator of the latest "Processing" line not yet shown: the line
    // itself is made only when shown, not for every component.
    std::string pendingRefDes;
    bool pending = false;
    m_table.SetColumnCount(kComponentColumnCount);

    m_dbx.TGetFirstComponent(m_ctx, m_component);
    while (m_dbx.LastStatus() == DbxStatus::Ok) {
        const bool due = throttle.Due();
        if (!IsMechanicalPart(m_component.refDes)) {
            if (due) {
                m_port.SetStatusLine(1, "Processing " + TrimAtNul(m_component.refDes));
                pending = false;
            } else {
                pendingRefDes = TrimAtNulView(std::string_view(m_component.refDes, sizeof m_component.refDes));
                pending = true;
            }
            std::int16_t smtFlag = 0;
            const DbPoint refPoint = m_refPoints.GetRefPoint(m_component, in.centroidMode, smtFlag);
            if (m_rangeFault.empty()) {
                m_rangeFault = RangeFault(m_component, refPoint, in.offset);
            }
            const PlacedPart placed = PlacePart(m_component, in.offset, refPoint, corrections, memo);
            m_table.AppendRowCells(ComponentRowCells(m_component, in.options, placed, smtFlag, separator));
            if (corrections != nullptr) {
                notes.push_back(NoteOf(place, placed, m_component));
            }
            if (m_settings.observer != nullptr) {
                ReportComponent(placed, true);
            }
        } else {
            if (m_settings.observer != nullptr) {
                std::int16_t smtFlag = 0;
                const DbPoint refPoint = m_refPoints.GetRefPoint(m_component, in.centroidMode, smtFlag);
                ReportComponent(PlacePart(m_component, in.offset, refPoint, nullptr, memo), false);
            }
            if (due && pending) {
                m_port.SetStatusLine(1, "Processing " + pendingRefDes);
                pending = false;
            }
        }
        if (due) {
            m_port.ProcessEvents();
            if (Ended()) {
                return WalkEnd::Ended;
            }
        }
        m_dbx.TGetNextComponent(m_ctx, m_component);
        ++place;
    }
    if (pending) {
        m_port.SetStatusLine(1, "Processing " + pendingRefDes); // the last component listed
    }
    return WalkEnd::Walked;
}

AppCore::WalkEnd AppCore::WalkOnWalkers(const WalkInputs& in, StatusThrottle& throttle, const WalkSplit& split,
                                        const std::function<bool()>& keepGoing, std::vector<CorrectionNote>& notes)
{
    DbxWalkViews& views = *split.views;
    const std::size_t count = split.components;
    const std::size_t walkers = split.walkers;
    const std::size_t pieceCount = std::min(walkers * kPiecesPerWalker, std::max(count, walkers));
    std::vector<WalkPiece> pieces(pieceCount);
    for (std::size_t i = 0; i < pieceCount; ++i) {
        // Contiguous pieces in design order, the first ones one larger.
        WalkPiece& piece = pieces[i];
        piece.first = count / pieceCount * i + std::min(i, count % pieceCount);
        piece.size = count / pieceCount + (i < count % pieceCount ? 1 : 0);
        piece.view = views.OpenView(m_ctx, piece.first, piece.first + piece.size);
        if (piece.view == nullptr) {
            return WalkOnThisThread(in, throttle, notes); // refused: the walk as without views
        }
    }
    std::vector<WalkerRows> made(walkers);
    for (WalkerRows& rows : made) {
        rows.rows.reserve(count / walkers + count / walkers / 4);
        rows.places.reserve(rows.rows.capacity());
    }

    const char separator = m_settings.regional.decimalSeparator;
    const CorrectionSet* corrections = m_settings.corrections;
    const DbxContext openContext = m_ctx;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> nextPiece{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0;
    // The per-component work of the one-thread walk, on a piece's view: its
    // own records, reference point finder and status.
    const auto walkPiece = [&](WalkPiece& piece, WalkerRows& out) {
        Dbx dbx(*piece.view);
        DbxContext ctx = openContext;
        RefPointFinder refPoints(dbx, ctx);
        ComponentRecord component{};
        if (piece.size > 0) {
            dbx.TGetFirstComponent(ctx, component);
        }
        while (piece.walked < piece.size && dbx.LastStatus() == DbxStatus::Ok && !stop.load()) {
            if (!IsMechanicalPart(component.refDes)) {
                std::int16_t smtFlag = 0;
                const DbPoint refPoint = refPoints.GetRefPoint(component, in.centroidMode, smtFlag);
                if (piece.rangeFault.empty()) {
                    piece.rangeFault = RangeFault(component, refPoint, in.offset);
                }
                const PlacedPart placed = PlacePart(component, in.offset, refPoint, corrections, out.memo);
                ComponentTable::Row cells = ComponentRowCells(component, in.options, placed, smtFlag, separator);
                if (corrections != nullptr) {
                    out.notes.push_back(NoteOf(piece.first + piece.walked, placed, component));
                }
                {
                    const std::lock_guard lock(piece.latestMutex);
                    piece.latestRefDes = cells[static_cast<std::size_t>(ColumnIndex(ComponentColumn::RefDes))];
                    piece.anyListed = true;
                }
                out.rows.push_back(ComponentTable::MakeRow(std::move(cells), kComponentColumnCount));
                out.places.push_back(piece.first + piece.walked);
            }
            piece.last = component;
            if (++piece.walked < piece.size) {
                dbx.TGetNextComponent(ctx, component);
            }
        }
    };
    const auto walk = [&](WalkerRows& out) {
        for (std::size_t i = nextPiece.fetch_add(1); i < pieceCount && !stop.load(); i = nextPiece.fetch_add(1)) {
            WalkPiece& piece = pieces[i];
            try {
                walkPiece(piece, out);
            } catch (...) {
                piece.failure = std::current_exception();
                stop.store(true); // the run fails: the others need not go on
            }
            piece.finished.store(true, std::memory_order_release);
        }
        if (!stop.load()) {
            out.ordered = ComponentTable::OrderRun(std::move(out.rows), std::move(out.places));
        }
        {
            const std::lock_guard lock(mutex);
            ++finished;
        }
        changed.notify_one();
    };

    Walkers threads(stop);
    for (WalkerRows& rows : made) {
        threads.Start([&walk, &rows] { walk(rows); });
    }

    // The latest listed component in design order among what the walkers have
    // walked: that of the first piece still walking, or of one before it. At
    // the end (all), that of the last piece the walk reached.
    std::string shownLine;
    const auto showProgress = [&](bool all) {
        std::string latest;
        bool any = false;
        for (WalkPiece& piece : pieces) {
            {
                const std::lock_guard lock(piece.latestMutex);
                if (piece.anyListed) {
                    latest = piece.latestRefDes;
                    any = true;
                }
            }
            if (all ? piece.walked < piece.size : !piece.finished.load(std::memory_order_acquire)) {
                break;
            }
        }
        if (any && "Processing " + latest != shownLine) {
            shownLine = "Processing " + latest;
            m_port.SetStatusLine(1, shownLine);
        }
    };

    std::unique_lock lock(mutex);
    while (finished < walkers) {
        lock.unlock();
        if (throttle.Due()) {
            showProgress(false);
            m_port.ProcessEvents();
            if (Ended()) {
                threads.StopAndJoin();
                return WalkEnd::Ended;
            }
        }
        lock.lock();
        changed.wait_for(lock, m_settings.statusInterval, [&] { return finished == walkers; });
    }
    lock.unlock();
    threads.Join();
    for (WalkPiece& piece : pieces) {
        if (piece.failure) {
            std::rethrow_exception(piece.failure);
        }
    }

    showProgress(true); // the last component listed

    // A piece cut short ends the walk where the one thread's walk would have
    // ended: rows of components after that place are left out.
    std::size_t end = count;
    for (WalkPiece& piece : pieces) {
        if (piece.walked > 0) {
            m_component = piece.last;
        }
        if (piece.walked < piece.size) {
            end = piece.first + piece.walked;
            break;
        }
    }
    for (const WalkPiece& piece : pieces) {
        if (m_rangeFault.empty() && piece.first < end) {
            m_rangeFault = piece.rangeFault; // the first in design order
        }
    }
    std::vector<ComponentTable::OrderedRun> runs;
    for (WalkerRows& rows : made) {
        ComponentTable::OrderedRun& run = rows.ordered;
        if (end < count) {
            ComponentTable::OrderedRun kept;
            for (std::size_t i = 0; i < run.rows.size(); ++i) {
                if (run.places[i] < end) {
                    kept.rows.push_back(std::move(run.rows[i]));
                    kept.keys.push_back(std::move(run.keys[i]));
                    kept.places.push_back(run.places[i]);
                }
            }
            run = std::move(kept);
        }
        runs.push_back(std::move(run));
    }
    m_table.SetColumnCount(kComponentColumnCount);
    m_table.AppendOrderedRuns(runs, keepGoing);
    for (WalkerRows& rows : made) {
        for (CorrectionNote& note : rows.notes) {
            if (note.place < end) {
                notes.push_back(std::move(note));
            }
        }
    }
    return WalkEnd::WalkedInOrder;
}

void AppCore::ReportComponent(const PlacedPart& placed, bool listed)
{
    ComponentPlacement placement;
    placement.refDes = TrimAtNul(m_component.refDes);
    placement.type = TrimAtNul(m_component.compType);
    placement.pattern = TrimAtNul(m_component.patternName);
    placement.bottom = m_component.flipped == 1;
    placement.listed = listed;
    placement.filePoint = placed.point;
    placement.rotation = placed.rotationTenths;
    placement.rule = placed.rule;
    placement.angleMicro = placed.angleMicro;
    placement.uncorrectedPoint = placed.uncorrectedPoint;
    placement.uncorrectedRotation = m_component.rotation;
    m_settings.observer->Component(placement);
}

RunResult AppCore::WriteFile(const RunOptions& options, const WriteProgress& progress, std::string_view completedNote)
{
    RunResult result;
    result.outputPath = m_insertionPath;

    InsertionFileInputs& inputs = m_insertion;
    inputs.outputPath = result.outputPath;
    inputs.designInfoPath = TrimAtNul(m_designInfo.designPath);
    inputs.extents = m_extents;
    inputs.options = options;
    inputs.table = &m_table;
    inputs.fileDescription = kVersionInfo.fileDescription;
    inputs.legalCopyright = kVersionInfo.legalCopyright;
    inputs.companyName = kVersionInfo.companyName;
    inputs.clock = WallClockNow();
    inputs.regional = m_settings.regional;
    inputs.progress = progress;
    inputs.sectionCounts = &result.sections;

    // Every output of the run, or none.
    const WriteOutcome outcome = m_outputs->Commit(progress);
    inputs.sectionCounts = nullptr;
    if (outcome.abandoned) {
        return result; // ended meanwhile: nothing more to show
    }
    if (outcome.ok) {
        m_port.SetStatusLine(0, SavedStatusText(result.outputPath));
        m_port.SetStatusLine(1, std::string(kCompletedStatus) + std::string(completedNote));
        result.outcome = RunOutcome::Completed;
        return result;
    }
    // The user must not take an old or missing file for this run's: say so in
    // the status lines as well as in the box.
    result.outcome = RunOutcome::WriteFailed;
    result.error = outcome.error;
    m_failed = true;
    m_port.SetStatusLine(0, std::string(kNotSavedStatus) + result.outputPath);
    m_port.SetStatusLine(1, kRunFailedStatus);
    m_port.ShowMessage(kVersionInfo.productName, "The insertion file " + result.outputPath + " could not be written.",
                       outcome.error);
    return result;
}

std::tm AppCore::WallClockNow() const
{
    if (m_settings.wallClock) {
        return m_settings.wallClock();
    }
    return LocalTime(std::time(nullptr));
}

void AppCore::SetCorrections(const CorrectionSet* corrections)
{
    if (m_phase == AppPhase::Starting || m_phase == AppPhase::Ready) {
        m_settings.corrections = corrections;
    }
}

void AppCore::ShutDown()
{
    if (Ended()) {
        return;
    }
    m_phase = AppPhase::Ended;
    m_port.SetTimerRunning(false);
    m_dbx.TCloseDesign(m_ctx, "");
    m_port.EndProgram();
}

void AppCore::TimerTick()
{
    if (Ended()) {
        return;
    }
    ++m_elapsedSeconds;
    m_port.SetTimeLabel(ElapsedTimeText(m_elapsedSeconds, m_settings.regional.timeSeparator));
}

void AppCore::MouseMovedOverWindow()
{
    if (!Ended() && m_busyMark == "True") {
        m_port.SetWindowPointer(Pointer::Hourglass);
    }
}

void AppCore::MouseMovedOverExit()
{
    if (!Ended() && m_busyMark == "True") {
        m_port.SetWindowPointer(Pointer::Default);
    }
}

void AppCore::FileMenu(int index)
{
    if (index == 0) {
        StartRun();
    } else if (index == 1) {
        ShutDown();
    }
}

} // namespace tavrel
