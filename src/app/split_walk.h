#pragma once
// The component walk: what each component becomes in the table, on whichever
// thread walks it, and the walk split over the library's walk views.

#include "corrections/correction_set.h"
#include "panel/panel.h"
#include "table/component_table.h"
#include "app/status_throttle.h"
#include "dbx/dbx_service.h"
#include "dbx/records.h"
#include "geometry/placement_observer.h"
#include "base/run_options.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Shifting by the origin cannot leave the int32 range on a real board; should a
// design put it there, the coordinate sticks at the range's end instead of wrapping
// to the other side of the board, and the run is refused (PlacedPart::rangeFault).
std::int32_t Shifted(std::int32_t value, std::int32_t offset);

bool FitsInt32(double value);

// A value beyond the file's coordinates, in mils and millimetres (database units
// of 10 nm), for the message that refuses the run.
std::string RangeFaultText(std::string_view what, std::string_view axis, double value);

// The first three characters of the designator as the record holds it (leading
// spaces count, a shorter text gives what it has), upper-cased, against "MEC":
// mechanical parts take no place on the machine.
bool IsMechanicalPart(const char (&refDes)[kRecordTextSize]);

// What the walk of one run needs to make a component's row.
struct WalkInputs {
    RunOptions options;
    DbPoint offset{0, 0};
    std::int16_t centroidMode = 0;
    char separator = '.';
    const CorrectionSet* corrections = nullptr;     // null: none
    RecordEncoding encoding = RecordEncoding::Utf8; // the library's, not its views'
    // A panelled run's rows carry their points too (AddPanelPointCells).
    int rowCells = kComponentColumnCount;
    // Told of every part as the one-thread walk tells it; the split walk keeps
    // each piece's calls and tells them on the calling thread after the join.
    PlacementObserver* observer = nullptr;
};

// Where a part goes in every output: its point shifted by the origin offset
// and, with corrections, moved and turned by the rule that hit.
struct PlacedPart {
    DbPoint point{0, 0};
    std::int32_t rotationTenths = 0;
    std::int64_t angleMicro = 0;
    int rule = -1;
    DbPoint uncorrectedPoint{0, 0};
    // "" when the point, shifted and corrected, fits the file; else the message
    // that names the component and the value (the point is held at the range's end).
    std::string rangeFault;
};

// Which rule hit the listed component at `place` in the design's order, and
// its footprint when none did: the run's correction counts.
struct CorrectionNote {
    std::size_t place = 0;
    int rule = -1;
    std::string footprint;
};

// Where a component goes in every output, on whichever thread walks it: the
// reference point shifted by the origin offset and, with corrections, moved
// and turned by the rule that wins for it (the memo is the thread's own).
PlacedPart PlacePart(const ComponentRecord& component, const WalkInputs& in, DbPoint refPoint,
                     const CorrectionSet* corrections, CorrectionMemo& memo);

// The note of a listed component at `place` in the design's order.
CorrectionNote NoteOf(std::size_t place, const PlacedPart& placed, const ComponentRecord& component,
                      RecordEncoding encoding);

// The table row of a listed component: the same cells on every thread, made
// in the row the table keeps; in.rowCells beyond the table's columns add the point.
ComponentTable::Row ComponentRowCells(const ComponentRecord& component, const WalkInputs& in, const PlacedPart& placed,
                                      std::int16_t smtFlag);

// What the observer is told of a component (listed false: a mechanical part,
// placed without corrections).
ComponentPlacement PlacementOf(const ComponentRecord& component, const PlacedPart& placed, bool listed,
                               RecordEncoding encoding);

// How many walkers walk `components` components: `requested` when it is not
// 0 (tests; one is none), else the usable CPUs, one per 512 components. 0 or
// 1 keeps the walk on the calling thread.
std::size_t WalkersFor(std::size_t components, unsigned requested);

// What the split walk asks of the run's thread while the walkers work.
struct SplitWalkPort {
    std::function<void(const std::string& line)> showProgress; // the "Processing" line
    std::function<bool()> handleEvents;                        // false: Exit came in
    std::chrono::milliseconds interval{40};                    // the longest sleep between two looks
};

enum class SplitWalkEnd {
    WalkedInOrder, // the table holds the rows in designator order
    Refused,       // the library refused a view: nothing walked, walk on one thread
    Ended,         // Exit came in
};

// Walks `count` components over views of `views`, cut into contiguous pieces
// taken in design order by `walkers` threads, each running the one-thread
// walk's per-component code on a view of its own; merges the walkers' rows by
// designator and then by place, so that the table is that of the one-thread
// walk however the pieces fell. `last` becomes the record that the walk's
// last served component left. A walk stopped early by a view ends the table
// where the one-thread walk would. An exception on a walker is thrown here.
// With corrections, `notes` gets the listed components' notes. An empty
// `rangeFault` gets that of the first component in design order beyond the
// file's coordinates, as the one-thread walk would name it. With in.observer,
// mechanical parts are measured too, and the observer is told the one-thread
// walk's calls, in its order and up to where it would have ended.
SplitWalkEnd WalkOnViews(DbxWalkViews& views, const DbxContext& context, std::size_t count, std::size_t walkers,
                         const WalkInputs& in, StatusThrottle& throttle, const SplitWalkPort& port,
                         ComponentTable& table, ComponentRecord& last, const std::function<bool()>& keepGoing,
                         std::vector<CorrectionNote>& notes, std::string& rangeFault);

} // namespace tavrel
