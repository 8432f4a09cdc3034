#pragma once
// Drawn shapes of a KiCad board as the reader holds them, and their conversion
// to design items: lines, arc items holding an extent, rectangle items.

#include "design/design.h"
#include "design/kicad/kicad_shapes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrel::kicad {

enum class ShapeKind : std::uint8_t { Line, ArcThrough, ArcSweep, Circle, Rect, Poly, Curve };

/// One drawn shape as the file gives it: footprint-local for footprint shapes,
/// in billionths of a millimetre, file axes (y down).
struct LocalShape {
    ShapeKind kind = ShapeKind::Line;
    std::uint8_t targets = 0; // kToFrontSilk | kToBackSilk | kToEdge
    Vec a;                    // start; circle and legacy arc: centre
    Vec b;                    // end; arc: mid; legacy arc: first point
    Vec c;                    // arc: end
    double sweepDegrees = 0;  // legacy arc
    std::int64_t width = 0;
    std::uint32_t polyBegin = 0; // into the polygon pool
    std::uint32_t polyCount = 0;
    std::size_t offset = 0;
};

/// A polygon corner, or an arc between two corners of its outline.
struct PolyElement {
    bool arc = false;
    Vec p; // the corner, or the arc's start
    Vec mid;
    Vec end;
};

/// Where a footprint puts its local points on the board.
struct Placement {
    Vec anchor;
    Rotation rotation;
    /// Board position in database axes (y up), billionths.
    Vec ToDesign(Vec local) const
    {
        const Vec turned = rotation.Apply(local);
        return {anchor.x + turned.x, -(anchor.y + turned.y)};
    }
};

/// Appends the items of a shape placed on the board to out, on layer. An
/// outline (asOutline) takes only lines and arcs, so a rectangle is four lines
/// there. A value outside 32 bits or a negative width is a fault at the
/// shape's offset.
void EmitShape(const LocalShape& shape, const std::vector<PolyElement>& pool, const Placement& placement,
               std::int32_t layer, bool asOutline, std::vector<DesignItem>& out);

/// The extent of a shape in its own frame (pad primitives), without its width.
void LocalShapeBox(const LocalShape& shape, const std::vector<PolyElement>& pool, Box& box);

} // namespace tavrel::kicad
