#include "design/json/json_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tavrel {
namespace {

// Every key of the format with a value of its own (a field that took another
// key's value shows as the wrong number), in the writer's layout.
const std::string kEveryKey = R"({
  "format": "tavrel-design", "version": 1, "origin": [1, 2],
  "layers": [
    {"id": 3, "name": "L3"},
    {"id": 4, "name": "L4"}
  ],
  "items": [
    {"kind": 5, "layer": 3, "width": 6, "subKind": 7, "x1": 8, "y1": 9, "x2": 10, "y2": 11}
  ],
  "padStyles": [
    {"id": 12, "name": "P12", "shapes": [{"layer": 13, "shapeKind": 14, "holeSize": 15, "width": 16, "height": 17}]}
  ],
  "components": [
    {"refDes": "R1", "type": "T", "pattern": "PAT", "location": [18, 19], "rotation": 20, "flipped": 21, "items": [{"kind": 22, "layer": 4, "width": 23, "subKind": 24, "x1": 25, "y1": 26, "x2": 27, "y2": 28}], "pads": [{"padStyle": 12, "location": [29, 30], "rotation": 31, "pinNumber": 32}]}
  ]
}
)";

TEST(JsonSchema, EveryKeyFillsTheFieldOfItsName)
{
    Design d;
    std::string error;
    ASSERT_TRUE(ReadJsonDesign(kEveryKey, "t.json", d, error)) << error;
    EXPECT_EQ(d.origin.x, 1);
    EXPECT_EQ(d.origin.y, 2);
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(d.layers[1].id, 4);
    EXPECT_EQ(d.layers[1].name, "L4");
    ASSERT_EQ(d.items.size(), 1u);
    const DesignItem& i = d.items[0];
    EXPECT_EQ((std::array{i.kind, i.layer, i.width, i.subKind, i.x1, i.y1, i.x2, i.y2}),
              (std::array{5, 3, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(d.padStyles.size(), 1u);
    EXPECT_EQ(d.padStyles[0].id, 12);
    EXPECT_EQ(d.padStyles[0].name, "P12");
    ASSERT_EQ(d.padStyles[0].shapes.size(), 1u);
    const DesignPadShape& s = d.padStyles[0].shapes[0];
    EXPECT_EQ((std::array{s.layer, s.shapeKind, s.holeSize, s.width, s.height}), (std::array{13, 14, 15, 16, 17}));
    ASSERT_EQ(d.components.size(), 1u);
    const DesignComponent& c = d.components[0];
    EXPECT_EQ(c.refDes, "R1");
    EXPECT_EQ(c.type, "T");
    EXPECT_EQ(c.pattern, "PAT");
    EXPECT_EQ((std::array{c.location.x, c.location.y, c.rotation, c.flipped}), (std::array{18, 19, 20, 21}));
    ASSERT_EQ(c.items.size(), 1u);
    const DesignItem& ci = c.items[0];
    EXPECT_EQ((std::array{ci.kind, ci.layer, ci.width, ci.subKind, ci.x1, ci.y1, ci.x2, ci.y2}),
              (std::array{22, 4, 23, 24, 25, 26, 27, 28}));
    ASSERT_EQ(c.pads.size(), 1u);
    const DesignPad& p = c.pads[0];
    EXPECT_EQ((std::array{p.padStyle, p.location.x, p.location.y, p.rotation, p.pinNumber}),
              (std::array{12, 29, 30, 31, 32}));

    // And the writer puts every field back under its own key, in the same layout.
    EXPECT_EQ(WriteJsonDesign(d), kEveryKey);
}

TEST(JsonSchema, WriterLeavesOutOnlyWhatReadsBackTheSame)
{
    Design d;
    d.layers.push_back({7, "L"});
    d.items.push_back({kItemRect, 7, 0, 0, 1, 2, 3, 4}); // a free item keeps its layer; a rectangle its subKind
    DesignComponent c;
    c.refDes = "U1";
    c.items = {
        {kItemLine, 9, 0, 0, 0, 0, 0, 0}, // a line keeps its layer, even one that names none, and its width
        {kItemArc, 9, 0, 0, 0, 0, 0, 0},  // a layer that names none is left out; an arc keeps its width
        {99, 7, 5, 6, 0, 0, 0, 0},        // a named layer, a width and a subKind that are not 0 stay
        {99, 0, 0, 0, 0, 0, 0, 0},        // nothing that is 0 and optional
    };
    d.components.push_back(c);
    const std::string expected =
        "{\n  \"format\": \"tavrel-design\", \"version\": 1, \"origin\": [0, 0],\n"
        "  \"layers\": [\n    {\"id\": 7, \"name\": \"L\"}\n  ],\n"
        "  \"items\": [\n    {\"kind\": 8, \"layer\": 7, \"subKind\": 0, \"x1\": 1, \"y1\": 2, "
        "\"x2\": 3, \"y2\": 4}\n  ],\n"
        "  \"padStyles\": [],\n"
        "  \"components\": [\n    {\"refDes\": \"U1\", \"type\": \"\", \"pattern\": \"\", "
        "\"location\": [0, 0], \"rotation\": 0, \"flipped\": 0, \"items\": ["
        "{\"kind\": 5, \"layer\": 9, \"width\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 0, \"y2\": 0}, "
        "{\"kind\": 7, \"width\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 0, \"y2\": 0}, "
        "{\"kind\": 99, \"layer\": 7, \"width\": 5, \"subKind\": 6, \"x1\": 0, \"y1\": 0, "
        "\"x2\": 0, \"y2\": 0}, "
        "{\"kind\": 99, \"x1\": 0, \"y1\": 0, \"x2\": 0, \"y2\": 0}], \"pads\": []}\n  ]\n}\n";
    EXPECT_EQ(WriteJsonDesign(d), expected);
}

} // namespace
} // namespace tavrel
