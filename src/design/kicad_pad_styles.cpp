#include "design/kicad_pad_styles.h"

#include "design/kicad_fault.h"
#include "design/kicad_layers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace tavrel::kicad {

namespace {

// Database units as decimal millimetres without trailing zeros: 150000 is "1.5".
std::string UnitsAsMm(std::int32_t units)
{
    std::int64_t v = units;
    std::string text;
    if (v < 0) {
        text.push_back('-');
        v = -v;
    }
    text += std::to_string(v / 100000);
    std::int64_t frac = v % 100000;
    if (frac != 0) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 5 - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
        }
        text += '.';
        text += digits;
    }
    return text;
}

std::string ShapeName(const DesignPadShape& s)
{
    const char* kind = "SHAPE";
    switch (s.shapeKind) {
    case kShapeEllipse: kind = "CIRCLE"; break;
    case kShapeOval: kind = "OVAL"; break;
    case kShapeRectangle: kind = "RECT"; break;
    case kShapeRoundedRectangle: kind = "RRECT"; break;
    default: break;
    }
    std::string name = kind;
    name += UnitsAsMm(s.width);
    if (s.shapeKind != kShapeEllipse || s.width != s.height) {
        name += 'X';
        name += UnitsAsMm(s.height);
    }
    if (s.holeSize != 0) {
        name += 'D';
        name += UnitsAsMm(s.holeSize);
    }
    return name;
}

std::string StyleName(const StyleKey& key)
{
    if (key.fiducial) {
        return "P:FIDUCIAL";
    }
    if (key.hasTop && key.hasBottom) {
        if (key.top.shapeKind == key.bottom.shapeKind && key.top.holeSize == key.bottom.holeSize &&
            key.top.width == key.bottom.width && key.top.height == key.bottom.height) {
            return "P:" + ShapeName(key.top) + "-TB";
        }
        return "P:" + ShapeName(key.top) + "-T/" + ShapeName(key.bottom) + "-B";
    }
    if (key.hasTop) {
        return "P:" + ShapeName(key.top) + "-T";
    }
    return "P:" + ShapeName(key.bottom) + "-B";
}

DesignPadShape MakePadShape(const PadCopper& copper, std::int32_t layer, std::int32_t hole,
                            std::size_t offset)
{
    DesignPadShape s;
    s.layer = layer;
    s.holeSize = hole;
    double width = static_cast<double>(copper.width);
    double height = static_cast<double>(copper.height);
    switch (copper.shape) {
    case PadShape::Circle:
        s.shapeKind = kShapeEllipse;
        height = width;  // a circle's diameter is its first size
        break;
    case PadShape::Oval:
        s.shapeKind = kShapeOval;
        break;
    case PadShape::Rect:
        s.shapeKind = kShapeRectangle;
        break;
    case PadShape::Trapezoid:
        // The enclosing rectangle: the delta along one axis widens the other.
        s.shapeKind = kShapeRectangle;
        width += std::fabs(static_cast<double>(copper.deltaY));
        height += std::fabs(static_cast<double>(copper.deltaX));
        break;
    case PadShape::RoundRect:
        if (copper.chamferRatio > 0 && copper.chamferCorners) {
            s.shapeKind = kShapeRectangle;  // a chamfered pad lies inside its rectangle
        } else if (copper.rratio <= 0) {
            s.shapeKind = kShapeRectangle;
        } else if (copper.rratio >= kBillion / 2) {
            s.shapeKind = kShapeOval;  // ends fully rounded: an oval
        } else {
            s.shapeKind = kShapeRoundedRectangle;
        }
        break;
    case PadShape::Custom:
        // A rectangle about the pad's centre covering the anchor and every
        // primitive: the scan's extents are symmetric about the pad's location.
        s.shapeKind = kShapeRectangle;
        width = 2 * std::max(width / 2, copper.customHalfX);
        height = 2 * std::max(height / 2, copper.customHalfY);
        break;
    }
    s.width = Units(width, offset);
    s.height = Units(height, offset);
    return s;
}

} // namespace

std::int32_t PadStyleTable::StyleFor(const LocalPad& pad, std::size_t offset)
{
    const bool drilled = pad.type == PadType::ThroughHole || pad.type == PadType::NpThroughHole;
    std::int32_t hole = 0;
    if (drilled) {
        // A drilled pad counts as drilled even when its drill is missing or 0.
        hole = pad.drill > 0 ? Units(static_cast<double>(pad.drill), offset) : 0;
        if (hole <= 0) {
            hole = 1;
        }
    }
    StyleKey key{};
    key.fiducial = pad.fiducial;
    std::uint8_t sides = pad.copper & (kFront | kBack);
    if (drilled && sides == 0) {
        sides = kFront | kBack;  // the hole passes through both sides
    }
    key.hasTop = (sides & kFront) != 0;
    key.hasBottom = (sides & kBack) != 0;
    if (key.hasTop) {
        key.top = MakePadShape(pad.front, kLayerTop, hole, offset);
    }
    if (key.hasBottom) {
        key.bottom = MakePadShape(pad.hasBack ? pad.back : pad.front, kLayerBottom, hole, offset);
    }
    const auto found = m_ids.find(key);
    if (found != m_ids.end()) {
        return found->second;
    }
    const auto id = static_cast<std::int32_t>(m_out.size() + 1);
    DesignPadStyle style;
    style.id = id;
    style.name = StyleName(key);
    if (key.hasTop) {
        style.shapes.push_back(key.top);
    }
    if (key.hasBottom) {
        style.shapes.push_back(key.bottom);
    }
    m_out.push_back(std::move(style));
    m_ids.emplace(key, id);
    m_keys.push_back(key);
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
