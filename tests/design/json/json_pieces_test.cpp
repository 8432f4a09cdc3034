/*
 * Checks that cutting a JSON design text into pieces and reading them on several threads changes
 * nothing a caller can see. ManyComponents builds one design in the spelling a Layout asks for;
 * OnePiece reads it without options and InPieces with a chosen piece and thread count, and both
 * return a Reading to compare. Valid texts must give the same written design, faulty ones the same
 * error message. The last test takes the search for cuts by itself, calling
 * json::ComponentStartFrom on short texts with known offsets.
 */
#include "design/json/json_pieces.h"
#include "design/json/json_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A design read in pieces on several threads gives the same design as one
// reading, or is read again in one; these run under ThreadSanitizer in CI.

namespace tavrel {
namespace {

// How the design of ManyComponents is laid out.
struct Layout {
    const char* name;
    const char* blank = "";       // between tokens
    const char* newline = "";     // before each element of a top-level list
    bool refDesLast = false;      // components end with refDes, begin with location
    bool definitionsLast = false; // layers and pad styles after the components
    bool bracketsInTexts = false; // types that mislead the guess back to a component's '{'
};

// `count` components with items and pads; some texts hold what a cut is
// looked for by, escaped, and escapes that become new lines.
std::string ManyComponents(int count, const Layout& layout)
{
    const std::string b = layout.blank;
    const std::string nl = layout.newline;
    // The value goes in as it stands, so a caller with a text brings its own quotes, and lists can
    // be passed ready-made.
    auto member = [&](const std::string& key, const std::string& value) { return "\"" + key + "\":" + b + value; };
    std::string definitions = member("layers", "[" + nl + "{\"id\":1,\"name\":\"TOP\"}," + nl + "{\"id\":6," + b +
                                                   "\"name\":\"TOP SILK\"}]") +
                              "," + b + nl + member("padStyles", "[");
    for (int s = 1; s <= 5; ++s) {
        definitions += (s > 1 ? "," + b + nl : nl) + "{\"id\":" + std::to_string(s) + ",\"name\":\"P:S" +
                       std::to_string(s) + "\",\"shapes\":[{\"layer\":1,\"shapeKind\":2,\"width\":100}]}";
    }
    definitions += "]";

    std::string components = member("components", "[");
    for (int i = 0; i < count; ++i) {
        std::string refDes = "\"R" + std::to_string(i) + "\"";
        // Components 3, 10, 17 and so on get this text. The doubled backslashes leave JSON escapes
        // in the file, so a search through the raw text meets a backslash before each inner quote,
        // while the decoded refDes holds plain quotes and real line breaks.
        if (i % 7 == 3) {
            refDes = "\"a,{\\\"refDes\\\":\\\"X\\\"}\\n,\\r\\n{\\\"pads\\\":[]}\""; // a cut's look-alike, escaped
        }
        std::string pads = "[";
        // One to four pads, with styles that stay within the defined 1 to 5: component 58 has
        // three pads, with styles 1 + 58 % 5 = 4, then 5, then 1.
        for (int p = 0; p < 1 + i % 4; ++p) {
            pads += std::string(p > 0 ? "," + b : "") + "{\"padStyle\":" + b + std::to_string(1 + (i + p) % 5) +
                    ",\"location\":[" + std::to_string(i * 100 + p) + "," + b + "-" + std::to_string(p) +
                    "],\"pinNumber\":" + std::to_string(p + 1) + "}";
        }
        pads += "]";
        const std::string items = i % 3 == 0 ? "[{\"kind\":5,\"layer\":6,\"width\":10,\"x1\":" + std::to_string(i) +
                                                   ",\"y1\":0,\"x2\":1,\"y2\":2},{\"kind\":9}]"
                                             : "[]";
        const std::string location = member("location", "[" + std::to_string(i) + "," + b + "7]");
        const std::string rest =
            member("type", std::string(layout.bracketsInTexts ? "\"x,{ ]}" : "\"T") + std::to_string(i % 5) + "\"") +
            "," + b + member("rotation", std::to_string(i * 10)) + "," + b + member("items", items) + "," + b +
            member("pads", pads);
        components += (i > 0 ? "," + b + nl : nl) + "{" + b +
                      (layout.refDesLast ? location + "," + b + rest + "," + b + member("refDes", refDes)
                                         : member("refDes", refDes) + "," + b + location + "," + b + rest) +
                      b + "}";
    }
    components += nl + "]";

    std::string text = "{" + b + member("format", "\"tavrel-design\"") + "," + b + member("version", "1") + "," + b +
                       nl + member("origin", "[1,2]") + "," + b + nl;
    // With the definitions last, components name layers and pad styles that come only further on
    // in the text.
    text += layout.definitionsLast ? components + "," + b + nl + definitions : definitions + "," + b + nl + components;
    return text + nl + "}";
}

// The order counts, since the fault test picks entries 1 and 4 by index.
const Layout kLayouts[] = {
    {"compact"},
    {"one line per element", "", "\n"},
    {"blanks everywhere", " \t", "\r\n  "},
    {"refDes last", " ", "\n", true},
    {"definitions after the components", "", "\n", false, true},
    // The guesses fall inside strings: the design is read in one piece.
    {"brackets in texts before refDes", "", "\n", true, false, true},
};

// Outcome of a reading in a form that can be compared: designs are matched by the text
// WriteJsonDesign makes of them, which stays empty after a failure. Only InPieces asks for the
// piece count; after OnePiece it is 0.
struct Reading {
    bool read = false;
    std::string error;
    std::string written; // the design, where read
    std::size_t pieces = 0;
};

Reading OnePiece(std::string_view text)
{
    Reading r;
    Design design;
    r.read = ReadJsonDesign(text, "p.json", design, r.error);
    r.written = r.read ? WriteJsonDesign(design) : "";
    return r;
}

Reading InPieces(std::string_view text, std::size_t pieces, unsigned threads)
{
    Reading r;
    Design design;
    JsonReadOptions options;
    options.piecesFrom = 0;
    options.pieces = pieces;
    options.threads = threads;
    // The reader reports its piece count through this pointer, so r has to outlive the call.
    options.piecesRead = &r.pieces;
    r.read = ReadJsonDesign(text, "p.json", design, r.error, options);
    r.written = r.read ? WriteJsonDesign(design) : "";
    return r;
}

TEST(JsonPieces, GiveTheDesignOfOneReadingForAnyLayoutAndCut)
{
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const std::string text = ManyComponents(60, layout);
        const Reading one = OnePiece(text);
        ASSERT_TRUE(one.read) << one.error;
        // The counts end well above the 60 components there are, so 200 pieces cannot each begin
        // at a component of their own.
        for (const std::size_t pieces : {2u, 3u, 7u, 16u, 59u, 200u}) {
            SCOPED_TRACE(pieces);
            const Reading split = InPieces(text, pieces, pieces % 2 == 0 ? 4 : 2);
            ASSERT_TRUE(split.read) << split.error;
            EXPECT_EQ(split.written, one.written);
            // Equal designs alone would not show that any cutting took place, as a reading in one
            // piece would pass too. So more than one piece is demanded, except for the layout
            // whose misleading brackets rule that out.
            EXPECT_EQ(split.pieces > 1, !layout.bracketsInTexts);
        }
    }
}

// A fault anywhere, however the cuts fall, gives the one reading's message.
TEST(JsonPieces, FaultsInAnyPieceGiveTheMessageOfOneReading)
{
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        bool last = false; // change the last occurrence rather than one near the end
    };
    // Each `from` is spelt just as ManyComponents writes it for 60 components, so the two must
    // change together. Rotation 570 belongs to component 57 (57 * 10), which also has an item with
    // x1 57, since 57 % 3 is 0, and two pads, since 57 % 4 is 1. The last text is given its
    // length, 5, because a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"a duplicate key in a late component", "\"rotation\":570,", "\"rotation\":570,\"type\":\"T\",", false},
        {"an unknown key", "\"pinNumber\":2}]}", "\"pinNumber\":2,\"pin\":1}]}", true},
        {"an undefined pad style", "{\"padStyle\":4,", "{\"padStyle\":40,", true},
        {"an undefined layer", "\"layer\":6,\"width\":10,\"x1\":57,", "\"layer\":66,\"width\":10,\"x1\":57,", false},
        {"a missing comma", "{\"refDes\":\"R55\",", "{\"refDes\":\"R55\"", false},
        {"an extra bracket", "{\"refDes\":\"R41\",", "{\"refDes\":\"R41\",]", false},
        {"a component-like pad", "[{\"padStyle\":2,\"location\":[4100",
         "[{\"refDes\":\"Q\"},{\"padStyle\":2,\"location\":[4100", false},
        {"a string that opens a component", "\"type\":\"T3\"", "\"type\":\"T3,{\"refDes\":\"Z\"}", true},
        {"components given twice", "\n}", ",\"components\":[]\n}", true},
        {"a wrong format at the end", "\n}", ",\"format\":\"other\"\n}", true},
        {"a file cut short", "]\n}", "]", true},
        {"a duplicate layer id after the components", "{\"id\":6,", "{\"id\":1,", true},
        {"a NUL byte and text after the design", "\n}", std::string("\n}\0{}", 5), true},
    };
    // Both layouts have no blanks, begin components with refDes and end the file with a line break
    // and '}', which the texts to replace rely on.
    for (const Layout& layout : {kLayouts[1], kLayouts[4]}) {
        const std::string text = ManyComponents(60, layout);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.what);
            std::string faulty = text;
            const std::size_t at = c.last ? faulty.rfind(c.from) : faulty.find(c.from);
            // Without this stop, a text that no longer occurs would go unnoticed until the replace
            // below fails on the bad position.
            ASSERT_NE(at, std::string::npos);
            faulty.replace(at, c.from.size(), c.to);
            const Reading one = OnePiece(faulty);
            ASSERT_FALSE(one.read);
            // Enough counts that some cut falls just before the faulty component.
            for (const std::size_t pieces : {2u, 3u, 5u, 8u, 13u, 23u, 40u, 59u}) {
                const Reading split = InPieces(faulty, pieces, 3);
                EXPECT_FALSE(split.read);
                EXPECT_EQ(split.error, one.error);
                // A refused text must leave the count at 0, whatever number of pieces was asked
                // for.
                EXPECT_EQ(split.pieces, 0u);
            }
        }
    }
}

// ComponentStartFrom gives the offset of a '{' that follows a comma and whose object has refDes as
// a key, or the size of the text where it finds none. The offset can lie before the place looked
// from: with `from` at 9, inside the key location, the answer is the '{' at 4.
TEST(JsonPieces, CutsAreGuessedAtWhatLooksLikeAComponent)
{
    struct Case {
        const char* what;
        std::string_view text;
        std::size_t from;
        std::size_t expected;
    };
    // Marks the cases without a match. No text here is 99 long, so it cannot be mistaken for an
    // offset; the loop turns it into the size of the text.
    constexpr std::size_t kNone = 99;
    const Case cases[] = {
        {"after a comma", R"([{"refDes":"A"},{"refDes":"B"}])", 2, 16},
        {"blanks around", "[{},\r\n\t{ \"refDes\" :\"A\"}]", 0, 7},
        {"other keys first", R"([{},{"location":[0,0],"pads":[{"a":[]},{}],"refDes":"B"}])", 0, 4},
        {"the component before the place looked from", R"([{},{"location":[0,0],"refDes":"B"}])", 9, 4},
        {"no comma before", R"([{"refDes":"A"}])", 0, kNone},
        {"in a list, not an object", R"([{},[1,"refDes":2]])", 0, kNone},
        {"a string, not a key", R"([{},{"type":"refDes"}])", 0, kNone},
        {"an escaped look-alike", R"(["a,{\"refDes\":1}"])", 0, kNone},
        {"a key that only begins like it", R"([{},{"refDesX":1}])", 0, kNone},
        {"cut short", R"([{},{"refDes")", 0, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t expected = c.expected == kNone ? c.text.size() : c.expected;
        EXPECT_EQ(json::ComponentStartFrom(c.text, c.from), expected);
    }
}

} // namespace
} // namespace tavrel
