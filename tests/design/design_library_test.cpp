/*
 * Checks that a DesignLibrary serves a design's components, items, pads, layers and pad styles
 * through the TGet calls with the exact statuses and record contents its callers rely on. Most
 * tests build a small design in memory and wrap it in Opened, since the lookups answer only
 * between TOpenDesign and TCloseDesign and only for the context that the open filled in. Walks go
 * from a get-first to repeated get-next calls, with the caller's record as the cursor. Records are
 * filled with a byte pattern first where a failed call must leave them alone. Later tests open
 * real files from a scratch folder, choose the path to serve, and put a recording wrapper in front
 * of the library.
 */
#include "design/design_library.h"

#include "dbx/text.h"
#include "design/served_path.h"
#include "support/read_file.h"
#include "support/recording_library.h"
#include "support/scratch_dir.h"
#include "support/numbered.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#ifdef _WIN32
#include "base/win32_text.h"

#include <windows.h>
#else
#include <unistd.h>
#endif
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Turns a bare number into a status, so that the tests can compare with and script codes by their
// number. It is constexpr because the constants below are built from it.
constexpr DbxStatus Code(int code) { return static_cast<DbxStatus>(code); }
// Answered by an open library when the context handed in is not the one its current open set up. A
// library that is not open answers kNoConnection instead, whatever the context.
constexpr DbxStatus kInvalidConvHandle = Code(32101);
constexpr DbxStatus kAlreadyConnected = Code(32104);
constexpr DbxStatus kNoConnection = Code(32105);
// Answered by a get-next call whose record is no cursor of that walk: a zeroed record, one from
// another kind of walk, or a component outside a view's share.
constexpr DbxStatus kGetFirstNotCalled = Code(32145);
constexpr DbxStatus kInvalidPadstyle = Code(32178);
constexpr DbxStatus kComponentNotFound = Code(32215);

// TAVREL_SOURCE_DIR has to be defined by the build as a string. The file tests copy or read this
// example and do not write to it.
const std::string kExamplePath = std::string(TAVREL_SOURCE_DIR) + "/tests/design/json/data/json_format_example.json";

// Three layers; free items on BOARD and TOP SILK; R1 with items of every kind
// and two pads, C2 with neither, U3 with three pads.
Design SmallDesign()
{
    // The tests below quote these values literally, so a change here has to be followed in their
    // expectations. Positions in the lists matter too: walks are expected to serve in this order.
    Design d;
    d.path = "boards/small.json";
    d.origin = {1000, -2000};
    d.layers = {{1, "TOP"}, {3, "BOARD"}, {6, "TOP SILK"}};
    // An item reads kind, layer, width, sub-kind, x1, y1, x2, y2. The first is thus a line on
    // layer 3, 1000 wide, from 0,0 to 500000,0. The layer 6 line stands between two items of layer
    // 3 so that the walk of layer 3 has something to skip.
    d.items = {
        {kItemLine, 3, 1000, 0, 0, 0, 500000, 0},
        {kItemLine, 6, 2540, 0, 11, 12, 13, 14}, // another layer's
        {kItemRect, 3, 0, 2, -10, -20, 10, 20},
        {12, 3, 0, 0, 1, 1, 1, 1}, // a kind the program passes over
    };
    // A shape reads layer, shape kind, hole, width, height. Style 1 has a shape on layer 1 only,
    // which gives the lookup tests a layer without shape; style 2 differs between its two layers
    // (152400 against 127000), so a mix-up of layers shows.
    d.padStyles = {{1, "P:EX60Y60", {{1, 2, 0, 152400, 152400}}},
                   {2, "P:EX60Y60D35A", {{1, 0, 88900, 152400, 152400}, {2, 0, 88900, 127000, 127000}}}};
    // A component reads designator, type, pattern, location, rotation, flipped, items, pads; a pad
    // reads style id, location, rotation, pin number. The flipped values 0, 1 and 2 are all
    // different, so the walk test sees that the number is passed on as it is and not reduced to
    // yes or no.
    d.components = {
        {"R1",
         "RES_0805",
         "R0805",
         {508000, 0},
         900,
         0,
         {{kItemLine, 6, 2540, 0, 400000, -50000, 616000, 50000},
          {kItemArc, 0, 500, 0, 1, 2, 3, 4},
          {kItemRect, 0, 0, 3, 5, 6, 7, 8},
          {99, 0, 0, 0, 0, 0, 0, 0}},
         {{1, {450000, 0}, 900, 1}, {1, {566000, 0}, 900, 2}}},
        {"C2", "CAP", "C0603", {0, 100}, 0, 1, {}, {}},
        {"U3", "IC", "SO8", {-5, -6}, 2700, 2, {}, {{2, {1, 1}, 0, 1}, {2, {2, 2}, 0, 2}, {2, {3, 3}, 0, 3}}},
    };
    // R1 comes first in the component list; several tests take the first component of the walk and
    // count on its being R1.
    return d;
}

// A library over a design, opened as the program opens it.
struct Opened {
    // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
    // constructor. If the open fails, the failure is reported and the test goes on with a closed
    // library.
    explicit Opened(Design design) : library(std::move(design))
    {
        EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    }
    DesignLibrary library;
    // Filled by the open in the constructor. The tests hand it back with each call on this
    // library; another library refuses it.
    DbxContext ctx{};
};

// A record full of a pattern, to see that a failed call left it alone.
template <class Record>
Record Filled()
{
    // The pattern is not zero, so a failed call that merely cleared the record would be noticed as
    // well. The memset writes the object's raw bytes, so this suits plain records without
    // constructors or owned memory.
    Record record;
    std::memset(&record, 0x5A, sizeof record);
    return record;
}

// Compares byte by byte with a fresh pattern, so one changed byte is enough for false. It means
// something only for a record that came from Filled and has not been through a successful call
// since.
template <class Record>
bool Untouched(const Record& record)
{
    const Record pattern = Filled<Record>();
    return std::memcmp(&record, &pattern, sizeof record) == 0;
}

// The designator as the system passes it: the whole record field and a NUL.
struct RefDesText {
    explicit RefDesText(const ComponentRecord& component)
    {
        // Copies the whole field, including what follows a NUL in it. A designator that fills the
        // field has no NUL of its own, so the terminator must come from the extra byte: with a
        // field of 100 bytes it goes to text[100].
        std::memcpy(text, component.refDes, sizeof component.refDes);
        text[sizeof component.refDes] = '\0';
    }
    // One byte more than the field, for the terminator; the field must not be larger than
    // kRecordTextSize.
    char text[kRecordTextSize + 1];
};

TEST(DesignLibrary, ComponentWalkServesTheComponentsInOrder)
{
    Opened o(SmallDesign());
    ComponentRecord component{};
    std::vector<std::string> seen;
    // The same record is handed to each call, because get-next reads from it where the walk stands
    // and then overwrites it with the next component.
    for (DbxStatus s = o.library.TGetFirstComponent(o.ctx, component); s == DbxStatus::Ok;
         s = o.library.TGetNextComponent(o.ctx, component)) {
        // Joins the fields into one line per component, so that a single comparison checks the
        // order, the number and the contents. U3 becomes "U3 IC SO8 -5,-6 2700 2".
        seen.push_back(TrimAtNul(component.refDes) + " " + TrimAtNul(component.compType) + " " +
                       TrimAtNul(component.patternName) + " " + std::to_string(component.location.x) + "," +
                       std::to_string(component.location.y) + " " + std::to_string(component.rotation) + " " +
                       std::to_string(component.flipped));
    }
    EXPECT_THAT(seen,
                ElementsAre("R1 RES_0805 R0805 508000,0 900 0", "C2 CAP C0603 0,100 0 1", "U3 IC SO8 -5,-6 2700 2"));

    // The walk has ended; the record keeps the last component and the end repeats.
    const ComponentRecord last = component;
    // The record was copied before this call, so the comparison after it shows that reaching the
    // end writes nothing into the caller's record.
    EXPECT_EQ(o.library.TGetNextComponent(o.ctx, component), DbxStatus::NoMoreComponents);
    EXPECT_EQ(std::memcmp(&last, &component, sizeof component), 0);

    ComponentRecord none{};
    // The temporary library holds an empty design, so a check of the contents first would answer
    // NoMoreComponents. The expected answer shows that the context is checked before the design is
    // looked at.
    EXPECT_EQ(Opened(Design{}).library.TGetFirstComponent(o.ctx, none), kInvalidConvHandle)
        << "another library's open does not hand out this context";
    DesignLibrary empty{Design{}};
    DbxContext ctx{};
    // A design without components opens normally; the walk just ends at its first call, and no
    // separate error tells the caller so.
    ASSERT_EQ(empty.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    EXPECT_EQ(empty.TGetFirstComponent(ctx, none), DbxStatus::NoMoreComponents);
}

// The position of a walk travels in the caller's record. Each block copies a record, runs the
// original to its end, and then continues from the copy: if the library kept only a position of
// its own, the copy would get the end status instead of the next entry.
TEST(DesignLibrary, GetNextContinuesFromTheRecordItIsHanded)
{
    Opened o(SmallDesign());
    {
        ComponentRecord walk{};
        ASSERT_EQ(o.library.TGetFirstComponent(o.ctx, walk), DbxStatus::Ok);
        const ComponentRecord copy = walk;
        while (o.library.TGetNextComponent(o.ctx, walk) == DbxStatus::Ok) {
        }
        ComponentRecord resumed = copy;
        ASSERT_EQ(o.library.TGetNextComponent(o.ctx, resumed), DbxStatus::Ok);
        EXPECT_EQ(TrimAtNul(resumed.refDes), "C2");
    }
    {
        ItemRecord walk{};
        // The copy is taken after one step, at the second item, so that a walk that restarts from
        // the beginning is told apart from one that resumes: resuming gives the third item, the
        // rectangle, while a restart would give the line or the arc.
        ASSERT_EQ(o.library.TGetFirstCompItem(o.ctx, "R1", walk), DbxStatus::Ok);
        ASSERT_EQ(o.library.TGetNextCompItem(o.ctx, walk), DbxStatus::Ok);
        const ItemRecord copy = walk; // stands at R1's arc
        while (o.library.TGetNextCompItem(o.ctx, walk) == DbxStatus::Ok) {
        }
        ItemRecord resumed = copy;
        ASSERT_EQ(o.library.TGetNextCompItem(o.ctx, resumed), DbxStatus::Ok);
        EXPECT_EQ(resumed.itemKind, kItemRect);
    }
    {
        ItemRecord walk{};
        ASSERT_EQ(o.library.TGetFirstLayerItem(o.ctx, 3, walk), DbxStatus::Ok);
        const ItemRecord copy = walk;
        while (o.library.TGetNextLayerItem(o.ctx, walk) == DbxStatus::Ok) {
        }
        // The copy stands at the first line of layer 3. In the design the next item belongs to
        // layer 6, so resuming has to skip it again to arrive at the rectangle.
        ItemRecord resumed = copy;
        ASSERT_EQ(o.library.TGetNextLayerItem(o.ctx, resumed), DbxStatus::Ok);
        EXPECT_EQ(resumed.itemKind, kItemRect);
        // A record of the layer walk does not continue a component's item walk.
        ItemRecord other = copy;
        EXPECT_EQ(o.library.TGetNextCompItem(o.ctx, other), kGetFirstNotCalled);
    }
    {
        PadRecord walk{};
        ASSERT_EQ(o.library.TGetFirstCompPad(o.ctx, "U3", walk), DbxStatus::Ok);
        const PadRecord copy = walk;
        while (o.library.TGetNextCompPad(o.ctx, walk) == DbxStatus::Ok) {
        }
        // The loop above ended on a failed get-next, and the record still holds pin 3: the end of
        // a pad walk leaves the last pad in place.
        EXPECT_EQ(walk.pin.pinNumber, 3);
        PadRecord resumed = copy;
        ASSERT_EQ(o.library.TGetNextCompPad(o.ctx, resumed), DbxStatus::Ok);
        EXPECT_EQ(resumed.pin.pinNumber, 2);
    }
    // Records that no get-first call filled.
    ComponentRecord component{};
    ItemRecord item{};
    PadRecord pad{};
    EXPECT_EQ(o.library.TGetNextComponent(o.ctx, component), kGetFirstNotCalled);
    EXPECT_EQ(o.library.TGetNextLayerItem(o.ctx, item), kGetFirstNotCalled);
    EXPECT_EQ(o.library.TGetNextCompItem(o.ctx, item), kGetFirstNotCalled);
    EXPECT_EQ(o.library.TGetNextCompPad(o.ctx, pad), kGetFirstNotCalled);
}

// Layer 3 has a line, a rectangle and an item of kind 12 in the design's list, with a layer 6 line
// between the first two. The walk has to pick out the three and keep their order.
TEST(DesignLibrary, LayerItemWalkServesOnlyTheFreeItemsOfThatLayer)
{
    Opened o(SmallDesign());
    ItemRecord item{};
    ASSERT_EQ(o.library.TGetFirstLayerItem(o.ctx, 3, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, kItemLine);
    EXPECT_EQ(item.line.width, 1000);
    EXPECT_EQ(item.line.x1, 0);
    EXPECT_EQ(item.line.x2, 500000);
    EXPECT_EQ(item.line.layerId, 3);
    ASSERT_EQ(o.library.TGetNextLayerItem(o.ctx, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, kItemRect);
    EXPECT_EQ(item.rect.subKind, 2);
    EXPECT_EQ(item.rect.x1, -10);
    EXPECT_EQ(item.rect.y1, -20);
    EXPECT_EQ(item.rect.x2, 10);
    EXPECT_EQ(item.rect.y2, 20);
    ASSERT_EQ(o.library.TGetNextLayerItem(o.ctx, item), DbxStatus::Ok);
    // The library serves a kind it has no special record for and leaves it to the caller to pass
    // over it. If it were dropped here, this call would already answer NoMoreItems.
    EXPECT_EQ(item.itemKind, 12);
    EXPECT_EQ(o.library.TGetNextLayerItem(o.ctx, item), DbxStatus::NoMoreItems);

    // TOP SILK holds R1's line too, but the layer walk serves no component's items.
    ASSERT_EQ(o.library.TGetFirstLayerItem(o.ctx, 6, item), DbxStatus::Ok);
    EXPECT_EQ(item.line.x1, 11);
    EXPECT_EQ(o.library.TGetNextLayerItem(o.ctx, item), DbxStatus::NoMoreItems);

    // Layer 1 exists but has no items, so its walk ends at once. Layer 9 does not exist and gets
    // InvalidLayerId below; a caller can thus tell an empty layer from a wrong id.
    EXPECT_EQ(o.library.TGetFirstLayerItem(o.ctx, 1, item), DbxStatus::NoMoreItems);
    ItemRecord untouched = Filled<ItemRecord>();
    EXPECT_EQ(o.library.TGetFirstLayerItem(o.ctx, 9, untouched), DbxStatus::InvalidLayerId);
    EXPECT_TRUE(Untouched(untouched));
}

// Takes the designator from a served record, as a caller would, and starts the item and pad walks
// of R1 with it. The expected values are those of R1 in SmallDesign, including the item of kind 99
// that must not be lost.
TEST(DesignLibrary, ComponentItemAndPadWalksServeTheComponentsOwn)
{
    Opened o(SmallDesign());
    ComponentRecord r1{};
    ASSERT_EQ(o.library.TGetFirstComponent(o.ctx, r1), DbxStatus::Ok);
    const RefDesText refDes(r1);

    ItemRecord item{};
    ASSERT_EQ(o.library.TGetFirstCompItem(o.ctx, refDes.text, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, kItemLine);
    EXPECT_EQ(item.line.width, 2540);
    EXPECT_EQ(item.line.x1, 400000);
    EXPECT_EQ(item.line.y1, -50000);
    EXPECT_EQ(item.line.x2, 616000);
    EXPECT_EQ(item.line.y2, 50000);
    EXPECT_EQ(item.line.layerId, 6);
    ASSERT_EQ(o.library.TGetNextCompItem(o.ctx, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, kItemArc);
    EXPECT_EQ(item.arc.width, 500);
    EXPECT_EQ(item.arc.x1, 1);
    EXPECT_EQ(item.arc.y1, 2);
    EXPECT_EQ(item.arc.x2, 3);
    EXPECT_EQ(item.arc.y2, 4);
    ASSERT_EQ(o.library.TGetNextCompItem(o.ctx, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, kItemRect);
    EXPECT_EQ(item.rect.subKind, 3);
    EXPECT_EQ(item.rect.x1, 5);
    EXPECT_EQ(item.rect.y2, 8);
    ASSERT_EQ(o.library.TGetNextCompItem(o.ctx, item), DbxStatus::Ok);
    EXPECT_EQ(item.itemKind, 99);
    EXPECT_EQ(o.library.TGetNextCompItem(o.ctx, item), DbxStatus::NoMoreItems);

    PadRecord pad{};
    ASSERT_EQ(o.library.TGetFirstCompPad(o.ctx, refDes.text, pad), DbxStatus::Ok);
    EXPECT_EQ(pad.padStyleId, 1);
    EXPECT_EQ(pad.location.x, 450000);
    EXPECT_EQ(pad.location.y, 0);
    EXPECT_EQ(pad.rotation, 900);
    EXPECT_EQ(pad.pin.pinNumber, 1);
    ASSERT_EQ(o.library.TGetNextCompPad(o.ctx, pad), DbxStatus::Ok);
    EXPECT_EQ(pad.location.x, 566000);
    EXPECT_EQ(pad.pin.pinNumber, 2);
    EXPECT_EQ(o.library.TGetNextCompPad(o.ctx, pad), DbxStatus::NoMoreItems);

    // C2 exists but has neither items nor pads, so both walks end at once. An unknown designator
    // gets kComponentNotFound instead, as the loop below checks.
    EXPECT_EQ(o.library.TGetFirstCompItem(o.ctx, "C2", item), DbxStatus::NoMoreItems);
    EXPECT_EQ(o.library.TGetFirstCompPad(o.ctx, "C2", pad), DbxStatus::NoMoreItems);
    // Designators match exactly: no trimming, no case folding.
    for (const char* unknown : {"R9", "r1", " R1", ""}) {
        SCOPED_TRACE(unknown);
        // Filled anew in each round, so that the check after the calls speaks of this designator
        // and not of an earlier one.
        ItemRecord untouchedItem = Filled<ItemRecord>();
        PadRecord untouchedPad = Filled<PadRecord>();
        EXPECT_EQ(o.library.TGetFirstCompItem(o.ctx, unknown, untouchedItem), kComponentNotFound);
        EXPECT_EQ(o.library.TGetFirstCompPad(o.ctx, unknown, untouchedPad), kComponentNotFound);
        EXPECT_TRUE(Untouched(untouchedItem));
        EXPECT_TRUE(Untouched(untouchedPad));
    }
}

TEST(DesignLibrary, LooksUpLayersPadStylesAndShapes)
{
    Opened o(SmallDesign());
    struct NameCase {
        const char* name;
        DbxStatus status;
        std::int32_t layerId;
    };
    // Letter case and outer spaces are ignored, inner characters are not: "  Top Silk " finds "TOP
    // SILK", but "TOPSILK" lacks the inner space. "BOARDS" shows that a name which only begins
    // like a layer's does not match. The layerId of a row that is not Ok is not read.
    const NameCase names[] = {
        {"BOARD", DbxStatus::Ok, 3},
        {"board", DbxStatus::Ok, 3},                // ASCII case does not matter
        {"  Top Silk ", DbxStatus::Ok, 6},          // nor outer spaces
        {"TOP\tSILK", DbxStatus::LayerNotFound, 0}, // a tab is no space
        {"TOPSILK", DbxStatus::LayerNotFound, 0},
        {"BOARDS", DbxStatus::LayerNotFound, 0},
        {"", DbxStatus::LayerNotFound, 0},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.name);
        LayerRecord layer = Filled<LayerRecord>();
        EXPECT_EQ(o.library.TGetLayerByName(o.ctx, c.name, layer), c.status);
        if (c.status == DbxStatus::Ok) {
            EXPECT_EQ(layer.layerId, c.layerId);
        } else {
            EXPECT_TRUE(Untouched(layer));
        }
    }

    LayerRecord layer = Filled<LayerRecord>();
    ASSERT_EQ(o.library.TGetLayerById(o.ctx, 6, layer), DbxStatus::Ok);
    EXPECT_EQ(layer.layerId, 6);
    EXPECT_EQ(TrimAtNul(layer.layerName), "TOP SILK");
    // Filled again because the successful lookup has just written to the record; otherwise
    // Untouched would fail whatever the next call did.
    layer = Filled<LayerRecord>();
    EXPECT_EQ(o.library.TGetLayerById(o.ctx, 9, layer), DbxStatus::InvalidLayerId);
    EXPECT_TRUE(Untouched(layer));

    PadStyleRecord style = Filled<PadStyleRecord>();
    ASSERT_EQ(o.library.TGetPadStyle(o.ctx, 2, style), DbxStatus::Ok);
    EXPECT_EQ(TrimAtNul(style.padStyleName), "P:EX60Y60D35A");
    style = Filled<PadStyleRecord>();
    EXPECT_EQ(o.library.TGetPadStyle(o.ctx, 7, style), kInvalidPadstyle);
    EXPECT_TRUE(Untouched(style));

    struct ShapeCase {
        const char* what;
        std::int32_t style;
        std::int32_t layer;
        DbxStatus status;
        std::int32_t kind, hole, width, height;
    };
    // An unknown style is an error, but a known style without a shape on the layer is not: style 1
    // on layer 2 answers Ok with kind, hole, width and height all 0. A caller has to look at the
    // sizes to find that there is no shape.
    const ShapeCase shapes[] = {
        {"top of a drilled style", 2, 1, DbxStatus::Ok, 0, 88900, 152400, 152400},
        {"bottom of a drilled style", 2, 2, DbxStatus::Ok, 0, 88900, 127000, 127000},
        {"a layer without shape answers zeros", 1, 2, DbxStatus::Ok, 0, 0, 0, 0},
        {"unknown style", 7, 1, kInvalidPadstyle, 0, 0, 0, 0},
    };
    for (const ShapeCase& c : shapes) {
        SCOPED_TRACE(c.what);
        // Starting from the pattern matters for the row of zeros: it proves that the library wrote
        // the zeros and did not simply leave a zeroed record as it was.
        PadShapeRecord shape = Filled<PadShapeRecord>();
        EXPECT_EQ(o.library.TGetPadShapeByLayer(o.ctx, c.style, c.layer, shape), c.status);
        if (c.status != DbxStatus::Ok) {
            EXPECT_TRUE(Untouched(shape));
            continue;
        }
        EXPECT_EQ(shape.shapeKind, c.kind);
        EXPECT_EQ(shape.holeSize, c.hole);
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
    }
}

// Ids need not be small or dense: ids far apart, negative ones, and an id that
// two styles or layers share (the first is served), whichever way they are kept.
TEST(DesignLibrary, LooksUpIdsAnywhereInTheInt32Range)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> ids; // of the styles and layers, in order
    };
    // The smallest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int and
    // the minus sign is applied only afterwards. In the last case id 7 stands at places 0 and 2,
    // so both rounds with it must find the names N0 and P:N0 and the width 100.
    const std::vector<Case> cases = {
        {"dense from 1", {1, 2, 3, 4}},
        {"dense and negative", {-3, -2, -1, 0}},
        {"far apart", {1, 1000000, -2147483647 - 1, 2147483647}},
        {"a shared id", {7, 9, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Design d;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const std::string name = "N" + std::to_string(i);
            d.layers.push_back({c.ids[i], name});
            // The place in the list goes into the name and the width, so an answer tells which
            // entry was served: the entry at place 2 is called P:N2 and is 102 wide. Layers and
            // styles share the ids, so one table tests both lookups.
            d.padStyles.push_back({c.ids[i], "P:" + name, {{1, 2, 0, 100 + static_cast<std::int32_t>(i), 50}}});
        }
        Opened o(std::move(d));
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            // The first place that bears this id.
            const std::size_t first =
                static_cast<std::size_t>(std::find(c.ids.begin(), c.ids.end(), c.ids[i]) - c.ids.begin());
            LayerRecord layer{};
            ASSERT_EQ(o.library.TGetLayerById(o.ctx, c.ids[i], layer), DbxStatus::Ok);
            EXPECT_EQ(TrimAtNul(layer.layerName), test::Numbered("N", first));
            PadStyleRecord style{};
            ASSERT_EQ(o.library.TGetPadStyle(o.ctx, c.ids[i], style), DbxStatus::Ok);
            EXPECT_EQ(TrimAtNul(style.padStyleName), "P:N" + std::to_string(first));
            PadShapeRecord shape{};
            ASSERT_EQ(o.library.TGetPadShapeByLayer(o.ctx, c.ids[i], 1, shape), DbxStatus::Ok);
            EXPECT_EQ(shape.width, 100 + static_cast<std::int32_t>(first));
        }
        // Ids next to those served are unknown.
        for (const std::int32_t id : c.ids) {
            // The neighbours are worked out in 64 bits, since one below the smallest int32 or one
            // above the largest would overflow in 32. Those two are skipped below, as are
            // neighbours that are served themselves: for 1 to 4 only 0 and 5 remain to be asked.
            for (const std::int64_t beside : {std::int64_t{id} - 1, std::int64_t{id} + 1}) {
                if (beside < INT32_MIN || beside > INT32_MAX ||
                    std::find(c.ids.begin(), c.ids.end(), beside) != c.ids.end()) {
                    continue;
                }
                PadStyleRecord style = Filled<PadStyleRecord>();
                EXPECT_EQ(o.library.TGetPadStyle(o.ctx, static_cast<std::int32_t>(beside), style), kInvalidPadstyle);
                EXPECT_TRUE(Untouched(style));
                LayerRecord layer = Filled<LayerRecord>();
                EXPECT_EQ(o.library.TGetLayerById(o.ctx, static_cast<std::int32_t>(beside), layer),
                          DbxStatus::InvalidLayerId);
                EXPECT_TRUE(Untouched(layer));
            }
        }
    }
}

// Walk views: their component walks serve their share of the components, their
// lookups reach the whole design, and open and close of the library and of a
// view do not reach each other.
TEST(DesignLibrary, WalkViewsServeTheirShareOnTheirOwn)
{
    Opened o(SmallDesign());
    // The test does not delete this pointer and goes on using it after the library has been closed
    // and opened again. The views that OpenView returns are different: each is owned by the
    // caller.
    DbxWalkViews* views = o.library.WalkViews();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->ComponentCount(o.ctx), 3u);

    // Takes the context by value, so a walk cannot change the context of the test, which later
    // checks still need as the first open left it.
    const auto walk = [](DbxService& view, DbxContext ctx) {
        std::vector<std::string> seen;
        ComponentRecord component{};
        for (DbxStatus s = view.TGetFirstComponent(ctx, component); s == DbxStatus::Ok;
             s = view.TGetNextComponent(ctx, component)) {
            seen.push_back(TrimAtNul(component.refDes));
        }
        return seen;
    };
    struct Share {
        std::size_t first;
        std::size_t last;
        std::vector<std::string> served;
    };
    // A share runs from first up to but not including last: 1 to 3 gives C2 and U3, and 2 to 2
    // gives nothing. A last beyond the end is cut to the number of components, so 2 to 99 gives
    // U3, and a share that starts beyond the end is empty but still yields a view.
    const std::vector<Share> shares = {
        {0, 3, {"R1", "C2", "U3"}}, {0, 1, {"R1"}}, {1, 3, {"C2", "U3"}}, {2, 2, {}}, {2, 99, {"U3"}}, {5, 9, {}},
    };
    for (const Share& share : shares) {
        const std::unique_ptr<DbxService> view = views->OpenView(o.ctx, share.first, share.last);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(walk(*view, o.ctx), share.served) << share.first << ".." << share.last;
    }

    const std::unique_ptr<DbxService> view = views->OpenView(o.ctx, 1, 2);
    ASSERT_NE(view, nullptr);
    // A record from outside the share is no cursor of this walk.
    ComponentRecord first{};
    ASSERT_EQ(o.library.TGetFirstComponent(o.ctx, first), DbxStatus::Ok);
    // A copy is handed over so that first still holds R1 for the pad lookup below. R1 is at place
    // 0 and the view holds only place 1, so its record cannot be continued here.
    ComponentRecord handed = first;
    EXPECT_EQ(view->TGetNextComponent(o.ctx, handed), kGetFirstNotCalled);
    // Pads of any component, by designator.
    PadRecord pad{};
    // R1 is outside this view's share, yet its pads are found: the share limits only the component
    // walk. Each of several views can therefore look up whatever its components refer to.
    EXPECT_EQ(view->TGetFirstCompPad(o.ctx, RefDesText(first).text, pad), DbxStatus::Ok);
    EXPECT_EQ(pad.location.x, 450000);
    // The view is open from its making; closing the library leaves it so.
    DbxContext ctx = o.ctx;
    EXPECT_EQ(view->TOpenDesign(0, 16000, "PCB", ctx), kAlreadyConnected);
    // The library is closed through a copy, so o.ctx keeps the value of the first open. The lines
    // below need it to walk the view that is still open and to show that the reopened library
    // refuses it.
    DbxContext libraryCtx = o.ctx;
    ASSERT_EQ(o.library.TCloseDesign(libraryCtx, ""), DbxStatus::Ok);
    EXPECT_EQ(walk(*view, o.ctx), std::vector<std::string>{"C2"});
    // A closed library reports no components and opens no view, while the view made earlier still
    // walks. Callers must be ready for a null view.
    EXPECT_EQ(views->ComponentCount(o.ctx), 0u);
    EXPECT_EQ(views->OpenView(o.ctx, 0, 3), nullptr);
    // Reopened, the library hands out a new context; the old one opens no view.
    DbxContext reopened{};
    ASSERT_EQ(o.library.TOpenDesign(0, 16000, "PCB", reopened), DbxStatus::Ok);
    EXPECT_EQ(views->OpenView(o.ctx, 0, 3), nullptr);
    const std::unique_ptr<DbxService> fresh = views->OpenView(reopened, 0, 3);
    ASSERT_NE(fresh, nullptr);
    // Closing a view closes that view only.
    EXPECT_EQ(fresh->TCloseDesign(reopened, ""), DbxStatus::Ok);
    ComponentRecord none{};
    EXPECT_EQ(fresh->TGetFirstComponent(reopened, none), kNoConnection);
    EXPECT_EQ(o.library.TGetFirstComponent(reopened, none), DbxStatus::Ok);
}

TEST(DesignLibrary, DesignatorsAreKeyedAsTheRecordCarriesThem)
{
    Design d;
    // 117 bytes in all: 100 that fill the record's field, and a tail of 17 that the field cannot
    // hold.
    const std::string longName = std::string(100, 'L') + "-beyond-the-field";
    // Puts the mark into the item's x1 and into the pad's x and pin number, so that the helpers
    // below can tell which component answered even when two bear the same designator.
    const auto component = [](std::string refDes, std::int32_t mark) {
        return DesignComponent{std::move(refDes),        "T", "P", {0, 0}, 0, 0, {{kItemLine, 0, 0, 0, mark, 0, 0, 0}},
                               {{1, {mark, 0}, 0, mark}}};
    };
    d.padStyles = {{1, "P", {}}};
    // R1 stands at places 0 and 2 with the marks 1 and 2. The length 4 given for "Q1\0x" keeps the
    // NUL and the x in the string; without it the text would end at Q1 and the case would test
    // nothing.
    d.components = {component("R1", 1), component("R5", 5), component("R1", 2), component(longName, 7),
                    component(std::string("Q1\0x", 4), 8)};
    Opened o(std::move(d));
    // Gives the mark of the component found, or -1 if the lookup fails; no mark in this design is
    // negative.
    const auto itemMark = [&](const char* refDes) {
        ItemRecord item{};
        return o.library.TGetFirstCompItem(o.ctx, refDes, item) == DbxStatus::Ok ? item.line.x1 : -1;
    };
    const auto padMark = [&](const char* refDes) {
        PadRecord pad{};
        return o.library.TGetFirstCompPad(o.ctx, refDes, pad) == DbxStatus::Ok ? pad.pin.pinNumber : -1;
    };

    // Duplicates: the component that the walk served last if it bears the
    // designator, else the first one that does.
    EXPECT_EQ(itemMark("R1"), 1) << "before any walk";
    // The walk below steps through the places 0, 1 and 2 with an R1 lookup after each. The answers
    // are 1, then 1 again because R5 does not bear the name, then 2. An item or pad lookup thus
    // depends on the component served last, so a caller has to make it before stepping on.
    ComponentRecord walk{};
    ASSERT_EQ(o.library.TGetFirstComponent(o.ctx, walk), DbxStatus::Ok);
    EXPECT_EQ(itemMark("R1"), 1);
    ASSERT_EQ(o.library.TGetNextComponent(o.ctx, walk), DbxStatus::Ok); // R5
    EXPECT_EQ(itemMark("R1"), 1);
    ASSERT_EQ(o.library.TGetNextComponent(o.ctx, walk), DbxStatus::Ok); // the second R1
    EXPECT_EQ(itemMark(RefDesText(walk).text), 2);
    EXPECT_EQ(padMark(RefDesText(walk).text), 2);

    // A designator longer than the field: the record holds its first 100 bytes
    // without NUL, and the field is what comes back.
    ASSERT_EQ(o.library.TGetNextComponent(o.ctx, walk), DbxStatus::Ok);
    // The length is given because this field has no NUL; reading it as a C string would run past
    // its end.
    EXPECT_EQ(std::string(walk.refDes, sizeof walk.refDes), longName.substr(0, 100));
    EXPECT_EQ(itemMark(RefDesText(walk).text), 7);
    EXPECT_EQ(padMark(longName.c_str()), 7) << "only the field's length is read";
    // An embedded NUL ends the designator.
    EXPECT_EQ(padMark("Q1"), 8);
}

TEST(DesignLibrary, AnswersNoConnectionUnlessOpen)
{
    DesignLibrary library(SmallDesign());
    DbxContext ctx{};
    // Runs thirteen operations and collects their statuses. The context is captured by reference,
    // so each run uses what the last open or close left in it. The get-next calls are handed
    // records full of the pattern and still have to answer kNoConnection, so the check for an open
    // library comes before the one of the record.
    const auto everyOperation = [&] {
        std::vector<DbxStatus> statuses;
        DesignInfoRecord info = Filled<DesignInfoRecord>();
        ComponentRecord component = Filled<ComponentRecord>();
        LayerRecord layer = Filled<LayerRecord>();
        ItemRecord item = Filled<ItemRecord>();
        PadRecord pad = Filled<PadRecord>();
        PadStyleRecord style = Filled<PadStyleRecord>();
        PadShapeRecord shape = Filled<PadShapeRecord>();
        statuses.push_back(library.TGetDesignInfo(ctx, info));
        statuses.push_back(library.TGetFirstComponent(ctx, component));
        statuses.push_back(library.TGetNextComponent(ctx, component));
        statuses.push_back(library.TGetLayerByName(ctx, "BOARD", layer));
        statuses.push_back(library.TGetLayerById(ctx, 3, layer));
        statuses.push_back(library.TGetFirstLayerItem(ctx, 3, item));
        statuses.push_back(library.TGetNextLayerItem(ctx, item));
        statuses.push_back(library.TGetFirstCompItem(ctx, "R1", item));
        statuses.push_back(library.TGetNextCompItem(ctx, item));
        statuses.push_back(library.TGetFirstCompPad(ctx, "R1", pad));
        statuses.push_back(library.TGetNextCompPad(ctx, pad));
        statuses.push_back(library.TGetPadStyle(ctx, 1, style));
        statuses.push_back(library.TGetPadShapeByLayer(ctx, 1, 1, shape));
        EXPECT_TRUE(Untouched(info) && Untouched(component) && Untouched(layer) && Untouched(item) && Untouched(pad) &&
                    Untouched(style) && Untouched(shape));
        return statuses;
    };
    // One entry for each operation in the helper above. Comparing vectors compares their lengths
    // too, so an operation added there needs this number raised.
    const std::vector<DbxStatus> noConnection(13, kNoConnection);

    EXPECT_EQ(everyOperation(), noConnection) << "before the open";
    EXPECT_EQ(library.TCloseDesign(ctx, ""), kNoConnection);
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    EXPECT_TRUE(library.IsOpen());
    // The refused second open leaves the first one in force: the close on the next line still
    // accepts the same context.
    EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), kAlreadyConnected);
    ASSERT_EQ(library.TCloseDesign(ctx, ""), DbxStatus::Ok);
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(everyOperation(), noConnection) << "after the close";

    // A context that this open did not set up (an earlier open's, or none).
    const DbxContext stale = ctx;
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    // The library is open again at this point, so the refusal concerns the context alone; the same
    // lookup with the current context succeeds right after it.
    DbxContext other = stale;
    LayerRecord layer{};
    EXPECT_EQ(library.TGetLayerByName(other, "BOARD", layer), kInvalidConvHandle);
    EXPECT_EQ(library.TGetLayerByName(ctx, "BOARD", layer), DbxStatus::Ok);
}

// A scratch folder of this test program, removed at the end.
class DesignFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A case may take the folder's permissions away: given back so it can go.
        std::error_code ec;
        // Adds the owner's rights and leaves the others as they are. The error goes into ec and is
        // ignored, so the teardown does not throw.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Writes in binary mode so that line ends are not converted and the loader sees exactly these
    // bytes. The stream is a temporary that closes at the end of its statement, so the file is
    // complete when the path is returned.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string Dir() const { return m_dir.string(); }

    // Must stay declared before m_dir, which is initialised from it; members are initialised in
    // the order of their declaration.
    test::ScratchDir m_scratch{"tavrel-lib"};
    fs::path m_dir = m_scratch.Path();
};

TEST_F(DesignFiles, OpensTheFileOnceAndServesItsPathAsGiven)
{
    fs::copy_file(kExamplePath, m_dir / "lib_demo.json");
    const fs::path before = fs::current_path();
    // The relative name can be found only from this folder. The old working directory is put back
    // before the first ASSERT, because a failing ASSERT leaves the test at once and the tests
    // after it would run in the wrong folder.
    fs::current_path(m_dir);
    DesignLibrary library("lib_demo.json");
    DbxContext ctx{};
    const DbxStatus opened = library.TOpenDesign(0, 16000, "PCB", ctx);
    fs::current_path(before);
    ASSERT_EQ(opened, DbxStatus::Ok) << library.LastFailureDetail();
    EXPECT_EQ(library.LastFailureDetail(), "");

    DesignInfoRecord info = Filled<DesignInfoRecord>();
    // The field is compared in full: 13 bytes of name and 87 NULs make 100. As the record started
    // from the pattern, leftover bytes after the name would show up.
    ASSERT_EQ(library.TGetDesignInfo(ctx, info), DbxStatus::Ok);
    EXPECT_EQ(std::string(info.designPath, sizeof info.designPath),
              std::string("lib_demo.json") + std::string(87, '\0'))
        << "relative stays relative";
    EXPECT_EQ(info.origin.x, 254000);
    EXPECT_EQ(info.origin.y, -127000);

    // Later opens serve what the first read gave, even without the file.
    ASSERT_EQ(library.TCloseDesign(ctx, ""), DbxStatus::Ok);
    // With the file gone, the second open can succeed only from the design kept by the first, so a
    // change of the file on disk is not seen by a library that has already read it.
    fs::remove(m_dir / "lib_demo.json");
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    ComponentRecord component{};
    ASSERT_EQ(library.TGetFirstComponent(ctx, component), DbxStatus::Ok);
    EXPECT_EQ(TrimAtNul(component.refDes), "R1");
}

TEST_F(DesignFiles, EmptyPathOpensAnEmptyDesign)
{
    // An empty path is not an error and no file is looked for: the open succeeds, and the walks
    // and lookups answer as for a design without contents.
    DesignLibrary library{std::string()};
    DbxContext ctx{};
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    DesignInfoRecord info = Filled<DesignInfoRecord>();
    ASSERT_EQ(library.TGetDesignInfo(ctx, info), DbxStatus::Ok);
    EXPECT_EQ(TrimAtNul(info.designPath), "");
    EXPECT_EQ(info.designPath[0], '\0');
    ComponentRecord component{};
    EXPECT_EQ(library.TGetFirstComponent(ctx, component), DbxStatus::NoMoreComponents);
    LayerRecord layer{};
    EXPECT_EQ(library.TGetLayerByName(ctx, "BOARD", layer), DbxStatus::LayerNotFound);
}

TEST_F(DesignFiles, FailedOpensSayWhyAndServeNothing)
{
    // 96 letters and ".json" make 101 bytes, one more than a name may have. The limit is reported
    // by the open itself, although no such file exists.
    const std::string nameTooLong = Dir() + "/" + std::string(96, 'a') + ".json";
    // Fills the name so that the whole path has exactly 100 bytes: with a folder of 30 bytes that
    // is 30, a slash, 64 letters and 5 for ".json". The folder's own path may be at most 94 bytes
    // long for this. The case then has to fail for the missing file and not for the length.
    const std::string longest = Dir() + "/" + std::string(100 - Dir().size() - 1 - 5, 'a') + ".json";
    ASSERT_EQ(longest.size(), 100u);
    const std::string unreadable = Write("lib_unreadable.json", "{}");
    fs::permissions(unreadable, fs::perms::none);
    // Finds out by trying whether taking the permissions away had any effect for this user; the
    // case for an unreadable file is added below only if it had.
    const bool canRead = std::ifstream(unreadable).good(); // root reads anything

    struct OpenCase {
        const char* what;
        std::string path;
        DbxStatus status;
        std::string detail;
    };
    const std::string refused = Write("lib_refused.json", "{\"format\": \"tavrel-design\"}");
    const std::string empty = Write("lib_empty.json", "");
    const std::string blank = Write("lib_blank.json", " \n ");
    const std::string notes = Write("lib_notes.txt", "hello");
    const std::string jsonNotes = Write("lib_notes.json", "hello");
    // The system's own words for the two faults.
#ifdef _WIN32
    const std::string noSuchFile = SystemErrorText(ERROR_FILE_NOT_FOUND);
    const std::string isAFolder = "it is a folder";
#else
    const std::string noSuchFile = "No such file or directory";
    const std::string isAFolder = "Is a directory";
#endif
    std::vector<OpenCase> cases = {
        {"missing file", Dir() + "/lib_none.json", DbxStatus::UnableToOpenFile,
         Dir() + "/lib_none.json: cannot open the file: " + noSuchFile},
        {"a directory", Dir(), DbxStatus::UnableToOpenFile, Dir() + ": cannot read the file: " + isAFolder},
        {"a refused design", refused, DbxStatus::UnableToOpenFile, refused + ": missing \"version\""},
        {"an empty file", empty, DbxStatus::UnableToOpenFile, empty + ": the file is empty"},
        {"only white space", blank, DbxStatus::UnableToOpenFile,
         blank + ": the file is empty (it holds only white space)"},
        {"neither content nor name tells", notes, DbxStatus::UnableToOpenFile,
         notes + ": not a design file (expected a KiCad board, an IPC-2581 design or a Tavrel JSON design)"},
        {"the name tells", jsonNotes, DbxStatus::UnableToOpenFile,
         jsonNotes +
             ":1:1: invalid literal \"hello\" (texts go in double quotes; the literals are true, false and null)"},
        {"a name of 101 bytes", nameTooLong, DbxStatus::NameTooLong,
         nameTooLong + ": the file name is 101 bytes long; a design's name may have at most 100 bytes (a non-ASCII "
                       "letter takes two or more). Rename the file to a shorter name."},
        {"100 bytes of path are served", longest, DbxStatus::UnableToOpenFile,
         longest + ": cannot open the file: " + noSuchFile},
    };
    if (!canRead) {
        cases.push_back({"unreadable", unreadable, DbxStatus::UnableToOpenFile,
                         unreadable + ": cannot open the file: Permission denied"});
    }
    // Each round makes a new library, because a library remembers the outcome of its first
    // attempt. The second open inside the round checks just that: status and detail must come out
    // the same.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        DesignLibrary library(c.path);
        DbxContext ctx{};
        EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), c.status);
        EXPECT_EQ(library.LastFailureDetail(), c.detail);
        EXPECT_FALSE(library.IsOpen());
        DesignInfoRecord info = Filled<DesignInfoRecord>();
        EXPECT_EQ(library.TGetDesignInfo(ctx, info), kNoConnection);
        EXPECT_TRUE(Untouched(info));
        // The file is tried once; the answer stays.
        EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), c.status);
        EXPECT_EQ(library.LastFailureDetail(), c.detail);
    }

    // The content decides over the name.
    const std::string board = Write("lib_json.kicad_pcb", test::ReadFile(kExamplePath));
    DesignLibrary library(board);
    DbxContext ctx{};
    EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok) << library.LastFailureDetail();
}

// The path that the design information carries, for a path that fits, one that
// fits when made relative, one of which only the name fits, and a name too long.
TEST(ServedPath, TheShortestFormThatNamesTheSameFile)
{
    // The lengths drive the rows below. With "/board.json" the deep path has 118 bytes; relative
    // to home it has 51, and 54 with a leading "../", which both fit into 100. Relative to "/"
    // only one byte is saved, so 117 remain and just the name is served.
    const std::string home = "/home/" + std::string(60, 'u');   // 66 bytes
    const std::string deep = home + "/" + std::string(40, 'd'); // 107 bytes
    // Used for a path that is relative from the start: 40 bytes, a slash, 70 letters and ".json"
    // make 116. It cannot be shortened from its working directory, so the name is served and the
    // folder is expected as an absolute path.
    const std::string rel = std::string(40, 'r');
    struct Row {
        const char* what;
        std::string given, working, designFolder;
        std::string path, folder; // expected; a refused row expects no path
    } const rows[] = {
        {"fits as given", "/boards/board.kicad_pcb", "/x", "/boards", "/boards/board.kicad_pcb", ""},
        {"exactly 100 bytes as given", "/" + std::string(94, 'p') + ".json", "/x", "/",
         "/" + std::string(94, 'p') + ".json", ""},
        {"relative to the working directory", deep + "/board.json", home, deep, std::string(40, 'd') + "/board.json",
         ""},
        {"relative, climbing out of the working directory", deep + "/board.json", home + "/w", deep,
         "../" + std::string(40, 'd') + "/board.json", ""},
        {"relative is too long as well: only the name", deep + "/board.json", "/", deep, "board.json", deep},
        {"a relative path given too long", rel + "/" + std::string(70, 's') + ".json", "/work", "/work/" + rel,
         std::string(70, 's') + ".json", "/work/" + rel},
        {"a name of exactly 100 bytes", deep + "/" + std::string(95, 'n') + ".json", "/", deep,
         std::string(95, 'n') + ".json", deep},
        {"a name of 101 bytes", deep + "/" + std::string(96, 'n') + ".json", "/", deep, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ServedPath served = ChooseServedPath(row.given, row.working, row.designFolder, 100);
        // A path served as given stays as given; a relative one is made in the
        // system's own separators.
        EXPECT_EQ(served.path,
                  row.path == row.given ? row.path : std::filesystem::path(row.path).make_preferred().string());
        // The folder is empty when the served path works from the current working directory. It is
        // set only when the path was cut down to the name, which then has to be resolved from that
        // folder.
        EXPECT_EQ(served.folder, row.folder);
        if (row.path.empty()) {
            EXPECT_EQ(served.error, row.given + ": the file name is 101 bytes long; a design's name may have at most "
                                                "100 bytes (a non-ASCII letter takes two or more). Rename the file "
                                                "to a shorter name.");
        } else {
            EXPECT_EQ(served.error, "");
        }
    }
}

// Through the library: the long path is served by name from the design's own
// folder, which becomes the working directory, so the file opens and the
// insertion file named from the served path lands beside it.
TEST_F(DesignFiles, ALongPathIsServedByNameFromTheDesignsFolder)
{
    fs::path folder = m_dir;
    for (int i = 0; i < 3; ++i) {
        // Each round adds 41 bytes with the separator, so three add 123 and the path is over the
        // limit however short the scratch folder's own path is.
        folder /= std::string(40, static_cast<char>('a' + i)); // "ä" would be two bytes each: the count is bytes
    }
    fs::create_directories(folder);
    fs::copy_file(kExamplePath, folder / "long.json");
    const std::string given = (folder / "long.json").string();
    ASSERT_GT(given.size(), 100u);

    const fs::path before = fs::current_path();
    // From the root a relative path saves no more than the leading slash and stays too long, so
    // the library is left with serving the name alone.
    fs::current_path("/");
    DesignLibrary library(given);
    DbxContext ctx{};
    const DbxStatus opened = library.TOpenDesign(0, 16000, "PCB", ctx);
    // The open has changed the working directory of the whole process. It is noted here and put
    // back before the checks, so that a failing ASSERT does not leave the following tests in this
    // folder.
    const fs::path working = fs::current_path();
    fs::current_path(before);
    ASSERT_EQ(opened, DbxStatus::Ok) << library.LastFailureDetail();
    // The current path is reported with symbolic links resolved, while the scratch path may
    // contain some, so the expected folder is resolved before comparing.
    EXPECT_EQ(working, fs::canonical(folder));
    DesignInfoRecord info{};
    ASSERT_EQ(library.TGetDesignInfo(ctx, info), DbxStatus::Ok);
    EXPECT_EQ(TrimAtNul(info.designPath), "long.json");
    ComponentRecord component{};
    EXPECT_EQ(library.TGetFirstComponent(ctx, component), DbxStatus::Ok);
}

// The recording wrapper of test support, over our library: scripted answers
// never reach the library, and the log shows each call's arguments as handed.
using test::DbxCall;
using test::DbxOp;
using test::RecordingLibrary;

TEST(RecordingLibrary, ScriptedStatusesStandInForTheEditor)
{
    DesignLibrary served(SmallDesign());
    // The wrapper passes on to served, so served is declared first and is destroyed last.
    RecordingLibrary library(served);
    DbxContext ctx{};

    // An open that answers 32102 once, as after the editor restarted.
    library.ScriptStatus(DbxOp::TOpenDesign, DbxStatus::ServerTerminated, 1);
    // The scripted answer replaces the call: the library behind stays closed, and the close, which
    // is not scripted, gets kNoConnection from it. Only call 1 was scripted, so the second open
    // below goes through.
    EXPECT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::ServerTerminated);
    EXPECT_FALSE(served.IsOpen());
    EXPECT_EQ(library.TCloseDesign(ctx, ""), kNoConnection);
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);

    // Every call of an operation (call index 0); the record stays as it was.
    library.ScriptStatus(DbxOp::TGetDesignInfo, Code(32004));
    library.ScriptStatus(DbxOp::TGetLayerByName, DbxStatus::LayerNotFound);
    for (int call = 0; call < 2; ++call) {
        DesignInfoRecord info = Filled<DesignInfoRecord>();
        EXPECT_EQ(library.TGetDesignInfo(ctx, info), Code(32004));
        EXPECT_TRUE(Untouched(info));
        LayerRecord layer = Filled<LayerRecord>();
        EXPECT_EQ(library.TGetLayerByName(ctx, "BOARD", layer), DbxStatus::LayerNotFound);
        EXPECT_TRUE(Untouched(layer));
    }

    // A walk that fails midway: the second get-next answers an error.
    library.ScriptStatus(DbxOp::TGetNextComponent, Code(32016), 2);
    ComponentRecord component{};
    ASSERT_EQ(library.TGetFirstComponent(ctx, component), DbxStatus::Ok);
    ASSERT_EQ(library.TGetNextComponent(ctx, component), DbxStatus::Ok);
    EXPECT_EQ(library.TGetNextComponent(ctx, component), Code(32016));
    EXPECT_EQ(TrimAtNul(component.refDes), "C2");
    ASSERT_EQ(library.TGetNextComponent(ctx, component), DbxStatus::Ok) << "only the second call was scripted";
    EXPECT_EQ(TrimAtNul(component.refDes), "U3");
}

TEST(RecordingLibrary, CallLogShowsEveryCallAsText)
{
    DesignLibrary served(SmallDesign());
    RecordingLibrary library(served);
    DbxContext ctx{};
    ASSERT_EQ(library.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok);
    // The context does not appear in the text, nor do the records in the calls below; only the
    // arguments that choose what is asked for do. Get-next calls are therefore logged with empty
    // brackets.
    ASSERT_EQ(library.CallLogText(), std::vector<std::string>{"TOpenDesign(0, 16000, \"PCB\")"});
    library.ClearCallLog();

    DesignInfoRecord info{};
    ComponentRecord component{};
    LayerRecord layer{};
    ItemRecord item{};
    PadRecord pad{};
    PadStyleRecord style{};
    PadShapeRecord shape{};
    library.TGetDesignInfo(ctx, info);
    library.TGetFirstComponent(ctx, component);
    library.TGetNextComponent(ctx, component);
    library.TGetLayerByName(ctx, "BOARD", layer);
    library.TGetFirstLayerItem(ctx, 3, item);
    library.TGetNextLayerItem(ctx, item);
    library.TGetFirstCompItem(ctx, "R1", item);
    library.TGetNextCompItem(ctx, item);
    library.TGetLayerById(ctx, 6, layer);
    library.TGetFirstCompPad(ctx, "R1", pad);
    library.TGetNextCompPad(ctx, pad);
    library.TGetPadStyle(ctx, 1, style);
    // SmallDesign has no pad style 3, so this call fails on purpose: the log must keep refused
    // calls too, along with their status.
    library.TGetPadShapeByLayer(ctx, 3, 1, shape);
    // A name with a quote and a backslash. Both are escaped in the log, so the end of the argument
    // stays recognisable in the text.
    library.TGetLayerByName(ctx, "a\"b\\", layer);
    library.TCloseDesign(ctx, "");
    library.TOpenDesign(0, 16000, "PCB", ctx);
    EXPECT_THAT(library.CallLogText(),
                ElementsAre("TGetDesignInfo()", "TGetFirstComponent()", "TGetNextComponent()",
                            "TGetLayerByName(\"BOARD\")", "TGetFirstLayerItem(3)", "TGetNextLayerItem()",
                            "TGetFirstCompItem(\"R1\")", "TGetNextCompItem()", "TGetLayerById(6)",
                            "TGetFirstCompPad(\"R1\")", "TGetNextCompPad()", "TGetPadStyle(1)",
                            "TGetPadShapeByLayer(3, 1)", "TGetLayerByName(\"a\\\"b\\\\\")", "TCloseDesign(\"\")",
                            "TOpenDesign(0, 16000, \"PCB\")"));
    const std::vector<DbxCall>& log = library.CallLog();
    // An ASSERT, because the lines below index the log up to 15 and would read past the end of a
    // shorter one. Entry 12 is the shape lookup, 13 the odd layer name and 15 the second open.
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log[12].op, DbxOp::TGetPadShapeByLayer);
    EXPECT_EQ(log[12].arguments, "3, 1");
    EXPECT_EQ(log[12].status, kInvalidPadstyle);
    EXPECT_EQ(log[13].status, DbxStatus::LayerNotFound);
    EXPECT_EQ(log[15].status, DbxStatus::Ok);

    library.ClearCallLog();
    EXPECT_TRUE(library.CallLog().empty());
}

} // namespace
} // namespace tavrel
