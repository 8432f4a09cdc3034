/*
 * Builds the XML text of a design in one string, section by section. A first pass over the pad
 * styles collects the distinct shapes and hole sizes. The dictionary and the padstack definitions
 * are written from these, and the pads later refer to them by id or name. Packages come before the
 * components that name them, and pads and silk drawings follow. Small helpers format numbers,
 * names and shapes, so a definition and its references get the same spelling.
 */
#include "ipc2581_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

// Database units as exact decimal millimetres.
std::string Mm(std::int64_t units)
{
    // The sign is kept apart because the whole part can be zero: -50000 divides to 0, and only
    // this prefix makes it "-0.50000".
    std::string text = units < 0 ? "-" : "";
    const std::int64_t v = units < 0 ? -units : units;
    text += std::to_string(v / 100000);
    std::string fraction = std::to_string(v % 100000);
    // Restores the leading zeros that to_string drops: 105000 leaves a remainder of 5000, which
    // must become "05000" to give 1.05000 and not 1.5000.
    fraction.insert(0, 5 - fraction.size(), '0');
    return text + "." + fraction;
}

// Tenths of a degree, from zero up: 905 gives "90.5".
std::string Tenths(std::int32_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::string Escaped(const std::string& text)
{
    // One pass over the input, so the ampersands of the entities put in are not escaped again. The
    // results stand inside double-quoted attributes, which is why the quote is replaced too.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Names built by appending, not as "NC" + ...: GCC 12 at -O3 takes prepending a
// literal to a temporary for an overlapping copy (-Wrestrict, a false alarm).

// A pad's pin in the file: its number, or "NC" and its index where it has none.
std::string PinName(const DesignPad& pad, std::size_t index)
{
    // The index is the pad's place in its component, so the fourth pad without a number is "NC3".
    // Package pins and pad references both use this function and must keep agreeing.
    return pad.pinNumber != 0 ? std::to_string(pad.pinNumber) : std::string("NC").append(std::to_string(index));
}

// The padstack of a pad shape: "D" and the hole's size, or "SMD" without a hole.
std::string PadstackName(std::int32_t holeSize)
{
    // The size stays in database units, so a hole of 80000 is "D80000". Definitions and pads both
    // take the name from here.
    return holeSize != 0 ? std::string("D").append(std::to_string(holeSize)) : std::string("SMD");
}

std::string Point(std::int64_t x, std::int64_t y) { return "x=\"" + Mm(x) + "\" y=\"" + Mm(y) + "\""; }

using ShapeKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>; // kind, width, height

std::string Primitive(const ShapeKey& key)
{
    const auto [kind, w, h] = key;
    switch (kind) {
    case kShapeEllipse:
        return w == h ? "<Circle diameter=\"" + Mm(w) + "\"/>"
                      : "<Ellipse width=\"" + Mm(w) + "\" height=\"" + Mm(h) + "\"/>";
    case kShapeOval: return "<Oval width=\"" + Mm(w) + "\" height=\"" + Mm(h) + "\"/>";
    case kShapeRoundedRectangle:
        // The corner radius is a quarter of the shorter side in whole units: 100000 by 60000 gives
        // 15000, written 0.15000.
        return "<RectRound width=\"" + Mm(w) + "\" height=\"" + Mm(h) + "\" radius=\"" + Mm(std::min(w, h) / 4) +
               "\" upperRight=\"true\" upperLeft=\"true\" lowerRight=\"true\" lowerLeft=\"true\"/>";
    // Any kind not handled above is written as a plain rectangle.
    default: return "<RectCenter width=\"" + Mm(w) + "\" height=\"" + Mm(h) + "\"/>";
    }
}

// One free item as a closed run of the profile: a line as its two ends, an arc
// item (which holds only its extent) as an arc whose box is that extent: from
// the lower-right to the upper-left corner about a centre below and left of
// both, so that the sweep stays inside one quadrant.
std::string ProfileRun(const DesignItem& item)
{
    const std::string width =
        item.width != 0 ? "<LineDesc lineWidth=\"" + Mm(item.width) + "\" lineEnd=\"ROUND\"/>" : std::string();
    // An arc whose extent is flat or reversed falls through to the straight segment below. The
    // test also keeps the divisions by w and h away from zero.
    if (item.kind == kItemArc && item.x2 > item.x1 && item.y2 > item.y1) {
        const double w = item.x2 - item.x1;
        const double h = item.y2 - item.y1;
        // The centre lies on the perpendicular through the chord's middle, so both ends are
        // equally far from it. A factor of at least both ratios keeps the ends in the upper-right
        // quadrant seen from the centre, and 1.5 adds a margin. For a box from (0, 0) to (2000,
        // 1000), t is 1.5 and the centre is (-500, -2500).
        const double t = 1.5 * std::max(w / (2 * h), h / (2 * w));
        const auto cx = std::llround((item.x1 + item.x2) / 2.0 - t * h);
        const auto cy = std::llround((item.y1 + item.y2) / 2.0 - t * w);
        // Counterclockwise is the short way from the lower-right to the upper-left corner;
        // clockwise would sweep round the rest of the circle and leave the box.
        return "<PolyBegin " + Point(item.x2, item.y1) + "/><PolyStepCurve " + Point(item.x1, item.y2) + " centerX=\"" +
               Mm(cx) + "\" centerY=\"" + Mm(cy) + "\" clockwise=\"false\"/>" + width;
    }
    return "<PolyBegin " + Point(item.x1, item.y1) + "/><PolyStepSegment " + Point(item.x2, item.y2) + "/>" + width;
}

// Package frame of a placed point under the reader's convention A (mirrored
// parts turn, then negate x): the inverse, so that the pins land on the pads.
std::pair<std::int64_t, std::int64_t> Local(const DesignComponent& c, std::int32_t fileRotation, DbPoint p)
{
    double x = p.x - c.location.x;
    double y = p.y - c.location.y;
    // Mirroring comes last when a part is placed, so it has to be undone before the turn.
    if (c.flipped == 1) {
        x = -x;
    }
    // 1800 tenths are half a turn, and the minus sign turns back. At rotation 900 on the top, a
    // pad 1000 above the part's location comes out at (1000, 0).
    const double a = -fileRotation * (3.141592653589793 / 1800.0);
    return {std::llround(x * std::cos(a) - y * std::sin(a)), std::llround(x * std::sin(a) + y * std::cos(a))};
}

} // namespace

std::string WriteIpc2581Design(const Design& design)
{
    std::map<std::int32_t, const DesignPadStyle*> styles;
    for (const DesignPadStyle& s : design.padStyles) {
        // With a repeated id, emplace keeps the first style. The pointers refer into the design,
        // which stays unchanged during the call.
        styles.emplace(s.id, &s);
    }
    std::map<ShapeKey, int> shapes;
    std::set<std::int32_t> holes;
    for (const DesignPadStyle& s : design.padStyles) {
        for (const DesignPadShape& shape : s.shapes) {
            // Covers the same two layers as the pad loop further down, so each shape looked up
            // there already has an id.
            if (shape.layer == 1 || shape.layer == 2) {
                shapes.emplace(ShapeKey{shape.shapeKind, shape.width, shape.height}, 0);
                if (shape.holeSize != 0) {
                    holes.insert(shape.holeSize);
                }
            }
        }
    }
    int next = 0;
    for (auto& [key, id] : shapes) {
        // Numbered only after all shapes are in, so the ids run from 1 in the order of kind, width
        // and height, whatever the order of the styles.
        id = ++next;
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IPC-2581 revision=\"C\">\n  <Content>\n"
                      "    <FunctionMode mode=\"ASSEMBLY\"/>\n    <StepRef name=\"board\"/>\n"
                      "    <DictionaryStandard units=\"MILLIMETER\">\n";
    for (const auto& [key, id] : shapes) {
        out += "      <EntryStandard id=\"S" + std::to_string(id) + "\">" + Primitive(key) + "</EntryStandard>\n";
    }
    out += "    </DictionaryStandard>\n  </Content>\n  <HistoryRecord number=\"1\"><FileRevision fileRevisionId=\"1\">"
           "<SoftwarePackage name=\"Tavrel\"/></FileRevision></HistoryRecord>\n"
           "  <Ecad name=\"board\">\n    <CadHeader units=\"MILLIMETER\"/>\n    <CadData>\n"
           "      <Layer name=\"TOP\" layerFunction=\"SIGNAL\" side=\"TOP\" polarity=\"POSITIVE\"/>\n"
           "      <Layer name=\"BOTTOM\" layerFunction=\"SIGNAL\" side=\"BOTTOM\" polarity=\"POSITIVE\"/>\n"
           "      <Layer name=\"TOP SILK\" layerFunction=\"SILKSCREEN\" side=\"TOP\" polarity=\"POSITIVE\"/>\n"
           "      <Layer name=\"BOT SILK\" layerFunction=\"SILKSCREEN\" side=\"BOTTOM\" polarity=\"POSITIVE\"/>\n"
           "      <Step name=\"board\">\n        <Datum " +
           Point(design.origin.x, design.origin.y) + "/>\n";

    std::vector<const DesignItem*> outline;
    for (const DesignItem& item : design.items) {
        if (item.layer == 3 && (item.kind == kItemLine || item.kind == kItemArc)) {
            outline.push_back(&item);
        }
    }
    if (!outline.empty()) {
        // The first outline item becomes the polygon and each further one a cutout, even where
        // they join end to end. Without outline items the profile is left out.
        out += "        <Profile>\n          <Polygon>" + ProfileRun(*outline.front()) + "</Polygon>\n";
        for (std::size_t i = 1; i < outline.size(); ++i) {
            out += "          <Cutout>" + ProfileRun(*outline[i]) + "</Cutout>\n";
        }
        out += "        </Profile>\n";
    }
    // Written even if no pad uses it, since pads without a hole refer to this name.
    out += "        <PadStackDef name=\"SMD\"/>\n";
    for (const std::int32_t hole : holes) {
        out += "        <PadStackDef name=\"" + PadstackName(hole) + "\"><PadstackHoleDef name=\"H" +
               std::to_string(hole) + "\" diameter=\"" + Mm(hole) +
               "\" platingStatus=\"PLATED\" plusTol=\"0\" minusTol=\"0\" x=\"0\" y=\"0\"/></PadStackDef>\n";
    }

    // The file's rotation of each part: served r on top, 180 - r mirrored.
    std::vector<std::int32_t> rotations;
    for (const DesignComponent& c : design.components) {
        // 5400 is 180 degrees plus a full turn, which keeps the difference positive before the
        // remainder: 2700 gives 2700, where 1800 - 2700 would be negative. The list runs parallel
        // to the components.
        rotations.push_back(c.flipped == 1 ? (5400 - c.rotation) % 3600 : c.rotation);
    }
    // One package per pattern, its pins from the first part of that pattern.
    std::map<std::string, std::size_t> packages;
    for (std::size_t i = 0; i < design.components.size(); ++i) {
        const auto [at, added] = packages.emplace(design.components[i].pattern, i);
        // A part without pads gives way to the next one of its pattern, so a part with pads is
        // chosen if the pattern has one.
        if (!added && design.components[at->second].pads.empty()) {
            at->second = i;
        }
    }
    for (const auto& [name, index] : packages) {
        const DesignComponent& c = design.components[index];
        out += "        <Package name=\"" + Escaped(name) + "\" type=\"OTHER\">\n";
        if (c.pads.empty()) {
            out += "          <Pin number=\"1\"><Location x=\"0\" y=\"0\"/></Pin>\n"; // a part, not a drawing
        }
        for (std::size_t p = 0; p < c.pads.size(); ++p) {
            // The index picks both the part and its file rotation, so the pins are turned back by
            // the angle belonging to that same part.
            const auto [x, y] = Local(c, rotations[index], c.pads[p].location);
            out += "          <Pin number=\"" + PinName(c.pads[p], p) + "\"><Location " + Point(x, y) + "/></Pin>\n";
        }
        out += "        </Package>\n";
    }
    for (std::size_t i = 0; i < design.components.size(); ++i) {
        const DesignComponent& c = design.components[i];
        out += "        <Component refDes=\"" + Escaped(c.refDes) + "\" packageRef=\"" + Escaped(c.pattern) +
               "\" part=\"" + Escaped(c.type) + "\" layerRef=\"" + (c.flipped == 1 ? "BOTTOM" : "TOP") +
               "\" mountType=\"OTHER\"><Xform rotation=\"" + Tenths(rotations[i]) + "\"" +
               (c.flipped == 1 ? " mirror=\"true\"" : "") + "/><Location " + Point(c.location.x, c.location.y) +
               "/></Component>\n";
    }
    for (const int layer : {1, 2}) {
        out += std::string("        <LayerFeature layerRef=\"") + (layer == 1 ? "TOP" : "BOTTOM") + "\">\n";
        for (const DesignComponent& c : design.components) {
            for (std::size_t p = 0; p < c.pads.size(); ++p) {
                const DesignPad& pad = c.pads[p];
                // A pad whose style is unknown, or has no shape on this layer, is skipped. One
                // with shapes on both layers is written once under each.
                const auto style = styles.find(pad.padStyle);
                if (style == styles.end()) {
                    continue;
                }
                const auto shape = std::find_if(style->second->shapes.begin(), style->second->shapes.end(),
                                                [&](const DesignPadShape& s) { return s.layer == layer; });
                if (shape == style->second->shapes.end()) {
                    continue;
                }
                // Fiducials are recognised only by this exact style name.
                const bool fiducial = style->second->name == "P:FIDUCIAL";
                // Location and rotation go out as stored on the board, not relative to the part.
                // The pin name uses the pad's index in its own component.
                out += std::string("          <Set") + (fiducial ? " padUsage=\"FIDUCIAL\"" : "") +
                       "><Pad padstackDefRef=\"" + PadstackName(shape->holeSize) + "\"><Xform rotation=\"" +
                       Tenths(pad.rotation) + "\"/><Location " + Point(pad.location.x, pad.location.y) +
                       "/><StandardPrimitiveRef id=\"S" +
                       std::to_string(shapes.at(ShapeKey{shape->shapeKind, shape->width, shape->height})) +
                       "\"/><PinRef componentRef=\"" + Escaped(c.refDes) + "\" pin=\"" + PinName(pad, p) +
                       "\"/></Pad></Set>\n";
            }
        }
        out += "        </LayerFeature>\n";
    }
    // The components' own items: silk drawings of the part.
    for (const int layer : {6, 7}) {
        out += std::string("        <LayerFeature layerRef=\"") + (layer == 6 ? "TOP SILK" : "BOT SILK") + "\">\n";
        for (const DesignComponent& c : design.components) {
            for (const DesignItem& item : c.items) {
                // Lines carry their layer; other items are drawn on the part's side.
                const int itemLayer = item.layer == 6 || item.layer == 7 ? item.layer : (c.flipped == 1 ? 7 : 6);
                // The layer worked out above is 6 or 7 for each item, so an item passes this test
                // in just one of the two rounds.
                if (itemLayer != layer) {
                    continue;
                }
                std::string feature;
                if (item.kind == kItemLine || item.kind == kItemArc) {
                    // The run serves here as an open stroke that carries the item's line width.
                    feature = "<Polyline>" + ProfileRun(item) + "</Polyline>";
                } else if (item.kind == kItemRect) {
                    // Widened to 64 bits before adding, as the sum of two large coordinates may
                    // not fit in 32. Sides from 100000 to 300000 give centre 2.00000 and width
                    // 2.00000; the differences are written as they are, so x1 and y1 should be the
                    // lower values.
                    feature = "<Location " +
                              Point((std::int64_t{item.x1} + item.x2) / 2, (std::int64_t{item.y1} + item.y2) / 2) +
                              "/><RectCenter width=\"" + Mm(std::int64_t{item.x2} - item.x1) + "\" height=\"" +
                              Mm(std::int64_t{item.y2} - item.y1) + "\"/>";
                } else {
                    // Items of other kinds are left out of the silk layers.
                    continue;
                }
                out += "          <Set geometryUsage=\"GRAPHIC\" componentRef=\"" + Escaped(c.refDes) +
                       "\"><Features>" + feature + "</Features></Set>\n";
            }
        }
        out += "        </LayerFeature>\n";
    }
    out += "      </Step>\n    </CadData>\n  </Ecad>\n</IPC-2581>\n";
    return out;
}

} // namespace tavrel
