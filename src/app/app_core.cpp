#include "app/app_core.h"

#include "app/elapsed_time.h"
#include "app/split_walk.h"
#include "base/local_time.h"
#include "base/text_helpers.h"
#include "base/utf8_path.h"
#include "base/version_label.h"
#include "dbx/text.h"
#include "dbx/dbx_error.h"
#include "output/coord_text.h"
#include "output/insertion_file.h"
#include "output/number_text.h"
#include "version/version_info.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

// The arguments with which the design is opened, as the editor's library expects them.
constexpr std::int32_t kOpenMode = 0;
constexpr std::int32_t kOpenVersion = 16000;
constexpr const char* kDesignType = "PCB";

// Whether a design path names a file: something after its last separator. A
// name that begins with its dot (".kicad_pcb") has no name part, but it is a
// design all the same, and its insertion file is ".INS" beside it.
bool NamesAFile(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? !path.empty() : separator + 1 < path.size();
}

// What the notes of the walked components come to.
CorrectionCounts CountCorrections(const std::vector<CorrectionNote>& notes)
{
    CorrectionCounts counts;
    counts.applied = true;
    std::set<std::string_view> unmatched;
    for (const CorrectionNote& note : notes) {
        if (note.rule >= 0) {
            ++counts.corrected;
        } else {
            unmatched.insert(note.footprint);
        }
    }
    counts.unmatchedFootprints = static_cast<int>(unmatched.size());
    return counts;
}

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
    if (!m_settings.outputPath.empty() && PathFromUtf8(m_settings.outputPath).is_relative() &&
        std::filesystem::current_path(noFolder) != startFolder && !startFolder.empty()) {
        m_settings.outputPath = Utf8FromPath(startFolder / PathFromUtf8(m_settings.outputPath));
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
    m_openDesignPath = RecordText(m_designInfo.designPath, m_dbx.TextEncoding());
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
    // Every thread the run starts is joined by the time Run returns, on every
    // path out of it: only then may the program end.
    struct Running {
        bool& running;
        explicit Running(bool& flag) : running(flag) { running = true; }
        ~Running() { running = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    RunResult result;
    {
        const Running running(m_running);
        result = Run();
    }
    if (m_endDeferred) {
        m_endDeferred = false;
        m_port.EndProgram();
    }
    return result;
}

RunResult AppCore::Run()
{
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
    const Panel& panel = m_settings.panel;
    const WalkInputs walkInputs{options,
                                offset,
                                centroidMode,
                                m_settings.regional.decimalSeparator,
                                m_settings.corrections,
                                m_dbx.TextEncoding(),
                                panel.active ? kPanelRowCellCount : kComponentColumnCount,
                                m_settings.observer};
    const std::size_t walkers = WalkersForRun();
    std::vector<CorrectionNote> notes;
    WalkEnd walkEnd = walkers > 0 ? WalkOnWalkers(walkInputs, throttle, walkers, keepGoing, notes)
                                  : WalkOnThisThread(walkInputs, throttle, notes);
    if (walkEnd == WalkEnd::Ended) {
        return {RunOutcome::Ended, {}, {}, {}, {}};
    }
    // Every copy of the board's (corrected) rows, ordered with the rest; the
    // file's extents are the panel's.
    std::string panelFault;
    if (panel.active) {
        panelFault = ExpandPanelTable(panel, m_extents, m_table, options.units, m_settings.regional.decimalSeparator);
        m_extents = panelFault.empty() ? PanelExtents(panel, m_extents) : m_extents;
        walkEnd = WalkEnd::Walked;
    }
    if (walkEnd != WalkEnd::WalkedInOrder && panelFault.empty()) {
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
    } else if (!panelFault.empty()) {
        result = RefusePanel(panelFault);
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

AppCore::WalkEnd AppCore::WalkOnThisThread(const WalkInputs& in, StatusThrottle& throttle,
                                           std::vector<CorrectionNote>& notes)
{
    CorrectionMemo memo;
    std::size_t place = 0;
    // The designator of the latest "Processing" line not yet shown: the line
    // itself is made only when shown, not for every component.
    std::string pendingRefDes;
    bool pending = false;
    m_table.SetColumnCount(in.rowCells);

    m_dbx.TGetFirstComponent(m_ctx, m_component);
    while (m_dbx.LastStatus() == DbxStatus::Ok) {
        const bool due = throttle.Due();
        if (!IsMechanicalPart(m_component.refDes)) {
            if (due) {
                m_port.SetStatusLine(1, "Processing " + RecordText(m_component.refDes, in.encoding));
                pending = false;
            } else {
                pendingRefDes = TrimAtNulView(std::string_view(m_component.refDes, sizeof m_component.refDes));
                pending = true;
            }
            std::int16_t smtFlag = 0;
            const DbPoint refPoint = m_refPoints.GetRefPoint(m_component, in.centroidMode, smtFlag);
            const PlacedPart placed = PlacePart(m_component, in, refPoint, in.corrections, memo);
            if (m_rangeFault.empty()) {
                m_rangeFault = placed.rangeFault;
            }
            m_table.AppendRowCells(ComponentRowCells(m_component, in, placed, smtFlag));
            if (in.corrections != nullptr) {
                notes.push_back(NoteOf(place, placed, m_component, in.encoding));
            }
            if (m_settings.observer != nullptr) {
                ReportComponent(placed, true);
            }
        } else {
            if (m_settings.observer != nullptr) {
                std::int16_t smtFlag = 0;
                const DbPoint refPoint = m_refPoints.GetRefPoint(m_component, in.centroidMode, smtFlag);
                ReportComponent(PlacePart(m_component, in, refPoint, nullptr, memo), false);
            }
            if (due && pending) {
                m_port.SetStatusLine(1, "Processing " + RecordText(pendingRefDes, in.encoding));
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
        m_port.SetStatusLine(1, "Processing " + RecordText(pendingRefDes, in.encoding)); // the last component listed
    }
    return WalkEnd::Walked;
}

AppCore::WalkEnd AppCore::WalkOnWalkers(const WalkInputs& in, StatusThrottle& throttle, std::size_t walkers,
                                        const std::function<bool()>& keepGoing, std::vector<CorrectionNote>& notes)
{
    DbxWalkViews& views = *m_dbx.WalkViews();
    const SplitWalkPort port{[this](const std::string& line) { m_port.SetStatusLine(1, line); },
                             [this] {
                                 m_port.ProcessEvents();
                                 return !Ended();
                             },
                             m_settings.statusInterval};
    switch (WalkOnViews(views, m_ctx, views.ComponentCount(m_ctx), walkers, in, throttle, port, m_table, m_component,
                        keepGoing, notes, m_rangeFault)) {
    case SplitWalkEnd::WalkedInOrder: return WalkEnd::WalkedInOrder;
    case SplitWalkEnd::Ended: return WalkEnd::Ended;
    case SplitWalkEnd::Refused: break;
    }
    return WalkOnThisThread(in, throttle, notes); // the walk as without views
}

std::size_t AppCore::WalkersForRun()
{
    if (m_settings.statusInterval.count() <= 0) {
        return 0; // interval 0 shows every component, in the walk's order
    }
    DbxWalkViews* views = m_dbx.WalkViews();
    return views == nullptr ? 0 : WalkersFor(views->ComponentCount(m_ctx), m_settings.walkThreads);
}

void AppCore::ReportComponent(const PlacedPart& placed, bool listed)
{
    m_settings.observer->Component(PlacementOf(m_component, placed, listed, m_dbx.TextEncoding()));
}

RunResult AppCore::WriteFile(const RunOptions& options, const WriteProgress& progress, std::string_view completedNote)
{
    RunResult result;
    result.outputPath = m_insertionPath;

    InsertionFileInputs& inputs = m_insertion;
    inputs.outputPath = result.outputPath;
    inputs.designInfoPath = RecordText(m_designInfo.designPath, m_dbx.TextEncoding());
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

RunResult AppCore::RefusePanel(const std::string& fault)
{
    RunResult result;
    result.outputPath = m_settings.outputPath.empty() ? InsertionFileName(m_openDesignPath) : m_settings.outputPath;
    result.outcome = RunOutcome::Refused;
    result.error = fault;
    m_failed = true;
    m_port.SetStatusLine(1, kRunFailedStatus);
    m_port.ShowMessage(kVersionInfo.productName, fault, "");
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
    if (m_running) {
        m_endDeferred = true; // StartRun ends the program once the run has unwound
        return;
    }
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
