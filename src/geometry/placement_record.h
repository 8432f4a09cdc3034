#pragma once
// A PlacementObserver that keeps everything a run reports, for the pictures and
// files made from it after the run.

#include "geometry/placement_observer.h"

#include <string>
#include <vector>

namespace tavrel {

/// One component with what was measured for it.
struct RecordedPart {
    ComponentPlacement placement;
    PartMeasurement measured;
    std::vector<PadPlacement> pads;
    // With a panel: the copy (1 to C * R) this part is of, its designator
    // ending in "_<copy>"; 0 without a panel.
    int copy = 0;
};

struct PlacementRecord {
    std::vector<BoardStroke> outline;
    BoardExtents extents; // as the file prints them
    DbPoint originOffset{0, 0};
    DbPoint designOrigin{0, 0};
    RunOptions options;
    std::vector<RecordedPart> parts;            // in walk order, left-out parts included
    const CorrectionSet* corrections = nullptr; // the run's rules, if it had any
    // With a panel (src/panel): every copy's move from the board, copy N at
    // N - 1, and the panel's marks, in the rows' frame. Empty without one.
    std::vector<DbPoint> copyMoves;
    std::vector<DbPoint> panelFiducials;
    std::string insertionPath;
    bool finished = false; // RunFinished came
    bool written = false;  // and the insertion file was written
};

class PlacementRecorder final : public PlacementObserver {
public:
    const PlacementRecord& Record() const { return m_record; }
    // For what is done to the record after the run (a panel's copies).
    PlacementRecord& Record() { return m_record; }

    void BoardStrokeTaken(const BoardStroke& stroke) override;
    void BoardMeasured(const BoardExtents& shifted, DbPoint originOffset, DbPoint designOrigin,
                       const RunOptions& options) override;
    void CorrectionsTaken(const CorrectionSet& corrections) override;
    void PadMeasured(const PadPlacement& pad) override;
    void PartMeasured(const PartMeasurement& measured) override;
    void Component(const ComponentPlacement& placement) override;
    void RunFinished(const std::string& insertionPath, bool written) override;

private:
    PlacementRecord m_record;
    // The pads and outcome of the component being measured, until the run names it.
    std::vector<PadPlacement> m_pads;
    PartMeasurement m_measured;
};

} // namespace tavrel
