#include "design/kicad/kicad_pad_styles.h"

#include "design/kicad/kicad_fault.h"
#include "design/kicad/kicad_layers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

namespace tavrel::kicad {

namespace {

// The copper's enclosing half sizes about its centre, pad frame.
Vec HalfSize(const PadCopper& copper)
{
    const double width = static_cast<double>(copper.width);
    const double height = static_cast<double>(copper.height);
    switch (copper.shape) {
    case PadShape::Circle: return {width / 2, width / 2}; // a circle's diameter is its first size
    case PadShape::Trapezoid:
        // The enclosing rectangle: the delta along one axis widens the other.
        return {(width + std::fabs(static_cast<double>(copper.deltaY))) / 2,
                (height + std::fabs(static_cast<double>(copper.deltaX))) / 2};
    default: return {width / 2, height / 2};
    }
}

// The shape of one side. shift: from where the pad is served to its hole, pad
// frame. A pad served at its copper's centre keeps its own kind and size;
// otherwise (a hole with offset copper, a custom pad) it becomes the smallest
// rectangle about its place that covers all its copper, since the scan's
// extents are symmetric about a pad's location.
DesignPadShape MakePadShape(const LocalPad& pad, const PadCopper& copper, std::int32_t layer, std::int32_t hole,
                            Vec shift, std::size_t offset)
{
    DesignPadShape s;
    s.layer = layer;
    s.holeSize = hole;
    double width = static_cast<double>(copper.width);
    double height = static_cast<double>(copper.height);
    const bool centred = copper.shape != PadShape::Custom && pad.offset.x + shift.x == 0 && pad.offset.y + shift.y == 0;
    if (!centred) {
        const Box box = CopperBox(pad, copper);
        s.shapeKind = kShapeRectangle;
        s.width = Units(2 * std::max(std::fabs(box.minX + shift.x), std::fabs(box.maxX + shift.x)), offset);
        s.height = Units(2 * std::max(std::fabs(box.minY + shift.y), std::fabs(box.maxY + shift.y)), offset);
        return s;
    }
    const Vec half = HalfSize(copper);
    switch (copper.shape) {
    case PadShape::Circle:
        s.shapeKind = kShapeEllipse;
        height = width;
        break;
    case PadShape::Oval: s.shapeKind = kShapeOval; break;
    case PadShape::Rect:
    case PadShape::Custom: s.shapeKind = kShapeRectangle; break;
    case PadShape::Trapezoid:
        s.shapeKind = kShapeRectangle;
        width = 2 * half.x;
        height = 2 * half.y;
        break;
    case PadShape::RoundRect:
        if (copper.chamferRatio > 0 && copper.chamferCorners) {
            s.shapeKind = kShapeRectangle; // a chamfered pad lies inside its rectangle
        } else if (copper.rratio <= 0) {
            s.shapeKind = kShapeRectangle;
        } else if (copper.rratio >= kBillion / 2) {
            s.shapeKind = kShapeOval; // ends fully rounded: an oval
        } else {
            s.shapeKind = kShapeRoundedRectangle;
        }
        break;
    }
    s.width = Units(width, offset);
    s.height = Units(height, offset);
    return s;
}

} // namespace

const PadCopper& SurfaceCopper(const LocalPad& pad)
{
    return (pad.copper & kFront) == 0 && pad.hasBack ? pad.back : pad.front;
}

Box CopperBox(const LocalPad& pad, const PadCopper& copper)
{
    const Vec half = HalfSize(copper);
    Box box;
    box.Start({-half.x, -half.y});
    box.Take({half.x, half.y});
    if (copper.shape == PadShape::Custom && copper.hasPrimitives) {
        box.Take({copper.primitives.minX, copper.primitives.minY});
        box.Take({copper.primitives.maxX, copper.primitives.maxY});
    }
    box.minX += pad.offset.x;
    box.maxX += pad.offset.x;
    box.minY += pad.offset.y;
    box.maxY += pad.offset.y;
    return box;
}

Vec ServedPlace(const LocalPad& pad)
{
    if (IsDrilled(pad)) {
        return {0, 0};
    }
    const PadCopper& copper = SurfaceCopper(pad);
    if (copper.shape != PadShape::Custom) {
        return pad.offset;
    }
    const Box box = CopperBox(pad, copper);
    return {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
}

bool IsViaOfPad(const LocalPad& via, const LocalPad& surface, std::int64_t footprintAngle)
{
    if (IsDrilled(surface) || surface.copper == 0 || !IsDrilled(via) || via.number.empty() ||
        via.number != surface.number) {
        return false;
    }
    const PadCopper& copper = SurfaceCopper(surface);
    const Box box = CopperBox(surface, copper);
    const double holeWidth = static_cast<double>(std::max(via.drill, via.drillHeight));
    if (!(holeWidth <= std::min(box.maxX - box.minX, box.maxY - box.minY) / 2)) {
        return false;
    }
    // The hole in the surface pad's frame: footprint-local points turn by the
    // pad's angle less the footprint's (pad angles are absolute).
    const Vec local = {via.at.x - surface.at.x, via.at.y - surface.at.y};
    const Vec hole = Rotation(footprintAngle - surface.angle).Apply(local);
    const double r = holeWidth / 2;
    if (copper.shape == PadShape::Circle) {
        const double dx = hole.x - surface.offset.x;
        const double dy = hole.y - surface.offset.y;
        return std::sqrt(dx * dx + dy * dy) + r <= static_cast<double>(copper.width) / 2;
    }
    return hole.x - r >= box.minX && hole.x + r <= box.maxX && hole.y - r >= box.minY && hole.y + r <= box.maxY;
}

namespace {

// Bit for bit, so that a zero's sign or a NaN is never taken for another value.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool SameBits(Vec a, Vec b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y); }

bool SameCopper(const PadCopper& a, const PadCopper& b)
{
    if (a.shape != b.shape || a.width != b.width || a.height != b.height || a.deltaX != b.deltaX ||
        a.deltaY != b.deltaY || a.rratio != b.rratio || a.chamferRatio != b.chamferRatio ||
        a.chamferCorners != b.chamferCorners || a.hasPrimitives != b.hasPrimitives) {
        return false;
    }
    return !a.hasPrimitives ||
           (SameBits(a.primitives.minX, b.primitives.minX) && SameBits(a.primitives.minY, b.primitives.minY) &&
            SameBits(a.primitives.maxX, b.primitives.maxX) && SameBits(a.primitives.maxY, b.primitives.maxY));
}

} // namespace

bool PadStyleTable::SameInput(const Input& input, const LocalPad& pad, Vec served)
{
    return input.type == pad.type && input.sides == (pad.copper & (kFront | kBack)) && input.fiducial == pad.fiducial &&
           input.hasBack == pad.hasBack && input.drill == pad.drill && SameBits(input.offset, pad.offset) &&
           SameBits(input.served, served) && SameCopper(input.front, pad.front) &&
           (!pad.hasBack || SameCopper(input.back, pad.back));
}

void PadStyleTable::Remember(Input& input, const LocalPad& pad, Vec served)
{
    input.type = pad.type;
    input.sides = static_cast<std::uint8_t>(pad.copper & (kFront | kBack));
    input.fiducial = pad.fiducial;
    input.hasBack = pad.hasBack;
    input.drill = pad.drill;
    input.front = pad.front;
    if (pad.hasBack) {
        input.back = pad.back;
    }
    input.offset = pad.offset;
    input.served = served;
}

std::int32_t PadStyleTable::StyleFor(const LocalPad& pad, Vec served, std::size_t offset)
{
    // Pads of a footprint mostly repeat the one before.
    if (m_lastId != 0 && SameInput(m_lastInput, pad, served)) {
        return m_lastId;
    }
    const std::int32_t id = StyleOf(pad, served, offset);
    Remember(m_lastInput, pad, served);
    return id;
}

std::int32_t PadStyleTable::StyleOf(const LocalPad& pad, Vec served, std::size_t offset)
{
    const bool drilled = IsDrilled(pad);
    std::int32_t hole = 0;
    if (drilled) {
        // A drilled pad counts as drilled even when its drill is missing or 0.
        hole = pad.drill > 0 ? Units(static_cast<double>(pad.drill), offset) : 0;
        if (hole <= 0) {
            hole = 1;
        }
    }
    const Vec shift = {-served.x, -served.y};
    StyleKey key{};
    key.fiducial = pad.fiducial;
    std::uint8_t sides = pad.copper & (kFront | kBack);
    if (drilled && sides == 0) {
        sides = kFront | kBack; // the hole passes through both sides
    }
    key.hasTop = (sides & kFront) != 0;
    key.hasBottom = (sides & kBack) != 0;
    if (key.hasTop) {
        key.top = MakePadShape(pad, pad.front, kLayerTop, hole, shift, offset);
    }
    if (key.hasBottom) {
        key.bottom = MakePadShape(pad, pad.hasBack ? pad.back : pad.front, kLayerBottom, hole, shift, offset);
    }
    // Pads of a footprint mostly share one style: the last one before the hash.
    if (m_lastId != 0 && key == m_lastKey) {
        return m_lastId;
    }
    const auto found = m_ids.find(key);
    if (found != m_ids.end()) {
        m_lastKey = key;
        m_lastId = found->second;
        return found->second;
    }
    const auto id = static_cast<std::int32_t>(m_out.size() + 1);
    DesignPadStyle style;
    style.id = id;
    style.name = PadStyleName(key.fiducial, key.hasTop ? &key.top : nullptr, key.hasBottom ? &key.bottom : nullptr);
    if (key.hasTop) {
        style.shapes.push_back(key.top);
    }
    if (key.hasBottom) {
        style.shapes.push_back(key.bottom);
    }
    m_out.push_back(std::move(style));
    m_ids.emplace(key, id);
    m_keys.push_back(key);
    m_lastKey = key;
    m_lastId = id;
    return id;
}

// A later piece's styles in their order of first use there, which continues
// the board's order: a style the board has keeps its id, a new one takes the
// next. ids[local id - 1] is the board's id.
void PadStyleTable::Take(const std::vector<StyleKey>& keys, std::vector<DesignPadStyle>& styles,
                         std::vector<std::int32_t>& ids)
{
    ids.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto next = static_cast<std::int32_t>(m_out.size() + 1);
        const auto [found, added] = m_ids.try_emplace(keys[i], next);
        if (added) {
            styles[i].id = found->second;
            m_out.push_back(std::move(styles[i]));
            m_keys.push_back(keys[i]);
        }
        ids.push_back(found->second);
    }
}

} // namespace tavrel::kicad
