// Designs at the edges of the data model, read and served and measured: every
// number at both ends of the int32 range, coordinates that reach the range only
// through a footprint's placement or the y flip, pads of no size, a component of
// 40,000 pads and 100,000 components that share one designator. The sanitizer
// build turns any overflow on the way into a failure; the large designs finish
// in linear time or the suite takes forever.

#include "table/component_table.h"
#include "dbx/dbx.h"
#include "dbx/text.h"
#include "base/user_messages.h"
#include "design/design_library.h"
#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"
#include "geometry/board_extents.h"
#include "geometry/ref_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

// Runs extreme designs through three stages: the text readers, the binding that serves records,
// and the finders that measure them. The reader tests build a file's text around one number or
// coordinate, read it into a Design, and compare the stored value or the refusal message. The
// later tests skip the readers: they start from BaseDesign, add components, and hand the Design to
// Served, which opens it and walks its components with a reference point for each. The walk, the
// reference point finder and the extents meter share one DbxContext, so the order of calls on it
// matters.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// Modes handed to GetRefPoint. With kCentroid the tests expect the middle of the box around the
// component; with kPinOne they expect the location of the pad numbered 1, wherever it stands in
// the pad list.
constexpr std::int16_t kCentroid = -1;
constexpr std::int16_t kPinOne = 0;

// Replaces each occurrence, not just the first. One JSON row uses the placeholder twice, for a
// layer's id and for the item on that layer, and the two must stay equal. The placeholder must not
// be empty, since an empty one matches at every position.
std::string Replace(std::string text, std::string_view placeholder, std::string_view value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // Continuing behind the inserted value keeps the search from finding the placeholder
        // inside text it has just put in, so the loop ends even if the value contains it.
        at += value.size();
    }
    return text;
}

// ---------------------------------------------------------------------------
// JSON: every number of the format.

struct JsonNumber {
    const char* path; // as the reader's message names it
    // The design's entries after the header, with # where the number goes.
    const char* entries;
    // Fetches the same number back out of the Design that was read, so that a value stored in the
    // wrong field shows up as a mismatch.
    std::function<std::int32_t(const Design&)> read;
};

// The padStyles entry that defines style 1, which the pad rows name in their padStyle.
const char* const kStyle = R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": 1, "shapeKind": 2}]}])";

// Pairs each text with the path expected in the refusal and with the getter for the stored value.
// The pairing is by position in texts, so a text inserted in the middle shifts the indices of the
// rows after it.
std::vector<JsonNumber> JsonNumbers()
{
    // An unfinished prefix that stops inside the pads array. Each row that uses it adds one pad
    // object and then closes the array, the component and the components list with ]}].
    const std::string pad = std::string(kStyle) + R"(, "components": [{"refDes": "R", "location": [0, 0], "pads": [)";
    // Static because the returned rows keep only c_str() pointers into these strings. With a local
    // vector the pointers would dangle as soon as the function returned.
    static const std::vector<std::string> texts = {
        R"("origin": [#, 0])",
        R"("origin": [0, #])",
        R"("layers": [{"id": #, "name": "L"}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": #, "layer": 1}])",
        R"("layers": [{"id": #, "name": "L"}], "items": [{"kind": 5, "layer": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 5, "layer": 1, "width": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 8, "layer": 1, "subKind": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 5, "layer": 1, "x1": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 5, "layer": 1, "y1": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 5, "layer": 1, "x2": #}])",
        R"("layers": [{"id": 1, "name": "L"}], "items": [{"kind": 5, "layer": 1, "y2": #}])",
        R"("padStyles": [{"id": #, "name": "S"}])",
        R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": #, "shapeKind": 2}]}])",
        R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": 1, "shapeKind": #}]}])",
        R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": 1, "shapeKind": 2, "holeSize": #}]}])",
        R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": 1, "shapeKind": 2, "width": #}]}])",
        R"("padStyles": [{"id": 1, "name": "S", "shapes": [{"layer": 1, "shapeKind": 2, "height": #}]}])",
        R"("components": [{"refDes": "R", "location": [#, 0]}])",
        R"("components": [{"refDes": "R", "location": [0, #]}])",
        R"("components": [{"refDes": "R", "location": [0, 0], "rotation": #}])",
        R"("components": [{"refDes": "R", "location": [0, 0], "flipped": #}])",
        R"("components": [{"refDes": "R", "location": [0, 0], "items": [{"kind": #}]}])",
        R"("components": [{"refDes": "R", "location": [0, 0], "items": [{"kind": 7, "width": #}]}])",
        R"("components": [{"refDes": "R", "location": [0, 0], "items": [{"kind": 7, "y2": #}]}])",
        pad + R"({"padStyle": 1, "location": [#, 0]}]}])",
        pad + R"({"padStyle": 1, "location": [0, #]}]}])",
        pad + R"({"padStyle": 1, "location": [0, 0], "rotation": #}]}])",
        pad + R"({"padStyle": 1, "location": [0, 0], "pinNumber": #}]}])",
    };
    // The getters use at(0), so an entry the reader dropped throws instead of reading past the
    // end. The explicit reference return types matter too: if component returned a copy, padOf
    // would return a reference into a destroyed temporary.
    const auto component = [](const Design& d) -> const DesignComponent& { return d.components.at(0); };
    const auto shape = [](const Design& d) -> const DesignPadShape& { return d.padStyles.at(0).shapes.at(0); };
    const auto padOf = [component](const Design& d) -> const DesignPad& { return component(d).pads.at(0); };
    // The row for texts[4] reads the item's layer but expects the path layers[0].id. Both places
    // receive the same number, and a number out of range is refused at the layer's id, before the
    // item's layer is reported.
    return {
        {"origin[0]", texts[0].c_str(), [](const Design& d) { return d.origin.x; }},
        {"origin[1]", texts[1].c_str(), [](const Design& d) { return d.origin.y; }},
        {"layers[0].id", texts[2].c_str(), [](const Design& d) { return d.layers.at(0).id; }},
        {"items[0].kind", texts[3].c_str(), [](const Design& d) { return d.items.at(0).kind; }},
        {"layers[0].id", texts[4].c_str(), [](const Design& d) { return d.items.at(0).layer; }},
        {"items[0].width", texts[5].c_str(), [](const Design& d) { return d.items.at(0).width; }},
        {"items[0].subKind", texts[6].c_str(), [](const Design& d) { return d.items.at(0).subKind; }},
        {"items[0].x1", texts[7].c_str(), [](const Design& d) { return d.items.at(0).x1; }},
        {"items[0].y1", texts[8].c_str(), [](const Design& d) { return d.items.at(0).y1; }},
        {"items[0].x2", texts[9].c_str(), [](const Design& d) { return d.items.at(0).x2; }},
        {"items[0].y2", texts[10].c_str(), [](const Design& d) { return d.items.at(0).y2; }},
        {"padStyles[0].id", texts[11].c_str(), [](const Design& d) { return d.padStyles.at(0).id; }},
        {"padStyles[0].shapes[0].layer", texts[12].c_str(), [shape](const Design& d) { return shape(d).layer; }},
        {"padStyles[0].shapes[0].shapeKind", texts[13].c_str(),
         [shape](const Design& d) { return shape(d).shapeKind; }},
        {"padStyles[0].shapes[0].holeSize", texts[14].c_str(), [shape](const Design& d) { return shape(d).holeSize; }},
        {"padStyles[0].shapes[0].width", texts[15].c_str(), [shape](const Design& d) { return shape(d).width; }},
        {"padStyles[0].shapes[0].height", texts[16].c_str(), [shape](const Design& d) { return shape(d).height; }},
        {"components[0].location[0]", texts[17].c_str(),
         [component](const Design& d) { return component(d).location.x; }},
        {"components[0].location[1]", texts[18].c_str(),
         [component](const Design& d) { return component(d).location.y; }},
        {"components[0].rotation", texts[19].c_str(), [component](const Design& d) { return component(d).rotation; }},
        {"components[0].flipped", texts[20].c_str(), [component](const Design& d) { return component(d).flipped; }},
        {"components[0].items[0].kind", texts[21].c_str(),
         [component](const Design& d) { return component(d).items.at(0).kind; }},
        {"components[0].items[0].width", texts[22].c_str(),
         [component](const Design& d) { return component(d).items.at(0).width; }},
        {"components[0].items[0].y2", texts[23].c_str(),
         [component](const Design& d) { return component(d).items.at(0).y2; }},
        {"components[0].pads[0].location[0]", texts[24].c_str(),
         [padOf](const Design& d) { return padOf(d).location.x; }},
        {"components[0].pads[0].location[1]", texts[25].c_str(),
         [padOf](const Design& d) { return padOf(d).location.y; }},
        {"components[0].pads[0].rotation", texts[26].c_str(), [padOf](const Design& d) { return padOf(d).rotation; }},
        {"components[0].pads[0].pinNumber", texts[27].c_str(), [padOf](const Design& d) { return padOf(d).pinNumber; }},
    };
}

// The header ends in a comma, so entries must hold at least one member for the result to be valid
// JSON.
std::string JsonDesignText(std::string_view entries)
{
    return std::string(R"({"format": "tavrel-design", "version": 1, )") + std::string(entries) + "}";
}

TEST(EdgeJsonNumbers, EveryNumberTakesBothEndsOfInt32AndRefusesOnePast)
{
    for (const JsonNumber& number : JsonNumbers()) {
        SCOPED_TRACE(number.path);
        // The values are 64-bit so that the second loop can form the neighbours outside the range,
        // -2147483649 and 2147483648, without overflowing in the test itself.
        for (const std::int64_t value : {std::int64_t{kMin}, std::int64_t{kMax}}) {
            Design design;
            std::string error;
            ASSERT_TRUE(ReadJsonDesign(JsonDesignText(Replace(number.entries, "#", std::to_string(value))), "e.json",
                                       design, error))
                << error;
            EXPECT_EQ(number.read(design), value);
        }
        // A fresh Design and error string for each value keep a result of an earlier read from
        // satisfying the checks of this one.
        for (const std::int64_t value : {std::int64_t{kMin} - 1, std::int64_t{kMax} + 1}) {
            Design design;
            std::string error;
            EXPECT_FALSE(ReadJsonDesign(JsonDesignText(Replace(number.entries, "#", std::to_string(value))), "e.json",
                                        design, error));
            // The refusal must name the file, the path and the number as written, for example
            // "e.json: origin[0]: 2147483648". A bare failure would not show that the intended
            // number was the one refused.
            EXPECT_NE(error.find(std::string("e.json: ") + number.path + ": " + std::to_string(value)),
                      std::string::npos)
                << error;
        }
    }
}

// ---------------------------------------------------------------------------
// KiCad: the range reached through the footprint's placement and the y flip.

std::string KicadBoard(std::string_view body)
{
    // Wraps the body in the outer kicad_pcb list with a version and generator, so that a row
    // states only what it tests.
    return "(kicad_pcb (version 20221018) (generator pcbnew)\n" + std::string(body) + ")\n";
}

// Builds a footprint with a reference and a single pad. Both positions are pasted in as written,
// in millimetres, so a third number in either one is its rotation: "21000 0 90" places the
// footprint at x 21000 turned by 90 degrees.
std::string Footprint(std::string_view at, std::string_view padAt)
{
    return "(footprint \"a:b\" (layer \"F.Cu\") (at " + std::string(at) + ")\n" +
           " (fp_text reference \"R1\" (at 0 0) (layer \"F.SilkS\"))\n" + " (pad \"1\" smd rect (at " +
           std::string(padAt) + ") (size 1 1) (layers \"F.Cu\")))\n";
}

// One database unit is 0.00001 mm, so 21474.83647 mm is 2147483647, the top of the range. The flip
// of y swaps the uneven ends: the file may go to +21474.83648 in y but only to -21474.83647.
TEST(EdgeKicadCoordinates, ReachTheInt32EndsThroughPlacementAndFlipAndNoFurther)
{
    struct Row {
        const char* what;
        std::string board;
        bool accepted;
        DbPoint location; // of the footprint (accepted rows)
        DbPoint pad;
    };
    // In the turned rows 21000 mm plus 474.83647 mm gives 2147483647, and 474.83648 gives one
    // more. The circle's centre and end point both fit, but its radius is about 0.943 mm, so its
    // right edge is near 21474.943 mm, past 21474.83647. The pads in accepted rows are 1 mm wide
    // and reach past the end as well: for a pad it is the location that has to fit.
    const Row rows[] = {
        {"the top x end", KicadBoard(Footprint("21474.83647 0", "0 0")), true, {kMax, 0}, {kMax, 0}},
        {"the bottom x end", KicadBoard(Footprint("-21474.83648 0", "0 0")), true, {kMin, 0}, {kMin, 0}},
        // Database y is the file's y negated: -2^31 is reached from +21474.83648 mm.
        {"the bottom y end, flipped", KicadBoard(Footprint("0 21474.83648", "0 0")), true, {0, kMin}, {0, kMin}},
        {"the top y end, flipped", KicadBoard(Footprint("0 -21474.83647", "0 0")), true, {0, kMax}, {0, kMax}},
        {"x one unit past", KicadBoard(Footprint("21474.83647 0", "0.00001 0")), false, {}, {}},
        {"flipped y one unit past", KicadBoard(Footprint("0 -21474.83647", "0 -0.00001")), false, {}, {}},
        // Turned by 90 degrees the pad's local y becomes its board x.
        {"the x end through a turned footprint",
         KicadBoard(Footprint("21000 0 90", "0 474.83647 90")),
         true,
         {2100000000, 0},
         {kMax, 0}},
        {"one unit past through a turned footprint",
         KicadBoard(Footprint("21000 0 90", "0 474.83648 90")),
         false,
         {},
         {}},
        // A circle's points lie in the range and its extent does not.
        {"a circle that bulges past the range",
         KicadBoard("(gr_circle (center 21474 0) (end 21474.8 0.5) (stroke (width 0.1) (type default)) "
                    "(layer \"Edge.Cuts\"))\n"),
         false,
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Design design;
        std::string error;
        const bool accepted = ReadKicadBoard(row.board, "e.kicad_pcb", design, error);
        // Fatal on a mismatch, because the checks below choose between message and coordinates by
        // this result. The error text is printed to explain an unexpected refusal.
        ASSERT_EQ(accepted, row.accepted) << error;
        if (!accepted) {
            // A refused row has no coordinates to compare. It must name the file and give the
            // 32-bit range as its reason, so a refusal over syntax does not pass for one over
            // range.
            EXPECT_NE(error.find("e.kicad_pcb:"), std::string::npos) << error;
            EXPECT_NE(error.find("32-bit"), std::string::npos) << error;
            continue;
        }
        // Must stop the test when it fails, since indexing an empty vector on the next lines would
        // be undefined behaviour.
        ASSERT_EQ(design.components.size(), 1u);
        EXPECT_EQ(design.components[0].location.x, row.location.x);
        EXPECT_EQ(design.components[0].location.y, row.location.y);
        ASSERT_EQ(design.components[0].pads.size(), 1u);
        EXPECT_EQ(design.components[0].pads[0].location.x, row.pad.x);
        EXPECT_EQ(design.components[0].pads[0].location.y, row.pad.y);
    }
}

// ---------------------------------------------------------------------------
// Served and measured.

class NoMessages final : public UserMessages {
public:
    // Turns a message to the user into a test failure that does not stop the run, so the checks
    // after it still report.
    void ShowMessage(std::string_view, std::string_view text, std::string_view) override
    {
        ADD_FAILURE() << "unexpected message: " << text;
    }
};

// A design opened through the binding, with the finders the run uses.
struct Served {
    // Takes the design by value and moves it into the library, so a caller that passes a named
    // design keeps its own copy. The status uses EXPECT because GoogleTest's fatal assertions
    // cannot be used in a constructor.
    explicit Served(Design design) : library(std::move(design)), dbx(library), refPoints(dbx, ctx)
    {
        EXPECT_EQ(dbx.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    }

    // Each component in walk order, as GetRefPoint finds it.
    template <typename Visit>
    void WalkComponents(std::int16_t mode, Visit&& visit)
    {
        ComponentRecord record{};
        // Any status other than Ok ends the loop, whether the walk is done or has failed. A visit
        // counter in the caller is what tells a complete walk from a short one.
        for (DbxStatus status = dbx.TGetFirstComponent(ctx, record); status == DbxStatus::Ok;
             status = dbx.TGetNextComponent(ctx, record)) {
            std::int16_t smt = 0;
            // Has to run before the next component is fetched. The pads are found for the
            // component that the walk on this context served last, which is the only thing that
            // tells components with equal designators apart.
            const DbPoint point = refPoints.GetRefPoint(record, mode, smt);
            visit(record, point, smt);
        }
    }

    // Members are initialized in the order declared here, not in the order of the constructor's
    // list. The binding is built from the library, and the finder from the binding and the
    // context, so each must stay below what it uses.
    DesignLibrary library;
    Dbx dbx;
    DbxContext ctx{};
    RefPointFinder refPoints;
};

constexpr std::int32_t kBoard = 3;
constexpr std::int32_t kTopSilk = 6;
constexpr std::int32_t kRect = 1;      // rectangle as large as a record allows, no hole
constexpr std::int32_t kDrilled = 2;   // circle 1000, drilled
constexpr std::int32_t kSmall = 3;     // rectangle 1000 x 1000, no hole
constexpr std::int32_t kZeroSize = 10; // styles 10..14: no size, each shape kind

Design BaseDesign()
{
    Design design;
    design.path = "edge.json";
    design.layers = {{kBoard, "BOARD"}, {kTopSilk, "TOP SILK"}};
    // Each shape gives layer, shape kind, hole size, width and height. The drilled style, for
    // instance, has a hole of 500 in a pad of 1000 by 1000 on layers 1 and 2.
    design.padStyles = {
        {kRect, "HUGE", {{1, 2, 0, kMax, kMax}, {2, 2, 0, kMax, kMax}}},
        {kDrilled, "TH", {{1, 0, 500, 1000, 1000}, {2, 0, 500, 1000, 1000}}},
        {kSmall, "SMD", {{1, 2, 0, 1000, 1000}}},
    };
    const std::int32_t shapeKinds[] = {0, 1, 2, 3, 10};
    // Style 10 + i gets shapeKinds[i], so the bound must match the array's length. The test of
    // pads without size loops over the same five styles.
    for (std::int32_t i = 0; i < 5; ++i) {
        design.padStyles.push_back({kZeroSize + i, "ZERO", {{1, shapeKinds[i], 0, 0, 0}, {2, shapeKinds[i], 0, 0, 0}}});
    }
    return design;
}

// The pads' locations are board coordinates, not offsets from the component: a component at (3,
// -3) with its pad at (30, 60) is expected to give (30, 60). Rotation and flip keep the defaults
// of DesignComponent.
DesignComponent Component(std::string refDes, DbPoint location, std::vector<DesignPad> pads = {},
                          std::vector<DesignItem> items = {})
{
    DesignComponent component;
    component.refDes = std::move(refDes);
    component.type = "T";
    component.pattern = "P";
    component.location = location;
    component.pads = std::move(pads);
    component.items = std::move(items);
    return component;
}

TEST(EdgeServedDesigns, CoordinatesAtTheInt32EndsGiveReferencePointsThatDoNotWrap)
{
    struct Row {
        const char* what;
        DesignComponent component;
        DbPoint centroid;
    };
    // Runs from the lowest corner to the highest with the largest width. Component E has no pads,
    // so its centroid can come only from this item.
    const DesignItem fullArc{kItemArc, 0, kMax, 0, kMin, kMin, kMax, kMax};
    // For the largest pad, half its size is about 1073741823, so its right edge at kMax would be
    // near 3221225470. The expected centroid is still the pad's own location, which needs the
    // edges and their sum held in something wider than int32.
    const Row rows[] = {
        {"a pad of no size in the top corner",
         Component("A", {kMax, kMax}, {{kZeroSize, {kMax, kMax}, 450, 1}}),
         {kMax, kMax}},
        {"a pad of no size in the bottom corner",
         Component("B", {kMin, kMin}, {{kZeroSize + 2, {kMin, kMin}, -450, 1}}),
         {kMin, kMin}},
        // Location plus half a pad as large as the record allows passes the int32
        // range; the box around it must not wrap to the other end.
        {"the largest pad at the corner", Component("C", {kMax, kMin}, {{kRect, {kMax, kMin}, 0, 1}}), {kMax, kMin}},
        {"the largest pad turned at the corner",
         Component("D", {kMin, kMax}, {{kRect, {kMin, kMax}, 450, 1}}),
         {kMin, kMax}},
        // (kMin + kMax) / 2 is -0.5, which goes to the even 0.
        {"an arc over the whole range", Component("E", {0, 0}, {}, {fullArc}), {0, 0}},
    };
    Design design = BaseDesign();
    // The origin sits at opposite ends as well. Subtracting it from a coordinate could give kMax -
    // kMin = 4294967295, which int32 cannot hold. The centroids expected are the stored
    // coordinates, not shifted by it.
    design.origin = {kMin, kMax};
    // The two outlines run in opposite directions, and one has the most negative width, so neither
    // the order of the points nor the sign of the width can be taken for granted.
    design.items = {{kItemLine, kBoard, kMax, 0, kMin, kMin, kMax, kMax},
                    {kItemArc, kBoard, kMin, 0, kMax, kMax, kMin, kMin}};
    for (const Row& row : rows) {
        design.components.push_back(row.component);
    }
    Served served(design);
    NoMessages messages;
    BoardExtentsMeter meter(served.dbx, served.ctx, messages);
    DbPoint minCorner{};
    DbPoint maxCorner{};
    // The corners are not compared. What counts here is that measuring gets through these outlines
    // without an overflow and without a message, which NoMessages would report as a failure.
    meter.GetBoardExtents(minCorner, maxCorner);

    std::size_t index = 0;
    served.WalkComponents(kCentroid, [&](const ComponentRecord&, DbPoint point, std::int16_t) {
        // Guards rows[index] below. A fatal assertion inside a lambda leaves only that call, so
        // the walk goes on and the count after it still fails if there were too many components.
        ASSERT_LT(index, std::size(rows));
        SCOPED_TRACE(rows[index].what);
        EXPECT_EQ(point.x, rows[index].centroid.x);
        EXPECT_EQ(point.y, rows[index].centroid.y);
        ++index;
    });
    // Catches a walk that stopped early, when the comparisons inside it would simply not have run.
    EXPECT_EQ(index, std::size(rows));
}

TEST(EdgeServedDesigns, PadsOfNoSizeCountOnlyTheirLocation)
{
    std::vector<DesignPad> pads;
    for (std::int32_t i = 0; i < 5; ++i) {
        // The locations run from (0, 0) to (4000, 8000), so the middle of their box is (2000,
        // 4000). Pad 1 is the first, at (0, 0). Rotation and shape differ from pad to pad and must
        // make no difference.
        pads.push_back({kZeroSize + i, {1000 * i, 2000 * i}, 450 * i, i + 1});
    }
    Design design = BaseDesign();
    design.components = {Component("Z1", {0, 0}, pads)};
    Served served(design);

    served.WalkComponents(kCentroid, [](const ComponentRecord&, DbPoint point, std::int16_t smt) {
        EXPECT_EQ(point.x, 2000);
        EXPECT_EQ(point.y, 4000);
        // None of these pads has a hole, so the component counts as surface-mount, which is
        // reported as -1.
        EXPECT_EQ(smt, -1);
    });
    served.WalkComponents(kPinOne, [](const ComponentRecord&, DbPoint point, std::int16_t) {
        EXPECT_EQ(point.x, 0);
        EXPECT_EQ(point.y, 0);
    });
}

TEST(EdgeServedDesigns, AComponentWithFortyThousandPads)
{
    // Along a diagonal, half of them drilled; pad 1 comes last.
    constexpr std::int32_t kPads = 40000;
    std::vector<DesignPad> pads;
    for (std::int32_t i = 0; i < kPads; ++i) {
        const bool last = i + 1 == kPads;
        // Numbers run 2, 3, up to 40000, and the last pad gets 1, so each number occurs once.
        // Finding pad 1 therefore takes a lookup by number; taking the first pad would give (0,
        // 0). Odd positions are drilled, which makes 20,000 of each kind.
        pads.push_back({i % 2 ? kDrilled : kSmall, {i * 100, -i * 100}, 0, last ? 1 : i + 2});
    }
    Design design = BaseDesign();
    design.components = {Component("U1", {0, 0}, pads)};
    Served served(design);

    int walked = 0;
    served.WalkComponents(kCentroid, [&](const ComponentRecord&, DbPoint point, std::int16_t smt) {
        ++walked;
        // The box is symmetric about the diagonal's middle, whatever the pads' extents.
        EXPECT_EQ(point.x, (kPads - 1) * 50);
        // The last pad is at (3999900, -3999900), so the middle is (1999950, -1999950). The first
        // and last pads are both 1000 wide and push the box out equally at either end.
        EXPECT_EQ(point.y, -(kPads - 1) * 50);
        EXPECT_EQ(smt, -1) << "as many pads without a hole as with one count as surface-mount";
    });
    served.WalkComponents(kPinOne, [&](const ComponentRecord&, DbPoint point, std::int16_t) {
        EXPECT_EQ(point.x, (kPads - 1) * 100);
        EXPECT_EQ(point.y, -(kPads - 1) * 100);
    });
    EXPECT_EQ(walked, 1);
}

// Where designators repeat, a walk asked for one serves the component that the
// component walk served last: each of 100,000 "R1" finds its own pad. A lookup
// that searched from the first "R1" would find the wrong pad and take quadratic time.
TEST(EdgeServedDesigns, HundredThousandComponentsOfOneDesignatorEachFindTheirOwnPads)
{
    constexpr std::int32_t kComponents = 100000;
    Design design = BaseDesign();
    design.components.reserve(kComponents);
    for (std::int32_t i = 0; i < kComponents; ++i) {
        // The location and the pad both depend on i, so a pad taken from another component gives a
        // visibly wrong point: component 7 must give (70, 140).
        design.components.push_back(Component("R1", {i, -i}, {{kSmall, {i * 10, i * 20}, 0, 1}}));
    }
    Served served(design);

    ComponentTable table;
    std::int32_t index = 0;
    bool allOwn = true;
    served.WalkComponents(kPinOne, [&](const ComponentRecord& record, DbPoint point, std::int16_t) {
        // The results are gathered in one flag and checked once, so a broken lookup gives one
        // failure instead of up to 100,000.
        allOwn = allOwn && point.x == index * 10 && point.y == index * 20;
        // Column 2 carries the position in the walk. It is the only column that differs between
        // rows, and it lets the order be checked after sorting.
        table.AppendRow(TrimAtNul(record.refDes) + "\tT\t" + std::to_string(index) + "\t0\t 0\t-1\t-1\tP");
        ++index;
    });
    EXPECT_EQ(index, kComponents);
    EXPECT_TRUE(allOwn);

    // Equal designators keep their walk order.
    table.OrderRows();
    // The table holds one row more than was appended. Row 0 is that extra one, which is why the
    // check below starts at 1.
    ASSERT_EQ(table.RowCount(), kComponents + 1);
    bool inOrder = true;
    for (int row = 1; row <= kComponents; ++row) {
        // Row r must still hold r - 1: row 1 holds 0 and row 100000 holds 99999. An ordering that
        // swapped rows with equal designators would fail here.
        inOrder = inOrder && table.CellText(row, 2) == std::to_string(row - 1);
    }
    EXPECT_TRUE(inOrder);
}

} // namespace
} // namespace tavrel
