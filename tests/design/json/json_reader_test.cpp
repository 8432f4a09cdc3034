/*
 * Pins down what the JSON design reader accepts, what it fills in for absent keys and how it words
 * each refusal. Good input comes from an example file, read through LoadDesignFile, and from a
 * text with unusual but valid content, given straight to ReadJsonDesign. A round trip then feeds
 * the output of WriteJsonDesign back to the reader and writes it again. The refusals run from one
 * table of texts and messages, built largely with DesignText and OneComponent so that each text is
 * valid but for the fault under test.
 */
#include "design/design_loader.h"
#include "design/json/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tavrel {
namespace {

// Two tests depend on this file: one checks its values one by one, the other adds a component to
// it and relies on its having exactly one component and a layer 6.
const std::string kExamplePath = std::string(TAVREL_TEST_DATA) + "/json_format_example.json";

// A design file around the given top-level members.
std::string DesignText(const std::string& members)
{
    // The separating comma is added only when there are members, so an empty argument still gives
    // a valid design. That shortest design is 41 characters long, which is where columns 42 and 43
    // come from in the cases with text after the design.
    return R"({"format": "tavrel-design", "version": 1)" + (members.empty() ? "" : ", " + members) + "}";
}

// One layer (1), one pad style (1) and one component R1 with the given extra members.
std::string OneComponent(const std::string& extra)
{
    // `extra` must begin with a comma, as it continues the component's object after location.
    // References in it resolve only to layer 1 and pad style 1; with other ids the reader refuses
    // the text, which some cases below use on purpose.
    return DesignText(R"("layers": [{"id": 1, "name": "TOP"}], "padStyles": [{"id": 1, "name": "P", "shapes": []}], )"
                      R"("components": [{"refDes": "R1", "type": "T", "pattern": "P", "location": [0, 0])" +
                      extra + "}]");
}

// Goes through the file loader rather than the text reader, so opening the file and choosing the
// JSON reader are covered too. The numbers repeat what the example file holds; a change to that
// file has to be made here as well.
TEST(JsonReader, FormatDocumentExampleServesItsValues)
{
    Design design;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(kExamplePath, design, error)) << error;

    // LoadDesignFile records the path. ReadJsonDesign by itself leaves it empty, as the next test
    // checks, although it too is given a name, which it uses in its messages.
    EXPECT_EQ(design.path, kExamplePath);
    EXPECT_EQ(design.origin.x, 254000);
    EXPECT_EQ(design.origin.y, -127000);
    // The size checks are ASSERTs because the lines after them index into the list; an EXPECT
    // would carry on and read past the end of a list that came out short.
    ASSERT_EQ(design.layers.size(), 3u);
    EXPECT_EQ(design.layers[0].id, 1);
    EXPECT_EQ(design.layers[0].name, "TOP");
    EXPECT_EQ(design.layers[1].id, 3);
    EXPECT_EQ(design.layers[1].name, "BOARD");
    EXPECT_EQ(design.layers[2].id, 6);
    EXPECT_EQ(design.layers[2].name, "TOP SILK");

    // Items at the top level belong to the design itself, apart from those inside a component,
    // which are checked with r1 below.
    ASSERT_EQ(design.items.size(), 1u);
    const DesignItem& outline = design.items[0];
    EXPECT_EQ(outline.kind, kItemLine);
    EXPECT_EQ(outline.layer, 3);
    EXPECT_EQ(outline.width, 1000);
    EXPECT_EQ(outline.x1, 0);
    EXPECT_EQ(outline.y1, 0);
    EXPECT_EQ(outline.x2, 10000000);
    EXPECT_EQ(outline.y2, 0);

    ASSERT_EQ(design.padStyles.size(), 1u);
    EXPECT_EQ(design.padStyles[0].id, 1);
    EXPECT_EQ(design.padStyles[0].name, "P:EX60Y60");
    ASSERT_EQ(design.padStyles[0].shapes.size(), 1u);
    // A reference into the design, valid as long as the lists it points into are not changed.
    const DesignPadShape& shape = design.padStyles[0].shapes[0];
    EXPECT_EQ(shape.layer, 1);
    EXPECT_EQ(shape.shapeKind, 2);
    EXPECT_EQ(shape.holeSize, 0); // absent: default
    EXPECT_EQ(shape.width, 152400);
    EXPECT_EQ(shape.height, 152400);

    ASSERT_EQ(design.components.size(), 1u);
    const DesignComponent& r1 = design.components[0];
    EXPECT_EQ(r1.refDes, "R1");
    EXPECT_EQ(r1.type, "RES_0805");
    EXPECT_EQ(r1.pattern, "R0805");
    EXPECT_EQ(r1.location.x, 508000);
    EXPECT_EQ(r1.location.y, 0);
    EXPECT_EQ(r1.rotation, 900);
    EXPECT_EQ(r1.flipped, 0);
    ASSERT_EQ(r1.items.size(), 1u);
    EXPECT_EQ(r1.items[0].kind, kItemLine);
    EXPECT_EQ(r1.items[0].layer, 6);
    EXPECT_EQ(r1.items[0].width, 2540);
    EXPECT_EQ(r1.items[0].x1, 400000);
    EXPECT_EQ(r1.items[0].y1, -50000);
    EXPECT_EQ(r1.items[0].x2, 616000);
    EXPECT_EQ(r1.items[0].y2, 50000);
    ASSERT_EQ(r1.pads.size(), 2u);
    EXPECT_EQ(r1.pads[0].padStyle, 1);
    EXPECT_EQ(r1.pads[0].location.x, 450000);
    EXPECT_EQ(r1.pads[0].location.y, 0);
    EXPECT_EQ(r1.pads[0].rotation, 0); // absent: default
    EXPECT_EQ(r1.pads[0].pinNumber, 1);
    EXPECT_EQ(r1.pads[1].location.x, 566000);
    EXPECT_EQ(r1.pads[1].pinNumber, 2);
}

// Unusual input that must still be accepted. C++ leaves the backslashes in the raw literal alone,
// so it is the reader that has to decode them. The components come before the layers and pad
// styles they use, so a reference can be judged only after the definitions further on have been
// read.
TEST(JsonReader, AcceptsDefaultsLimitsAnyKeyOrderAndOddTexts)
{
    // Definitions after their users, int32 limits, an arc without layer, a kind
    // the program passes over, a NUL, outer spaces and UTF-8 in texts, a BOM.
    const std::string text = "\xEF\xBB\xBF"
                             R"({
      "components": [
        {"refDes": " R\u00e9\u0000x ", "type": "say \"hi\"\\", "pattern": "\u20ac", "location": [2147483647, -2147483648],
         "items": [{"kind": 7, "x1": -1}, {"kind": 99}, {"kind": 8, "layer": 2, "subKind": 3}],
         "pads": [{"padStyle": -4, "location": [1, 2]}]},
        {"location": [0, 0], "refDes": "J1"}
      ],
      "padStyles": [{"id": -4, "name": "", "shapes": [{"layer": 2, "shapeKind": 10, "holeSize": 88}]}],
      "layers": [{"id": 2, "name": "BOT"}],
      "version": 1, "format": "tavrel-design"
    })";
    Design design;
    std::string error;
    ASSERT_TRUE(ReadJsonDesign(text, "odd.json", design, error)) << error;

    // The name odd.json serves for messages only and does not end up in the design.
    EXPECT_TRUE(design.path.empty());
    EXPECT_EQ(design.origin.x, 0);
    EXPECT_EQ(design.origin.y, 0);
    ASSERT_EQ(design.components.size(), 2u);
    // Component J1 gives just location and refDes; absent texts come out empty and absent lists
    // without elements, with no error.
    EXPECT_EQ(design.components[1].type, "");
    EXPECT_EQ(design.components[1].pattern, "");
    EXPECT_TRUE(design.components[1].items.empty());
    // The file is the design as served: a component without pads is served,
    // not left out as the other readers leave out parts with nothing to place.
    EXPECT_TRUE(design.components[1].pads.empty());
    EXPECT_TRUE(design.leftOut.empty());
    const DesignComponent& c = design.components[0];
    // The escape for é becomes two bytes and the one for zero a real NUL, so the text has 7 bytes:
    // space, R, two for é, NUL, x, space. The length must be given, or the expected string would
    // end at the NUL. The outer spaces are not trimmed.
    EXPECT_EQ(c.refDes, std::string(" R\xC3\xA9\0x ", 7));
    EXPECT_EQ(c.type, "say \"hi\"\\");
    // One escape, three bytes of UTF-8.
    EXPECT_EQ(c.pattern, "\xE2\x82\xAC");
    // Both ends of the 32-bit range are allowed; one step below the lower end is refused in the
    // table further down.
    EXPECT_EQ(c.location.x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(c.location.y, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(c.rotation, 0);
    EXPECT_EQ(c.flipped, 0);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[0].kind, kItemArc);
    // An arc inside a component may go without a layer and then gets 0, whereas a line there is
    // refused without one.
    EXPECT_EQ(c.items[0].layer, 0);
    EXPECT_EQ(c.items[0].x1, -1);
    // A kind without a meaning here is kept with its number, not dropped or refused, so the items
    // keep their count and positions.
    EXPECT_EQ(c.items[1].kind, 99);
    EXPECT_EQ(c.items[2].subKind, 3);
    EXPECT_EQ(c.items[2].layer, 2);
    ASSERT_EQ(c.pads.size(), 1u);
    // Ids may be negative: -4 matches the pad style defined after the components.
    EXPECT_EQ(c.pads[0].padStyle, -4);
    EXPECT_EQ(c.pads[0].pinNumber, 0);
    ASSERT_EQ(design.padStyles.size(), 1u);
    EXPECT_EQ(design.padStyles[0].shapes[0].holeSize, 88);
    EXPECT_EQ(design.padStyles[0].shapes[0].width, 0);
}

// Compares two writings rather than two designs. The first writing may change a text, as it does
// with the invalid byte, but once read back, the second must match it to the last character.
TEST(JsonReader, WrittenDesignReadsBackTheSame)
{
    Design original;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(kExamplePath, original, error)) << error;
    // Texts that need escapes, and a byte that is no UTF-8 (written as U+FFFD).
    original.components.push_back(DesignComponent{std::string("Q\"\\\n\t\0z", 7),
                                                  "\xC3\xA9",
                                                  "bad\xFF",
                                                  {-1, 2},
                                                  -900,
                                                  1,
                                                  {{kItemArc, 0, 7, 0, 1, 2, 3, 4}, {42, 6, 0, 0, 0, 0, 0, 0}},
                                                  {}});
    const std::string written = WriteJsonDesign(original);

    Design reread;
    ASSERT_TRUE(ReadJsonDesign(written, "written.json", reread, error)) << error << "\n" << written;
    EXPECT_EQ(WriteJsonDesign(reread), written);
    // One component from the example and the one added above, in that order.
    ASSERT_EQ(reread.components.size(), 2u);
    EXPECT_EQ(reread.components[1].refDes, original.components[1].refDes);
    // The single byte FF comes back as the three bytes of U+FFFD, so this text is compared with a
    // literal and not with the original.
    EXPECT_EQ(reread.components[1].pattern, "bad\xEF\xBF\xBD");
    EXPECT_EQ(reread.components[1].items[1].layer, 6);
    // One line per component.
    EXPECT_NE(written.find("\n    {\"refDes\": \"R1\", \"type\": \"RES_0805\""), std::string::npos) << written;
}

// One text the reader must refuse. `what` labels the case in a failure report, and `message` is
// the whole error, compared exactly.
struct RefusedCase {
    const char* what;
    // An owned string, so that it can hold a NUL in the middle; such cases pass their length
    // explicitly.
    std::string text;
    std::string message;
};

// Faults in the JSON itself are placed by line and column, faults in the design by a path such as
// components[0].pads[1].padStyle. Among the latter, format and version are judged before the keys:
// a foreign file is told that its format is missing, and a version 2 file that its version is not
// supported, even if an unknown key comes first.
TEST(JsonReader, RefusesFaultyFilesWithTheirPlaceAndFault)
{
    // Columns start at 1 and count characters, without the byte order mark: the bad byte after é
    // is at column 22, though it is the 23rd byte of its line. Quoted numbers are cut after 40
    // characters, so 0. keeps 38 of its 100 fives. 42949672960 is ten times 2^32, so its low 32
    // bits are zero and a plain narrowing would pass it as 0. 9e2 is refused although it equals
    // 900, since only plain integer notation counts. 1e400 is already refused as JSON, with a line
    // and column.
    const RefusedCase cases[] = {
        // Not JSON: line and column of the fault.
        {"empty file", "", "t.json: the file is empty"},
        {"only white space", " \n\t ", "t.json: the file is empty (it holds only white space)"},
        {"missing comma", "{\"format\": \"tavrel-design\" \"version\": 1}",
         "t.json:1:28: expected ',' or '}' after an object member"},
        {"missing colon", "{\n  \"format\" \"tavrel-design\"}", "t.json:2:12: expected ':' after the key"},
        {"comma before }", "{\"version\": 1,}", "t.json:1:15: expected a key in double quotes after ','"},
        {"comma before ]", "{\"layers\": [{},]}", "t.json:1:16: expected a value after ','"},
        {"cut short", "{\"format\": \"tavrel-design\",\n \"version\": 1",
         "t.json:2:14: unexpected end of the file: expected ',' or '}' after an object member"},
        {"string not closed", "{\"format\": \"tavrel-design, \"version\": 1}",
         "t.json:1:29: invalid literal \"version\" (texts go in double quotes; the literals are true, false and null)"},
        {"string open at the end", "{\"format\": \"tavrel",
         "t.json:1:12: a string is not closed before the end of the file"},
        {"NaN", "{\"origin\": [NaN, 0]}", "t.json:1:13: NaN is not a JSON number (only finite numbers are allowed)"},
        {"-Infinity", "{\"origin\": [0, -Infinity]}",
         "t.json:1:16: -Infinity is not a JSON number (only finite numbers are allowed)"},
        {"number beyond any range", "{\"origin\": [1e400, 0]}",
         "t.json:1:13: number 1e400 is out of range (the numbers of a design are 32-bit integers)"},
        {"long number beyond any range", "{\"origin\": [" + std::string(400, '9') + ", 0]}",
         "t.json:1:13: number " + std::string(40, '9') +
             "... is out of range (the numbers of a design are 32-bit "
             "integers)"},
        {"digit missing", "{\"origin\": [1., 0]}", "t.json:1:13: invalid number \"1.\": a digit must follow '.'"},
        {"leading zero", "{\"origin\": [0, 090]}",
         "t.json:1:16: invalid number: a number does not begin with 0 followed by digits"},
        {"bare word", "{\"format\": tavrel}",
         "t.json:1:12: invalid literal \"tavrel\" (texts go in double quotes; the literals are true, false and null)"},
        {"single quotes", "{'format': 1}", "t.json:1:2: strings go in double quotes, not single quotes"},
        {"comment", "{\"version\": 1 // one\n}", "t.json:1:15: comments are not allowed in JSON"},
        {"after a byte order mark", "\xEF\xBB\xBF{\"version\": x}",
         "t.json:1:13: invalid literal \"x\" (texts go in double quotes; the literals are true, false and null)"},
        {"comment right after a number", "{\"version\": 1/* one */}", "t.json:1:14: comments are not allowed in JSON"},
        {"word right after a number", "{\"origin\": [0x10, 0]}",
         "t.json:1:14: invalid literal \"x10\" (texts go in double quotes; the literals are true, false and null)"},
        {"invalid UTF-8, column in characters", "{\"layers\": [\n {\"id\": 1, \"name\": \"\xC3\xA9\xC3(\"}]}",
         "t.json:2:22: invalid UTF-8 in a string"},
        {"line break in a string", "{\"format\": \"tavrel\ndesign\"}",
         "t.json:1:19: unescaped control character U+000A in a string (write it as an escape such as \\n or "
         "\\u0009)"},
        {"bad escape", "{\"format\": \"a\\qb\"}",
         "t.json:1:14: invalid escape in a string (after a backslash comes one of \" \\ / b f n r t u)"},
        {"lone surrogate", "{\"format\": \"\\ud800\"}",
         "t.json:1:13: invalid \\u escape: a UTF-16 surrogate must be one of a high-low pair"},
        {"text after the design", DesignText("") + " {}",
         "t.json:1:43: unexpected text after the end of the design object"},
        {"a NUL byte and text after the design", DesignText("") + std::string("\0 {}", 4),
         "t.json:1:42: unexpected text after the end of the design object"},
        {"a NUL byte inside the design", std::string("{\"version\": 1\0}", 15),
         "t.json:1:14: unexpected character byte 0x00"},

        // JSON, but not a design: the JSON path of the fault.
        {"top level not an object", "[1, 2]", "t.json: expected an object at the top level, found an array"},
        {"no format", "{\"version\": 1}", "t.json: missing \"format\""},
        {"foreign file: format before other faults", "{\"name\": \"x\", \"dependencies\": {}}",
         "t.json: missing \"format\""},
        {"wrong format", "{\"format\": \"kicad\", \"version\": 1}",
         "t.json: format: expected \"tavrel-design\", found \"kicad\""},
        {"no version", "{\"format\": \"tavrel-design\"}", "t.json: missing \"version\""},
        {"newer version, even after an unknown key", "{\"format\": \"tavrel-design\", \"novelty\": [], \"version\": 2}",
         "t.json: version: version 2 is not supported (this program reads version 1)"},
        {"version beyond 64 bits", "{\"format\": \"tavrel-design\", \"version\": 100000000000000000001}",
         "t.json: version: version 100000000000000000001 is not supported (this program reads version 1)"},
        {"version as text", "{\"format\": \"tavrel-design\", \"version\": \"1\"}",
         "t.json: version: expected an integer, found \"1\""},
        {"unknown top-level key", DesignText("\"layer\": []"), "t.json: unknown key \"layer\""},
        {"misspelt key", OneComponent(", \"rotaton\": 900"), "t.json: components[0]: unknown key \"rotaton\""},
        {"duplicate key", DesignText("\"version\": 1"), "t.json: duplicate key \"version\""},
        {"fraction", OneComponent(", \"rotation\": 90.5"),
         "t.json: components[0].rotation: expected an integer, found 90.5"},
        {"long fraction", DesignText("\"origin\": [0." + std::string(100, '5') + ", 0]"),
         "t.json: origin[0]: expected an integer, found 0." + std::string(38, '5') + "..."},
        {"exponent", OneComponent(", \"rotation\": 9e2"),
         "t.json: components[0].rotation: expected an integer, found 9e2"},
        {"number as text", OneComponent(", \"rotation\": \"900\""),
         "t.json: components[0].rotation: expected an integer, found \"900\""},
        {"null", OneComponent(", \"flipped\": null"), "t.json: components[0].flipped: expected an integer, found null"},
        {"beyond int32", DesignText("\"origin\": [42949672960, 0]"),
         "t.json: origin[0]: 42949672960 does not fit a 32-bit integer"},
        {"below int32", DesignText("\"origin\": [0, -2147483649]"),
         "t.json: origin[1]: -2147483649 does not fit a 32-bit integer"},
        {"beyond 64 bits",
         OneComponent(", \"pads\": [{\"padStyle\": 123456789012345678901234567890, \"location\": [0, 0]}]"),
         "t.json: components[0].pads[0].padStyle: 123456789012345678901234567890 does not fit a 32-bit integer"},
        {"text expected", DesignText("\"layers\": [{\"id\": 1, \"name\": 5}]"),
         "t.json: layers[0].name: expected a string, found 5"},
        {"array expected", DesignText("\"layers\": {}"), "t.json: layers: expected an array, found an object"},
        {"object expected", DesignText("\"layers\": [[]]"), "t.json: layers[0]: expected an object, found an array"},
        {"point of one value", OneComponent("").replace(OneComponent("").find("[0, 0]"), 6, "[7]"),
         "t.json: components[0].location: expected a point [x, y], found only one value"},
        {"point of three values", DesignText("\"origin\": [1, 2, 3]"),
         "t.json: origin: expected a point [x, y], found more than two values"},
        {"point not an array", DesignText("\"origin\": 5"), "t.json: origin: expected a point [x, y], found 5"},
        {"missing required key", DesignText("\"layers\": [{\"id\": 1}]"), "t.json: layers[0]: missing \"name\""},
        {"free item without layer", DesignText("\"items\": [{\"kind\": 8}]"),
         "t.json: items[0]: missing \"layer\" (an item outside the components names its layer)"},
        {"component line without layer", OneComponent(", \"items\": [{\"kind\": 7}, {\"kind\": 5}]"),
         "t.json: components[0].items[1]: missing \"layer\" (a line names its layer)"},
        {"pad without location", OneComponent(", \"pads\": [{\"padStyle\": 1}]"),
         "t.json: components[0].pads[0]: missing \"location\""},
        {"duplicate layer id", DesignText("\"layers\": [{\"id\": 3, \"name\": \"A\"}, {\"id\": 3, \"name\": \"B\"}]"),
         "t.json: layers[1].id: duplicate layer id 3"},
        {"duplicate pad style id",
         DesignText("\"padStyles\": [{\"id\": 4, \"name\": \"A\"}, {\"name\": \"B\", \"id\": 4}]"),
         "t.json: padStyles[1].id: duplicate pad style id 4"},
        {"free item on no layer",
         DesignText("\"layers\": [{\"id\": 1, \"name\": \"TOP\"}], \"items\": [{\"kind\": 5, \"layer\": 9}]"),
         "t.json: items[0].layer: layer 9 names no layer"},
        {"item on no layer, layers defined later",
         DesignText("\"items\": [{\"kind\": 5, \"layer\": 1}, {\"kind\": 5, \"layer\": 9}], "
                    "\"layers\": [{\"id\": 1, \"name\": \"TOP\"}]"),
         "t.json: items[1].layer: layer 9 names no layer"},
        {"component item on no layer", OneComponent(", \"items\": [{\"kind\": 7, \"layer\": 9}]"),
         "t.json: components[0].items[0].layer: layer 9 names no layer"},
        {"pad style not defined",
         OneComponent(", \"pads\": [{\"padStyle\": 1, \"location\": [0, 0]}, {\"padStyle\": 7, \"location\": [0, 0]}]"),
         "t.json: components[0].pads[1].padStyle: pad style 7 is not defined"},
        {"pad style not defined, no pad styles at all",
         DesignText("\"components\": [{\"refDes\": \"R1\", \"type\": \"T\", \"pattern\": \"P\", \"location\": [0, 0], "
                    "\"pads\": [{\"padStyle\": 7, \"location\": [0, 0]}]}]"),
         "t.json: components[0].pads[0].padStyle: pad style 7 is not defined"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Design design;
        // The design starts out with contents of its own, because a refused reading has to leave
        // the caller's design as it was. Starting from an empty one would not show whether the
        // reader had cleared it.
        design.path = "untouched";
        design.layers.push_back(DesignLayer{77, "KEEP"});
        std::string error;
        EXPECT_FALSE(ReadJsonDesign(c.text, "t.json", design, error));
        // An exact match, so rewording a message in the reader means changing the table too.
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(design.path, "untouched");
        // An ASSERT ends the whole test, so the cases after a failure here are not run; the
        // EXPECTs around it let the loop go on.
        ASSERT_EQ(design.layers.size(), 1u);
        EXPECT_EQ(design.layers[0].name, "KEEP");
        // Several faults lie deep inside a component, such as an undefined style on its second
        // pad. What was read before the fault must not reach the caller either.
        EXPECT_TRUE(design.components.empty());
    }
}

} // namespace
} // namespace tavrel
