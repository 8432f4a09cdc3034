#include "geometry/ref_point.h"

#include "dbx/text.h"
#include "geometry/geometry_numbers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tavrel {
namespace {

// Rectangle items up to this half area (square database units) are markings,
// not outlines, and are left out of the box.
constexpr double kRectHalfAreaThreshold = 1525000.0;

constexpr SoughtUpperText kTopSilk("TOP SILK");
constexpr SoughtUpperText kBottomSilk("BOT SILK");
constexpr SoughtUpperText kFiducial("P:FIDUCIAL");

std::int32_t Midpoint(std::int64_t min, std::int64_t max)
{
    // Difference, halving and sum are exact in double for any 64-bit box of
    // 32-bit coordinates and half extents, so this is the 32-bit result wherever
    // that one does not overflow.
    return RoundToInt32(static_cast<double>(max - min) / 2 + static_cast<double>(min));
}

// The box is 64-bit; an observer sees it in the records' 32-bit form.
std::int32_t ClampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

RefPointFinder::RefPointFinder(Dbx& dbx, DbxContext& ctx) : RefPointFinder(dbx, ctx, PadHalfExtents) {}

RefPointFinder::RefPointFinder(Dbx& dbx, DbxContext& ctx, HalfExtentsFunction halfExtents)
    : m_dbx(dbx),
      m_ctx(ctx),
      m_halfExtents(halfExtents)
{
}

void RefPointFinder::Box::Take(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    // The first point only lowers the minima, the second only raises the maxima.
    if (x1 < minX) {
        minX = x1;
    }
    if (y1 < minY) {
        minY = y1;
    }
    if (x2 > maxX) {
        maxX = x2;
    }
    if (y2 > maxY) {
        maxY = y2;
    }
}

DbPoint RefPointFinder::GetRefPoint(const ComponentRecord& component, std::int16_t centroidMode, std::int16_t& smtFlag)
{
    const RefDesArgument refDes(component.refDes);
    const bool centroid = centroidMode == -1;
    Box box{component.location.x, component.location.y, component.location.x, component.location.y};

    if (centroid) {
        TakeItems(refDes.c_str(), box);
    }
    // No pad 1: no pin 1 point, not the previous part's.
    m_hasPin1 = false;
    m_pin1 = {0, 0};
    TakePads(refDes.c_str(), centroid, box, smtFlag);

    const DbPoint refPoint{Midpoint(box.minX, box.maxX), Midpoint(box.minY, box.maxY)};
    if (m_observer != nullptr) {
        PartMeasurement measured;
        measured.centroid = centroid;
        measured.boxMin = {ClampToInt32(box.minX), ClampToInt32(box.minY)};
        measured.boxMax = {ClampToInt32(box.maxX), ClampToInt32(box.maxY)};
        measured.refPoint = refPoint;
        measured.smt = smtFlag == -1;
        measured.hasPin1 = m_hasPin1;
        measured.pin1 = m_pin1;
        m_observer->PartMeasured(measured);
    }
    return refPoint;
}

void RefPointFinder::ReportPad(const HalfExtents& e)
{
    PadPlacement pad;
    pad.location = m_pad.location;
    pad.rotation = m_pad.rotation;
    pad.pinNumber = m_pad.pin.pinNumber;
    pad.shapeKind = m_padShape.shapeKind;
    pad.width = m_padShape.width;
    pad.height = m_padShape.height;
    pad.holeSize = m_padShape.holeSize;
    pad.halfExtentX = e.ex;
    pad.halfExtentY = e.ey;
    if (pad.pinNumber == 1) {
        m_hasPin1 = true;
        m_pin1 = pad.location;
    }
    m_observer->PadMeasured(pad);
}

void RefPointFinder::TakeItems(const char* refDes, Box& box)
{
    DbxStatus status = m_dbx.TGetFirstCompItem(m_ctx, refDes, m_item);
    while (status == DbxStatus::Ok) {
        switch (m_item.itemKind) {
        case kItemLine: {
            const LineMember& line = m_item.line;
            m_dbx.TGetLayerById(m_ctx, line.layerId, m_layer);
            // Upper case of ASCII letters only: the names sought are ASCII, and
            // no other letter of the code page turns into one.
            if (kTopSilk.MatchedBy(m_layer.layerName) || kBottomSilk.MatchedBy(m_layer.layerName)) {
                box.Take(line.x1, line.y1, line.x2, line.y2);
            }
            break;
        }
        case kItemArc: {
            const ArcMember& arc = m_item.arc;
            box.Take(arc.x1, arc.y1, arc.x2, arc.y2);
            break;
        }
        case kItemRect: {
            const RectMember& rect = m_item.rect;
            // 64-bit differences: corners far apart would overflow int32.
            const std::int64_t a = std::llabs(std::int64_t{rect.y2} - rect.y1);
            const std::int64_t b = std::llabs(std::int64_t{rect.x2} - rect.x1);
            const double halfArea = (static_cast<double>(a) / 2) * static_cast<double>(b);
            if (halfArea > kRectHalfAreaThreshold && rect.subKind != kRectSubKindLeftOut) {
                box.Take(rect.x1, rect.y1, rect.x2, rect.y2);
            }
            break;
        }
        default: break;
        }
        status = m_dbx.TGetNextCompItem(m_ctx, m_item);
    }
}

void RefPointFinder::TakePads(const char* refDes, bool centroid, Box& box, std::int16_t& smtFlag)
{
    // 32-bit counters: a component may have more pads than a 16-bit counter holds.
    std::int32_t noHolePads = 0;
    std::int32_t holePads = 0;

    DbxStatus status = m_dbx.TGetFirstCompPad(m_ctx, refDes, m_pad);
    while (status == DbxStatus::Ok) {
        m_dbx.TGetPadStyle(m_ctx, m_pad.padStyleId, m_padStyle);
        if (!kFiducial.MatchedBy(m_padStyle.padStyleName)) {
            m_dbx.TGetPadShapeByLayer(m_ctx, m_pad.padStyleId, 1, m_padShape);
            if (m_padShape.height == 0) {
                m_dbx.TGetPadShapeByLayer(m_ctx, m_pad.padStyleId, 2, m_padShape);
            }
            if (m_padShape.holeSize == 0) {
                ++noHolePads;
            } else {
                ++holePads;
            }

            const std::int64_t x = m_pad.location.x;
            const std::int64_t y = m_pad.location.y;
            HalfExtents e{0, 0};
            if (centroid) {
                e = m_halfExtents(m_padShape.shapeKind, m_padShape.width, m_padShape.height, m_pad.rotation);
                box.Take(x - e.ex, y - e.ey, x + e.ex, y + e.ey);
            } else if (m_pad.pin.pinNumber == 1) {
                box = {x, y, x, y};
            }
            if (m_observer != nullptr) {
                ReportPad(e);
            }
        }
        status = m_dbx.TGetNextCompPad(m_ctx, m_pad);
    }

    smtFlag = noHolePads >= holePads ? std::int16_t{-1} : std::int16_t{0};
}

} // namespace tavrel
