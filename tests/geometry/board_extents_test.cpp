/*
 * Checks the extents BoardExtentsMeter takes from the lines and arcs of the layer named BOARD, the
 * calls it makes on the library, and what it does when the layer lookup fails. Designs are built
 * in memory, served and opened by OpenDesign, then measured through its dbx, ctx and messages. The
 * meter keeps working extents between calls, so the table builds a fresh one for each row, while
 * the last test reuses one on purpose. Tests that care about the exchange with the library read
 * the call log or the recorded messages afterwards.
 */
#include "geometry/board_extents.h"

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
constexpr std::int32_t kBoardLayer = 3;
constexpr std::int32_t kSilkLayer = 4;

// A design whose "BOARD" layer holds boardItems, beside a silk line that must not count.
Design BoardDesign(std::vector<DesignItem> boardItems)
{
    Design design;
    design.path = "board.pcb";
    design.layers = {{1, "TOP"}, {kBoardLayer, "BOARD"}, {kSilkLayer, "TOP SILK"}};
    // If this line were counted it would show: with width 10 its ends give minima of -89995 and
    // maxima of 899995, far outside the 100000 by 50000 rectangle.
    design.items.push_back(Line(kSilkLayer, -90000, -90000, 900000, 900000, 10));
    for (DesignItem item : boardItems) {
        // The loop works on copies, so the item's own layer is overwritten here. Rect takes no
        // layer and leaves 0; without this step it would sit off the board layer and its rows
        // would prove nothing.
        item.layer = kBoardLayer;
        design.items.push_back(item);
    }
    return design;
}

// A line offers its first end plus half the width as minimum and its second end minus half the
// width as maximum, so the drawing direction matters. At width 1000 the bottom line gives (500,
// 500) and (99500, -500), the right one lifts max y to 50000 - 500 = 49500, and the last two widen
// nothing.
std::vector<DesignItem> ClosedRectangle(std::int32_t width)
{
    return {
        Line(kBoardLayer, 0, 0, 100000, 0, width),
        Line(kBoardLayer, 100000, 0, 100000, 50000, width),
        Line(kBoardLayer, 100000, 50000, 0, 50000, width),
        Line(kBoardLayer, 0, 50000, 0, 0, width),
    };
}

void ExpectCorners(const DbPoint& minCorner, const DbPoint& maxCorner, DbPoint expectedMin, DbPoint expectedMax)
{
    EXPECT_EQ(minCorner.x, expectedMin.x) << "min x";
    EXPECT_EQ(minCorner.y, expectedMin.y) << "min y";
    EXPECT_EQ(maxCorner.x, expectedMax.x) << "max x";
    EXPECT_EQ(maxCorner.y, expectedMax.y) << "max y";
}

TEST(BoardExtents, FromTheLinesAndArcsOfTheBoardLayer)
{
    struct Row {
        const char* what;
        std::vector<DesignItem> items;
        DbPoint min;
        DbPoint max;
    };
    std::vector<DesignItem> mixed = ClosedRectangle(1000);
    mixed.push_back(Rect(0, -500000, -500000, 500000, 500000));
    mixed.push_back(OtherKind(9, kBoardLayer, -500000, -500000, 500000, 500000));
    // An arc takes half the width off both ends: at width 10, 0 to 1000 gives -5 and 995, where a
    // line would give 5 and 995. In the saturating arc row the minimum is clamped to the smallest
    // int32, while the maximum, 2147483647 - 1073741823.5 = 1073741823.5, is a tie that goes to
    // the even 1073741824.
    const std::vector<Row> rows = {
        {"closed rectangle of lines 1000 wide: the inner edge", ClosedRectangle(1000), {500, 500}, {99500, 49500}},
        {"lines 7 wide: 3.5 -> 4 and 99996.5 -> 99996, ties to even", ClosedRectangle(7), {4, 4}, {99996, 49996}},
        {"a single arc: its minima go outwards by half the width",
         {Arc(kBoardLayer, 0, 0, 1000, 1000, 10)},
         {-5, -5},
         {995, 995}},
        {"a line drawn right to left: the corners are not put in order",
         {Line(kBoardLayer, 1000, 0, 0, 0, 0)},
         {1000, 0},
         {0, 0}},
        {"items of other kinds change nothing", mixed, {500, 500}, {99500, 49500}},
        {"only items of other kinds: the extents at program start",
         {Rect(0, -5000, -5000, 5000, 5000), OtherKind(9, kBoardLayer, -5000, -5000, 5000, 5000)},
         {0, 0},
         {0, 0}},
        {"an empty board layer", {}, {0, 0}, {0, 0}},
        {"the first item sets all four, later ones only widen",
         {Line(kBoardLayer, 10, 20, 30, 40, 0), Line(kBoardLayer, 15, 25, 25, 35, 0),
          Arc(kBoardLayer, 5, 30, 20, 50, 0)},
         {5, 20},
         {30, 50}},
        {"candidates outside int32 saturate",
         {Arc(kBoardLayer, kInt32Min, kInt32Min, kInt32Max, kInt32Max, kInt32Max)},
         {kInt32Min, kInt32Min},
         {1073741824, 1073741824}},
        {"a line as wide as int32 allows",
         {Line(kBoardLayer, kInt32Min, kInt32Min, kInt32Max, kInt32Max, kInt32Max)},
         {-1073741824, -1073741824},
         {1073741824, 1073741824}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenDesign open(BoardDesign(row.items));
        BoardExtentsMeter meter(open.dbx, open.ctx, open.messages);
        // Starting at -1 tells a corner written as 0 from one left untouched, which matters in the
        // rows where no item is taken.
        DbPoint minCorner{-1, -1};
        DbPoint maxCorner{-1, -1};
        meter.GetBoardExtents(minCorner, maxCorner);
        ExpectCorners(minCorner, maxCorner, row.min, row.max);
        // A board layer without usable items is not reported as an error: the rows that expect
        // zero corners pass through here too.
        EXPECT_TRUE(open.messages.texts.empty());
    }
}

TEST(BoardExtents, AsksTheLibraryInOrder)
{
    // Two items need one first call and two next calls, the last of which reports the end. The 3
    // in the log is the id found for BOARD.
    OpenDesign open(BoardDesign({Line(kBoardLayer, 0, 0, 10, 10), Arc(kBoardLayer, 0, 0, 10, 10)}));
    BoardExtentsMeter meter(open.dbx, open.ctx, open.messages);
    DbPoint minCorner{};
    DbPoint maxCorner{};
    meter.GetBoardExtents(minCorner, maxCorner);
    const std::vector<std::string> expected = {
        "TGetLayerByName(\"BOARD\")",
        "TGetFirstLayerItem(3)",
        "TGetNextLayerItem()",
        "TGetNextLayerItem()",
    };
    EXPECT_EQ(open.library.CallLogText(), expected);
}

TEST(BoardExtents, MissingBoardLayerShowsTheErrorOnceAndGivesZeroCorners)
{
    Design design = BoardDesign({});
    // Only the layer list is replaced. The silk line on layer 4 stays in the design and would
    // spoil the zero corners if the walk ended up there.
    design.layers = {{1, "TOP"}, {kSilkLayer, "TOP SILK"}};
    OpenDesign open(design);
    BoardExtentsMeter meter(open.dbx, open.ctx, open.messages);
    DbPoint minCorner{-1, -1};
    DbPoint maxCorner{-1, -1};
    meter.GetBoardExtents(minCorner, maxCorner);

    ExpectCorners(minCorner, maxCorner, {0, 0}, {0, 0});
    const std::vector<DbxCall>& log = open.library.CallLog();
    ASSERT_FALSE(log.empty());
    // The exact status is left open; the message is compared with the text of whatever status the
    // lookup returned.
    ASSERT_NE(log.front().status, DbxStatus::Ok);
    ASSERT_EQ(open.messages.texts.size(), 1u);
    EXPECT_EQ(open.messages.texts.front(), "DBX - " + DbxStatusText(log.front().status));
    // The walk is made all the same, with the layer id the record still holds.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1].Text(), "TGetFirstLayerItem(0)");
}

TEST(BoardExtents, FailedLookupStillWalksTheLayerIdTheRecordHolds)
{
    // The layer that the untouched record names (id 0) is the one walked.
    Design design;
    design.path = "board.pcb";
    // Because this layer has id 0, the walk after the failed lookup finds the line below and gives
    // 0 + 500, 100000 - 500 and 50000 - 500. Returning early after the message would leave zero
    // corners instead.
    design.layers = {{0, "OUTLINE"}};
    design.items = {Line(0, 0, 0, 100000, 50000, 1000)};
    OpenDesign open(design);
    open.library.ScriptStatus(DbxOp::TGetLayerByName, DbxStatus::LayerNotFound);
    BoardExtentsMeter meter(open.dbx, open.ctx, open.messages);
    DbPoint minCorner{};
    DbPoint maxCorner{};
    meter.GetBoardExtents(minCorner, maxCorner);

    ExpectCorners(minCorner, maxCorner, {500, 500}, {99500, 49500});
    EXPECT_EQ(open.messages.texts, std::vector<std::string>{"DBX - Layer Not Found"});
}

TEST(BoardExtents, WorkingExtentsSurviveBetweenCalls)
{
    OpenDesign open(BoardDesign(ClosedRectangle(1000)));
    BoardExtentsMeter meter(open.dbx, open.ctx, open.messages);
    DbPoint minCorner{};
    DbPoint maxCorner{};
    meter.GetBoardExtents(minCorner, maxCorner);
    ExpectCorners(minCorner, maxCorner, {500, 500}, {99500, 49500});

    // A call that takes no item gives the previous extents unchanged.
    open.library.ScriptStatus(DbxOp::TGetFirstLayerItem, DbxStatus::NoMoreItems, 2);
    // The status scripted above hits the second TGetFirstLayerItem, the one this measurement
    // makes. Resetting the corners ensures that the expected values come from the extents the
    // meter kept.
    minCorner = {-1, -1};
    maxCorner = {-1, -1};
    meter.GetBoardExtents(minCorner, maxCorner);
    ExpectCorners(minCorner, maxCorner, {500, 500}, {99500, 49500});

    // A call that takes an item starts afresh from it: only the bottom line,
    // whose max y of -500 would not beat the 49500 held before.
    open.library.ScriptStatus(DbxOp::TGetNextLayerItem, DbxStatus::NoMoreItems, 5);
    // The first measurement used four next calls, one after each line, and the second used none,
    // so the fifth is the first of this one and ends the walk after the bottom line. Adding items
    // or calls earlier in the test shifts these counts.
    meter.GetBoardExtents(minCorner, maxCorner);
    ExpectCorners(minCorner, maxCorner, {500, 500}, {99500, -500});
    EXPECT_TRUE(open.messages.texts.empty());
}

} // namespace
} // namespace tavrel
