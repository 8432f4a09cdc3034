#include "app/split_walk.h"

#include "base/split_work.h"
#include "base/text_helpers.h"
#include "corrections/correction_math.h"
#include "dbx/dbx.h"
#include "dbx/text.h"
#include "geometry/ref_point.h"
#include "output/coord_text.h"
#include "output/number_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tavrel {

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

std::string RangeFaultText(std::string_view what, std::string_view axis, double value)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.2f mil (%.4f mm)", value / 2540.0, value / 100000.0);
    return std::string(what) + ": " + std::string(axis) + " " + text +
           " is beyond the coordinates an insertion file can hold (+/-845466.00 mil)";
}

namespace {

// "" when the point fits the file; else the message naming the component.
std::string RangeFaultOf(const ComponentRecord& component, RecordEncoding encoding, std::string_view what, double x,
                         double y)
{
    if (FitsInt32(x) && FitsInt32(y)) {
        return {};
    }
    return RangeFaultText("Component " + RecordText(component.refDes, encoding) + std::string(what),
                          FitsInt32(x) ? "Y" : "X", FitsInt32(x) ? y : x);
}

} // namespace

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

PlacedPart PlacePart(const ComponentRecord& component, const WalkInputs& in, DbPoint refPoint,
                     const CorrectionSet* corrections, CorrectionMemo& memo)
{
    PlacedPart placed;
    placed.point = {Shifted(refPoint.x, in.offset.x), Shifted(refPoint.y, in.offset.y)};
    placed.rangeFault = RangeFaultOf(component, in.encoding, "", static_cast<double>(refPoint.x) - in.offset.x,
                                     static_cast<double>(refPoint.y) - in.offset.y);
    placed.uncorrectedPoint = placed.point;
    placed.rotationTenths = component.rotation;
    placed.angleMicro = std::int64_t{component.rotation} * (kMicroPerDegree / 10);
    if (corrections == nullptr) {
        return placed;
    }
    // The rules match the texts as the outputs hold them (UTF-8).
    std::string converted[3];
    const auto text = [&](const char(&field)[kRecordTextSize], std::string& keep) -> std::string_view {
        if (in.encoding == RecordEncoding::Utf8) {
            return TrimAtNulView(std::string_view(field, sizeof field));
        }
        keep = RecordText(field, in.encoding);
        return keep;
    };
    placed.rule = corrections->Match({text(component.refDes, converted[0]),
                                      text(component.compType, converted[1]),
                                      text(component.patternName, converted[2]),
                                      {}},
                                     memo);
    if (placed.rule >= 0) {
        const CorrectedPlacement corrected =
            ApplyCorrection(corrections->Rules()[static_cast<std::size_t>(placed.rule)], placed.point,
                            component.rotation, component.flipped == 1);
        placed.point = corrected.point;
        placed.rotationTenths = corrected.rotationTenths;
        placed.angleMicro = corrected.angleMicro;
        if (placed.rangeFault.empty()) {
            placed.rangeFault =
                RangeFaultOf(component, in.encoding, " (corrected)", corrected.movedX, corrected.movedY);
        }
    }
    return placed;
}

CorrectionNote NoteOf(std::size_t place, const PlacedPart& placed, const ComponentRecord& component,
                      RecordEncoding encoding)
{
    return {place, placed.rule, placed.rule < 0 ? RecordText(component.patternName, encoding) : std::string()};
}

ComponentTable::Row ComponentRowCells(const ComponentRecord& component, const WalkInputs& in, const PlacedPart& placed,
                                      std::int16_t smtFlag)
{
    const std::int32_t x = placed.point.x;
    const std::int32_t y = placed.point.y;
    const bool mils = in.options.units == UnitsOption::Mils;
    // flipped 0 (top) gives -1, the truth value; 64 bits so that no flipped value overflows.
    const std::int64_t topFlag = std::int64_t{component.flipped} - 1;

    ComponentTable::Row cells(kComponentColumnCount);
    const auto cell = [&cells](ComponentColumn column) -> std::string& {
        return cells[static_cast<std::size_t>(ColumnIndex(column))];
    };
    cell(ComponentColumn::RefDes) = RecordText(component.refDes, in.encoding);
    cell(ComponentColumn::Type) = RecordText(component.compType, in.encoding);
    cell(ComponentColumn::X) = mils ? DbToMils(x, in.separator) : DbToMm(x, in.separator);
    cell(ComponentColumn::Y) = mils ? DbToMils(y, in.separator) : DbToMm(y, in.separator);
    cell(ComponentColumn::Rotation) = RotationText(placed.rotationTenths);
    cell(ComponentColumn::SmtFlag) = smtFlag == -1 ? "-1" : std::to_string(smtFlag);
    cell(ComponentColumn::TopFlag) = topFlag == -1 ? "-1" : std::to_string(topFlag);
    cell(ComponentColumn::Pattern) = RecordText(component.patternName, in.encoding);
    if (in.rowCells > kComponentColumnCount) {
        AddPanelPointCells(cells, {x, y});
    }
    return cells;
}

ComponentPlacement PlacementOf(const ComponentRecord& component, const PlacedPart& placed, bool listed,
                               RecordEncoding encoding)
{
    ComponentPlacement placement;
    placement.refDes = RecordText(component.refDes, encoding);
    placement.type = RecordText(component.compType, encoding);
    placement.pattern = RecordText(component.patternName, encoding);
    placement.bottom = component.flipped == 1;
    placement.listed = listed;
    placement.filePoint = placed.point;
    placement.rotation = placed.rotationTenths;
    placement.rule = placed.rule;
    placement.angleMicro = placed.angleMicro;
    placement.uncorrectedPoint = placed.uncorrectedPoint;
    placement.uncorrectedRotation = component.rotation;
    return placement;
}

namespace {

// What a piece's walk would have told the observer, kept in order until the
// calling thread tells it: each call's kind, and its argument in the list of
// its kind.
class KeptCalls final : public PlacementObserver {
public:
    void PadMeasured(const PadPlacement& pad) override
    {
        m_kinds.push_back(Kind::Pad);
        m_pads.push_back(pad);
    }
    void PartMeasured(const PartMeasurement& measured) override
    {
        m_kinds.push_back(Kind::Part);
        m_parts.push_back(measured);
    }
    // The walk's own placements (the reference point finder makes the rest).
    void Keep(ComponentPlacement&& placement)
    {
        m_kinds.push_back(Kind::Component);
        m_components.push_back(std::move(placement));
    }

    void TellTo(PlacementObserver& observer) const
    {
        std::size_t pad = 0;
        std::size_t part = 0;
        std::size_t component = 0;
        for (const Kind kind : m_kinds) {
            switch (kind) {
            case Kind::Pad: observer.PadMeasured(m_pads[pad++]); break;
            case Kind::Part: observer.PartMeasured(m_parts[part++]); break;
            case Kind::Component: observer.Component(m_components[component++]); break;
            }
        }
    }

private:
    enum class Kind : std::uint8_t { Pad, Part, Component };
    std::vector<Kind> m_kinds;
    std::vector<PadPlacement> m_pads;
    std::vector<PartMeasurement> m_parts;
    std::vector<ComponentPlacement> m_components;
};

// Fewer components than this per walker cost more in threads than they save.
constexpr std::size_t kComponentsPerWalker = 512;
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
    std::size_t walked = 0; // components served Ok
    ComponentRecord last{}; // the record as the last served component left it
    std::string rangeFault; // its first component beyond the file's coordinates
    KeptCalls calls;        // with an observer only
};

// What one walker made of the pieces it took, in the table's own form, each
// row with its component's place in the design's order (rising, as pieces
// are taken in order); ordered at the end. A cache line of its own, as each
// walker grows its vectors for every row.
struct alignas(64) WalkerRows {
    std::vector<ComponentTable::Row> rows;
    std::vector<std::size_t> places;
    ComponentTable::OrderedRun ordered;
    CorrectionMemo memo;
    std::vector<CorrectionNote> notes; // with corrections only
};

// The per-component work of the one-thread walk, on a piece's view: its own
// records, reference point finder and status.
void WalkPieceOnView(WalkPiece& piece, WalkerRows& out, const DbxContext& context, const WalkInputs& in,
                     const std::atomic<bool>& stop)
{
    Dbx dbx(*piece.view);
    DbxContext ctx = context;
    RefPointFinder refPoints(dbx, ctx);
    if (in.observer != nullptr) {
        refPoints.SetObserver(&piece.calls);
    }
    ComponentRecord component{};
    if (piece.size > 0) {
        dbx.TGetFirstComponent(ctx, component);
    }
    while (piece.walked < piece.size && dbx.LastStatus() == DbxStatus::Ok && !stop.load()) {
        if (!IsMechanicalPart(component.refDes)) {
            std::int16_t smtFlag = 0;
            const DbPoint refPoint = refPoints.GetRefPoint(component, in.centroidMode, smtFlag);
            const PlacedPart placed = PlacePart(component, in, refPoint, in.corrections, out.memo);
            if (piece.rangeFault.empty()) {
                piece.rangeFault = placed.rangeFault;
            }
            ComponentTable::Row cells = ComponentRowCells(component, in, placed, smtFlag);
            if (in.corrections != nullptr) {
                out.notes.push_back(NoteOf(piece.first + piece.walked, placed, component, in.encoding));
            }
            {
                const std::lock_guard lock(piece.latestMutex);
                piece.latestRefDes = cells[static_cast<std::size_t>(ColumnIndex(ComponentColumn::RefDes))];
                piece.anyListed = true;
            }
            out.rows.push_back(ComponentTable::MakeRow(std::move(cells), in.rowCells));
            out.places.push_back(piece.first + piece.walked);
            if (in.observer != nullptr) {
                piece.calls.Keep(PlacementOf(component, placed, true, in.encoding));
            }
        } else if (in.observer != nullptr) {
            std::int16_t smtFlag = 0;
            const DbPoint refPoint = refPoints.GetRefPoint(component, in.centroidMode, smtFlag);
            piece.calls.Keep(
                PlacementOf(component, PlacePart(component, in, refPoint, nullptr, out.memo), false, in.encoding));
        }
        piece.last = component;
        if (++piece.walked < piece.size) {
            dbx.TGetNextComponent(ctx, component);
        }
    }
}

// The latest listed component in design order among what the walkers have
// walked: that of the first piece still walking, or of one before it. At the
// end (all), that of the last piece the walk reached. False when none is.
bool LatestListed(std::vector<WalkPiece>& pieces, bool all, std::string& latest)
{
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
    return any;
}

} // namespace

std::size_t WalkersFor(std::size_t components, unsigned requested)
{
    if (requested != 0) {
        // As many as asked, even for a design too small to split (tests).
        return requested == 1 ? 0 : std::min<std::size_t>(requested, std::max<std::size_t>(components, 1));
    }
    const std::size_t walkers = std::min<std::size_t>(WorkThreads(), components / kComponentsPerWalker);
    return walkers < 2 ? 0 : walkers;
}

SplitWalkEnd WalkOnViews(DbxWalkViews& views, const DbxContext& context, std::size_t count, std::size_t walkers,
                         const WalkInputs& in, StatusThrottle& throttle, const SplitWalkPort& port,
                         ComponentTable& table, ComponentRecord& last, const std::function<bool()>& keepGoing,
                         std::vector<CorrectionNote>& notes, std::string& rangeFault)
{
    const std::size_t pieceCount = std::min(walkers * kPiecesPerWalker, std::max(count, walkers));
    std::vector<WalkPiece> pieces(pieceCount);
    for (std::size_t i = 0; i < pieceCount; ++i) {
        WalkPiece& piece = pieces[i];
        piece.first = PieceFirst(i, pieceCount, count);
        piece.size = PieceFirst(i + 1, pieceCount, count) - piece.first;
        piece.view = views.OpenView(context, piece.first, piece.first + piece.size);
        if (piece.view == nullptr) {
            return SplitWalkEnd::Refused;
        }
    }
    // Worker 0 is this thread, which walks only when no walker can be had.
    const std::size_t threads = walkers + 1;
    std::vector<WalkerRows> made(threads);
    for (std::size_t worker = 1; worker < threads; ++worker) {
        made[worker].rows.reserve(count / walkers + count / walkers / 4);
        made[worker].places.reserve(made[worker].rows.capacity());
    }

    std::atomic<bool> stop{false};
    bool ended = false;
    std::string shownLine;
    const auto showProgress = [&](bool all) {
        std::string latest;
        if (LatestListed(pieces, all, latest) && "Processing " + latest != shownLine) {
            shownLine = "Processing " + latest;
            port.showProgress(shownLine);
        }
    };
    SplitWork(
        static_cast<unsigned>(threads), pieceCount,
        [&](std::size_t piece, std::size_t worker) {
            WalkPieceOnView(pieces[piece], made[worker], context, in, stop);
            pieces[piece].finished.store(true, std::memory_order_release);
        },
        [&](SplitJob& job) {
            if (job.Threads() == 1) {
                return; // no walker to be had: this thread walks them all
            }
            do {
                if (throttle.Due()) {
                    showProgress(false);
                    if (!port.handleEvents()) {
                        stop.store(true);
                        job.Stop();
                        ended = true;
                        return;
                    }
                }
            } while (!job.WaitAllFor(port.interval));
        });
    if (ended) {
        return SplitWalkEnd::Ended;
    }
    showProgress(true); // the last component listed

    // Each walker's rows ordered apart, then merged here.
    SplitWork(
        static_cast<unsigned>(threads), made.size(),
        [&](std::size_t i, std::size_t) {
            made[i].ordered = ComponentTable::OrderRun(std::move(made[i].rows), std::move(made[i].places));
        },
        [](SplitJob&) {});

    // A piece cut short ends the walk where the one thread's walk would have
    // ended: rows of components after that place are left out.
    std::size_t end = count;
    for (WalkPiece& piece : pieces) {
        if (piece.walked > 0) {
            last = piece.last;
        }
        if (piece.walked < piece.size) {
            end = piece.first + piece.walked;
            break;
        }
    }
    for (const WalkPiece& piece : pieces) {
        if (rangeFault.empty() && piece.first < end) {
            rangeFault = piece.rangeFault; // the first in design order
        }
    }
    // A piece holds calls of served components only, all before the end.
    if (in.observer != nullptr) {
        for (const WalkPiece& piece : pieces) {
            if (piece.first >= end) {
                break;
            }
            piece.calls.TellTo(*in.observer);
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
    table.SetColumnCount(in.rowCells);
    table.AppendOrderedRuns(runs, keepGoing);
    for (WalkerRows& rows : made) {
        for (CorrectionNote& note : rows.notes) {
            if (note.place < end) {
                notes.push_back(std::move(note));
            }
        }
    }
    return SplitWalkEnd::WalkedInOrder;
}

} // namespace tavrel
