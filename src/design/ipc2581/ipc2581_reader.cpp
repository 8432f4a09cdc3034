/*
 * Turns the XML text of an IPC-2581 file into a Design. ScanXml drives a Reader, whose Start and
 * End keep a stack of open elements and collect layers, steps, shapes, packages, components, pads,
 * holes, silk and BOM entries as raw records. Shape, line width and layer references are looked up
 * on the spot, so their definitions must stand earlier in the text; packages, padstacks and BOM
 * entries are joined later by name. After a scan without fault, Finish picks the step, gives pads
 * to components, settles the mirror convention and builds the output. The first fault ends the
 * work and becomes the error message.
 */
#include "design/ipc2581/ipc2581_reader.h"

#include "design/ipc2581/ipc2581_number.h"
#include "design/ipc2581/ipc2581_transform.h"
#include "design/ipc2581/xml_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrel {
namespace ipc2581 {
namespace {

// The limits are those of a 32-bit integer at 100000 units to the millimetre: 2147483647 / 100000
// = 21474.83647. The text continues the word "expected" that Read puts in front of a fault.
constexpr const char* kCoordinateRange = "a value within 32-bit database units (-21474.83648 to 21474.83647 mm)";

// Element names folded into the cases that Start and End treat alike. Other covers the names
// outside the table; it still goes on the stack, so that Parent counts real nesting levels. Root
// comes from the position of the first element and not from the table.
enum class Tag {
    Other,
    Root,
    FunctionMode,
    SoftwarePackage,
    Dictionary, // every Dictionary* with units
    EntryStandard,
    EntryUser,
    EntryLineDesc,
    LineDesc,
    LineDescRef,
    Primitive, // the standard primitives, told apart by name
    Contour,
    Polygon,
    Cutout,
    PolyBegin,
    PolyStepSegment,
    PolyStepCurve,
    Line,
    Arc,
    Bom,
    BomItem,
    Textual,
    RefDes,
    Ecad,
    CadHeader,
    CadData,
    Layer,
    Step,
    Datum,
    Profile,
    PadStackDef,
    PadstackHoleDef,
    PadStack,
    LayerHole,
    LayerPad,
    Package,
    Pin,
    Component,
    LayerFeature,
    Set,
    NonstandardAttribute,
    Pad,
    Features,
    Polyline,
    Hole,
    SlotCavity,
    Xform,
    Location,
    PrimitiveRef,
    PinRef,
    StepRepeat,
};

Tag TagOf(std::string_view name)
{
    // The keys are views of string literals, which live as long as the program, so the table may
    // hold them without copies. It is built once, on the first call.
    static const std::unordered_map<std::string_view, Tag> kTags = {
        {"FunctionMode", Tag::FunctionMode},
        {"SoftwarePackage", Tag::SoftwarePackage},
        {"DictionaryStandard", Tag::Dictionary},
        {"DictionaryUser", Tag::Dictionary},
        {"DictionaryLineDesc", Tag::Dictionary},
        {"EntryStandard", Tag::EntryStandard},
        {"EntryUser", Tag::EntryUser},
        {"EntryLineDesc", Tag::EntryLineDesc},
        {"LineDesc", Tag::LineDesc},
        {"LineDescRef", Tag::LineDescRef},
        {"Circle", Tag::Primitive},
        {"RectCenter", Tag::Primitive},
        {"RectRound", Tag::Primitive},
        {"RectCham", Tag::Primitive},
        {"Oval", Tag::Primitive},
        {"Ellipse", Tag::Primitive},
        {"Donut", Tag::Primitive},
        {"Thermal", Tag::Primitive},
        {"Octagon", Tag::Primitive},
        {"Hexagon", Tag::Primitive},
        {"Diamond", Tag::Primitive},
        {"Triangle", Tag::Primitive},
        {"Butterfly", Tag::Primitive},
        {"Moire", Tag::Primitive},
        {"RectCorner", Tag::Primitive},
        {"Contour", Tag::Contour},
        {"Polygon", Tag::Polygon},
        {"Cutout", Tag::Cutout},
        {"PolyBegin", Tag::PolyBegin},
        {"PolyStepSegment", Tag::PolyStepSegment},
        {"PolyStepCurve", Tag::PolyStepCurve},
        {"Line", Tag::Line},
        {"Arc", Tag::Arc},
        {"Bom", Tag::Bom},
        {"BomItem", Tag::BomItem},
        {"Textual", Tag::Textual},
        {"RefDes", Tag::RefDes},
        {"Ecad", Tag::Ecad},
        {"CadHeader", Tag::CadHeader},
        {"CadData", Tag::CadData},
        {"Layer", Tag::Layer},
        {"Step", Tag::Step},
        {"Datum", Tag::Datum},
        {"Profile", Tag::Profile},
        {"PadStackDef", Tag::PadStackDef},
        {"PadstackHoleDef", Tag::PadstackHoleDef},
        {"PadStack", Tag::PadStack},
        {"LayerHole", Tag::LayerHole},
        {"LayerPad", Tag::LayerPad},
        {"Package", Tag::Package},
        {"Pin", Tag::Pin},
        {"Component", Tag::Component},
        {"LayerFeature", Tag::LayerFeature},
        {"Set", Tag::Set},
        {"NonstandardAttribute", Tag::NonstandardAttribute},
        {"Pad", Tag::Pad},
        {"Features", Tag::Features},
        {"Polyline", Tag::Polyline},
        {"Hole", Tag::Hole},
        {"SlotCavity", Tag::SlotCavity},
        {"Xform", Tag::Xform},
        {"Location", Tag::Location},
        {"StandardPrimitiveRef", Tag::PrimitiveRef},
        {"UserPrimitiveRef", Tag::PrimitiveRef},
        {"PinRef", Tag::PinRef},
        {"StepRepeat", Tag::StepRepeat},
    };
    const auto found = kTags.find(name);
    return found == kTags.end() ? Tag::Other : found->second;
}

// Lengths read from the file fit 32 bits one by one, but their sums may not: a Location of
// 2000000000 plus an offset of 200000000 is beyond 2147483647. Such sums are kept in 64 bits and
// tested here before they are narrowed.
bool Fits(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Cuts at the last colon, so "ns:Layer" gives "Layer" and a name without a prefix comes back
// whole. The result points into the argument and lives no longer than it.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An attribute by its local name; null when absent.
const char* Attr(const char** atts, std::string_view name)
{
    // The list alternates names and values and ends at a null name, hence the step of two. When
    // two prefixed attributes share a local name, the first one is taken.
    for (; atts[0] != nullptr; atts += 2) {
        if (LocalName(atts[0]) == name) {
            return atts[1];
        }
    }
    return nullptr;
}

// Takes the two spellings of true in XML Schema, in lower case as written there. An absent
// attribute counts as false.
bool IsTrue(const char* value)
{
    return value != nullptr && (std::string_view(value) == "true" || std::string_view(value) == "1");
}

// Elements whose line width a LineDesc or LineDescRef inside them gives.
bool IsDrawn(Tag tag)
{
    return tag == Tag::Line || tag == Tag::Arc || tag == Tag::Polyline || tag == Tag::Polygon || tag == Tag::Cutout ||
           tag == Tag::Contour || tag == Tag::Primitive;
}

// Folds the ASCII letters alone, so the result doesn't depend on the locale. The sizes are
// compared first because std::equal is given no end for b and would read past a shorter one.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// substr cuts the count down to the text's length, so a text shorter than the prefix compares
// unequal instead of failing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A bounding box that starts inside out, its minimum at the largest value and its maximum at the
// smallest, so that the first point added sets all four sides. A box of one point has no width but
// isn't Empty, which lets a degenerate feature still mark its place.
struct Box {
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t minY = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    std::int64_t maxY = std::numeric_limits<std::int64_t>::min();
    bool Empty() const { return minX > maxX; }
    void Add(std::int64_t x, std::int64_t y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    void Add(const Box& b)
    {
        // The corners of an empty box are the extreme 64-bit values; adding them as points would
        // stretch this box over the whole range.
        if (!b.Empty()) {
            Add(b.minX, b.minY);
            Add(b.maxX, b.maxY);
        }
    }
    void Grow(std::int64_t by)
    {
        if (!Empty()) {
            minX -= by;
            minY -= by;
            maxX += by;
            maxY += by;
        }
    }
};

// The box of an arc from start to end about centre, the sweep clockwise or not.
void AddArc(Box& box, double sx, double sy, double ex, double ey, double cx, double cy, bool clockwise)
{
    // The two ends go in as given, not by way of their angles, so that rounding in atan2 can't
    // shave them off the box. The radius is the distance from the centre to the start alone; an
    // end slightly off that circle still counts through its own point.
    box.Add(std::llround(sx), std::llround(sy));
    box.Add(std::llround(ex), std::llround(ey));
    const double r = std::hypot(sx - cx, sy - cy);
    double a0 = std::atan2(sy - cy, sx - cx);
    double a1 = std::atan2(ey - cy, ex - cx);
    // A clockwise arc covers the same points as the counterclockwise one from its end to its
    // start, so swapping the angles leaves one direction to handle.
    if (clockwise) {
        std::swap(a0, a1);
    }
    constexpr double kTurn = 6.283185307179586;
    double sweep = a1 - a0;
    // Brings the sweep into the range above 0 up to a full turn. From 0 to -90 degrees
    // counterclockwise is -90 at first and becomes 270.
    while (sweep <= 0) {
        sweep += kTurn; // start = end: the whole circle
    }
    // Besides its ends, an arc can reach furthest only where it crosses 0, 90, 180 or 270 degrees.
    // From (10, 0) to (0, 10) about the origin counterclockwise, a0 is 0 and the sweep 90 degrees:
    // the axes at 0 and 90 lie within it, those at 180 and 270 don't, and the box is 0 to 10 both
    // ways.
    for (int q = 0; q < 4; ++q) {
        const double axis = q * (kTurn / 4);
        double from = std::fmod(axis - a0, kTurn);
        if (from < 0) {
            from += kTurn;
        }
        if (from <= sweep) {
            box.Add(std::llround(cx + r * std::cos(axis)), std::llround(cy + r * std::sin(axis)));
        }
    }
}

// A pad's copper in its own frame: kind, size and the centre of its box.
struct Shape {
    // Stays false when nothing with an extent was read, so a missing shape can be told from one of
    // zero size.
    bool defined = false;
    std::int32_t kind = kShapeRectangle;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t cx = 0;
    std::int64_t cy = 0;
};

// Collects the primitives and features of one shape.
struct ShapeBuilder {
    // Set from Begin until the owning element closes. While it is off, primitives, lines and
    // polygon points leave the builder alone.
    bool active = false;
    // Counts primitives, lines and arcs. Polygon points go straight into the box and aren't
    // counted.
    int primitives = 0;
    Shape single; // the shape of a lone standard primitive
    Box box;
    std::int64_t lastX = 0;
    std::int64_t lastY = 0;
    Box feature; // the last feature, grown by its line width

    void Begin()
    {
        *this = ShapeBuilder{};
        active = true;
    }
    void AddFeature(const Box& b)
    {
        // The box is remembered apart from the total because the line width arrives later, in a
        // child element; the LineDesc case of Start then grows this one feature by it.
        feature = b;
        box.Add(b);
        ++primitives;
    }
    Shape Result() const
    {
        // A lone primitive keeps its kind, so a circle stays an ellipse with equal sides. Several
        // features together are served as the rectangle around them, with its centre beside the
        // size, since it need not lie at the origin.
        if (primitives == 1 && single.defined) {
            return single;
        }
        Shape s;
        if (box.Empty()) {
            return s;
        }
        s.defined = true;
        s.kind = kShapeRectangle;
        s.width = box.maxX - box.minX;
        s.height = box.maxY - box.minY;
        // Halves of an odd sum round down either way: the centre stays on the copper.
        s.cx = (box.minX + box.maxX) / 2;
        s.cy = (box.minY + box.maxY) / 2;
        return s;
    }
};

struct LayerInfo {
    std::string name;
    std::string function;
    std::string side;
};

// The three cases part ways in Finish: a plated hole makes a pad a drilled lead, a non-plated one
// removes the pad from the leads, and a via hole counts as no hole at all.
enum class Plating { Plated, NonPlated, Via };

// The position has two meanings. A PadstackHoleDef gives it in the pad's own frame and Finish
// turns it onto the board; a LayerHole gives it on the board already. The flag present tells a
// missing hole from one of diameter 0.
struct HoleDef {
    bool present = false;
    Plating plating = Plating::Plated;
    std::int64_t diameter = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// The position is in the package's frame. Transform carries it to the board with the component's
// place, both for testing a convention and for finding loose copper under the pin.
struct PackagePin {
    std::string number;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::string shape; // the id of its primitive
};

struct Package {
    std::vector<PackagePin> pins;
};

struct Component {
    std::string refDes;
    std::string part;
    std::string package;
    std::string layer;
    // The sum of the component's Location and its Xform offset, in 64 bits; Finish tests that it
    // fits before serving it.
    Placement place;
    std::size_t step = 0;
    std::size_t offset = 0; // of its element, for messages
};

struct RawPad {
    std::string component;
    std::string pin;
    // npos marks a layer the file doesn't list. Finish and AdoptLoosePads must test for it before
    // they index m_layers.
    std::size_t layer = 0; // index into layers, or npos
    std::size_t step = 0;
    Placement place;
    Shape shape;
    std::string shapeId; // the id of its primitive, when it names one
    std::string padstack;
    HoleDef hole; // a B padstack's own hole, absolute
    bool fiducial = false;
};

struct DrillHole {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t diameter = 0;
    Plating plating = Plating::Plated;
    bool slot = false; // a SlotCavity's centre, which no padstack hole def describes
};

struct Step {
    std::string name;
    std::int64_t datumX = 0;
    std::int64_t datumY = 0;
    std::vector<DesignItem> outline;
    std::size_t components = 0;
    std::size_t firstComponentOffset = 0;
};

// The place is kept as an offset into the text and turned into line and column once, in Read, when
// the message is built.
struct Fault {
    std::size_t offset = 0;
    std::string expected;
};

// Half sizes of a shape turned by tenths, axis-aligned (its bounding circle
// for turns that are not quarter turns).
std::pair<std::int64_t, std::int64_t> HalfExtent(std::int64_t width, std::int64_t height, std::int32_t tenths)
{
    // At a half turn the sides keep their axes, at a quarter turn they change places. At other
    // angles the circle around the corners serves for both axes: 600 by 800 at 450 tenths gives
    // hypot 1000, so 500 each way, whatever the angle.
    if (tenths % 1800 == 0) {
        return {width / 2, height / 2};
    }
    if (tenths % 900 == 0) {
        return {height / 2, width / 2};
    }
    const auto r = static_cast<std::int64_t>(std::ceil(std::hypot(width, height) / 2));
    return {r, r};
}

// Receives the scanner's events and holds what they gather until Finish joins it. No member is
// reset between texts, so one Reader serves one file.
class Reader final : public XmlHandler {
public:
    // The name is held as a view, so the caller's text must outlive the Reader; it is read again
    // when an error message is built.
    Reader(std::string_view fileName) : m_fileName(fileName) {}

    bool Read(std::string_view text, Design& design, std::string& error);

private:
    void StartElement(std::size_t offset, std::string_view name, const char** atts) override
    {
        m_eventOffset = offset;
        // After a fault the events are ignored, so half-read state is not built upon and the first
        // fault stays the one reported.
        if (!m_failed) {
            Start(name, atts);
        }
    }
    void EndElement(std::size_t offset) override
    {
        m_eventOffset = offset;
        if (!m_failed) {
            End();
        }
    }
    bool Stopped() const override { return m_failed; }

    // A fault at the element being read.
    void Fail(std::string expected) { FailAt(m_eventOffset, std::move(expected)); }
    // Keeps the first fault and drops later ones, which are often its consequences. It returns
    // false so that a caller can report and leave in one statement.
    bool FailAt(std::size_t offset, std::string expected)
    {
        if (!m_failed) {
            m_fault = Fault{offset, std::move(expected)};
            m_failed = true;
        }
        return false;
    }

    // Counts from the top of the stack, where the current element itself lies, so 1 is its parent
    // and 2 its grandparent. For a Location in a Pin of a Package, Parent() is Pin and Parent(2)
    // is Package. Beyond the root the answer is Other.
    Tag Parent(std::size_t up = 1) const { return m_stack.size() > up ? m_stack[m_stack.size() - 1 - up] : Tag::Other; }
    // The current element counts as inside itself, because Start pushes its tag before it looks at
    // the case and End pops it last.
    bool Inside(Tag tag) const { return std::find(m_stack.begin(), m_stack.end(), tag) != m_stack.end(); }

    // Dictionaries and the Ecad part name their units separately. Within Ecad the unit of
    // CadHeader holds, elsewhere that of the dictionary read last, so a shape is already in
    // database units when a pad of another unit refers to it.
    Unit CurrentUnit() const { return Inside(Tag::Ecad) ? m_ecadUnit : m_dictionaryUnit; }

    // A length attribute in database units; absent: fallback. False after a fault.
    bool Length(const char** atts, const char* name, std::int64_t& out, std::int64_t fallback = 0)
    {
        // The fallback is in database units and isn't converted. On a fault out keeps its old
        // value and the fault is recorded, so a caller needs no message of its own.
        const char* text = Attr(atts, name);
        if (text == nullptr) {
            out = fallback;
            return true;
        }
        std::int32_t units = 0;
        switch (LengthToUnits(text, CurrentUnit(), units)) {
        case NumberFault::None: out = units; return true;
        case NumberFault::NotANumber: Fail(std::string("a number in ") + name + " of <" + m_element + ">"); break;
        case NumberFault::OutOfRange: Fail(kCoordinateRange); break;
        }
        return false;
    }

    // Several length attributes, all present or 0, in the order named.
    bool Lengths(const char** atts, std::initializer_list<const char*> names, std::int64_t* out)
    {
        // Writes one value per name, so out must have room for as many as there are names. It
        // stops at the first fault, leaving the rest unwritten.
        for (const char* name : names) {
            if (!Length(atts, name, *out++)) {
                return false;
            }
        }
        return true;
    }

    bool Angle(const char** atts, Placement& place)
    {
        const char* text = Attr(atts, "rotation");
        if (text == nullptr) {
            return true;
        }
        Decimal d;
        // The angle is kept twice: in tenths wrapped to one turn, for quarter-turn tests and the
        // output, and in degrees as written, for turning points at odd angles. A rotation of -90
        // gives 2700 tenths and -90 degrees. Without the attribute both keep what they had.
        if (ParseDecimal(text, d) != NumberFault::None || AngleToTenths(text, place.rotation) != NumberFault::None) {
            Fail(std::string("a number in rotation of <") + m_element + ">");
            return false;
        }
        place.degrees = DecimalToDouble(d);
        return true;
    }

    bool ReadUnits(const char** atts, Unit& unit, const char* where)
    {
        // An absent attribute leaves the unit as the caller set it and counts as success. Where
        // the unit is compulsory, as in CadHeader, the caller tests for it first.
        const char* text = Attr(atts, "units");
        if (text == nullptr) {
            return true;
        }
        const std::string_view name(text);
        if (name == "MILLIMETER") {
            unit = Unit::Millimetre;
        } else if (name == "MICRON") {
            unit = Unit::Micron;
        } else if (name == "INCH") {
            unit = Unit::Inch;
        } else {
            Fail(std::string("units MILLIMETER, MICRON or INCH in ") + where + ", found \"" + std::string(name) + "\"");
            return false;
        }
        return true;
    }

    void Start(std::string_view rawName, const char** atts);
    void End();
    void StartPrimitive(std::string_view name, const char** atts);
    void PolyPoint(Tag tag, const char** atts);
    void EmitShape(const Shape& s);
    // A drawn item of the profile, of a component's silk or of a user shape.
    void Emit(std::int32_t kind, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
    // The items emitted from here on belong to one feature, for its line width.
    void StartFeature()
    {
        // Notes how long the current list is, so that FeatureWidth can find the items drawn after
        // this point. It must be called before the feature's first Emit.
        const std::vector<DesignItem>* sink = ItemSink();
        m_featureFirst = sink != nullptr ? sink->size() : 0;
    }
    // A line's width stands in a child element and so is read after the line was emitted. The
    // items from m_featureFirst on are patched here: for a polygon of four sides that is its four
    // line items.
    void FeatureWidth(std::int64_t width)
    {
        if (std::vector<DesignItem>* sink = ItemSink()) {
            for (std::size_t i = m_featureFirst; i < sink->size(); ++i) {
                (*sink)[i].width = static_cast<std::int32_t>(width);
            }
        }
    }
    // Says where a drawing at this point of the file belongs: the outline of the latest step
    // within a Profile, the open silk Set within Features, or the dictionary entry within
    // EntryUser. Elsewhere it is null and the drawing is dropped. The pointer into m_steps holds
    // until a step is added, so it is asked for anew on each use.
    std::vector<DesignItem>* ItemSink()
    {
        if (Inside(Tag::Profile)) {
            return m_steps.empty() ? nullptr : &m_steps.back().outline;
        }
        if (m_silkOpen && Inside(Tag::Features)) {
            return &m_setItems;
        }
        return Inside(Tag::EntryUser) ? &m_entryItems : nullptr;
    }
    void StartRoot(std::string_view rawName, const char** atts);

    bool Finish(Design& design);
    Convention DecideConvention(const std::vector<std::vector<std::size_t>>& padsOf) const;
    void AdoptLoosePads(std::size_t step, Convention convention, std::vector<std::vector<std::size_t>>& padsOf);
    bool Landed(const Component& c, Convention conv, const PackagePin& pin, const RawPad& pad) const;

    std::string_view m_fileName;
    std::size_t m_eventOffset = 0; // the '<' of the element being read
    std::size_t m_rootOffset = 0;
    bool m_failed = false;
    Fault m_fault;
    // One tag for each open element, names outside the table included, with the root at the
    // bottom.
    std::vector<Tag> m_stack;
    std::string m_element; // local name of the element being started

    std::string m_mode;
    std::string m_software;
    Unit m_dictionaryUnit = Unit::Millimetre;
    Unit m_ecadUnit = Unit::Millimetre;
    bool m_sawCadHeader = false;
    bool m_sawCadData = false;

    ShapeBuilder m_builder;
    std::string m_entryId;
    // Standard and user entries share this table, so a later entry of the same id replaces the
    // earlier one.
    std::unordered_map<std::string, Shape> m_shapes;

    std::vector<LayerInfo> m_layers;
    // Holds the first layer of a name; a repeated name still gets its own place in m_layers, but
    // references lead to the first.
    std::unordered_map<std::string, std::size_t> m_layerIndex;
    std::vector<Step> m_steps;

    // Polygon state (profile outline and shapes)
    bool m_polyOpen = false;
    std::unordered_map<std::string, std::int64_t> m_lineWidths;
    std::int64_t m_polyX = 0;
    std::int64_t m_polyY = 0;

    // Filled while reading and looked up in Finish, so a padstack may be defined after the pads
    // that name it.
    std::unordered_map<std::string, HoleDef> m_padstackHoles;
    std::unordered_set<std::string> m_padstackDefs; // every PadStackDef named, with a hole or without
    std::string m_padstackDef;
    HoleDef m_stackHole;
    std::set<std::pair<std::int64_t, std::int64_t>> m_stackHoleAt; // every B padstack's own hole
    std::vector<RawPad> m_stackPads;

    std::unordered_map<std::string, Package> m_packages;
    std::string m_packageName;
    Package m_package;
    PackagePin m_pin;

    std::vector<Component> m_components;
    Component m_component;

    std::size_t m_featureLayer = std::string::npos;
    bool m_setFiducial = false;
    std::string m_setComponent;
    RawPad m_pad;
    bool m_padOpen = false;
    // The copper tied to a component by name. RawPads are referred to by index, since
    // AdoptLoosePads appends to this list after the indices have been handed out.
    std::vector<RawPad> m_pads;
    std::vector<RawPad> m_loosePads; // copper without PinRef: vias, and one writer's mechanical pins
    std::vector<DrillHole> m_drillHoles;

    // Silk of components: Sets naming a component on a silk layer.
    std::int32_t m_silkLayer = 0; // kLayerTopSilk or kLayerBotSilk while in such a layer
    bool m_silkOpen = false;
    std::string m_silkComponent;
    std::int64_t m_featureX = 0;
    std::int64_t m_featureY = 0;
    std::size_t m_featureFirst = 0;
    std::vector<DesignItem> m_setItems;
    struct SilkSet {
        std::string component;
        std::size_t step = 0;
        std::vector<DesignItem> items;
    };
    std::vector<SilkSet> m_silk;
    // The drawing of the user entry being read, in the entry's own coordinates; a reference from a
    // silk Set later copies it to its place.
    std::vector<DesignItem> m_entryItems;
    std::unordered_map<std::string, std::vector<DesignItem>> m_userItems;
    Plating m_slotPlating = Plating::Plated;

    struct BomEntry {
        bool populate = true;
        std::string package;
        std::string value;
        bool hasValue = false;
    };
    // Keyed by reference designator, which Finish matches against a component's refDes.
    std::unordered_map<std::string, BomEntry> m_bom;
    std::vector<std::string> m_bomRefs; // the RefDes of the BomItem being read
};

// A missing or unfamiliar status counts as plated, so a hole is left out of the leads only when
// the file says so. The prefix test takes in the longer names that begin with VIA.
Plating PlatingOf(const char* text)
{
    const std::string_view s = text == nullptr ? std::string_view() : std::string_view(text);
    if (s == "NONPLATED") {
        return Plating::NonPlated;
    }
    if (StartsWith(s, "VIA")) {
        return Plating::Via;
    }
    return Plating::Plated;
}

void Reader::StartRoot(std::string_view rawName, const char** atts)
{
    const std::string_view local = LocalName(rawName);
    if (local != "IPC-2581") {
        Fail("<IPC-2581> as the root element, found <" + std::string(rawName) + ">");
        return;
    }
    // The format's own namespace ends in /2581; none at all is taken too.
    const std::size_t colon = rawName.rfind(':');
    // The declaration to look at depends on the root's own prefix: for "ns:IPC-2581" it is
    // "xmlns:ns", without a prefix it is "xmlns". Other namespaces declared on the root are not
    // examined.
    const std::string nsAttr =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(rawName.substr(0, colon));
    for (const char** a = atts; a[0] != nullptr; a += 2) {
        if (nsAttr == a[0]) {
            const std::string_view ns(a[1]);
            // The length is tested before the tail is cut out, since size() - 5 would wrap round
            // for a shorter text. An empty namespace is accepted like a missing one.
            if (!ns.empty() && (ns.size() < 5 || ns.substr(ns.size() - 5) != "/2581")) {
                Fail("the IPC-2581 namespace on <IPC-2581>, found \"" + std::string(ns) + "\"");
                return;
            }
        }
    }
    const char* revision = Attr(atts, "revision");
    const std::string_view r = revision == nullptr ? std::string_view() : std::string_view(revision);
    if (r != "B" && r != "B1" && r != "C") {
        Fail(revision == nullptr ? std::string("IPC-2581 revision B, B1 or C; the file names none")
                                 : "IPC-2581 revision B, B1 or C; the file says \"" + std::string(r) + "\"");
    }
}

void Reader::StartPrimitive(std::string_view name, const char** atts)
{
    // Reads a primitive only where its result has a use: a shape being built, a silk drawing or a
    // user entry. Elsewhere its attributes aren't even parsed, so a bad number there is no fault.
    if (!m_builder.active && !m_silkOpen && !Inside(Tag::EntryUser)) {
        return;
    }
    std::int64_t w = 0;
    std::int64_t h = 0;
    Shape s;
    s.defined = true;
    if (name == "Circle") {
        if (!Length(atts, "diameter", w)) {
            return;
        }
        h = w;
        s.kind = kShapeEllipse;
    } else if (name == "Donut" || name == "Thermal") {
        // Rings and thermal reliefs are served as the full disc of their outer diameter; the inner
        // opening and the spokes are not read.
        if (!Length(atts, "outerDiameter", w)) {
            return;
        }
        h = w;
        s.kind = kShapeEllipse;
    } else if (name == "Octagon" || name == "Hexagon") {
        if (!Length(atts, "length", w)) {
            return;
        }
        h = w;
    } else if (name == "RectCorner") {
        // This primitive is given by corners and need not lie about the origin. It therefore goes
        // in as a box and leaves single undefined, so that Result takes both size and centre from
        // the box. Box::Add sorts the coordinates, so the corners may come in either order.
        std::int64_t v[4] = {};
        if (!Lengths(atts, {"lowerLeftX", "lowerLeftY", "upperRightX", "upperRightY"}, v)) {
            return;
        }
        Box b;
        b.Add(v[0], v[1]);
        b.Add(v[2], v[3]);
        if (m_builder.active) {
            m_builder.AddFeature(b);
        }
        return; // served as the rectangle of its box
    } else {
        if (!Length(atts, "width", w) || !Length(atts, "height", h)) {
            return;
        }
        if (name == "Oval") {
            s.kind = kShapeOval;
        } else if (name == "Ellipse") {
            s.kind = kShapeEllipse;
        } else if (name == "RectRound") {
            std::int64_t radius = 0;
            if (!Length(atts, "radius", radius)) {
                return;
            }
            // The radius applies to the corners flagged true. With none flagged, or no radius, the
            // shape is a plain rectangle. With all four flagged and the radius at least half the
            // shorter side it is an oval: 200 by 100 with radius 50 gives 100 >= 100, while radius
            // 49 gives 98 and stays a rounded rectangle.
            const bool corners = IsTrue(Attr(atts, "upperRight")) || IsTrue(Attr(atts, "upperLeft")) ||
                                 IsTrue(Attr(atts, "lowerRight")) || IsTrue(Attr(atts, "lowerLeft"));
            const bool all = IsTrue(Attr(atts, "upperRight")) && IsTrue(Attr(atts, "upperLeft")) &&
                             IsTrue(Attr(atts, "lowerRight")) && IsTrue(Attr(atts, "lowerLeft"));
            if (radius <= 0 || !corners) {
                s.kind = kShapeRectangle;
            } else if (all && 2 * radius >= std::min(w, h)) {
                s.kind = kShapeOval;
            } else {
                s.kind = kShapeRoundedRectangle;
            }
        } else {
            s.kind = kShapeRectangle; // RectCenter, RectCham, Diamond, Triangle, Butterfly, Moire
        }
    }
    s.width = w;
    s.height = h;
    if (m_silkOpen || Inside(Tag::EntryUser)) {
        StartFeature();
        EmitShape(s);
    }
    if (!m_builder.active) {
        return;
    }
    Box b;
    // The odd unit goes to the upper side, so the box is exactly as wide as the shape: a width of
    // 5 runs from -2 to 3. Halving both sides alike would lose one unit.
    b.Add(-w / 2, -h / 2);
    b.Add(w - w / 2, h - h / 2);
    m_builder.AddFeature(b);
    // Overwritten by the next primitive; Result uses it only when the count is one.
    m_builder.single = s;
}

void Reader::EmitShape(const Shape& s)
{
    // Round shapes are drawn circles (arc items); the others outlines (rectangle items).
    const std::int32_t kind = s.kind == kShapeEllipse ? kItemArc : kItemRect;
    // The second corner is the first plus the full size, as for the builder's box: width 5 at
    // centre 10 runs from 8 to 13.
    Emit(kind, s.cx - s.width / 2, s.cy - s.height / 2, s.cx + (s.width - s.width / 2),
         s.cy + (s.height - s.height / 2));
}

void Reader::PolyPoint(Tag tag, const char** atts)
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!Length(atts, "x", x) || !Length(atts, "y", y)) {
        return;
    }
    // PolyBegin sets the pen down and draws nothing. Until it has come, a step only moves the
    // current point, so a new polygon can't be joined to the end of the previous one.
    if (tag == Tag::PolyBegin) {
        m_polyOpen = true;
        if (m_builder.active) {
            m_builder.box.Add(x, y);
        }
    } else if (m_polyOpen) {
        Box b;
        if (tag == Tag::PolyStepSegment) {
            b.Add(m_polyX, m_polyY);
            b.Add(x, y);
            Emit(kItemLine, m_polyX, m_polyY, x, y);
        } else {
            std::int64_t cx = 0;
            std::int64_t cy = 0;
            if (!Length(atts, "centerX", cx) || !Length(atts, "centerY", cy)) {
                return;
            }
            // The arc starts at the point before and ends at x, y; what is kept is its bounding
            // box. The emitted arc item therefore carries the box's corners and not the arc's
            // ends.
            AddArc(b, static_cast<double>(m_polyX), static_cast<double>(m_polyY), static_cast<double>(x),
                   static_cast<double>(y), static_cast<double>(cx), static_cast<double>(cy),
                   IsTrue(Attr(atts, "clockwise")));
            Emit(kItemArc, b.minX, b.minY, b.maxX, b.maxY);
        }
        if (m_builder.active) {
            m_builder.box.Add(b);
        }
    }
    // Moved on last, because the step above is drawn from the previous point.
    m_polyX = x;
    m_polyY = y;
}

void Reader::Emit(std::int32_t kind, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    // The target list decides the rest: silk items take the silk layer and the offset of their
    // Features, outline items the board layer, and entry items layer 0 with no offset. Entry items
    // get their layer and place when a PrimitiveRef sends them through here again.
    std::vector<DesignItem>* sink = ItemSink();
    if (sink == nullptr) {
        return;
    }
    const bool silk = sink == &m_setItems;
    const std::int32_t layer = sink == &m_entryItems ? 0 : silk ? m_silkLayer : kLayerBoard;
    const std::int64_t dx = silk ? m_featureX : 0;
    const std::int64_t dy = silk ? m_featureY : 0;
    DesignItem item;
    item.kind = kind;
    item.layer = layer;
    const std::int64_t v[4] = {x1 + dx, y1 + dy, x2 + dx, y2 + dy};
    // Tested after the offset is added, since two values within 32 bits can have a sum beyond
    // them. Nothing is stored unless all four coordinates fit.
    for (const std::int64_t c : v) {
        if (!Fits(c)) {
            Fail(kCoordinateRange);
            return;
        }
    }
    item.x1 = static_cast<std::int32_t>(v[0]);
    item.y1 = static_cast<std::int32_t>(v[1]);
    item.x2 = static_cast<std::int32_t>(v[2]);
    item.y2 = static_cast<std::int32_t>(v[3]);
    sink->push_back(item);
}

void Reader::Start(std::string_view rawName, const char** atts)
{
    const std::string_view local = LocalName(rawName);
    // Kept for the messages of Length and Angle, which name the element at fault.
    m_element.assign(local);
    // The first element is checked as the root whatever its name. Its offset is kept because
    // Finish reports a file without a design there.
    if (m_stack.empty()) {
        m_rootOffset = m_eventOffset;
        StartRoot(rawName, atts);
        m_stack.push_back(Tag::Root);
        return;
    }
    const Tag tag = TagOf(local);
    // Pushed before the cases run: Parent, Inside and CurrentUnit all count on the element itself
    // being on top, and End pops it whether or not the name was known.
    m_stack.push_back(tag);
    const Tag parent = Parent();
    switch (tag) {
    case Tag::FunctionMode:
        if (const char* mode = Attr(atts, "mode")) {
            m_mode = mode;
        }
        break;
    case Tag::SoftwarePackage:
        // The first package named is kept; DecideConvention searches it for the writer's name.
        if (const char* name = Attr(atts, "name"); name != nullptr && m_software.empty()) {
            m_software = name;
        }
        break;
    case Tag::Dictionary:
        // Reset for each dictionary, so that one without units means millimetres instead of
        // inheriting the unit of the dictionary before it.
        m_dictionaryUnit = Unit::Millimetre;
        ReadUnits(atts, m_dictionaryUnit, ("<" + m_element + ">").c_str());
        break;
    case Tag::EntryStandard:
    case Tag::EntryUser:
        m_entryId = Attr(atts, "id") != nullptr ? Attr(atts, "id") : "";
        m_builder.Begin();
        break;
    case Tag::Primitive: StartPrimitive(local, atts); break;
    case Tag::EntryLineDesc: m_entryId = Attr(atts, "id") != nullptr ? Attr(atts, "id") : ""; break;
    case Tag::LineDescRef:
        // An id that no EntryLineDesc defined so far gives width 0.
        if (const char* id = Attr(atts, "id"); id != nullptr && IsDrawn(parent)) {
            const auto found = m_lineWidths.find(id);
            FeatureWidth(found != m_lineWidths.end() ? found->second : 0);
        }
        break;
    case Tag::LineDesc: {
        std::int64_t width = 0;
        if (!Length(atts, "lineWidth", width)) {
            break;
        }
        // Inside a dictionary entry the width is stored for later references; an entry without an
        // id has nothing to be found by and is passed over.
        if (parent == Tag::EntryLineDesc) {
            if (!m_entryId.empty()) {
                m_lineWidths[m_entryId] = width;
            }
            break;
        }
        if (IsDrawn(parent)) {
            FeatureWidth(width);
            if (m_builder.active) {
                // Half the width goes on every side of the feature. A line from (0, 0) to (1000,
                // 0) of width 200 then covers -100 to 1100 by -100 to 100. The box added earlier
                // lies within the grown one, so adding both does no harm.
                Box grown = m_builder.feature;
                grown.Grow(width / 2);
                m_builder.box.Add(grown);
            }
        }
        break;
    }
    case Tag::PolyBegin:
    case Tag::PolyStepSegment:
    case Tag::PolyStepCurve: PolyPoint(tag, atts); break;
    case Tag::Polygon:
    case Tag::Cutout:
        m_polyOpen = false;
        // In a Contour the polygon and its cutouts are one feature that began at the Contour, so a
        // width given later reaches them together. A polygon on its own begins one here.
        if (parent != Tag::Contour) {
            StartFeature();
        }
        break;
    case Tag::Line: {
        std::int64_t v[4] = {};
        if (!Lengths(atts, {"startX", "startY", "endX", "endY"}, v)) {
            break;
        }
        StartFeature();
        Emit(kItemLine, v[0], v[1], v[2], v[3]);
        if (m_builder.active) {
            Box b;
            b.Add(v[0], v[1]);
            b.Add(v[2], v[3]);
            m_builder.AddFeature(b);
        }
        break;
    }
    case Tag::Arc: {
        std::int64_t v[6] = {};
        if (!Lengths(atts, {"startX", "startY", "endX", "endY", "centerX", "centerY"}, v)) {
            return;
        }
        Box b;
        AddArc(b, double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]), double(v[5]),
               IsTrue(Attr(atts, "clockwise")));
        StartFeature();
        Emit(kItemArc, b.minX, b.minY, b.maxX, b.maxY);
        if (m_builder.active) {
            m_builder.AddFeature(b);
        }
        break;
    }
    case Tag::Polyline:
    case Tag::Contour: StartFeature(); break;
    case Tag::Features:
        // The Location that follows is this element's own; without the reset a Features lacking
        // one would be drawn at the place of the previous.
        m_featureX = 0;
        m_featureY = 0;
        break;
    case Tag::BomItem: m_bomRefs.clear(); break;
    case Tag::Textual:
        if (Inside(Tag::BomItem)) {
            const char* name = Attr(atts, "textualCharacteristicName");
            const char* value = Attr(atts, "textualCharacteristicValue");
            if (name != nullptr && value != nullptr && EqualsNoCase(name, "Value")) {
                // The value goes to the designators read so far in this BomItem, so it depends on
                // the RefDes elements standing before the Textual.
                for (const std::string& ref : m_bomRefs) {
                    m_bom[ref].value = value;
                    m_bom[ref].hasValue = true;
                }
            }
        }
        break;
    case Tag::RefDes:
        if (parent == Tag::BomItem) {
            const char* name = Attr(atts, "name");
            if (name == nullptr) {
                break;
            }
            BomEntry& entry = m_bom[name];
            const char* populate = Attr(atts, "populate");
            // A missing attribute means the part is placed; the text "false" alone turns it off.
            entry.populate = populate == nullptr || std::string_view(populate) != "false";
            if (const char* package = Attr(atts, "packageRef")) {
                entry.package = package;
            }
            m_bomRefs.emplace_back(name);
        }
        break;
    case Tag::CadHeader:
        m_sawCadHeader = true;
        m_ecadUnit = Unit::Millimetre;
        // Unlike a dictionary, the header must name its unit: a wrong guess here would scale the
        // whole board.
        if (Attr(atts, "units") == nullptr) {
            Fail("units MILLIMETER, MICRON or INCH in CadHeader, found none");
            break;
        }
        ReadUnits(atts, m_ecadUnit, "CadHeader");
        break;
    case Tag::CadData: m_sawCadData = true; break;
    case Tag::Layer:
        if (parent == Tag::CadData) {
            LayerInfo layer;
            const char* name = Attr(atts, "name");
            layer.name = name != nullptr ? name : "";
            layer.function = Attr(atts, "layerFunction") != nullptr ? Attr(atts, "layerFunction") : "";
            layer.side = Attr(atts, "side") != nullptr ? Attr(atts, "side") : "";
            // emplace leaves an existing entry alone, so the first layer of a name wins. The index
            // is taken before push_back and so is that of the layer added next.
            m_layerIndex.emplace(layer.name, m_layers.size());
            m_layers.push_back(std::move(layer));
        }
        break;
    case Tag::Step:
        if (parent == Tag::CadData) {
            Step step;
            step.name = Attr(atts, "name") != nullptr ? Attr(atts, "name") : "";
            m_steps.push_back(std::move(step));
        }
        break;
    case Tag::Datum:
        if (parent == Tag::Step && !m_steps.empty()) {
            // The results need no test, because Length has already recorded a fault and the events
            // after it are ignored.
            Length(atts, "x", m_steps.back().datumX);
            Length(atts, "y", m_steps.back().datumY);
        }
        break;
    case Tag::PadStackDef:
        m_padstackDef = Attr(atts, "name") != nullptr ? Attr(atts, "name") : "";
        if (!m_padstackDef.empty()) {
            m_padstackDefs.insert(m_padstackDef);
        }
        break;
    case Tag::PadstackHoleDef:
    case Tag::LayerHole: {
        HoleDef hole;
        hole.present = true;
        hole.plating = PlatingOf(Attr(atts, "platingStatus"));
        if (!Length(atts, "diameter", hole.diameter) || !Length(atts, "x", hole.x) || !Length(atts, "y", hole.y)) {
            break;
        }
        // A LayerHole belongs to the open PadStack and lies on the board; its place is also noted
        // so that Finish can leave out the same hole on a drill layer. A PadstackHoleDef is kept
        // under its definition's name.
        if (tag == Tag::LayerHole) {
            m_stackHole = hole;
            m_stackHoleAt.emplace(hole.x, hole.y);
        } else if (!m_padstackDef.empty()) {
            m_padstackHoles[m_padstackDef] = hole;
        }
        break;
    }
    case Tag::PadStack:
        // Hole and pads are gathered until the PadStack closes, since the hole may come after the
        // pads it belongs to.
        m_stackHole = HoleDef{};
        m_stackPads.clear();
        break;
    case Tag::Package:
        m_packageName = Attr(atts, "name") != nullptr ? Attr(atts, "name") : "";
        m_package = Package{};
        break;
    case Tag::Pin:
        if (parent == Tag::Package) {
            m_pin = PackagePin{};
            m_pin.number = Attr(atts, "number") != nullptr ? Attr(atts, "number") : "";
        }
        break;
    case Tag::Component:
        if (parent == Tag::Step && !m_steps.empty()) {
            m_component = Component{};
            auto text = [&](const char* name) {
                const char* value = Attr(atts, name);
                return value != nullptr ? std::string(value) : std::string();
            };
            m_component.refDes = text("refDes");
            m_component.part = text("part");
            m_component.package = text("packageRef");
            m_component.layer = text("layerRef");
            m_component.step = m_steps.size() - 1;
            m_component.offset = m_eventOffset;
        }
        break;
    case Tag::LayerFeature: {
        const char* layer = Attr(atts, "layerRef");
        const auto found = layer != nullptr ? m_layerIndex.find(layer) : m_layerIndex.end();
        // npos for a layer the file hasn't listed, so the pads read under it are passed over
        // later.
        m_featureLayer = found != m_layerIndex.end() ? found->second : std::string::npos;
        m_silkLayer = 0;
        if (m_featureLayer != std::string::npos) {
            const LayerInfo& info = m_layers[m_featureLayer];
            if (info.function == "SILKSCREEN" || info.function == "LEGEND") {
                // A silk layer on neither outer side gives 0, which keeps a Set from being opened
                // as silk.
                m_silkLayer = info.side == "TOP" ? kLayerTopSilk : info.side == "BOTTOM" ? kLayerBotSilk : 0;
            }
        }
        break;
    }
    case Tag::Set: {
        const char* usage = Attr(atts, "padUsage");
        m_setFiducial = usage != nullptr && std::string_view(usage) == "FIDUCIAL";
        const char* component = Attr(atts, "componentRef");
        m_setComponent = component != nullptr ? component : "";
        // A component's drawings on a silk layer, its texts left out.
        const char* geometry = Attr(atts, "geometryUsage");
        m_silkOpen = m_silkLayer != 0 && !m_setComponent.empty() &&
                     (geometry == nullptr || std::string_view(geometry) != "TEXT");
        m_setItems.clear();
        break;
    }
    case Tag::NonstandardAttribute:
        if (parent == Tag::Set) {
            const char* name = Attr(atts, "name");
            const char* value = Attr(atts, "value");
            if ((name != nullptr && std::string_view(name) == "FIDUCIAL") ||
                (value != nullptr && std::string_view(value) == "FIDUCIAL")) {
                m_setFiducial = true;
            }
            // Revision B has no geometryUsage: KiCad marks a text Set so instead.
            if (name != nullptr && std::string_view(name) == "TEXT") {
                // The mark comes after the Set was opened, so whatever has been gathered is thrown
                // away as well.
                m_silkOpen = false;
                m_setItems.clear();
            }
        }
        break;
    case Tag::Pad:
    case Tag::LayerPad:
        // Pads in other places leave m_padOpen off, and their children are then ignored by the
        // Xform, Location, PrimitiveRef and PinRef cases.
        if ((tag == Tag::Pad && parent == Tag::Set) || (tag == Tag::LayerPad && parent == Tag::PadStack)) {
            m_pad = RawPad{};
            m_padOpen = true;
            m_pad.step = m_steps.empty() ? 0 : m_steps.size() - 1;
            const char* layer = Attr(atts, "layerRef");
            // A LayerPad names its own layer, while a Pad takes that of the LayerFeature around
            // it, together with the component and fiducial mark of its Set.
            if (tag == Tag::LayerPad) {
                const auto found = layer != nullptr ? m_layerIndex.find(layer) : m_layerIndex.end();
                m_pad.layer = found != m_layerIndex.end() ? found->second : std::string::npos;
            } else {
                m_pad.layer = m_featureLayer;
                m_pad.fiducial = m_setFiducial;
                m_pad.component = m_setComponent;
            }
            if (const char* ref = Attr(atts, "padstackDefRef")) {
                m_pad.padstack = ref;
            }
            m_builder.Begin();
        }
        break;
    case Tag::Hole:
        if (parent == Tag::Set) {
            DrillHole hole;
            hole.plating = PlatingOf(Attr(atts, "platingStatus"));
            // Length records any fault and the && stops there, so a half-read hole isn't stored.
            // Via holes are left out here, so they can't be taken for the hole of a lead in
            // Finish.
            if (Length(atts, "diameter", hole.diameter) && Length(atts, "x", hole.x) && Length(atts, "y", hole.y) &&
                hole.plating != Plating::Via) {
                m_drillHoles.push_back(hole);
            }
        }
        break;
    case Tag::SlotCavity:
        m_slotPlating = PlatingOf(Attr(atts, "platingStatus"));
        m_builder.Begin();
        break;
    case Tag::Xform: {
        Placement* place = parent == Tag::Component                                       ? &m_component.place
                           : (parent == Tag::Pad || parent == Tag::LayerPad) && m_padOpen ? &m_pad.place
                                                                                          : nullptr;
        if (place != nullptr) {
            std::int64_t dx = 0;
            std::int64_t dy = 0;
            if (!Angle(atts, *place) || !Length(atts, "xOffset", dx) || !Length(atts, "yOffset", dy)) {
                break;
            }
            place->mirror = IsTrue(Attr(atts, "mirror"));
            // Added rather than set, because Location and Xform both contribute and may come in
            // either order: a Location of 1000 and an xOffset of 50 give 1050. The offset is not
            // turned by the rotation beside it.
            place->x += dx;
            place->y += dy;
        }
        break;
    }
    case Tag::Location: {
        std::int64_t x = 0;
        std::int64_t y = 0;
        if (!Length(atts, "x", x) || !Length(atts, "y", y)) {
            break;
        }
        if (parent == Tag::Component) {
            m_component.place.x += x;
            m_component.place.y += y;
        } else if ((parent == Tag::Pad || parent == Tag::LayerPad) && m_padOpen) {
            m_pad.place.x += x;
            m_pad.place.y += y;
        } else if (parent == Tag::Pin && Parent(2) == Tag::Package) {
            m_pin.x = x;
            m_pin.y = y;
        } else if (parent == Tag::Features) {
            m_featureX = x;
            m_featureY = y;
        }
        break;
    }
    case Tag::PrimitiveRef:
        if (m_silkOpen && parent == Tag::Features) {
            const char* id = Attr(atts, "id");
            // A user entry's own drawing is preferred to the single shape kept under the same id.
            // Its items are copied through Emit, which adds the layer and the offset.
            if (const auto user = id != nullptr ? m_userItems.find(id) : m_userItems.end(); user != m_userItems.end()) {
                for (const DesignItem& item : user->second) {
                    Emit(item.kind, item.x1, item.y1, item.x2, item.y2);
                    // Emit makes a fresh item without a width, so the width is copied onto the
                    // item just appended. The test for an empty list covers an Emit that failed on
                    // range.
                    if (!m_setItems.empty()) {
                        m_setItems.back().width = item.width;
                    }
                }
            } else if (const auto shape = id != nullptr ? m_shapes.find(id) : m_shapes.end();
                       shape != m_shapes.end() && shape->second.defined) {
                EmitShape(shape->second);
            }
        }
        if ((parent == Tag::Pad || parent == Tag::LayerPad) && m_padOpen) {
            const char* id = Attr(atts, "id");
            const auto found = id != nullptr ? m_shapes.find(id) : m_shapes.end();
            // An id not yet in the dictionary leaves the shape undefined and shapeId empty;
            // without an inline shape or a PinRef such copper is then dropped when the pad closes.
            if (found != m_shapes.end()) {
                m_pad.shape = found->second;
                m_pad.shapeId = id;
            }
        }
        if (parent == Tag::Pin && Parent(2) == Tag::Package) {
            const char* id = Attr(atts, "id");
            m_pin.shape = id != nullptr ? id : "";
        }
        break;
    case Tag::PinRef:
        if ((parent == Tag::Pad || parent == Tag::LayerPad) && m_padOpen) {
            // The component named here replaces the one the pad took from its Set.
            if (const char* component = Attr(atts, "componentRef")) {
                m_pad.component = component;
            }
            if (const char* pin = Attr(atts, "pin")) {
                m_pad.pin = pin;
            }
        }
        break;
    default: break;
    }
}

void Reader::End()
{
    // Records are finished here and not in Start because their parts arrive as children. The tag
    // stays on the stack until the very end, so Parent() means the same as it did in Start.
    const Tag tag = m_stack.empty() ? Tag::Other : m_stack.back();
    const Tag parent = Parent();
    switch (tag) {
    case Tag::EntryStandard:
    case Tag::EntryUser:
        if (!m_entryId.empty()) {
            m_shapes[m_entryId] = m_builder.Result();
            if (tag == Tag::EntryUser) {
                m_userItems[m_entryId] = std::move(m_entryItems);
            }
        }
        // Moving from a vector leaves its contents unspecified, and an entry without an id isn't
        // moved at all; clearing covers both before the next entry draws.
        m_entryItems.clear();
        m_builder.active = false;
        break;
    case Tag::Pad:
    case Tag::LayerPad:
        if (m_padOpen && (parent == Tag::Set || parent == Tag::PadStack)) {
            // A shape drawn inside the pad takes the place of a referenced one. The box is tested
            // too, since a polygon fills it without counting as a primitive.
            if (m_builder.primitives > 0 || !m_builder.box.Empty()) {
                m_pad.shape = m_builder.Result();
            }
            m_builder.active = false;
            m_padOpen = false;
            if (tag == Tag::LayerPad) {
                m_stackPads.push_back(std::move(m_pad));
            } else if (!m_pad.component.empty()) {
                m_pads.push_back(std::move(m_pad));
            } else if (!m_pad.shapeId.empty() && m_pad.shape.defined) {
                // Copper without a component is worth keeping only with the id of its primitive,
                // because AdoptLoosePads compares that id with the pin's.
                m_loosePads.push_back(std::move(m_pad));
            }
        }
        break;
    case Tag::PadStack:
        for (RawPad& pad : m_stackPads) {
            // Every layer's pad gets a copy of the stack's hole, so whichever of them Finish sees
            // first can supply it.
            pad.hole = m_stackHole;
            if (!pad.component.empty()) {
                m_pads.push_back(std::move(pad));
            } else if (!pad.shapeId.empty() && pad.shape.defined) {
                m_loosePads.push_back(std::move(pad));
            }
        }
        m_stackPads.clear();
        break;
    case Tag::PadStackDef: m_padstackDef.clear(); break;
    case Tag::Pin:
        if (parent == Tag::Package) {
            m_package.pins.push_back(std::move(m_pin));
        }
        break;
    case Tag::Package:
        if (!m_packageName.empty()) {
            m_packages[m_packageName] = std::move(m_package);
        }
        break;
    case Tag::Component:
        if (parent == Tag::Step && !m_steps.empty()) {
            Step& step = m_steps.back();
            // The count is raised after the comparison, so the offset is taken from the first
            // component alone. Finish uses the count to choose the step and the offset to report a
            // second one.
            if (step.components++ == 0) {
                step.firstComponentOffset = m_component.offset;
            }
            m_components.push_back(std::move(m_component));
        }
        break;
    case Tag::SlotCavity: {
        const Shape box = m_builder.Result();
        m_builder.active = false;
        if (box.defined && m_slotPlating != Plating::Via) {
            DrillHole slot;
            slot.x = box.cx;
            slot.y = box.cy;
            // The shorter side stands for the hole's size: a slot of 600 by 200 counts as a hole
            // of 200 at the centre of its box.
            slot.diameter = std::min(box.width, box.height);
            slot.plating = m_slotPlating;
            slot.slot = true;
            m_drillHoles.push_back(slot);
        }
        break;
    }
    case Tag::LayerFeature: m_featureLayer = std::string::npos; break;
    case Tag::Set:
        // An empty Set is not stored; Finish reads the first item of each stored one to find the
        // nearest part.
        if (m_silkOpen && !m_setItems.empty()) {
            m_silk.push_back(SilkSet{m_setComponent, m_steps.empty() ? 0 : m_steps.size() - 1, std::move(m_setItems)});
        }
        m_setItems.clear();
        m_silkOpen = false;
        m_setFiducial = false;
        m_setComponent.clear();
        break;
    default: break;
    }
    if (!m_stack.empty()) {
        m_stack.pop_back();
    }
}

bool Reader::Read(std::string_view text, Design& design, std::string& error)
{
    XmlFault xml;
    // A fault in the XML itself is taken over only when the reader has none of its own. Both end
    // up in m_fault, so a single place below turns an offset into line and column.
    if (!ScanXml(text, *this, xml) && !m_failed) {
        FailAt(xml.offset, std::move(xml.expected));
    }
    // The result of Finish needs no test: its failures go through FailAt and show in m_failed.
    if (!m_failed) {
        Finish(design);
    }
    if (m_failed) {
        const auto [line, column] = LineAndColumn(text, m_fault.offset);
        error = std::string(m_fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": expected " +
                m_fault.expected;
        return false;
    }
    return true;
}

bool Reader::Landed(const Component& c, Convention conv, const PackagePin& pin, const RawPad& pad) const
{
    // Tests whether the pin, carried to the board under the given convention, falls on the pad. It
    // compares each axis with the pad's half size.
    const auto [x, y] = Transform(c.place, conv, static_cast<double>(pin.x), static_cast<double>(pin.y));
    const auto [hx, hy] = HalfExtent(pad.shape.width, pad.shape.height, pad.place.rotation);
    // The copper's centre; writers move copper off the pin, never off the pad.
    const double px = static_cast<double>(pad.place.x);
    const double py = static_cast<double>(pad.place.y);
    // One unit allows for rounding, and the shape's offset is added whole because its direction
    // after turning isn't worked out. For a centred pad 1000 wide at rotation 0 the limit in x is
    // 500 + 1, so a pin 501 off still lands and one 502 off doesn't.
    const double slack = 1.0 + static_cast<double>(std::llabs(pad.shape.cx) + std::llabs(pad.shape.cy));
    return std::fabs(x - px) <= static_cast<double>(hx) + slack && std::fabs(y - py) <= static_cast<double>(hy) + slack;
}

Convention Reader::DecideConvention(const std::vector<std::vector<std::size_t>>& padsOf) const
{
    // For each convention, counts the pins of mirrored components that land on their pads. Parts
    // that aren't mirrored, have no pads or name an unknown package are passed over. The index is
    // the convention's numeric value, which must therefore run from 0 to 2.
    int landed[3] = {0, 0, 0};
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        const Component& c = m_components[i];
        if (!c.place.mirror || padsOf[i].empty()) {
            continue;
        }
        const auto package = m_packages.find(c.package);
        if (package == m_packages.end()) {
            continue;
        }
        std::unordered_map<std::string_view, std::size_t> padOfPin; // the first pad of each pin
        for (const std::size_t p : padsOf[i]) {
            // emplace keeps the first pad of a pin number, so a pin with copper on several layers
            // counts once. The keys point into m_pads, which this method leaves unchanged.
            padOfPin.emplace(m_pads[p].pin, p);
        }
        for (const PackagePin& pin : package->second.pins) {
            if (const auto pad = padOfPin.find(pin.number); pad != padOfPin.end()) {
                for (int k = 0; k < 3; ++k) {
                    landed[k] += Landed(c, static_cast<Convention>(k), pin, m_pads[pad->second]) ? 1 : 0;
                }
            }
        }
    }
    const bool kicad = m_software.find("KiCad") != std::string::npos || m_software.find("kicad") != std::string::npos;
    // Decides when the count doesn't: with nothing mirrored all three counts are 0 and this
    // convention stands.
    const Convention fallback = kicad ? Convention::K : Convention::A;
    Convention best = fallback;
    int bestCount = landed[static_cast<int>(fallback)];
    for (int k = 0; k < 3; ++k) {
        // Strictly greater, so on a tie the fallback stays: 8 pins landed against its 8 don't
        // displace it, 9 do.
        if (landed[k] > bestCount) {
            best = static_cast<Convention>(k);
            bestCount = landed[k];
        }
    }
    return best;
}

bool IsCopper(const LayerInfo& layer)
{
    const std::string& f = layer.function;
    return StartsWith(f, "COND") || f == "SIGNAL" || f == "PLANE" || f == "MIXED";
}

// Copper without PinRef on which a package pin lands that no pad of the part
// names, drawn with that pin's own primitive, is the pin's pad: one writer ties
// mechanical pins (a pot's lugs, a connector's tabs) to their part so only.
void Reader::AdoptLoosePads(std::size_t step, Convention convention, std::vector<std::vector<std::size_t>>& padsOf)
{
    // Indices of the candidates sorted by x, so that each pin looks at a narrow strip instead of
    // all the loose copper of the board.
    std::vector<std::size_t> byX; // loose copper of the step, by x
    std::int64_t reach = 0;       // the farthest any of it reaches from its location
    for (std::size_t p = 0; p < m_loosePads.size(); ++p) {
        const RawPad& pad = m_loosePads[p];
        if (pad.step == step && pad.layer != std::string::npos && IsCopper(m_layers[pad.layer])) {
            byX.push_back(p);
            const auto [hx, hy] = HalfExtent(pad.shape.width, pad.shape.height, pad.place.rotation);
            reach = std::max<std::int64_t>(reach,
                                           std::max(hx, hy) + std::llabs(pad.shape.cx) + std::llabs(pad.shape.cy) + 1);
        }
    }
    if (byX.empty()) {
        return;
    }
    std::sort(byX.begin(), byX.end(),
              [&](std::size_t a, std::size_t b) { return m_loosePads[a].place.x < m_loosePads[b].place.x; });
    // A piece of copper goes to one pin at most, the first that claims it in the order of
    // components and pins.
    std::vector<bool> taken(m_loosePads.size(), false);
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        const Component& c = m_components[i];
        const auto package = c.step == step ? m_packages.find(c.package) : m_packages.end();
        if (package == m_packages.end()) {
            continue;
        }
        // Filled before adopting and not updated, so a pin that has just taken its copper on one
        // side can still take that on the other.
        std::unordered_set<std::string> named; // copies: adopting grows the pads
        for (const std::size_t p : padsOf[i]) {
            named.insert(m_pads[p].pin);
        }
        for (const PackagePin& pin : package->second.pins) {
            if (pin.shape.empty() || named.count(pin.number) != 0) {
                continue;
            }
            const double x = Transform(c.place, convention, double(pin.x), double(pin.y)).first;
            // Copper whose location is more than reach away in x can't pass Landed, since reach is
            // the largest half size plus offset plus one. With x at 10000 and reach 500 the strip
            // runs from 9500 to 10500. Landed then checks both axes exactly.
            auto at = std::lower_bound(byX.begin(), byX.end(), x - double(reach),
                                       [&](std::size_t p, double v) { return double(m_loosePads[p].place.x) < v; });
            for (; at != byX.end() && double(m_loosePads[*at].place.x) <= x + double(reach); ++at) {
                const RawPad& pad = m_loosePads[*at];
                const LayerInfo& layer = m_layers[pad.layer];
                const bool sided = layer.side == "TOP" || layer.side == "BOTTOM" || layer.name == c.layer;
                if (taken[*at] || !sided || pad.shapeId != pin.shape || !Landed(c, convention, pin, pad)) {
                    continue;
                }
                taken[*at] = true;
                RawPad adopted = pad;
                adopted.component = c.refDes;
                adopted.pin = pin.number;
                // The size before push_back is the index the adopted pad will have. The loop's pad
                // refers to m_loosePads and not to m_pads, so it survives the growth.
                padsOf[i].push_back(m_pads.size());
                m_pads.push_back(std::move(adopted));
            }
        }
    }
}

// D1 of the KiCad mapping: digits only, else 0; "A1" is pin 1 when no pad is.
std::int32_t DigitsPin(std::string_view pin)
{
    // Ten digits can't overflow the 64-bit sum, and the last test cuts down to 32 bits:
    // "2147483647" is kept, "2147483648" gives 0. Leading zeros are allowed, so "01" is pin 1.
    if (pin.empty() || pin.size() > 10) {
        return 0;
    }
    std::int64_t value = 0;
    for (const char c : pin) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

// The pads of one pin at one place and of one padstack, gathered over their layers. The anchor is
// the pad's location in the file; x and y are what is served and are set once the hole is known.
// Index 0 of the arrays is the top side, 1 the bottom.
struct MergedPad {
    std::string pin;
    std::int64_t anchorX = 0;
    std::int64_t anchorY = 0;
    std::int64_t x = 0; // served location
    std::int64_t y = 0;
    std::int32_t rotation = 0;
    double degrees = 0;
    bool drilled = false;
    bool nonPlated = false;
    std::int64_t hole = 0;
    std::int64_t holeX = 0;
    std::int64_t holeY = 0;
    bool fiducial = false;
    bool hasShape[2] = {false, false};
    Shape shape[2];
};

bool Reader::Finish(Design& design)
{
    const auto failAt = [&](std::size_t offset, std::string expected) { return FailAt(offset, std::move(expected)); };
    if (!m_sawCadHeader || !m_sawCadData || m_steps.empty()) {
        return failAt(m_rootOffset, "an Ecad with CadData: this file (mode " +
                                        (m_mode.empty() ? std::string("none") : m_mode) + ") holds no design");
    }
    // When no step holds a component the first one stays chosen, and its outline is served without
    // parts.
    std::size_t chosen = 0;
    std::size_t holding = 0;
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].components > 0) {
            if (holding++ == 0) {
                chosen = i;
            } else {
                return failAt(m_steps[i].firstComponentOffset,
                              "the components in one step; steps " + m_steps[chosen].name + " and " + m_steps[i].name +
                                  " both hold some (export the board alone: the machine repeats it itself)");
            }
        }
    }
    const Step& step = m_steps[chosen];

    Design out;
    out.origin = DbPoint{static_cast<std::int32_t>(step.datumX), static_cast<std::int32_t>(step.datumY)};
    out.layers = NamedDesignLayers();
    std::int32_t nextLayer = kFirstOtherLayer;
    // Layers are numbered in file order after the named ones, with a repeated name getting its own
    // number.
    for (const LayerInfo& layer : m_layers) {
        out.layers.push_back({nextLayer++, layer.name});
    }
    out.items = step.outline;

    // Components of the step, and each one's pads on outer copper (or its own layer).
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    // A list per name, because a designator may occur more than once; pads and silk then go to the
    // nearest bearer of the name.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i].step == chosen) {
            byName[m_components[i].refDes].push_back(i);
        }
    }
    std::vector<std::vector<std::size_t>> padsOf(m_components.size());
    for (std::size_t p = 0; p < m_pads.size(); ++p) {
        const RawPad& pad = m_pads[p];
        if (pad.step != chosen || pad.layer == std::string::npos || !IsCopper(m_layers[pad.layer])) {
            continue;
        }
        const auto found = byName.find(pad.component);
        if (found == byName.end()) {
            continue;
        }
        std::size_t owner = found->second.front();
        if (found->second.size() > 1) { // duplicates: the nearest
            double best = std::numeric_limits<double>::max();
            for (const std::size_t c : found->second) {
                // Measured from the component's place to the pad's location. Strictly less keeps
                // the earlier component on a tie.
                const double d = std::hypot(double(m_components[c].place.x - pad.place.x),
                                            double(m_components[c].place.y - pad.place.y));
                if (d < best) {
                    best = d;
                    owner = c;
                }
            }
        }
        const LayerInfo& layer = m_layers[pad.layer];
        // Copper on a layer that is neither top nor bottom is kept only if the component itself
        // sits on that layer; inner copper of a through-hole pin adds nothing to place by.
        if (layer.side != "TOP" && layer.side != "BOTTOM" && layer.name != m_components[owner].layer) {
            continue;
        }
        padsOf[owner].push_back(p);
    }
    // The order matters: adopting needs the convention, and it appends to m_pads. Both are done
    // before the component loop, whose mergedAt keys point into the strings of m_pads and would be
    // left hanging if that list grew.
    const Convention convention = DecideConvention(padsOf);
    AdoptLoosePads(chosen, convention, padsOf);
    std::vector<std::vector<DesignItem>> itemsOf(m_components.size());
    for (SilkSet& set : m_silk) {
        const auto found = set.step == chosen ? byName.find(set.component) : byName.end();
        if (found == byName.end()) {
            continue;
        }
        std::size_t owner = found->second.front();
        double best = std::numeric_limits<double>::max();
        for (const std::size_t c : found->second) { // duplicates: the nearest
            // The first corner of the first drawn item stands for the whole Set. End stores no
            // empty Set, so front() exists.
            const double d = std::hypot(double(m_components[c].place.x - set.items.front().x1),
                                        double(m_components[c].place.y - set.items.front().y1));
            if (d < best) {
                best = d;
                owner = c;
            }
        }
        auto& items = itemsOf[owner];
        items.insert(items.end(), set.items.begin(), set.items.end());
    }

    std::vector<const DrillHole*> holes;
    holes.reserve(m_drillHoles.size());
    for (const DrillHole& h : m_drillHoles) {
        // Writers repeat the B padstacks' own holes on a drill layer: each is its
        // padstack's, never a neighbouring pad's (a shell tab around a lead).
        if (h.slot || m_stackHoleAt.count({h.x, h.y}) == 0) {
            holes.push_back(&h);
        }
    }
    // Sorted by x for the binary search each pad does below.
    std::sort(holes.begin(), holes.end(), [](const DrillHole* a, const DrillHole* b) { return a->x < b->x; });
    std::int64_t widestHole = 0;
    for (const DrillHole& h : m_drillHoles) {
        widestHole = std::max(widestHole, h.diameter);
    }

    // Maps what makes up a pad style to the id already given out, so that equal pads share one
    // style.
    std::map<std::tuple<bool, bool, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t, std::int32_t>,
             std::int32_t>
        styles;

    for (std::size_t i = 0; i < m_components.size(); ++i) {
        const Component& c = m_components[i];
        if (c.step != chosen) {
            continue;
        }
        // Decided before any pad is looked at. A component the BOM doesn't mention is taken as
        // placed.
        const auto bom = m_bom.find(c.refDes);
        if (bom != m_bom.end() && !bom->second.populate) {
            out.leftOut.push_back({c.refDes, LeftOutReason::NotForPlacement});
            continue;
        }
        const bool layerBottom = [&] {
            const auto l = m_layerIndex.find(c.layer);
            // The layer's side is the better witness of where a part sits; the mirror flag decides
            // only when the layer is unknown or on neither side.
            if (l != m_layerIndex.end() &&
                (m_layers[l->second].side == "BOTTOM" || m_layers[l->second].side == "TOP")) {
                return m_layers[l->second].side == "BOTTOM";
            }
            return c.place.mirror;
        }();
        const bool fiducialPackage = StartsWith(c.package, "Fiducial");

        std::vector<MergedPad> merged;
        // One pad per pin, place and padstack, whatever the layers it has copper on: two
        // pads of one pin at one place (an exposed pad drawn as two rectangles, a paste
        // pad on a thermal pad) are each the copper they name.
        std::map<std::tuple<std::string_view, std::int64_t, std::int64_t, std::string_view>, std::size_t> mergedAt;
        for (const std::size_t p : padsOf[i]) {
            const RawPad& raw = m_pads[p];
            const LayerInfo& layer = m_layers[raw.layer];
            // Copper on a layer without a side, which got this far as the component's own layer,
            // counts as being on the side the part sits on.
            const int side = layer.side == "TOP" ? 0 : layer.side == "BOTTOM" ? 1 : (layerBottom ? 1 : 0);
            // merged.size() is the index of the pad appended just below. For a key already present
            // it is ignored and the earlier index comes back.
            const auto [at, added] = mergedAt.try_emplace(
                std::make_tuple(std::string_view(raw.pin), raw.place.x, raw.place.y, std::string_view(raw.padstack)),
                merged.size());
            if (added) {
                MergedPad m;
                m.pin = raw.pin;
                m.anchorX = raw.place.x;
                m.anchorY = raw.place.y;
                m.rotation = raw.place.rotation;
                m.degrees = raw.place.degrees;
                merged.push_back(std::move(m));
            }
            MergedPad& m = merged[at->second];
            m.fiducial = m.fiducial || raw.fiducial || fiducialPackage;
            // The first defined shape of a side stands; later copper of the same pin, place and
            // side doesn't change it.
            if (!m.hasShape[side] && raw.shape.defined) {
                m.hasShape[side] = true;
                m.shape[side] = raw.shape;
            }
            // The hole: the padstack's own, else one of the drill layers on the copper.
            HoleDef hole = raw.hole;
            if (!hole.present && !raw.padstack.empty()) {
                if (const auto def = m_padstackHoles.find(raw.padstack); def != m_padstackHoles.end()) {
                    hole = def->second;
                    // The padstack's offset is in the pad's frame.
                    const auto [ox, oy] = Turn(raw.place.rotation, raw.place.degrees,
                                               raw.place.mirror ? -double(hole.x) : double(hole.x), double(hole.y));
                    hole.x = raw.place.x + std::llround(ox);
                    hole.y = raw.place.y + std::llround(oy);
                }
            }
            // A drill layer's hole within the copper, where the file leaves out the pad's
            // padstack; a defined padstack without a hole takes only a slot (writers keep
            // slots out of the padstack), not another pad's hole at its copper's edge.
            const bool defined = m_padstackDefs.count(raw.padstack) != 0;
            if (!hole.present && raw.shape.defined) {
                const auto [hw, hh] = HalfExtent(raw.shape.width, raw.shape.height, raw.place.rotation);
                const std::int64_t cx = raw.place.x;
                const std::int64_t cy = raw.place.y;
                // The strip is wider than the test inside needs, by the widest hole on both sides.
                // The first hole in order of x whose centre lies within the copper's half sizes is
                // taken.
                auto first = std::lower_bound(holes.begin(), holes.end(), cx - hw - widestHole,
                                              [](const DrillHole* h, std::int64_t x) { return h->x < x; });
                for (; first != holes.end() && (*first)->x <= cx + hw + widestHole; ++first) {
                    const DrillHole& h = **first;
                    if ((!defined || h.slot) && std::llabs(h.x - cx) <= hw && std::llabs(h.y - cy) <= hh) {
                        hole.present = true;
                        hole.plating = h.plating;
                        hole.diameter = h.diameter;
                        hole.x = h.x;
                        hole.y = h.y;
                        break;
                    }
                }
            }
            // The first hole found for the pad holds for all its layers. The size is at least 1,
            // because a holeSize of 0 in the style means no hole and would turn a lead into a
            // surface pad.
            if (hole.present && hole.plating != Plating::Via && !m.drilled) {
                m.drilled = true;
                m.nonPlated = hole.plating == Plating::NonPlated;
                m.hole = std::max<std::int64_t>(hole.diameter, 1);
                m.holeX = hole.x;
                m.holeY = hole.y;
            }
        }
        // Served places; mechanical holes are no leads.
        std::vector<MergedPad> pads;
        for (MergedPad& m : merged) {
            if (m.nonPlated) {
                continue;
            }
            // A lead is served at its hole, even when its copper is drawn to one side. A surface
            // pad is served at the centre of its copper, the shape's offset turned with the pad
            // and added to the anchor; the top shape goes first when both sides have one.
            if (m.drilled) {
                m.x = m.holeX;
                m.y = m.holeY;
            } else {
                const Shape& s = m.hasShape[0] ? m.shape[0] : m.shape[1];
                const auto [ox, oy] = Turn(m.rotation, m.degrees, double(s.cx), double(s.cy));
                m.x = m.anchorX + std::llround(ox);
                m.y = m.anchorY + std::llround(oy);
            }
            pads.push_back(std::move(m));
        }
        // Thermal vias: a drilled pad of a surface pad's number within its copper.
        std::unordered_map<std::string_view, std::vector<std::size_t>> surfaceOfPin;
        // The keys point at the pin names in pads, so this table may be used only until the pads
        // are moved into kept.
        for (std::size_t k = 0; k < pads.size(); ++k) {
            if (!pads[k].drilled) {
                surfaceOfPin[pads[k].pin].push_back(k);
            }
        }
        std::vector<bool> drop(pads.size(), false);
        for (std::size_t d = 0; d < pads.size(); ++d) {
            // Pads without a pin name are left out, since an empty name would tie unrelated pads
            // together.
            const auto surface =
                pads[d].drilled && !pads[d].pin.empty() ? surfaceOfPin.find(pads[d].pin) : surfaceOfPin.end();
            if (surface == surfaceOfPin.end()) {
                continue;
            }
            for (const std::size_t k : surface->second) {
                const MergedPad& s = pads[k];
                const Shape& shape = s.hasShape[0] ? s.shape[0] : s.shape[1];
                const auto [hw, hh] = HalfExtent(shape.width, shape.height, s.rotation);
                const std::int64_t r = pads[d].hole / 2;
                // The hole must be at most half the shorter side, and its whole circle must lie
                // within the copper. On a pad of 3000 by 3000 a hole of 300 at 1200 from the
                // centre gives 1200 + 150 = 1350 <= 1500 and is dropped; at 1400 it gives 1550 and
                // stays.
                if (2 * pads[d].hole <= std::min(shape.width, shape.height) && std::llabs(pads[d].x - s.x) + r <= hw &&
                    std::llabs(pads[d].y - s.y) + r <= hh) {
                    drop[d] = true;
                    break;
                }
            }
        }
        std::vector<MergedPad> kept;
        for (std::size_t k = 0; k < pads.size(); ++k) {
            if (!drop[k]) {
                kept.push_back(std::move(pads[k]));
            }
        }
        // A logo, a drawing or a bare hole: nothing for the machine to place.
        // A part with a package pin whose copper this view omits (an assembly
        // view leaving out some layers) is a real part all the same.
        if (kept.empty()) {
            const auto package = m_packages.find(c.package);
            const bool pinUnseen =
                package != m_packages.end() &&
                std::any_of(package->second.pins.begin(), package->second.pins.end(), [&](const PackagePin& pin) {
                    return std::none_of(merged.begin(), merged.end(),
                                        [&](const MergedPad& m) { return m.pin == pin.number; });
                });
            if (!pinUnseen) {
                out.leftOut.push_back({c.refDes, LeftOutReason::NothingToPlace});
                continue;
            }
        }

        DesignComponent dc;
        dc.refDes = c.refDes;
        // The BOM names the value and the footprint as the editor has them;
        // package names are often made unique per variant (R_0603_2).
        dc.type = bom != m_bom.end() && bom->second.hasValue ? bom->second.value : c.part;
        dc.pattern = bom != m_bom.end() && !bom->second.package.empty() ? bom->second.package : c.package;
        // The place is a sum of Location and offset, so it can leave the 32-bit range although
        // both parts were within it.
        if (!Fits(c.place.x) || !Fits(c.place.y)) {
            return failAt(c.offset, kCoordinateRange);
        }
        dc.location = DbPoint{static_cast<std::int32_t>(c.place.x), static_cast<std::int32_t>(c.place.y)};
        dc.rotation = ServedRotation(c.place, convention);
        dc.flipped = layerBottom ? 1 : 0;
        dc.items = std::move(itemsOf[i]);
        const bool anyOne =
            std::any_of(kept.begin(), kept.end(), [](const MergedPad& m) { return DigitsPin(m.pin) == 1; });
        // A reversible footprint has a pad 1 on each side; pin 1 is the one on the part's own side.
        const int ownSide = layerBottom ? 1 : 0;
        // Guards the step below: pad 1 loses its number on the far side only if another pad 1 has
        // copper on the part's own side.
        const bool ownOne = std::any_of(
            kept.begin(), kept.end(), [&](const MergedPad& m) { return DigitsPin(m.pin) == 1 && m.hasShape[ownSide]; });
        for (const MergedPad& m : kept) {
            if (!Fits(m.x) || !Fits(m.y)) {
                return failAt(c.offset, kCoordinateRange);
            }
            DesignPad pad;
            pad.location = DbPoint{static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y)};
            pad.rotation = m.rotation;
            pad.pinNumber = DigitsPin(m.pin);
            // For a top part with one pad 1 on top and another on the bottom alone, the bottom one
            // is served as 0, which leaves a single pin 1 to orient by.
            if (pad.pinNumber == 1 && ownOne && !m.hasShape[ownSide]) {
                pad.pinNumber = 0;
            }
            if (!anyOne && (m.pin == "A1" || m.pin == "a1")) {
                pad.pinNumber = 1;
            }
            DesignPadShape shapes[2];
            for (int side = 0; side < 2; ++side) {
                shapes[side].layer = side + 1;
                if (m.hasShape[side]) {
                    const Shape& s = m.shape[side];
                    shapes[side].shapeKind = s.kind;
                    // A shape's side can be the difference of two 32-bit coordinates and so nearly
                    // twice the 32-bit maximum; it is capped instead of wrapping to a negative
                    // size.
                    shapes[side].width = static_cast<std::int32_t>(std::min<std::int64_t>(s.width, INT32_MAX));
                    shapes[side].height = static_cast<std::int32_t>(std::min<std::int64_t>(s.height, INT32_MAX));
                    shapes[side].holeSize = static_cast<std::int32_t>(m.drilled ? m.hole : 0);
                }
            }
            // Both presence flags are in the key, so a pad with copper on one side isn't mixed up
            // with one whose other side has default values. The fiducial flag is there because it
            // goes into the style's name.
            const auto key = std::make_tuple(m.fiducial, m.hasShape[0], shapes[0].shapeKind, shapes[0].width,
                                             shapes[0].height, shapes[0].holeSize, m.hasShape[1], shapes[1].shapeKind,
                                             shapes[1].width, shapes[1].height, shapes[1].holeSize, 0);
            auto style = styles.find(key);
            if (style == styles.end()) {
                DesignPadStyle ps;
                // Ids start at 1 and follow the order in which the styles first occur.
                ps.id = static_cast<std::int32_t>(out.padStyles.size() + 1);
                for (int side = 0; side < 2; ++side) {
                    if (m.hasShape[side]) {
                        ps.shapes.push_back(shapes[side]);
                    }
                }
                ps.name = PadStyleName(m.fiducial, m.hasShape[0] ? &shapes[0] : nullptr,
                                       m.hasShape[1] ? &shapes[1] : nullptr);
                style = styles.emplace(key, ps.id).first;
                out.padStyles.push_back(std::move(ps));
            }
            pad.padStyle = style->second;
            dc.pads.push_back(pad);
        }
        out.components.push_back(std::move(dc));
    }
    // Handed over at the end, so a return with a fault leaves the caller's design as it was.
    design = std::move(out);
    return true;
}

} // namespace
} // namespace ipc2581

bool ReadIpc2581Design(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    // Reads into a design of its own, so on failure the caller's stays untouched and only the
    // error text is set.
    Design read;
    ipc2581::Reader reader(fileName);
    if (!reader.Read(text, read, error)) {
        return false;
    }
    // The path isn't part of the file's content, so it is carried over before the new design
    // replaces the old.
    read.path = design.path;
    design = std::move(read);
    return true;
}

} // namespace tavrel
