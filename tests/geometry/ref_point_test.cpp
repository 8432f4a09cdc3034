/*
 * Checks where a component's reference point lands and whether the component counts as
 * surface-mount (-1) or through-hole (0). A test describes a component by its items and pads,
 * ComponentDesign puts it on a small board whose layers and pad styles the constants name, and
 * OpenDesign opens that board. FindRefPoint then asks RefPointFinder, passing a record that
 * RecordOf built from the same description. The table tests go through ExpectRows, which opens a
 * new design for each row. The later tests drive the open design themselves, to read its call log
 * or to script failing calls.
 */
#include "geometry/ref_point.h"

#include "dbx/text.h"
#include "geometry_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using test::DbxCall;
using test::DbxOp;
using testing_support::Arc;
using testing_support::Line;
using testing_support::OpenDesign;
using testing_support::OtherKind;
using testing_support::Rect;

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
// The mode is a plain number: -1 asks for the centre of the measured box, and other values select
// pin 1, which the row with mode 1 in PinOneMode pins down.
constexpr std::int16_t kCentroid = -1;
constexpr std::int16_t kPinOne = 0;

// Layers of the lines.
constexpr std::int32_t kTopSilk = 21;
constexpr std::int32_t kBotSilk = 22;
// ComponentDesign spells this layer's name in lower case with outer spaces, so a line on it is
// measured only if the name comparison trims and ignores case.
constexpr std::int32_t kTopSilkLowerSpaced = 23;
constexpr std::int32_t kBotSilkMixedCase = 24;
// The name starts with the whole text of an accepted one, so a comparison by prefix would let its
// lines in.
constexpr std::int32_t kTopSilkscreen = 25;
constexpr std::int32_t kTopAssy = 26;

// Pad styles.
constexpr std::int32_t kSmdRect = 1;        // rectangle 100 x 50, no hole
constexpr std::int32_t kThRound = 2;        // circle 100, drilled
constexpr std::int32_t kFiducial = 3;       // "P:FIDUCIAL"
constexpr std::int32_t kFiducialSpaced = 4; // "  p:Fiducial "
constexpr std::int32_t kLayerTwo = 5;       // layer 1 height 0: layer 2 rectangle 200 x 100, drilled
constexpr std::int32_t kKindFive = 6;       // shape code 5, 200 x 200
constexpr std::int32_t kFiducialLonger = 7; // "P:FIDUCIAL2": no fiducial; rectangle 100 x 50, no hole

// Takes the component by value, so the default designator can be filled in without changing the
// caller's copy. The board holds just this one component.
Design ComponentDesign(DesignComponent component)
{
    Design design;
    design.path = "board.pcb";
    design.layers = {
        {kTopSilk, "TOP SILK"},
        {kBotSilk, "BOT SILK"},
        {kTopSilkLowerSpaced, " top silk  "},
        {kBotSilkMixedCase, "Bot Silk"},
        {kTopSilkscreen, "TOP SILKSCREEN"},
        {kTopAssy, "TOP ASSY"},
    };
    // A shape entry reads layer, shape code, hole, width, height. For example {2, 2, 30, 200, 100}
    // is a rectangle (code 2) on layer 2 with a hole of 30, 200 wide and 100 high.
    design.padStyles = {
        {kSmdRect, "SMD100X50", {{1, 2, 0, 100, 50}, {2, 2, 0, 100, 50}}},
        {kThRound, "TH100", {{1, 0, 40, 100, 100}, {2, 0, 40, 100, 100}}},
        {kFiducial, "P:FIDUCIAL", {{1, 0, 0, 1000, 1000}}},
        {kFiducialSpaced, "  p:Fiducial ", {{1, 0, 0, 1000, 1000}}},
        {kLayerTwo, "BOTTOM ONLY", {{1, 2, 0, 600, 0}, {2, 2, 30, 200, 100}}},
        {kKindFive, "ODD", {{1, 5, 0, 200, 200}}},
        {kFiducialLonger, "P:FIDUCIAL2", {{1, 2, 0, 100, 50}}},
    };
    // RecordOf falls back to the same designator. If the two differed, the finder would ask for a
    // component that the design does not hold.
    if (component.refDes.empty()) {
        component.refDes = "U1";
    }
    design.components = {component};
    return design;
}

// The component record as the component walk would have filled it.
ComponentRecord RecordOf(const DesignComponent& component)
{
    ComponentRecord record{};
    StoreField(record.refDes, component.refDes.empty() ? "U1" : component.refDes);
    record.location = component.location;
    return record;
}

// The pin defaults to 2 so that a pad is pin 1 only where a test says so. Rotation is in tenths of
// a degree: 900 is a quarter turn.
DesignPad Pad(std::int32_t style, std::int32_t x, std::int32_t y, std::int32_t pin = 2, std::int32_t rotation = 0)
{
    return DesignPad{style, {x, y}, rotation, pin};
}

struct Result {
    DbPoint point;
    std::int16_t smtFlag;
};

// Takes the open design by reference because the calls made here are recorded in its log, which
// some tests read afterwards.
Result FindRefPoint(OpenDesign& open, const DesignComponent& component, std::int16_t mode)
{
    RefPointFinder finder(open.dbx, open.ctx);
    // Starts at 7, which is neither valid answer, so a finder that leaves the flag unset fails the
    // comparison instead of passing by luck.
    std::int16_t smtFlag = 7;
    const DbPoint point = finder.GetRefPoint(RecordOf(component), mode, smtFlag);
    return {point, smtFlag};
}

struct Row {
    const char* what;
    std::int16_t mode;
    DbPoint location;
    std::vector<DesignItem> items;
    std::vector<DesignPad> pads;
    DbPoint expected;
    std::int16_t smtFlag;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The trace adds
// the row's description to each failure message.
void ExpectRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DesignComponent component;
        component.location = row.location;
        component.items = row.items;
        component.pads = row.pads;
        OpenDesign open(ComponentDesign(component));
        const Result result = FindRefPoint(open, component, row.mode);
        EXPECT_EQ(result.point.x, row.expected.x) << "x";
        EXPECT_EQ(result.point.y, row.expected.y) << "y";
        EXPECT_EQ(result.smtFlag, row.smtFlag) << "SMT flag";
    }
}

// Lines count only on the two silk layers, arcs on any layer, and rectangle items only from a
// certain size and not with sub-kind 3.
TEST(RefPoint, CentroidOfOutlineItems)
{
    // Its centre is ((-100 + 300) / 2, (-40 + 60) / 2) = (100, 10). The box already holds the
    // location (0, 0), which lies inside the arc and so does not move the centre.
    const DesignItem bigArc = Arc(kTopAssy, -100, -40, 300, 60);
    // The box starts as the component's location and grows from there. The right-to-left line
    // shows that minimum and maximum take different ends: from location 1000, x1 = 500 lowers the
    // minimum, x2 = 200 does not, and (500 + 1000) / 2 = 750. In the mixed-corner row the half
    // area is 2000 * 1526 / 2 = 1,526,000, so the item is taken; the box becomes 0 to 5000 and the
    // centre 2500. Were it left out, the centre would stay at 5000.
    ExpectRows({
        {"no items and no pads: the location, surface-mount", kCentroid, {1000, -2000}, {}, {}, {1000, -2000}, -1},
        {"box 0 to 5 gives 2 (tie to even)", kCentroid, {0, 0}, {Arc(kTopAssy, 0, 0, 5, 5)}, {}, {2, 2}, -1},
        {"box 1 to 6 gives 4 (tie to even)", kCentroid, {1, 1}, {Arc(kTopAssy, 1, 1, 6, 6)}, {}, {4, 4}, -1},
        {"box -5 to 0 gives -2 (tie to even)", kCentroid, {0, 0}, {Arc(kTopAssy, -5, -5, 0, 0)}, {}, {-2, -2}, -1},
        {"line on TOP SILK", kCentroid, {0, 0}, {Line(kTopSilk, -100, -40, 300, 60)}, {}, {100, 10}, -1},
        {"line on BOT SILK", kCentroid, {0, 0}, {Line(kBotSilk, -100, -40, 300, 60)}, {}, {100, 10}, -1},
        {"lower case with outer spaces reads top silk",
         kCentroid,
         {0, 0},
         {Line(kTopSilkLowerSpaced, -100, -40, 300, 60)},
         {},
         {100, 10},
         -1},
        {"mixed case Bot Silk", kCentroid, {0, 0}, {Line(kBotSilkMixedCase, -100, -40, 300, 60)}, {}, {100, 10}, -1},
        {"a longer name that begins with TOP SILK is left out",
         kCentroid,
         {0, 0},
         {Line(kTopSilkscreen, -100, -40, 300, 60)},
         {},
         {0, 0},
         -1},
        {"a line on another layer is left out",
         kCentroid,
         {0, 0},
         {Line(kTopAssy, -100, -40, 300, 60)},
         {},
         {0, 0},
         -1},
        {"an arc counts on any layer", kCentroid, {0, 0}, {bigArc}, {}, {100, 10}, -1},
        {"a line drawn right to left lowers min x only to x1",
         kCentroid,
         {1000, 0},
         {Line(kTopSilk, 500, 0, 200, 0)},
         {},
         {750, 0},
         -1},
        {"rectangle item of half area 1,525,000 is left out",
         kCentroid,
         {0, 0},
         {Rect(0, 0, 0, 2000, 1525)},
         {},
         {0, 0},
         -1},
        {"rectangle item of half area 1,526,000 is taken",
         kCentroid,
         {0, 0},
         {Rect(0, 0, 0, 2000, 1526)},
         {},
         {1000, 763},
         -1},
        {"rectangle item of sub-kind 3 is left out", kCentroid, {0, 0}, {Rect(3, 0, 0, 2000, 1526)}, {}, {0, 0}, -1},
        {"rectangle corners in mixed order: the area uses absolute differences",
         kCentroid,
         {5000, 5000},
         {Rect(0, 0, 0, -2000, 1526)},
         {},
         {2500, 2500},
         -1},
        {"items of other kinds pass over",
         kCentroid,
         {0, 0},
         {OtherKind(9, kTopSilk, -5000, -5000, 9000, 9000)},
         {},
         {0, 0},
         -1},
        {"a rectangle item spanning all of int32: its centre, no overflow",
         kCentroid,
         {0, 0},
         {Rect(0, kInt32Min, kInt32Min, kInt32Max, kInt32Max)},
         {},
         {0, 0},
         -1},
    });
}

// Pads widen the same box as the items, by their outline around the pad's position, and the hole
// of each counted pad decides the flag.
TEST(RefPoint, CentroidOfPads)
{
    // With the location at 0, the rectangle pad at 1000 reaches 1000 + 50, so x is 1050 / 2 = 525.
    // Turned a quarter it reaches 1025, and 512.5 rounds to the even 512. The layer 2 shape
    // reaches 1100, giving 550. With an item and a pad together, x is (-1000 + 1050) / 2 = 25 and
    // y is (-1000 + 1025) / 2 = 12.5, rounded to 12.
    ExpectRows({
        {"rectangle pad", kCentroid, {0, 0}, {}, {Pad(kSmdRect, 1000, 0)}, {525, 0}, -1},
        {"rectangle pad turned a quarter: 1025 / 2 ties to 512",
         kCentroid,
         {0, 0},
         {},
         {Pad(kSmdRect, 1000, 0, 2, 900)},
         {512, 0},
         -1},
        {"shape code 5 widens the box by the location only",
         kCentroid,
         {0, 0},
         {},
         {Pad(kKindFive, 1000, 0)},
         {500, 0},
         -1},
        {"layer 1 height 0: measured and counted with the layer 2 shape",
         kCentroid,
         {0, 0},
         {},
         {Pad(kLayerTwo, 1000, 0)},
         {550, 0},
         0},
        {"fiducials, in any case and with outer spaces, count for nothing",
         kCentroid,
         {0, 0},
         {},
         {Pad(kThRound, 0, 0), Pad(kFiducial, 5000, 0, 1), Pad(kFiducialSpaced, -5000, 0)},
         {0, 0},
         0},
        {"a longer style name is no fiducial",
         kCentroid,
         {0, 0},
         {},
         {Pad(kThRound, 0, 0), Pad(kFiducialLonger, 5000, 0)},
         {2500, 0},
         -1},
        {"items and pads together",
         kCentroid,
         {0, 0},
         {Line(kTopSilk, -1000, -1000, 0, 0)},
         {Pad(kSmdRect, 1000, 1000)},
         {25, 12},
         -1},
        {"pad outline beyond the int32 limits: the exact centre",
         kCentroid,
         {kInt32Max, kInt32Min},
         {},
         {Pad(kSmdRect, kInt32Max, kInt32Min)},
         {kInt32Max, kInt32Min},
         -1},
    });
}

// The flag turns to through-hole only when pads with a hole outnumber those without. A tie,
// including none of either, stays surface-mount.
TEST(RefPoint, MountingKindCountsPadsWithAndWithoutHole)
{
    // The last row mixes a drilled circle with the style whose layer 1 has no hole but whose layer
    // 2 has one. Both count as drilled, 2 against 0, so the flag is 0 even though the mode does
    // not need a box.
    ExpectRows({
        {"one without, one with a hole: a tie is surface-mount",
         kCentroid,
         {0, 0},
         {},
         {Pad(kSmdRect, 0, 0), Pad(kThRound, 0, 0)},
         {0, 0},
         -1},
        {"one more with a hole: through-hole",
         kCentroid,
         {0, 0},
         {},
         {Pad(kSmdRect, 0, 0), Pad(kThRound, 0, 0), Pad(kThRound, 0, 0)},
         {0, 0},
         0},
        {"two and two",
         kCentroid,
         {0, 0},
         {},
         {Pad(kSmdRect, 0, 0), Pad(kThRound, 0, 0), Pad(kSmdRect, 0, 0), Pad(kThRound, 0, 0)},
         {0, 0},
         -1},
        {"only a fiducial: no counted pad is surface-mount", kCentroid, {0, 0}, {}, {Pad(kFiducial, 0, 0)}, {0, 0}, -1},
        {"counted in Pin #1 mode too", kPinOne, {0, 0}, {}, {Pad(kThRound, 0, 0, 1), Pad(kLayerTwo, 0, 0)}, {0, 0}, 0},
    });
}

// In this mode the point comes from a pad's own position or, without a pin 1, from the component's
// location. The outline must have no influence, while the mounting flag is still counted from the
// pads.
TEST(RefPoint, PinOneMode)
{
    // Centred on (0, 0) and far larger than the pads, so a finder that measured it here would
    // return a point different from the (300, 400) or (10, 20) expected.
    const std::vector<DesignItem> outline = {Arc(kTopAssy, -9000, -9000, 9000, 9000),
                                             Line(kTopSilk, -9000, -9000, 9000, 9000)};
    ExpectRows({
        {"pins 1 and 2: exactly the location of pad 1, whatever the outline",
         kPinOne,
         {0, 0},
         outline,
         {Pad(kSmdRect, 300, 400, 1, 450), Pad(kThRound, 900, 900, 2)},
         {300, 400},
         -1},
        {"two pads numbered 1: the later one wins",
         kPinOne,
         {0, 0},
         {},
         {Pad(kSmdRect, 300, 400, 1), Pad(kSmdRect, 700, 800, 1), Pad(kSmdRect, 100, 100, 2)},
         {700, 800},
         -1},
        {"no pad numbered 1: the component's location",
         kPinOne,
         {10, 20},
         outline,
         {Pad(kSmdRect, 300, 400, 2), Pad(kSmdRect, 700, 800, 3)},
         {10, 20},
         -1},
        {"no pads at all", kPinOne, {10, 20}, outline, {}, {10, 20}, -1},
        {"a fiducial numbered 1 is not pin 1", kPinOne, {10, 20}, {}, {Pad(kFiducial, 5000, 0, 1)}, {10, 20}, -1},
        {"a fiducial numbered 1 after the real pin 1",
         kPinOne,
         {10, 20},
         {},
         {Pad(kSmdRect, 300, 400, 1), Pad(kFiducialSpaced, 5000, 0, 1)},
         {300, 400},
         -1},
        {"any mode value but -1 is Pin #1", 1, {0, 0}, outline, {Pad(kSmdRect, 300, 400, 1)}, {300, 400}, -1},
    });
}

// The order of the library calls is part of the behaviour: items before pads,
// and per pad its style, then its shape on layer 1, then on layer 2 if needed.
TEST(RefPoint, AsksTheLibraryInOrder)
{
    DesignComponent component;
    component.refDes = "U1";
    // One item of each measured kind. Only the line needs its layer's name, so a single layer
    // request is expected, right after the first item.
    component.items = {Line(kTopSilk, 0, 0, 10, 10), Arc(kTopAssy, 0, 0, 10, 10), Rect(0, 0, 0, 10, 10)};
    // The three pads take the three paths: a shape of height 0 that leads on to layer 2, a
    // fiducial dropped after its style, and a shape settled on layer 1.
    component.pads = {Pad(kLayerTwo, 0, 0), Pad(kFiducial, 0, 0), Pad(kSmdRect, 0, 0, 1)};

    // Three pads need three requests for the next one, since the last of these is what reports the
    // end of the list.
    const std::vector<std::string> padCalls = {
        "TGetFirstCompPad(\"U1\")",  "TGetPadStyle(5)",   "TGetPadShapeByLayer(5, 1)", "TGetPadShapeByLayer(5, 2)",
        "TGetNextCompPad()",         "TGetPadStyle(3)",   "TGetNextCompPad()",         "TGetPadStyle(1)",
        "TGetPadShapeByLayer(1, 1)", "TGetNextCompPad()",
    };
    {
        SCOPED_TRACE("Centroid");
        OpenDesign open(ComponentDesign(component));
        FindRefPoint(open, component, kCentroid);
        std::vector<std::string> expected = {
            "TGetFirstCompItem(\"U1\")", "TGetLayerById(21)",  "TGetNextCompItem()",
            "TGetNextCompItem()",        "TGetNextCompItem()",
        };
        // Appending the pad calls checks that the item walk is finished before the first pad is
        // requested.
        expected.insert(expected.end(), padCalls.begin(), padCalls.end());
        EXPECT_EQ(open.library.CallLogText(), expected);
    }
    {
        SCOPED_TRACE("Pin #1: no item calls");
        OpenDesign open(ComponentDesign(component));
        FindRefPoint(open, component, kPinOne);
        EXPECT_EQ(open.library.CallLogText(), padCalls);
    }
}

TEST(RefPoint, DesignatorFillingTheWholeFieldReachesTheLibraryWhole)
{
    DesignComponent component;
    // Fills the text field to its last character, which leaves no room for a terminator. Code that
    // relied on one could lose the last character or read on into the next field.
    component.refDes = std::string(kRecordTextSize, 'R');
    component.location = {0, 0};
    component.pads = {Pad(kSmdRect, 1000, 0)};
    OpenDesign open(ComponentDesign(component));
    const Result result = FindRefPoint(open, component, kCentroid);
    // The pad reaches 1050, so 525 shows that the library found the component under this name and
    // the finder walked its pads.
    EXPECT_EQ(result.point.x, 525);
    const std::vector<DbxCall>& log = open.library.CallLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().Text(), "TGetFirstCompItem(\"" + component.refDes + "\")");
}

TEST(RefPoint, FailedLookupsGoOnWithWhatTheRecordHolds)
{
    DesignComponent component;
    component.refDes = "U1";
    component.items = {Arc(kTopAssy, -9000, -9000, 9000, 9000)};
    component.pads = {Pad(kSmdRect, 1000, 0)};
    {
        SCOPED_TRACE("first item request fails: measured without items");
        OpenDesign open(ComponentDesign(component));
        // Had the arc been measured, the box would run from -9000 to 9000 with its centre at 0.
        // The 525 expected below comes from the pad and the location alone.
        open.library.ScriptStatus(DbxOp::TGetFirstCompItem, DbxStatus::NoMoreItems);
        const Result result = FindRefPoint(open, component, kCentroid);
        EXPECT_EQ(result.point.x, 525);
        EXPECT_EQ(result.point.y, 0);
    }
    {
        SCOPED_TRACE("first pad request fails: measured without pads, surface-mount");
        OpenDesign open(ComponentDesign(component));
        open.library.ScriptStatus(DbxOp::TGetFirstCompPad, DbxStatus::NoMoreItems);
        const Result result = FindRefPoint(open, component, kCentroid);
        EXPECT_EQ(result.point.x, 0);
        EXPECT_EQ(result.smtFlag, -1);
    }
    {
        // The second pad's shape lookup fails: it is counted (and measured) with
        // the first pad's drilled shape, still in the record. Skipping the pad,
        // clearing the record or using its own shape would all give -1.
        SCOPED_TRACE("failed shape lookup");
        component.items.clear();
        // Reusing the drilled shape for the second pad gives two with a hole against one without,
        // hence 0. Skipping it would give one against one, and its own shape one against two, both
        // surface-mount.
        component.pads = {Pad(kThRound, 0, 0), Pad(kSmdRect, 0, 0), Pad(kSmdRect, 0, 0)};
        OpenDesign open(ComponentDesign(component));
        // The last argument picks the second shape request. The first pad is settled on layer 1
        // with a single request, so the second one belongs to the second pad.
        open.library.ScriptStatus(DbxOp::TGetPadShapeByLayer, static_cast<DbxStatus>(32178), 2);
        const Result result = FindRefPoint(open, component, kCentroid);
        EXPECT_EQ(result.smtFlag, 0);
    }
}

// 16-bit counters would wrap at 32,768 pads and call this component surface-mount.
TEST(RefPoint, PadCountersHoldMoreThan32767Pads)
{
    DesignComponent component;
    component.refDes = "J1";
    // In 16 bits, 32,768 becomes -32,768, which is below the one pad without a hole. Counted in
    // full, 32,768 against 1 gives through-hole.
    component.pads.assign(32768, Pad(kThRound, 0, 0));
    component.pads.push_back(Pad(kSmdRect, 0, 0));
    OpenDesign open(ComponentDesign(component));
    const Result result = FindRefPoint(open, component, kPinOne);
    EXPECT_EQ(result.smtFlag, 0);
}

} // namespace
} // namespace tavrel
