/*
 * Turns one drawn shape into design items, or into a plain extent in the shape's own frame.
 * EmitShape first maps the shape's points through the placement, so extents are worked out in
 * board axes and rounding to item units comes last, in EmitItem. LocalShapeBox makes the same
 * choice by kind on the raw points, with no placement. Polygon corners and curve control points
 * are not in the shape itself: both read them from the shared pool, starting at polyBegin.
 */
#include "design/kicad/kicad_items.h"

#include "design/kicad/kicad_fault.h"

namespace tavrel::kicad {

namespace {

// One item from its two corner points (a line's ends, a box's corners).
void EmitItem(std::int32_t kind, Vec first, Vec second, std::int32_t layer, std::int32_t width, std::size_t offset,
              std::vector<DesignItem>& out)
{
    DesignItem item;
    item.kind = kind;
    item.layer = layer;
    item.width = width;
    item.x1 = Units(first.x, offset);
    item.y1 = Units(first.y, offset);
    item.x2 = Units(second.x, offset);
    item.y2 = Units(second.y, offset);
    out.push_back(item);
}

void EmitLine(Vec from, Vec to, std::int32_t layer, std::int32_t width, std::size_t offset,
              std::vector<DesignItem>& out)
{
    EmitItem(kItemLine, from, to, layer, width, offset, out);
}

void EmitBox(std::int32_t kind, const Box& box, std::int32_t layer, std::int32_t width, std::size_t offset,
             std::vector<DesignItem>& out)
{
    EmitItem(kind, Vec{box.minX, box.minY}, Vec{box.maxX, box.maxY}, layer, width, offset, out);
}

} // namespace

// Lines as drawn (start first), arcs, circles and curves as arc items holding
// their extent, rectangles as rectangle items when they stay axis-aligned, else
// (and on the outline, which reads only lines and arcs) as four lines.
void EmitShape(const LocalShape& shape, const std::vector<PolyElement>& pool, const Placement& placement,
               std::int32_t layer, bool asOutline, std::vector<DesignItem>& out)
{
    const std::size_t at = shape.offset;
    // Checked ahead of the switch, so it holds for every kind, even a polygon with no elements
    // that would emit nothing.
    if (shape.width < 0) {
        Fail(at, "a line width of 0 or more");
    }
    // The width goes through the same conversion as the coordinates, so an item has one unit
    // throughout.
    const std::int32_t width = Units(static_cast<double>(shape.width), at);
    Box box;
    switch (shape.kind) {
    case ShapeKind::Line:
        EmitLine(placement.ToDesign(shape.a), placement.ToDesign(shape.b), layer, width, at, out);
        return;
    case ShapeKind::Rect: {
        // Corners run round the rectangle, so neighbours in the array share a side and 0 and 2 are
        // opposite. Each is placed separately, because after a free rotation two opposite corners
        // no longer determine the other two.
        const Vec corners[4] = {placement.ToDesign(shape.a), placement.ToDesign({shape.b.x, shape.a.y}),
                                placement.ToDesign(shape.b), placement.ToDesign({shape.a.x, shape.b.y})};
        // A quarter turn keeps the sides parallel to the axes, so two opposite corners are enough.
        // The box sorts them again, since turning and the y flip can swap low and high: unturned
        // at anchor (0,0), local (0,0) and (2,1) become (0,0) and (2,-1), giving minY -1 and maxY
        // 0.
        if (!asOutline && placement.rotation.IsQuarterTurn()) {
            box.Start(corners[0]);
            box.Take(corners[2]);
            EmitBox(kItemRect, box, layer, width, at, out);
            return;
        }
        for (int i = 0; i < 4; ++i) {
            // The modulo closes the ring: i = 3 draws from corner 3 back to corner 0.
            EmitLine(corners[i], corners[(i + 1) % 4], layer, width, at, out);
        }
        return;
    }
    case ShapeKind::Circle:
        CircleExtent(placement.ToDesign(shape.a), placement.ToDesign(shape.b), box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    case ShapeKind::ArcThrough: {
        // Three placed points describe the arc by themselves, so the y flip needs no sign change
        // here, unlike the sweep form below.
        const Vec start = placement.ToDesign(shape.a);
        const Vec end = placement.ToDesign(shape.c);
        if (ArcThroughExtent(start, placement.ToDesign(shape.b), end, box)) {
            EmitBox(kItemArc, box, layer, width, at, out);
        } else {
            EmitLine(start, end, layer, width, at, out); // a straight "arc"
        }
        return;
    }
    case ShapeKind::ArcSweep:
        // The file's sweep turns the point clockwise on screen for a positive
        // angle; in the y-up design axes that is a negative sweep.
        ArcSweepExtent(placement.ToDesign(shape.a), placement.ToDesign(shape.b), -shape.sweepDegrees, box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    case ShapeKind::Curve: {
        // A curve uses exactly four pool elements, its control points, and polyCount is not
        // consulted; polyBegin must therefore have three more elements after it. Placing the
        // control points places the whole curve.
        const PolyElement* p = pool.data() + shape.polyBegin;
        CubicExtent(placement.ToDesign(p[0].p), placement.ToDesign(p[1].p), placement.ToDesign(p[2].p),
                    placement.ToDesign(p[3].p), box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    }
    case ShapeKind::Poly: {
        // Must come before elements[0] is read below.
        if (shape.polyCount == 0) {
            return;
        }
        const PolyElement* elements = pool.data() + shape.polyBegin;
        const Vec first = placement.ToDesign(elements[0].p);
        Vec current = first;
        bool started = false;
        // Moves the pen to a point, drawing a line only if the pen was already down and the point
        // differs exactly from the last, so repeated corners leave no zero-length lines.
        auto lineTo = [&](Vec to) {
            if (started && (to.x != current.x || to.y != current.y)) {
                EmitLine(current, to, layer, width, at, out);
            }
            started = true;
            current = to;
        };
        for (std::uint32_t i = 0; i < shape.polyCount; ++i) {
            const PolyElement& e = elements[i];
            // For an arc element this joins the previous corner to the arc's start. Corner A, arc
            // B to C, corner D gives line A-B, the arc, line C-D and the closing line D-A.
            lineTo(placement.ToDesign(e.p));
            if (e.arc) {
                const Vec end = placement.ToDesign(e.end);
                if (ArcThroughExtent(current, placement.ToDesign(e.mid), end, box)) {
                    EmitBox(kItemArc, box, layer, width, at, out);
                } else {
                    EmitLine(current, end, layer, width, at, out);
                }
                // The pen is set directly, as the arc has already covered the way to its end; the
                // next line must start from there.
                current = end;
            }
        }
        // Adds nothing when the outline already ends on its first corner.
        lineTo(first); // closed outline
        return;
    }
    }
}

// The extent of a shape in its own frame (pad primitives), without its width.
void LocalShapeBox(const LocalShape& shape, const std::vector<PolyElement>& pool, Box& box)
{
    switch (shape.kind) {
    case ShapeKind::Line:
    case ShapeKind::Rect:
        // No rotation applies in this frame, so a and b bound a rectangle as well as a line.
        box.Start(shape.a);
        box.Take(shape.b);
        return;
    case ShapeKind::Circle: CircleExtent(shape.a, shape.b, box); return;
    case ShapeKind::ArcThrough:
        // Without a proper arc the chord's two ends give the extent, matching the line EmitShape
        // draws.
        if (!ArcThroughExtent(shape.a, shape.b, shape.c, box)) {
            box.Start(shape.a);
            box.Take(shape.c);
        }
        return;
    // The sweep keeps its sign here, because the points are still in the file's y-down axes.
    case ShapeKind::ArcSweep: ArcSweepExtent(shape.a, shape.b, shape.sweepDegrees, box); return;
    case ShapeKind::Curve: {
        const PolyElement* p = pool.data() + shape.polyBegin;
        CubicExtent(p[0].p, p[1].p, p[2].p, p[3].p, box);
        return;
    }
    case ShapeKind::Poly: {
        const PolyElement* e = pool.data() + shape.polyBegin;
        // An empty polygon still yields a started box, holding the single point Vec{}.
        box.Start(shape.polyCount == 0 ? Vec{} : e[0].p);
        for (std::uint32_t i = 0; i < shape.polyCount; ++i) {
            box.Take(e[i].p);
            if (e[i].arc) {
                // The arc gets a box of its own, merged by two opposite corners, so the extent
                // gathered from earlier elements is kept.
                Box arcBox;
                if (ArcThroughExtent(e[i].p, e[i].mid, e[i].end, arcBox)) {
                    box.Take({arcBox.minX, arcBox.minY});
                    box.Take({arcBox.maxX, arcBox.maxY});
                }
                // Taken outside the test so that a straight "arc" still counts up to its end.
                box.Take(e[i].end);
            }
        }
        return;
    }
    }
}

} // namespace tavrel::kicad
