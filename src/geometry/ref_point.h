#pragma once
// A component's placement reference point and its mounting kind, worked out from
// its outline items and pads as the design library serves them.

#include "dbx/dbx.h"
#include "dbx/records.h"
#include "geometry/extents_memo.h"
#include "geometry/pad_extents.h"
#include "geometry/placement_observer.h"

#include <cstdint>

namespace tavrel {

/// Owns the records of the component scan, reused from call to call. A call
/// keeps nothing that a later call reads.
class RefPointFinder {
public:
    /// How a pad's half extents are computed; benchmarks and tests hand in
    /// detail::PadHalfExtentsDirect to compare it with the tabulated one.
    using HalfExtentsFunction = HalfExtents (*)(std::int32_t shapeKind, std::int32_t width, std::int32_t height,
                                                std::int32_t rotationTenths);

    RefPointFinder(Dbx& dbx, DbxContext& ctx);
    RefPointFinder(Dbx& dbx, DbxContext& ctx, HalfExtentsFunction halfExtents);

    /// The reference point of component, in database units.
    ///
    /// centroidMode -1 (Centroid): the rounded centre of a box made of the
    /// component's location, its lines on "TOP SILK" and "BOT SILK", its arcs,
    /// its rectangle items of more than 1,525,000 square units in half area
    /// (sub-kind 3 left out) and its pad outlines. Any other value (Pin #1): the
    /// location of the last pad numbered 1, else the component's location.
    ///
    /// smtFlag is written in both modes: -1 (surface-mount) when the pads
    /// without a drill hole are at least as many as those with one, else 0.
    /// Fiducial pads (style "P:FIDUCIAL", any case) count for nothing.
    DbPoint GetRefPoint(const ComponentRecord& component, std::int16_t centroidMode, std::int16_t& smtFlag);

    /// Hands every measured pad and each call's outcome to observer; null (the
    /// default) hands nothing. The observer must outlive the calls.
    void SetObserver(PlacementObserver* observer) { m_observer = observer; }

private:
    // The box in 64 bits: a pad's location plus its half extent may pass the
    // int32 range; inside it the results are those of 32-bit arithmetic.
    struct Box {
        std::int64_t minX;
        std::int64_t minY;
        std::int64_t maxX;
        std::int64_t maxY;
        void Take(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
    };

    void TakeItems(const char* refDes, Box& box);
    void TakePads(const char* refDes, bool centroid, Box& box, std::int16_t& smtFlag);
    void ReportPad(const HalfExtents& e);

    Dbx& m_dbx;
    DbxContext& m_ctx;
    ExtentsMemo m_halfExtents; // pads repeat: remembered, not computed again
    PlacementObserver* m_observer = nullptr;
    // The last measured pad numbered 1 of the call in hand (observer only).
    bool m_hasPin1 = false;
    DbPoint m_pin1{0, 0};
    ItemRecord m_item{};
    LayerRecord m_layer{};
    PadRecord m_pad{};
    PadStyleRecord m_padStyle{};
    PadShapeRecord m_padShape{};
};

} // namespace tavrel
