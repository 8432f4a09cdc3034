#pragma once
// Start-up, the one run and every way out, free of any window toolkit. The Qt
// main window and the command line both drive it through a WindowPort; they
// forward their events to the handlers below and show what the core asks for.
//
// The core owns what the main window owns: the connection to the design (one
// DbxContext for the whole program), the design information, the current
// component record, the board extents, the component table, the busy mark and
// the elapsed seconds. The About dialog is not the core's: the window opens it
// from its Help menu itself.
//
// Lifecycle: starting -> (StartUp) ready -> (StartRun) busy -> done, and from
// any of them ended (ShutDown, or a failed start-up). Once ended, every handler
// returns at once without touching the port or the library, so a port whose
// EndProgram cannot end the process (a test fake) sees nothing more.

#include "corrections/correction_set.h"
#include "table/component_table.h"
#include "app/split_walk.h"
#include "app/status_throttle.h"
#include "app/window_port.h"
#include "dbx/board_extents.h"
#include "dbx/dbx.h"
#include "dbx/dbx_service.h"
#include "dbx/records.h"
#include "geometry/board_extents.h"
#include "geometry/placement_observer.h"
#include "geometry/ref_point.h"
#include "output/atomic_file.h"
#include "output/insertion_file.h"
#include "output/output_set.h"
#include "output/regional.h"
#include "panel/panel.h"
#include "base/run_options.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct AppCoreSettings {
    // Programs pass SystemRegionalSettings(); the default is the "C" form.
    RegionalSettings regional;
    // The insertion file's path; empty: InsertionFileName of the design's path.
    std::string outputPath;
    // At most one progress update (status line and ProcessEvents) per interval
    // while components are walked. 0 shows every component and lets the window
    // handle its events after each one (tests, the verbose command line).
    std::chrono::milliseconds statusInterval{40};
    // The clock of that interval; empty: std::chrono::steady_clock::now.
    SteadyClock steadyClock;
    // The date and time of day that the file's banner shows; empty: local time now.
    std::function<std::tm()> wallClock;
    // Sees what the run measured (the placement picture, the CSV); must outlive
    // the core. Null: nothing is reported. When set, mechanical parts are
    // measured too, so that the picture can show them; the file is the same.
    PlacementObserver* observer = nullptr;
    // How many threads walk the components when the library offers walk views
    // (DbxService::WalkViews): 0 takes the CPUs that the process may use, at
    // most 16 and one per 512 components; any other number that many (tests).
    // One walker, a library without views or a status interval of 0 keep the
    // walk on the calling thread, one library call at a time; an observer is
    // told the same calls in the same order either way.
    unsigned walkThreads = 0;
    // The run's further outputs (the picture, the CSV, ...), registered by the
    // front end before StartUp; must outlive the core. The core adds the design
    // and the insertion file, refuses at start-up a set in which an output is an
    // input or two outputs are one file, and writes them all or none at the
    // run's end. Null: the core's own set, the insertion file alone.
    OutputSet* outputs = nullptr;
    // The rules that turn and move the listed parts before any output is
    // written; must outlive the core and what the observer keeps. Null: none.
    const CorrectionSet* corrections = nullptr;
    // Copies of the board in the insertion file (src/panel); inactive: the board once.
    Panel panel;
};

enum class AppPhase { Starting, Ready, Busy, Done, Ended };

enum class StartUpResult {
    Ready,       // the window is shown; a run may start
    OpenFailed,  // the design could not be opened: error box shown, program ended
    NoDesign,    // no design file open: message shown, program ended
    OutputClash, // an output is the design or another output: message shown, program ended
    NotStarted,  // StartUp had already run
};

enum class RunOutcome {
    Completed,   // the insertion file is written
    WriteFailed, // the scan completed but the file could not be written
    Refused,     // a coordinate beyond the file's range, or a panel that does not fit: nothing written
    Ended,       // ShutDown came in the middle of the run; nothing was written
    NotRun,      // not ready: before start-up, after the one run, or ended
};

// What the corrections did in a run (applied: the run had rules).
struct CorrectionCounts {
    bool applied = false;
    int corrected = 0;           // listed parts that a rule hit
    int unmatchedFootprints = 0; // footprints of which at least one part got no rule
};

struct RunResult {
    RunOutcome outcome = RunOutcome::NotRun;
    std::string outputPath; // the file written or meant to be
    std::string error;      // WriteFailed: the writer's reason, naming the path; Refused: why
    SectionCounts sections; // Completed: the rows written to each section
    CorrectionCounts corrections;
};

// The texts the core shows.
inline constexpr std::string_view kNoDesignMessage = "Please open a .PCB file before starting this program!";
inline constexpr std::string_view kCompletedStatus = "Completed successfully! ";
inline constexpr std::string_view kRunFailedStatus = "Run failed! The insertion file was not written.";
inline constexpr std::string_view kNotSavedStatus = "File not saved: "; // and the file's path

class AppCore {
public:
    // The library and the port must outlive the core.
    AppCore(WindowPort& port, DbxService& library, AppCoreSettings settings = {});

    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The window is loaded: caption, labels and About menu text; open the design
    // (once more after a close when the first open answers 32102); read the
    // design information and its path; close and reopen; show the window. A
    // failed open shows the library's error box, with the library's reason as its
    // detail, and ends the program; so does a design information whose path
    // names no file (empty, or ending in a separator), after its message.
    StartUpResult StartUp();

    // Start button and File > Start: the one run of the program. Scans the
    // components into the table, orders it, closes the design and writes the
    // insertion file; the options are disabled meanwhile and Start stays
    // disabled afterwards, and the focus goes to the selected Grid option.
    // Between components, and while the table is ordered and the file written,
    // the window gets ProcessEvents (at the status interval's pace); when
    // ShutDown runs there, the run stops at once and an old insertion file
    // stays as it was.
    RunResult StartRun();

    // File > Corrections in a window: the rules of the coming run (null: none),
    // in place of the settings'. Only before the run; the set must outlive it.
    void SetCorrections(const CorrectionSet* corrections);

    // Exit, Esc, File > Exit, closing or destroying the window, the session's
    // end: switch the timer off, close the design, end the program. Later calls
    // do nothing. Called during the run (from ProcessEvents), it ends the
    // program only once the run has stopped its worker threads and joined
    // them: a process ended under running threads can be left waiting for a
    // lock that one of them held.
    void ShutDown();

    // Timer1, every 1000 ms while it runs: one more elapsed second and the label.
    void TimerTick();

    // Mouse moves: over the window's surface, and over the Exit button.
    void MouseMovedOverWindow();
    void MouseMovedOverExit();

    // File menu item: 0 Start, 1 Exit; any other index does nothing.
    void FileMenu(int index);

    AppPhase Phase() const { return m_phase; }
    // The design could not be opened, no design file was open, or the run's
    // insertion file was not written: the program then ends with a non-zero
    // status, so that launchers and scripts can tell.
    bool Failed() const { return m_failed; }
    // "" before the run, "True" during it, "False" after it.
    const std::string& BusyMark() const { return m_busyMark; }
    std::int64_t ElapsedSeconds() const { return m_elapsedSeconds; }
    const std::string& OpenDesignPath() const { return m_openDesignPath; }
    const DesignInfoRecord& DesignInfo() const { return m_designInfo; }
    const ComponentRecord& CurrentComponent() const { return m_component; }
    // After a run: shifted by the origin offset, as the file prints them (with a
    // panel, the box around every copy).
    const BoardExtents& Extents() const { return m_extents; }
    const ComponentTable& Table() const { return m_table; }
    const Dbx& Library() const { return m_dbx; }
    // After start-up: the insertion file's path.
    const std::string& InsertionPath() const { return m_insertionPath; }

private:
    bool Ended() const { return m_phase == AppPhase::Ended; }
    RunResult Run();
    void OpenDesign();
    void SetOptionButtonsEnabled(bool enabled);
    // How the component walk ended: every component walked (the table's rows
    // in walk order, or already in designator order), or Exit came in.
    enum class WalkEnd { Walked, WalkedInOrder, Ended };
    // How many walkers walk this run's components over walk views: 0 keeps
    // the walk on this thread.
    std::size_t WalkersForRun();
    WalkEnd WalkOnThisThread(const WalkInputs& in, StatusThrottle& throttle, std::vector<CorrectionNote>& notes);
    WalkEnd WalkOnWalkers(const WalkInputs& in, StatusThrottle& throttle, std::size_t walkers,
                          const std::function<bool()>& keepGoing, std::vector<CorrectionNote>& notes);
    void ReportComponent(const PlacedPart& placed, bool listed);
    RunResult WriteFile(const RunOptions& options, const WriteProgress& progress, std::string_view completedNote);
    RunResult RefusePanel(const std::string& fault);
    std::tm WallClockNow() const;

    WindowPort& m_port;
    Dbx m_dbx;
    AppCoreSettings m_settings;
    DbxContext m_ctx{};
    DesignInfoRecord m_designInfo{};
    ComponentRecord m_component{};
    BoardExtents m_extents{};
    ComponentTable m_table;
    BoardExtentsMeter m_boardMeter;
    RefPointFinder m_refPoints;
    AppPhase m_phase = AppPhase::Starting;
    std::string m_busyMark;
    std::int64_t m_elapsedSeconds = 0;
    std::string m_openDesignPath;
    bool m_failed = false;
    bool m_running = false;     // inside Run: the program's end waits for it
    bool m_endDeferred = false; // ShutDown came during Run
    OutputSet m_ownOutputs;
    OutputSet* m_outputs = nullptr;
    std::string m_insertionPath;
    InsertionFileInputs m_insertion; // what the insertion file is built from, once the run is walked
    std::string m_rangeFault;        // the first value beyond the file's coordinates, if any
};

} // namespace tavrel
