#pragma once
// What the geometry and the run measured, handed to whoever wants to show it
// (the placement picture, the CSV position file). The measuring code calls an
// observer only when one is set, so a plain run pays for one null test per
// item. Every value is the one the measurement used; an observer never has to
// work anything out again, so what it shows is what the insertion file says.
//
// Order of the calls in one run: BoardStroke for each line and arc of the
// outline, then BoardMeasured; then for each component its Pad calls and one
// PartMeasured (from the reference point), followed by Component (from the
// run); finally RunFinished.

#include "dbx/board_extents.h"
#include "dbx/records.h"
#include "base/run_options.h"

#include <cstdint>
#include <string>

namespace tavrel {

class CorrectionSet;

/// One line (kItemLine) or arc (kItemArc) of the "BOARD" layer, in design
/// coordinates. An arc is known by its extent only: (x1, y1) lower left,
/// (x2, y2) upper right.
struct BoardStroke {
    std::int32_t kind = 0;
    std::int32_t width = 0;
    DbPoint first{0, 0};
    DbPoint second{0, 0};
};

/// One pad as the reference point measured it (fiducials are never measured).
struct PadPlacement {
    DbPoint location{0, 0};
    std::int32_t rotation = 0; // tenths of a degree
    std::int32_t pinNumber = 0;
    std::int32_t shapeKind = 0; // the shape that was used (layer 1, or 2 when 1 had no height)
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t holeSize = 0;
    std::int32_t halfExtentX = 0; // what the pad added to the box (Centroid mode; 0 otherwise)
    std::int32_t halfExtentY = 0;
};

/// The outcome of one reference point, in design coordinates.
struct PartMeasurement {
    bool centroid = true;
    // The box the reference point is the centre of (Centroid mode); in Pin #1
    // mode the point itself.
    DbPoint boxMin{0, 0};
    DbPoint boxMax{0, 0};
    DbPoint refPoint{0, 0};
    bool smt = true;
    bool hasPin1 = false; // a measured pad numbered 1 exists
    DbPoint pin1{0, 0};   // the last such pad, as Pin #1 mode takes it
};

/// A component as the run saw it: texts trimmed, as the table holds them.
struct ComponentPlacement {
    std::string refDes;
    std::string type;
    std::string pattern;
    std::int32_t rotation = 0; // tenths of a degree, as the record holds it
    bool bottom = false;
    bool listed = true; // false: a mechanical part (MEC...) left out of the file
    // The reference point shifted by the origin offset: the row's X and Y before
    // conversion to text (the insertion file negates X in its bottom sections).
    // With corrections, filePoint and rotation are those after the rule.
    DbPoint filePoint{0, 0};
    // Corrections: the rule that hit (its place in the run's CorrectionSet) or
    // -1; θ' exact in millionths of a degree, which the formats round to their
    // own decimals (rotation holds it to the tenth); the point and rotation
    // before the rule.
    std::int32_t rule = -1;
    std::int64_t angleMicro = 0;
    DbPoint uncorrectedPoint{0, 0};
    std::int32_t uncorrectedRotation = 0;
};

class PlacementObserver {
public:
    virtual ~PlacementObserver() = default;

    virtual void BoardStrokeTaken(const BoardStroke&) {}
    /// The extents as the file prints them (already shifted), the offset
    /// subtracted from every coordinate of the file, the design's origin point
    /// and the options of the run.
    virtual void BoardMeasured(const BoardExtents& /*shifted*/, DbPoint /*originOffset*/, DbPoint /*designOrigin*/,
                               const RunOptions&)
    {
    }
    /// The run's rules (after BoardMeasured, when the run has any); the set
    /// outlives the run's outputs.
    virtual void CorrectionsTaken(const CorrectionSet&) {}
    virtual void PadMeasured(const PadPlacement&) {}
    virtual void PartMeasured(const PartMeasurement&) {}
    virtual void Component(const ComponentPlacement&) {}
    /// The insertion file's path and whether it was written.
    virtual void RunFinished(const std::string& /*insertionPath*/, bool /*written*/) {}
};

} // namespace tavrel
