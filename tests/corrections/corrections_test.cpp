// Rules files: which rule wins, each foreign table's own rule and meaning, bad
// rows refused with their line, and the corrected angle and offset on both
// sides with the formats' bottom rule after it.

#include "corrections/correction_math.h"
#include "corrections/correction_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

constexpr std::string_view kHeader = "match,pattern,rotation,dx,dy\n";

// The winner for a part as "FILE:LINE", or "" for none.
std::string Winner(const std::vector<RulesText>& files, PartTexts part)
{
    // FromTexts reports failure by a null set and a filled error. The "?" returned then equals no
    // expected winner, so the case fails without the null set being used.
    std::string error;
    const auto set = CorrectionSet::FromTexts(files, error);
    EXPECT_NE(set, nullptr) << error;
    if (set == nullptr) {
        return "?";
    }
    CorrectionMemo memo;
    // Match gives an index into Rules(), or a negative number when no rule fits. The sign has to
    // be tested before the cast to size_t, which would turn -1 into a huge index.
    const int rule = set->Match(part, memo);
    if (rule < 0) {
        return "";
    }
    const CorrectionRule& hit = set->Rules()[static_cast<std::size_t>(rule)];
    // hit.file is an index into FileNames(), where a foreign table stands without its format
    // prefix: "jlckicadtools:j" is reported as "j".
    return set->FileNames()[hit.file] + ":" + std::to_string(hit.line);
}

TEST(CorrectionRules, PrecedenceOverKindsWholenessFilesAndRows)
{
    // One part serves all cases, so a different winner can only come from the rules, their order
    // or their files.
    const PartTexts part{"U1", "LM358", "SOIC-8_3.9x4.9mm", {}};
    struct Case {
        const char* what;
        std::vector<RulesText> files;
        std::string winner;
    };
    const std::string h(kHeader);
    const std::vector<Case> cases = {
        {"designator before value", {{"a", h + "value,LM358,1,,\ndesignator,U,2,,\n"}}, "a:3"},
        {"value before footprint", {{"a", h + "footprint,^SOIC-8_3.9x4.9mm$,1,,\nvalue,358,2,,\n"}}, "a:3"},
        {"designator before footprint", {{"a", h + "footprint,SOIC,1,,\ndesignator,^U1$,2,,\n"}}, "a:3"},
        {"whole before partial", {{"a", h + "footprint,^SOIC,1,,\nfootprint,SOIC-8_.*,2,,\n"}}, "a:3"},
        {"first row among equals", {{"a", h + "footprint,SOIC,1,,\nfootprint,8_3,2,,\n"}}, "a:2"},
        {"later file among equals", {{"a", h + "footprint,SOIC,1,,\n"}, {"b", h + "footprint,3.9,2,,\n"}}, "b:2"},
        {"whole in an earlier file before partial in a later",
         {{"a", h + "footprint,SOIC-8.*,1,,\n"}, {"b", h + "footprint,SOIC,2,,\n"}},
         "a:2"},
        {"a designator rule of an earlier file before a value rule of a later one",
         {{"a", h + "designator,U1,1,,\n"}, {"b", h + "value,^LM358$,2,,\n"}},
         "a:2"},
        {"empty lines skipped, lines counted", {{"a", h + "\n\nfootprint,SOIC,1,,\n"}}, "a:4"},
        {"case-sensitive", {{"a", h + "footprint,soic,1,,\n"}}, ""},
        {"jlckicadtools: last matching row, from the text's start",
         {{"jlckicadtools:j", "Footprint pattern,Correction\n^SOIC,90\nSOIC-8,180\n8_3,270\n"}},
         "j:3"},
        {"fabrication-toolkit: first matching row, anywhere",
         {{"fabrication-toolkit:f", "Regex,Rotation,X,Y\n8_3,90\nSOIC,180\n"}},
         "f:2"},
        {"kikit: first matching row, from the text's start",
         {{"kikit:k", "Footprint,Part,X,Y,Rotation\n8_3,,0,0,90\nSOIC,,0,0,180\nSOIC-8,,0,0,270\n"}},
         "k:3"},
        {"a foreign table's partial winner gives way to a whole own rule in an earlier file",
         {{"a", h + "footprint,^SOIC-8_3.9x4.9mm$,1,,\n"}, {"kikit:k", "SOIC,,0,0,180\n"}},
         "a:2"},
        {"a foreign table's whole winner before an own partial one",
         {{"a", h + "footprint,SOIC,1,,\n"}, {"jlckicadtools:j", "SOIC.*,90\n"}},
         "j:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Winner(c.files, part), c.winner);
    }
}

TEST(CorrectionRules, ForeignTablesKeepTheirOwnMeaning)
{
    std::string error;
    // The order of the files fixes the rule indexes used below: 0 for jlckicadtools, 1 for kikit,
    // 2 for fabrication-toolkit. The heading rows yield no rules, hence three in all.
    const std::vector<RulesText> files = {
        {"jlckicadtools:j.csv", "\"Footprint pattern\",\"Correction\",\"X\",\"Y\"\n^R_,90,0.5,-0.25\n"},
        {"kikit:k.csv", "Footprint,Part,X,Y,Rotation\n^C_,,0.5,0.25,-90\n"},
        {"fabrication-toolkit:f.csv", "Regex,Rotation,dX,dY\nQFN,45.50,,\n"},
    };
    const auto set = CorrectionSet::FromTexts(files, error);
    ASSERT_NE(set, nullptr) << error;
    ASSERT_EQ(set->Rules().size(), 3u);
    const CorrectionRule& jlc = set->Rules()[0];
    EXPECT_TRUE(jlc.boardFrame);
    // Rotations are held in millionths of a degree, so 90 becomes 90000000.
    EXPECT_EQ(jlc.rotationMicro, 90000000);
    // The board frame: neither turned nor mirrored, on either side.
    for (const bool bottom : {false, true}) {
        // The placement stands at 900 tenths, which is 90 degrees. An offset turned with the part
        // would come out as (25000, 50000); the expected (50000, -25000) is the table's (0.5,
        // -0.25) times 100000, unchanged.
        const CorrectedPlacement moved = ApplyCorrection(jlc, {0, 0}, 900, bottom);
        EXPECT_EQ(moved.point.x, 50000);
        EXPECT_EQ(moved.point.y, -25000);
    }
    // kikit's y points down: (0.5, 0.25) is Tavrel's (0.5, -0.25); the report keeps its own numbers.
    const CorrectionRule& kikit = set->Rules()[1];
    EXPECT_FALSE(kikit.boardFrame);
    EXPECT_DOUBLE_EQ(kikit.dy, -0.25);
    // The text keeps the sign found in the table although the number used for the calculation is
    // negated.
    EXPECT_EQ(kikit.dyText, "0.25");
    EXPECT_EQ(kikit.rotationText, "-90");
    // Texts are kept in their shortest form: "45.50" loses its last zero, and the empty dX field
    // reads as "0".
    EXPECT_EQ(set->Rules()[2].rotationText, "45.5");
    EXPECT_EQ(set->Rules()[2].dxText, "0");
}

TEST(CorrectionRules, ABadRowIsRefusedWithItsFileLineAndFault)
{
    const std::string h(kHeader);
    const struct {
        RulesText file;
        std::string error;
    } cases[] = {
        {{"r.csv", h + "footprint,x,0,0,0\npart,x,0,0,0\n"},
         "r.csv:3: unknown match \"part\" (designator, value or footprint expected)"},
        {{"r.csv", h + "footprint,(SOIC,0,0,0\n"}, "r.csv:2: the pattern \"(SOIC\" does not compile: missing ): (SOIC"},
        {{"r.csv", h + "footprint,x,90deg,0,0\n"}, "r.csv:2: rotation \"90deg\" is not a number"},
        {{"r.csv", h + "footprint,x,0,1e3,0\n"}, "r.csv:2: dx \"1e3\" is not a number"},
        {{"r.csv", h + "footprint,x,0,0\n"}, "r.csv:2: 5 fields expected, 4 found"},
        {{"r.csv", "pattern,rotation\n"}, "r.csv:1: the first line must be \"match,pattern,rotation,dx,dy\""},
        {{"r.csv", ""}, "r.csv:1: the first line must be \"match,pattern,rotation,dx,dy\""},
        {{"r.csv", h + "footprint,\"x,0,0,0\n"}, "r.csv:2: a quoted field is not closed"},
        {{"kikit:k.csv", "Footprint,Part,X,Y,Rotation\nx,,0,0,zero\n"}, "k.csv:2: rotation \"zero\" is not a number"},
        {{"jlckicadtools:j.csv", "SOIC\n"}, "j.csv:1: 2 to 4 fields expected, 1 found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.text);
        std::string error;
        // The span passes the one file as a list of length one. The error string is new for each
        // case, so a message left by an earlier case cannot satisfy the comparison.
        EXPECT_EQ(CorrectionSet::FromTexts(std::span(&c.file, 1), error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(CorrectionRules, NumbersInTheirShortestText)
{
    // An empty text counts as zero, and zero has no sign. "-007.250" loses its leading zeros and
    // its last zero and becomes "-7.25".
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"},       {"0", "0"},    {"-0.0", "0"},         {"+2", "2"},
        {"1.50", "1.5"}, {".5", "0.5"}, {"-007.250", "-7.25"}, {"5.", "5"},
    };
    for (const auto& [text, shortest] : cases) {
        // "none" stands in for a refused text, so a refusal shows as a failed comparison and an
        // empty optional is not read.
        EXPECT_EQ(ShortestDecimal(text).value_or("none"), shortest) << text;
    }
    // At least one digit is needed, and exponents, decimal commas, spaces, hexadecimal and a
    // second sign are refused.
    for (const char* bad : {"-", ".", "1e3", "1,5", " 1", "0x10", "--1"}) {
        EXPECT_FALSE(ShortestDecimal(bad).has_value()) << bad;
    }
}

// The corrected placement at x = y = 0 (the angle JLCPCB writes from it: tests/preview).
TEST(CorrectionMath, BothSides)
{
    // theta is the placement's angle and c the correction, both in whole degrees; dx and dy are
    // the rule's offset. thetaMicro and moved are the expected results, in millionths of a degree
    // and in hundred-thousandths of the offset's unit.
    struct Case {
        bool bottom;
        int theta;
        const char* c;
        double dx, dy;
        std::int64_t thetaMicro;
        DbPoint moved;
    };
    // On top the correction is added and the offset is turned by theta alone: (1, 1) at 30 degrees
    // gives x = cos 30 - sin 30 = 0.36603 and y = sin 30 + cos 30 = 1.36603. On the bottom the
    // correction is subtracted, 180 - 10 = 170, and dy is negated before the turn: (1, -1) at 30
    // degrees gives (1.36603, -0.36603). Angles are not wrapped, so 0 - 90 stays -90.
    const Case cases[] = {
        {false, 0, "90", 1, 0, 90000000, {100000, 0}},
        {false, 90, "0", 1, 0, 90000000, {0, 100000}},
        {false, 180, "0", 0.5, 0.25, 180000000, {-50000, -25000}},
        {false, 270, "0", 1, 0, 270000000, {0, -100000}},
        {false, 30, "0", 1, 1, 30000000, {36603, 136603}},
        {true, 0, "90", 1, 0, -90000000, {100000, 0}},
        {true, 90, "0", 0, 1, 90000000, {100000, 0}},
        {true, 180, "10", 1, 0, 170000000, {-100000, 0}},
        {true, 270, "0", 1, 0, 270000000, {0, -100000}},
        {true, 30, "0", 1, 1, 30000000, {136603, -36603}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bottom ? "bottom " : "top ") + std::to_string(c.theta));
        CorrectionRule rule;
        rule.rotationMicro = std::stoll(c.c) * kMicroPerDegree;
        rule.dx = c.dx;
        rule.dy = c.dy;
        // ApplyCorrection takes the placement's angle in tenths of a degree, hence the factor 10,
        // whereas the rule's rotation is in millionths.
        const CorrectedPlacement out = ApplyCorrection(rule, {0, 0}, c.theta * 10, c.bottom);
        EXPECT_EQ(out.angleMicro, c.thetaMicro);
        // The point is compared exactly, so coordinates must be rounded to the nearest unit:
        // 36602.54 has to become 36603, which cutting off the fraction would miss.
        EXPECT_EQ(out.point.x, c.moved.x);
        EXPECT_EQ(out.point.y, c.moved.y);
    }
}

TEST(CorrectionMath, RoundingOfTheWrittenAngles)
{
    // The insertion file's tenths: halves away from zero.
    EXPECT_EQ(TenthsOfMicro(50000), 1);
    // One tenth is 100000 millionths, so -50000 is exactly half and goes to -1, mirroring the
    // positive half.
    EXPECT_EQ(TenthsOfMicro(-50000), -1);
    EXPECT_EQ(TenthsOfMicro(49999), 0);
    // This is 3600 degrees, ten full turns, and the input is too large for 32 bits.
    EXPECT_EQ(TenthsOfMicro(3600000000), 36000); // not brought into a range
}

TEST(CorrectionRules, MatchesAreMemoisedPerValueAndFootprint)
{
    std::string error;
    // The footprint rule has index 0 and the value rule index 1; the numbers expected from Match
    // below are these indexes.
    const RulesText file{"a", std::string(kHeader) + "footprint,^R_,90,,\nvalue,^10k$,180,,\n"};
    const auto set = CorrectionSet::FromTexts(std::span(&file, 1), error);
    ASSERT_NE(set, nullptr) << error;
    CorrectionMemo memo;
    // Both rules fit R1, and the value rule wins by its kind although it stands in the later row.
    EXPECT_EQ(set->Match({"R1", "10k", "R_0402", {}}, memo), 1);
    EXPECT_EQ(set->Match({"R2", "4k7", "R_0402", {}}, memo), 0);
    EXPECT_EQ(set->Match({"R3", "4k7", "C_0402", {}}, memo), -1);
    // The memo is shared by the three calls and grows with distinct texts, not with parts: values
    // 10k and 4k7, footprints R_0402 and C_0402.
    EXPECT_EQ(memo.values.size(), 2u);
    EXPECT_EQ(memo.footprints.size(), 2u);
}

} // namespace
} // namespace tavrel
