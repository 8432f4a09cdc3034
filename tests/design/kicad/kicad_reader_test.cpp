/*
 * Feeds board text to ReadKicadBoard and compares the Design it fills, or the message it refuses
 * with, against values worked out by hand; one test calls kicad::ParseBillionths directly. Board
 * and OneFootprint wrap a fragment in a complete file with a fixed line layout, which the expected
 * error positions count on, and ReadOk reads the texts that must succeed. The version and refusal
 * tests read each text both whole and in pieces, and the outcome must be the same. Expected
 * lengths are database units of 0.00001 mm with y pointing up, opposite to the file's y, and
 * rotations are tenths of a degree.
 */
#include "design/kicad/kicad_reader.h"

#include "design/kicad/kicad_number.h"
#include "design/kicad/kicad_test_records.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using test::ReadFile;

using kicad_test::Describe;
using kicad_test::DescribeItem;
using kicad_test::InPieces;
using kicad_test::OnePiece;

// GoogleTest's fatal ASSERT_ macros need a function returning void, so a refusal here is recorded
// with EXPECT_TRUE and the design is still returned. The test then runs on with whatever the
// design holds, so a caller should ASSERT the size of a list before indexing into it.
Design ReadOk(const std::string& text)
{
    Design design;
    std::string error;
    EXPECT_TRUE(ReadKicadBoard(text, "board.kicad_pcb", design, error)) << error;
    return design;
}

// A KiCad 8 board holding the given top-level lists.
std::string Board(const std::string& body, const std::string& version = "20240108")
{
    return "(kicad_pcb\n\t(version " + version + ")\n\t(generator \"pcbnew\")\n" + body + ")\n";
}

// A pad to place: a footprint without one is no component.
const std::string kOnePad = "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))";

// A board with one footprint "U1" on top at (10, 20) holding the given lists.
std::string OneFootprint(const std::string& children, const std::string& place = "(at 10 20)",
                         const std::string& name = "Lib:Part")
{
    return Board("\t(footprint \"" + name + "\"\n\t\t(layer \"F.Cu\")\n\t\t" + place +
                 "\n\t\t(property \"Reference\" \"U1\")\n" + children + "\n\t)\n");
}

// The records that every version's file of the same two footprints and outline
// must give, worked out from the files:
// Q1 at (110, 105) turned 90 degrees: a local point (lx, ly) lands at
// (110 + ly, 105 - lx) in KiCad's axes, so pad 1 at (-0.9375, -0.95) is at
// (109.05, 105.9375), in database units (10905000, -10593750) with y up. The
// silk arc about (0, 0) from (-1, 0) through the lower left to (0, 1) spans
// (110..111, 105..106), that is y -10600000..-10500000. The circle about
// (1.2, 1.3) of radius 0.1 lands about (111.3, 103.8).
// J1 on the bottom at (130, 110) turned 180: (lx, ly) lands at (130 - lx,
// 110 - ly); pad 2 at (0, -2.54) is at (130, 112.54). The outline arc about
// (140, 103) from (140, 100) to (143, 103) spans x 140..143, y -103..-100 mm.
constexpr const char* kVersionBoardRecords =
    "origin (10000000,-12000000)\n"
    "layer 1 \"TOP\"\n"
    "layer 2 \"BOTTOM\"\n"
    "layer 3 \"BOARD\"\n"
    "layer 6 \"TOP SILK\"\n"
    "layer 7 \"BOT SILK\"\n"
    "layer 10 \"F.Fab\"\n"
    "item 5 layer 3 width 10000 sub 0 (10000000,-10000000) (14000000,-10000000)\n"
    "item 7 layer 3 width 10000 sub 0 (14000000,-10300000) (14300000,-10000000)\n"
    "style 1 \"P:RECT1.475X0.6-T\" [layer 1 kind 2 hole 0 147500x60000]\n"
    "style 2 \"P:RECT1.7X1.7D1-TB\" [layer 1 kind 2 hole 100000 170000x170000]"
    " [layer 2 kind 2 hole 100000 170000x170000]\n"
    "style 3 \"P:OVAL1.7X1.7D1-TB\" [layer 1 kind 1 hole 100000 170000x170000]"
    " [layer 2 kind 1 hole 100000 170000x170000]\n"
    "component \"Q1\" type \"BC847\" pattern \"SOT-23\" at (11000000,-10500000) rotation 900 flipped 0\n"
    "  item 5 layer 6 width 12000 sub 0 (10844000,-10500000) (10844000,-10435000)\n"
    "  item 7 layer 6 width 12000 sub 0 (11000000,-10600000) (11100000,-10500000)\n"
    "  item 7 layer 6 width 12000 sub 0 (11120000,-10390000) (11140000,-10370000)\n"
    "  pad style 1 at (10905000,-10593750) rotation 900 pin 1\n"
    "  pad style 1 at (11095000,-10593750) rotation 900 pin 2\n"
    "  pad style 1 at (11000000,-10406250) rotation 900 pin 3\n"
    "component \"J1\" type \"Conn_01x02\" pattern \"Header_1x02\" at (13000000,-11000000) rotation 1800 flipped 1\n"
    "  item 5 layer 7 width 12000 sub 0 (13133000,-10867000) (12867000,-10867000)\n"
    "  pad style 2 at (13000000,-11000000) rotation 1800 pin 1\n"
    "  pad style 3 at (13000000,-11254000) rotation 1800 pin 2\n";

// One expected text covers all six files, so a format whose spelling is read differently shows up
// as a difference in the records. A change to the board itself has to be made in every file and in
// kVersionBoardRecords together.
TEST(KicadReader, SameBoardInEveryVersionGivesTheSameRecords)
{
    // v4: KiCad 4; v5 also names its copper layers "Top" and "Bottom", as a 5.x
    // board with renamed layers writes them in items and pad lists; v4 and v5
    // write arcs as centre, first point and angle; v6 quotes every string; v7
    // strokes; v8 properties and uuids; v9 renumbered layers and embedded files
    // between bars.
    for (const char* version : {"v4", "v5", "v6", "v7", "v8", "v9"}) {
        SCOPED_TRACE(version);
        const std::string path = std::string(TAVREL_TEST_DATA) + "/kicad_" + version + ".kicad_pcb";
        const std::string text = ReadFile(path);
        // An empty text would be refused further down with a message about an empty file; stopping
        // here names the path instead. Being an ASSERT, it ends the whole test, so later versions
        // are not run after a failure.
        ASSERT_FALSE(text.empty()) << path;
        for (const KicadReadOptions& options : {OnePiece(), InPieces(8, 2)}) {
            // The label takes a piecesFrom of 0 as the mark of the cut-up reading; the other
            // option set is labelled as one piece.
            SCOPED_TRACE(options.piecesFrom == 0 ? "in pieces" : "in one piece");
            Design design;
            // The path argument serves the messages, while Design::path belongs to the caller. A
            // value unlike the path passed in shows below that a successful read leaves it alone.
            design.path = "kept.kicad_pcb";
            std::string error;
            ASSERT_TRUE(ReadKicadBoard(text, path, design, error, options)) << error;
            // Comparing the whole description pins order and numbering as well as values:
            // components and pads in file order, and styles numbered by first use, so the three
            // pads of Q1 share style 1 and J1 brings in styles 2 and 3.
            EXPECT_EQ(Describe(design), kVersionBoardRecords);
            EXPECT_EQ(design.path, "kept.kicad_pcb");
        }
    }
}

// Each message is compared in full, so wording, line and column are all part of what is promised.
// Lines and columns count from 1, and a tab counts as one column.
TEST(KicadReader, RefusedFilesSayWhereAndWhatWasExpected)
{
    // A reader that used one call per open parenthesis would need a million stack frames for this
    // text. After "(unknown ", nine characters long, the parentheses fill columns 10 to 1000009,
    // so the end of the file is reported at column 1000010.
    const std::string deepOpen(1'000'000, '(');
    struct Case {
        const char* name;
        std::string text;
        // The complete error text, starting with the path handed to ReadKicadBoard.
        std::string message;
    };
    // The position is that of the offending token, or the end of the text where something is left
    // open. "(kicad_sch" fails at 1:2, just after the parenthesis, and the blank file at 3:1,
    // after its two line ends. For a value outside 32 bits it is the start of the enclosing list:
    // 21474.83648 mm is 2147483648 units, one more than int32 holds, and the footprint at 4:2 is
    // named.
    const std::vector<Case> cases = {
        {"empty file", "", "board.kicad_pcb:1:1: expected (kicad_pcb ...) but the file is empty"},
        {"blank file", "  \n\t\n", "board.kicad_pcb:3:1: expected (kicad_pcb ...) but the file is empty"},
        {"not a list", "kicad_pcb", "board.kicad_pcb:1:1: expected '(' to begin (kicad_pcb ...)"},
        {"legacy board", "PCBNEW-BOARD Version 1 date 2013-01-01\n",
         "board.kicad_pcb:1:1: expected (kicad_pcb ...): this is a legacy PCBNEW-BOARD file; save it with KiCad 5 "
         "or later"},
        {"schematic", "(kicad_sch (version 20230121))", "board.kicad_pcb:1:2: expected kicad_pcb after the first '('"},
        {"no version", "(kicad_pcb (generator pcbnew))",
         "board.kicad_pcb:1:12: expected (version N) as the first entry of (kicad_pcb"},
        {"version not a number", "(kicad_pcb (version 2024.01))",
         "board.kicad_pcb:1:21: expected a format version number in (version N)"},
        {"format older than KiCad 4", "(kicad_pcb (version 20160101))",
         "board.kicad_pcb:1:21: expected a format version of 3, 4 or a date from 20171130 on (KiCad 4 and later)"},
        {"truncated in a footprint", "(kicad_pcb (version 20240108)\n  (footprint \"R\" (layer \"F.Cu\")\n",
         "board.kicad_pcb:3:1: expected ')' to close (footprint of line 2 column 3 before the end of the file"},
        {"truncated in a skipped list", "(kicad_pcb (version 20240108)\n  (setup (pcbplotparams (a 1)",
         "board.kicad_pcb:2:30: expected ')' to close (pcbplotparams of line 2 column 10 before the end of the "
         "file"},
        {"truncated board", "(kicad_pcb (version 20240108)",
         "board.kicad_pcb:1:30: expected ')' to close (kicad_pcb of line 1 column 1 before the end of the file"},
        {"one ')' too many", "(kicad_pcb (version 20240108)))",
         "board.kicad_pcb:1:31: expected the end of the file after the board's closing ')'"},
        {"string runs past its line", "(kicad_pcb (version 20240108)\n  (footprint \"R1\n))",
         "board.kicad_pcb:2:14: expected a closing '\"' on the line where the string starts"},
        // A text nobody reads is skipped from its key: the same faults as reading its value.
        {"unread text's string runs past its line", OneFootprint("(property \"Footprint\" \"R1\n))"),
         "board.kicad_pcb:8:23: expected a closing '\"' on the line where the string starts"},
        {"unread text's string escapes its line end", OneFootprint("(property \"Footprint\" \"R1\\\n\")"),
         "board.kicad_pcb:8:23: expected a closing '\"' on the line where the string starts"},
        {"truncated in an unread text's string", Board("\t(footprint \"Lib:Part\"\n\t\t(property \"Footprint\" \"R1"),
         "board.kicad_pcb:5:25: expected a closing '\"' on the line where the string starts"},
        {"unread text's list left open", OneFootprint("(fp_text user \"${REFERENCE}\" (at 0 0"),
         "board.kicad_pcb:11:1: expected ')' to close (footprint of line 4 column 2 before the end of the file"},
        // A read text's rest is skipped from after its value: the faults of its tokens.
        {"read text's rest with a string past its line", OneFootprint("(property \"Value\" \"10\" (layer \"F\n))"),
         "board.kicad_pcb:8:31: expected a closing '\"' on the line where the string starts"},
        {"read text's value followed by a string past its line", OneFootprint("(property \"Value\" \"10\" \"x\n\")"),
         "board.kicad_pcb:8:24: expected a closing '\"' on the line where the string starts"},
        {"read text's rest escapes its line end",
         Board("\t(footprint \"Lib:Part\"\n\t\t(property \"Reference\" \"U1\" \"x\\\n\")\n\t)\n"),
         "board.kicad_pcb:5:30: expected a closing '\"' on the line where the string starts"},
        {"read text's list left open", OneFootprint("(property \"Value\" \"10\" (at 0 0"),
         "board.kicad_pcb:11:1: expected ')' to close (footprint of line 4 column 2 before the end of the file"},
        {"truncated in the list after a read text's value",
         "(kicad_pcb\n\t(version 20240108)\n\t(footprint \"Lib:Part\"\n\t\t(property \"Reference\" \"U1\" (at 0 0",
         "board.kicad_pcb:4:37: expected ')' to close (( of line 4 column 30 before the end of the file"},
        {"truncated in a list after the first after a read text's value",
         "(kicad_pcb\n\t(version 20240108)\n\t(footprint \"Lib:Part\"\n\t\t(property \"Reference\" \"U1\" (at 0 0) "
         "(layer",
         "board.kicad_pcb:4:45: expected ')' to close (property of line 4 column 3 before the end of the file"},
        {"truncated in a nested list after a read text's value",
         "(kicad_pcb\n\t(version 20240108)\n\t(footprint \"Lib:Part\"\n\t\t(fp_text value \"10k\"\n\t\t\t(effects "
         "(font",
         "board.kicad_pcb:5:18: expected ')' to close (( of line 5 column 4 before the end of the file"},
        {"list without keyword", "(kicad_pcb (version 20240108) (\"x\"))",
         "board.kicad_pcb:1:32: expected a keyword after '('"},
        {"bad number", OneFootprint("", "(at 1.2.3 4)"), "board.kicad_pcb:6:7: expected a number in (at x y [angle])"},
        {"NaN", OneFootprint("", "(at nan 4)"), "board.kicad_pcb:6:7: expected a number in (at x y [angle])"},
        {"infinity", OneFootprint("", "(at 1 -inf)"), "board.kicad_pcb:6:9: expected a number in (at x y [angle])"},
        {"number far too large", OneFootprint("", "(at 1e12 0)"),
         "board.kicad_pcb:6:7: expected a number below 1e9 in magnitude in (at x y [angle])"},
        {"missing number", OneFootprint("", "(at 1)"), "board.kicad_pcb:6:8: expected a number in (at x y [angle])"},
        {"angle out of range", OneFootprint("", "(at 1 2 1e30)"),
         "board.kicad_pcb:6:11: expected a number below 1e9 in magnitude in (at x y [angle])"},
        {"angle that is a word", OneFootprint("", "(at 1 2 east)"),
         "board.kicad_pcb:6:11: expected a number in (at x y [angle])"},
        {"text that is not UTF-8", OneFootprint("(property \"Value\" \"10\xff\")"),
         "board.kicad_pcb:8:19: expected UTF-8 text in the string"},
        {"escape that makes a text not UTF-8", OneFootprint("(property \"Value\" \"10\\xff\")"),
         "board.kicad_pcb:8:19: expected UTF-8 text in the string"},
        {"place outside int32", OneFootprint("", "(at 21474.83648 0)"),
         "board.kicad_pcb:4:2: expected a value within 32-bit database units (-21474.83648 to 21474.83647 mm)"},
        {"pad outside int32",
         OneFootprint("(pad \"1\" smd rect (at -21474.83649 0) (size 1 1) (layers F.Cu))", "(at 0 0)"),
         "board.kicad_pcb:8:1: expected a value within 32-bit database units (-21474.83648 to 21474.83647 mm)"},
        {"unknown pad type", OneFootprint("(pad \"1\" smt rect (at 0 0) (size 1 1) (layers F.Cu))"),
         "board.kicad_pcb:8:10: expected thru_hole, np_thru_hole, smd or connect as the pad type"},
        {"unknown pad shape", OneFootprint("(pad \"1\" smd hexagon (at 0 0) (size 1 1) (layers F.Cu))"),
         "board.kicad_pcb:8:14: expected circle, rect, oval, trapezoid, roundrect or custom as the pad shape"},
        {"pad without number", OneFootprint("(pad (at 0 0))"), "board.kicad_pcb:8:6: expected a pad number after (pad"},
        {"negative pad size", OneFootprint("(pad \"1\" smd rect (at 0 0) (size -1 1) (layers F.Cu))"),
         "board.kicad_pcb:8:28: expected a pad size of 0 or more"},
        {"arc of neither form", OneFootprint("(fp_arc (start 0 0) (end 1 0) (layer F.SilkS))"),
         "board.kicad_pcb:8:1: expected (mid x y) or (angle degrees) in (fp_arc ...)"},
        {"footprint transform of a later format",
         Board("(footprint \"Lib:Part\" (layer \"F.Cu\")\n  (transform (translate 1 2) (rotate 90)))", "20260206"),
         "board.kicad_pcb:5:3: expected (at x y [angle]) as the footprint's place; (transform ...) of format "
         "20260616 and later is not supported"},
        {"a format newer than the newest known", Board("", "20260616"),
         "board.kicad_pcb:2:11: expected a format version of 20260206 or earlier (the newest this reader knows); "
         "the file has version 20260616, from a newer KiCad"},
        {"Git LFS pointer instead of the board",
         "version https://git-lfs.github.com/spec/v1\noid sha256:4d7a2146\nsize 123456\n",
         "board.kicad_pcb:1:1: expected (kicad_pcb ...): this is a Git LFS pointer, not the board; fetch the file "
         "itself (git lfs pull)"},
        {"a million open parentheses", "(kicad_pcb (version 20240108)\n(unknown " + deepOpen,
         "board.kicad_pcb:2:1000010: expected ')' to close (unknown of line 2 column 1 before the end of the file"},
        {"nesting where a keyword belongs", "(kicad_pcb (version 20240108)\n(setup " + deepOpen,
         "board.kicad_pcb:2:9: expected a keyword after '('"},
    };
    for (const Case& c : cases) {
        // All the cases run in one test, so without the trace a failed comparison would not say
        // which text it came from.
        SCOPED_TRACE(c.name);
        // Cut into pieces, a refused file gives the same message.
        for (const KicadReadOptions& options : {OnePiece(), InPieces(4, 2)}) {
            SCOPED_TRACE(options.piecesFrom == 0 ? "in pieces" : "in one piece");
            // The design is given a path and one empty component before the read. Into a fresh
            // design, a reader that cleared its output before failing would leave no trace; here
            // either check below would notice it.
            Design design;
            design.path = "untouched";
            design.components.push_back({});
            std::string error;
            EXPECT_FALSE(ReadKicadBoard(c.text, "board.kicad_pcb", design, error, options));
            // The same expected message is used for both option sets, so a fault found while
            // reading a piece must be reported at its position in the whole file, not in the
            // piece.
            EXPECT_EQ(error, c.message);
            // A refused file leaves the design as it was.
            EXPECT_EQ(design.path, "untouched");
            // A count of 1 rules out both a cleared list and components added from the part of the
            // file read before the fault. The "truncated in a footprint" case, for example, fails
            // after a footprint has been opened.
            EXPECT_EQ(design.components.size(), 1u);
        }
    }
}

// The counterpart of the million open parentheses in the refusal table: here the nesting is
// balanced, so the file is well formed and has to be accepted.
TEST(KicadReader, DeeplyNestedListsNobodyReadsAreSkipped)
{
    // None of the nested lists has a keyword. That is tolerated inside a list that is skipped
    // whole, whereas the same nesting inside (setup ...) is refused, as the refusal table shows.
    const std::string deep = "(unknown_list " + std::string(1'000'000, '(') + std::string(1'000'000, ')') + ")";
    // The setup list comes after the deep one on purpose: its origin can be found only if the
    // reader stopped skipping at exactly the right closing parenthesis.
    const Design design = ReadOk(Board(deep + "\n" + "(setup (aux_axis_origin 1 -2))\n"));
    EXPECT_EQ(design.origin.x, 100000);
    // The file's y of -2 mm becomes +200000 because y changes sign on the way into the design; x
    // of 1 mm stays positive as 100000.
    EXPECT_EQ(design.origin.y, 200000);
}

// Guards the upper end of the accepted versions. When a newer format is supported, this version,
// the 20260616 refusal case and the version named in its message have to move together.
TEST(KicadReader, NewestKnownFormatIsRead)
{
    // 10.0 writes (net "name") without the number. Later dates are refused
    // (RefusedFilesSayWhereAndWhatWasExpected).
    for (const char* version : {"20260206"}) {
        SCOPED_TRACE(version);
        const Design design =
            ReadOk(Board("(footprint \"Lib:R\" (layer \"F.Cu\") (at 1 2) (property \"Reference\" \"R1\")\n"
                         "  (pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\") (net \"GND\")))",
                         version));
        ASSERT_EQ(design.components.size(), 1u);
        // The net list here holds a name with no number before it. The pad must still be served,
        // so that form must neither raise an error nor cost the pad.
        EXPECT_EQ(design.components[0].pads.size(), 1u);
    }
}

// Uses the x of the auxiliary origin as a probe: it passes through the conversion with no
// footprint offset, rotation or change of sign, so the expected units follow from the decimal text
// alone.
TEST(KicadReader, DecimalTextIsConvertedExactlyWithTiesToEven)
{
    struct Case {
        const char* text;
        // The value in database units after rounding half to even: 0.000015 mm is 1.5 units and
        // gives 2, and 0.000025 mm is 2.5 units and also gives 2. The lowest int32 is written as
        // -2147483647 - 1 because C++ has no negative literals, and 2147483648 alone does not fit
        // a 32-bit int.
        std::int32_t units;
    };
    // A database unit is 0.00001 mm; half a unit is an exact tie in decimal
    // that a binary double would miss.
    const Case cases[] = {
        {"0", 0},
        {"1.5", 150000},
        {"-1.5", -150000},
        {"0.000005", 0},   // tie: to even 0
        {"0.000015", 2},   // tie: to even 2
        {"0.000025", 2},   // tie: to even 2
        {"-0.000015", -2}, // tie, negative
        {"-0.000025", -2},
        {"0.0000050000000001", 1}, // just above the tie, past the ninth decimal
        {"0.0000049999999999", 0}, // just below it
        {"0.00000500000000000000000001", 1},
        {"12.3456789", 1234568},
        {".5", 50000},
        {"5.", 500000},
        {"+2", 200000},
        {"1e3", 100000000},
        {"2.5E-2", 2500},
        {"0.000000000000001e10", 1}, // 0.00001 mm
        {"21474.83647", 2147483647},
        {"-21474.83648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The y is held at 0, so a failure in this list can only come from the x under test.
        const Design design = ReadOk(Board(std::string("(setup (aux_axis_origin ") + c.text + " 0))"));
        EXPECT_EQ(design.origin.x, c.units);
    }
}

// Tests the number parser by itself, since some of these texts could not reach it through a board:
// an empty text or one with a trailing blank would not survive as a single token.
TEST(KicadReader, NumberTextThatIsNotANumber)
{
    // The whole text has to be a decimal number. At least one digit is needed, so "." fails
    // although ".5" and "5." are read in the test above, and an exponent mark needs digits after
    // it, so "1e" and "1e+" fail. Hexadecimal, a decimal comma and the words for NaN and infinity
    // are refused too.
    for (const char* text : {"", "-", ".", "1.2.3", "1e", "1e+", "--1", "0x10", "nan", "inf", "1,5", "1 "}) {
        SCOPED_TRACE(text);
        std::int64_t value = 0;
        // NotANumber and OutOfRange are kept apart because they lead to different advice. The
        // refusal table shows the same split: "nan" is told that a number was expected, 1e12 that
        // it must be below 1e9 in magnitude.
        EXPECT_EQ(kicad::ParseBillionths(text, value), kicad::NumberFault::NotANumber);
    }
    std::int64_t value = 0;
    // The limit itself is excluded: 1000000000 is refused, while 999999999.999999999 is accepted
    // below. In billionths everything under the limit stays below 10^18, well inside int64.
    EXPECT_EQ(kicad::ParseBillionths("1000000000", value), kicad::NumberFault::OutOfRange);
    // The exponent has twelve digits and does not fit 32 bits, so it must not wrap around while it
    // is being read; a wrapped exponent could turn this into an ordinary number.
    EXPECT_EQ(kicad::ParseBillionths("1e999999999999", value), kicad::NumberFault::OutOfRange);
    // A tiny value is no fault, unlike a huge one. Rounding to odd lets a later rounding still see
    // that something was cut off: 5000.0000001 billionths becomes 5001, which lies above the exact
    // half unit of 5000, where plain truncation would give a false tie.
    EXPECT_EQ(kicad::ParseBillionths("1e-999999999999", value), kicad::NumberFault::None);
    EXPECT_EQ(value, 1); // a nonzero value far below a billionth rounds to odd
    EXPECT_EQ(kicad::ParseBillionths("999999999.999999999", value), kicad::NumberFault::None);
    // The largest magnitude that nine decimals allow, held to the last digit. A double carries
    // about 16 significant digits and could not hold these 18.
    EXPECT_EQ(value, 999'999'999'999'999'999);
}

TEST(KicadReader, ListsThatRepeatTheLastOneReadGiveWhatItGave)
{
    // A pad's layers, size and ratio and a drawing's stroke and layer that
    // repeat the bytes of the last such list are taken over from it. The board
    // must read as the same board with no repeat: a blank before the ')' of
    // every other list breaks each one without changing what it says.
    const auto board = [](bool broken) {
        std::string pads;
        std::string lines;
        // Only odd indexes get the blank. Of two neighbours one index is always odd, so in the
        // broken board no list has the same bytes as the one before it, even where both say the
        // same thing.
        const auto end = [&](int i) { return broken && i % 2 == 1 ? " )" : ")"; };
        // Covers a plain repeat, a list that begins with the same bytes but goes on longer, one
        // with no copper at all, a change of side and a wildcard. Taking over a previous result on
        // a partial match would give one of these the wrong layers.
        const char* layers[] = {"\"F.Cu\" \"F.Paste\"",
                                "\"F.Cu\" \"F.Paste\"",
                                "\"F.Cu\" \"F.Paste\" \"F.Mask\"",
                                "\"F.Paste\"",
                                "\"B.Cu\"",
                                "\"B.Cu\"",
                                "\"*.Cu\""};
        // The fourth size, "1 0.55", begins with all the characters of "1 0.5" before it, so a
        // comparison that stopped at the shorter text would take it for a repeat.
        const char* sizes[] = {"1 0.5", "1 0.5", "1 0.5", "1 0.55", "0.8 0.8", "0.8 0.8", "0.8 0.8"};
        // A pad's type and shape after its number repeat too (two blanks
        // before the number break that).
        const char* kinds[] = {"smd roundrect",       "smd roundrect", "smd rect",         "smd rect",
                               "thru_hole roundrect", "smd roundrect", "np_thru_hole oval"};
        for (int i = 0; i < 7; ++i) {
            const std::string n = std::to_string(i + 1);
            // Pad i sits at x = i + 1 in a footprint at (10, 20), so the second pad lands at (12,
            // 20) mm, which is (1200000,-2000000). It differs from the first only in number and
            // place, so it must share style 1, and the search further down looks for exactly that
            // record.
            pads += std::string("\t\t(pad ") + (broken && i % 2 == 1 ? " " : "") + "\"" + n + "\" " + kinds[i] +
                    "\n\t\t\t(at " + n + " 0)\n\t\t\t(size " + sizes[i] + end(i) + "\n\t\t\t(layers " + layers[i] +
                    end(i) + "\n\t\t\t(roundrect_rratio " + (i < 3 ? "0.25" : "0.5") + end(i) + "\n\t\t)\n";
        }
        // The last six come in pairs of the same length that differ only in
        // their first sixteen bytes, only past them, or in their last.
        const char* strokes[] = {
            "(width 0.12) (type solid)",          "(width 0.12) (type solid)",         "(type solid)",
            "(width 0.2) (type solid)",           "(width 0.2) (width 0.3)",           "(width 0.25) (type solid)",
            "(width 0.26) (type solid)",          "(type solid) (width 0.25)",         "(type solid) (width 0.26)",
            "(type solid)\n\t\t\t\t(width 0.26)", "(type solid)\n\t\t\t\t(width 0.27)"};
        // The layer changes at other indexes than the stroke does, so a repeated stroke also meets
        // a new layer and a repeated layer a new stroke. The two must be taken over independently
        // of each other.
        const char* lineLayers[] = {"\"F.SilkS\"", "\"F.SilkS\"", "\"F.SilkS\"", "\"F.Fab\"",
                                    "\"B.SilkS\"", "\"F.SilkS\"", "\"F.SilkS\"", "\"F.SilkS\"",
                                    "\"F.SilkS\"", "\"F.SilkS\"", "\"F.SilkS\""};
        for (int i = 0; i < 11; ++i) {
            const std::string y = std::to_string(i);
            // Each line has its own y, so a width or layer carried over to the wrong line changes
            // that line's record and cannot be hidden by another that looks alike.
            lines += "\t\t(fp_line\n\t\t\t(start 0 " + y + ")\n\t\t\t(end 1 " + y + ")\n\t\t\t(stroke " + strokes[i] +
                     end(i) + "\n\t\t\t(layer " + lineLayers[i] + end(i) + "\n\t\t)\n";
        }
        return OneFootprint(lines + pads);
    };
    const std::string records = Describe(ReadOk(board(false)));
    // Apart from the added blanks the two boards say the same, so any difference in the records
    // comes from how repeated bytes were handled.
    EXPECT_EQ(records, Describe(ReadOk(board(true))));
    // Repeats were there to be taken: pads 1 and 2 and the first two lines are
    // alike, pad 4 (paste only) and the fab line are not served.
    EXPECT_NE(records.find("pad style 1 at (1200000,-2000000)"), std::string::npos) << records;

    // A second layer table that names a layer the first did not: the same
    // bytes after it name copper they did not name before.
    const std::string renamed = "(kicad_pcb (version 4) (host pcbnew 4.0.7)\n"
                                "  (layers (0 F.Cu signal) (31 B.Cu signal))\n"
                                "  (module A (layer F.Cu) (at 1 1) (fp_text reference U1 (at 0 0))\n"
                                "    (pad 1 smd rect (at 0 0) (size 1 1) (layers Back F.Cu))\n"
                                "    (pad 2 smd rect (at 1 0) (size 1 1) (layers Back)))\n"
                                "  (layers (31 Back signal))\n"
                                "  (module B (layer F.Cu) (at 2 2) (fp_text reference U2 (at 0 0))\n"
                                "    (pad 1 smd rect (at 0 0) (size 1 1) (layers Back)))\n"
                                ")\n";
    // The bytes "(layers Back)" occur in both modules, with the second layer table between them.
    // An answer remembered from the first module, "no copper", would be wrong in the second, so
    // whatever is remembered about layer names must end when a layer table is read.
    const Design design = ReadOk(renamed);
    // Module A stays a component because its first pad also names F.Cu. The name Back in that list
    // is unknown at that point and does no harm.
    ASSERT_EQ(design.components.size(), 2u);
    EXPECT_EQ(design.components[0].pads.size(), 1u) << Describe(design); // "Back" was no layer yet
    ASSERT_EQ(design.components[1].pads.size(), 1u) << Describe(design); // now it is B.Cu
}

// The angle goes through the text of a footprint's place. kOnePad is needed because a footprint
// without a pad would not be a component, and there would be no rotation to look at.
TEST(KicadReader, RotationInTenthsNormalised)
{
    struct Case {
        const char* angle;
        // The result lies in 0 to 3599. Half a tenth goes to the even neighbour, so 0.05 gives 0
        // and 0.15 gives 2.
        std::int32_t tenths;
    };
    // Both whole turns and rounding at the seam are covered: -90 becomes 270 degrees, and -720
    // becomes 0. 359.96 degrees is 3599.6 tenths, which rounds to 3600 and must then wrap to 0, so
    // the range has to hold after rounding, not just before it.
    const Case cases[] = {
        {"0", 0},    {"90", 900},  {"-90", 2700}, {"180", 1800},  {"-180", 1800},      {"270", 2700},
        {"360", 0},  {"450", 900}, {"-720", 0},   {"45", 450},    {"89.9999999", 900}, {"0.05", 0},
        {"0.15", 2}, {"-0.05", 0}, {"359.96", 0}, {"12.34", 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const Design design = ReadOk(OneFootprint(kOnePad, std::string("(at 10 20 ") + c.angle + ")"));
        ASSERT_EQ(design.components.size(), 1u);
        EXPECT_EQ(design.components[0].rotation, c.tenths);
    }
}

// Pin numbers are integers while KiCad's pad numbers are text, so this test fixes the mapping:
// digits alone give their value, and other text gives 0, apart from the ball grid rule for A1.
TEST(KicadReader, PadNumbersBecomePinNumbers)
{
    struct Case {
        const char* name;
        // The pad numbers of one footprint in file order. They are tested as a group because the
        // pin for A1 depends on its neighbours: it is 1 beside A2 and B1, but 0 as soon as a pad
        // numbered 1 exists.
        std::vector<std::string> numbers;
        std::vector<std::int32_t> pins;
    };
    // The escape case is written with doubled backslashes, so the file itself holds the escapes.
    // \x31 is the character 1; \0612 is the octal escape 061, again 1, followed by a plain 2,
    // giving 12; \x41\x31 spells A1, which is pin 0 here because the first pad is already 1.
    const std::vector<Case> cases = {
        {"digits", {"1", "2", "10"}, {1, 2, 10}},
        {"leading zeros", {"01", "002"}, {1, 2}},
        {"names are pin 0", {"MP", "", "~", "1A", "1.1", "-1", "+1"}, {0, 0, 0, 0, 0, 0, 0}},
        {"too large for int32", {"2147483647", "2147483648"}, {2147483647, 0}},
        {"A1 is pin 1 of a ball grid", {"A1", "A2", "B1"}, {1, 0, 0}},
        {"lower-case a1", {"a1", "b1"}, {1, 0}},
        {"A1 is not pin 1 beside a pad 1", {"A1", "1"}, {0, 1}},
        {"several pads 1", {"1", "1", "2"}, {1, 1, 2}},
        {"escapes decoded", {"\\x31", "\\0612", "\\x41\\x31"}, {1, 12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pads;
        for (const std::string& number : c.numbers) {
            // The pads lie on top of each other and look alike on purpose; the number is the one
            // thing that differs, and pads at the same place must not be merged.
            pads += "(pad \"" + number + "\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))\n";
        }
        const Design design = ReadOk(OneFootprint(pads));
        ASSERT_EQ(design.components.size(), 1u);
        std::vector<std::int32_t> pins;
        for (const DesignPad& pad : design.components[0].pads) {
            pins.push_back(pad.pinNumber);
        }
        // Comparing the whole vectors also checks the count and order, so a pad dropped for its
        // odd number would be seen, not just a wrong pin.
        EXPECT_EQ(pins, c.pins);
    }
    // Decoded numbers are kept apart from the text: many of them, each its own.
    {
        // A decoded number cannot point into the file text, because the file holds the escape and
        // not the result. If the decoded texts shared one buffer, or that buffer moved as it grew,
        // earlier pads would end up with a later number or a stale one; forty of them give that a
        // chance to show.
        std::string pads;
        std::vector<std::int32_t> wanted;
        for (int i = 1; i <= 40; ++i) {
            // The escape takes two hex digits, and the digits after it are plain text. For i = 12
            // the file holds \x3212, which is the character 2 followed by 12, so pin 212 is
            // wanted. For i = 10 it is 010, which gives 10, as std::stoi reads decimal by default.
            pads += "(pad \"\\x3" + std::to_string(i % 10) + std::to_string(i) +
                    "\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))\n";
            wanted.push_back(std::stoi(std::to_string(i % 10) + std::to_string(i)));
        }
        const Design design = ReadOk(OneFootprint(pads));
        ASSERT_EQ(design.components.size(), 1u);
        std::vector<std::int32_t> pins;
        for (const DesignPad& pad : design.components[0].pads) {
            pins.push_back(pad.pinNumber);
        }
        EXPECT_EQ(pins, wanted);
    }
    // A 5.x pad number is a bare atom, and a number atom stays text.
    const Design legacy = ReadOk(Board(
        "(module Lib:X (layer F.Cu) (at 0 0) (fp_text reference X1 (at 0 0) (layer F.SilkS))\n"
        "  (pad 007 smd rect (at 0 0) (size 1 1) (layers F.Cu)) (pad \"\" smd rect (at 0 0) (size 1 1) (layers F.Cu)))",
        "20171130"));
    ASSERT_EQ(legacy.components.size(), 1u);
    ASSERT_EQ(legacy.components[0].pads.size(), 2u);
    // The bare atom 007 must reach the pin rule as text, like a quoted number does; its leading
    // zeros are dropped and the pin is 7.
    EXPECT_EQ(legacy.components[0].pads[0].pinNumber, 7);
    EXPECT_EQ(legacy.components[0].pads[1].pinNumber, 0);
}

// A footprint kept out of placement is not simply dropped: it is listed in leftOut with its
// reference and the reason, so every case expects the footprint in exactly one of the two lists.
TEST(KicadReader, FootprintsLeftOutOfPositionFilesAreNotComponents)
{
    struct Case {
        const char* name;
        const char* version;
        const char* lists;
        // True when the footprint must become a component, false when it must be left out.
        bool served;
    };
    // What counts is the position file, not the bill of materials or the schematic, so
    // exclude_from_bom and board_only remain components. Do not populate can be written as an
    // attribute or as its own list, and in the second form the value matters: (dnp no) leaves the
    // part in.
    const Case cases[] = {
        {"smd", "20240108", "(attr smd)", true},
        {"through-hole", "20240108", "(attr through_hole)", true},
        {"board only", "20240108", "(attr smd board_only)", true},
        {"excluded from the bill of materials only", "20240108", "(attr smd exclude_from_bom)", true},
        {"excluded from position files", "20240108", "(attr smd exclude_from_pos_files)", false},
        {"do not populate", "20240108", "(attr smd dnp)", false},
        {"do not populate as a flag", "20260206", "(dnp yes)", false},
        {"do not populate flag off", "20260206", "(dnp no)", true},
        {"legacy virtual", "20171130", "(attr virtual)", false},
        {"no attribute (5.x through-hole)", "20171130", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The footprint has a pad in every case, so when it is left out the attribute is the cause
        // and not a lack of pads. The Edge.Cuts line is there for the last check of the loop.
        const Design design = ReadOk(Board(
            std::string("(footprint \"Lib:P\" (layer \"F.Cu\") (at 0 0) (property \"Reference\" \"P1\") ") + c.lists +
                "\n  (fp_line (start 0 0) (end 5 0) (layer \"Edge.Cuts\") (stroke (width 0.1) (type solid)))\n  " +
                kOnePad + ")",
            c.version));
        EXPECT_EQ(design.components.size(), c.served ? 1u : 0u);
        // An ASSERT because the entry is indexed just below; with an EXPECT an empty list would be
        // read out of bounds.
        ASSERT_EQ(design.leftOut.size(), c.served ? 0u : 1u);
        if (!c.served) {
            EXPECT_EQ(design.leftOut[0].refDes, "P1");
            EXPECT_EQ(design.leftOut[0].reason, LeftOutReason::NotForPlacement);
        }
        // Outline shapes inside a footprint belong to the board either way.
        EXPECT_EQ(design.items.size(), 1u);
    }
}

// References are not treated as keys. Two parts called POLY are both kept, as are one with an
// empty reference and one with no Reference property at all, so code that looks up a component by
// reference must expect duplicates and empty names.
TEST(KicadReader, DuplicateAndEmptyReferencesAreKeptInFileOrder)
{
    const Design design =
        ReadOk(Board("(footprint \"L:A\" (layer \"F.Cu\") (at 1 0) (property \"Reference\" \"POLY\") " + kOnePad +
                     ")\n" + "(footprint \"L:B\" (layer \"F.Cu\") (at 2 0) (property \"Reference\" \"POLY\") " +
                     kOnePad + ")\n" + "(footprint \"L:C\" (layer \"F.Cu\") (at 3 0) (property \"Reference\" \"\") " +
                     kOnePad + ")\n" + "(footprint \"L:D\" (layer \"F.Cu\") (at 4 0) " + kOnePad + ")\n"));
    ASSERT_EQ(design.components.size(), 4u);
    EXPECT_EQ(design.components[0].refDes, "POLY");
    EXPECT_EQ(design.components[1].refDes, "POLY");
    // The x of 2 mm identifies this as the second POLY in the file, showing that the two were
    // neither merged nor swapped.
    EXPECT_EQ(design.components[1].location.x, 200000);
    EXPECT_EQ(design.components[2].refDes, "");
    EXPECT_EQ(design.components[3].refDes, "");
    // The pattern is the part of the footprint's name after the colon, so "L:D" gives "D". It also
    // identifies the fourth footprint, which has no reference to tell it by.
    EXPECT_EQ(design.components[3].pattern, "D");
}

// Each case reads one pad and writes its style out as text: the name, then one bracket per shape.
// Layer 1 is the top and 2 the bottom; kinds 0, 1, 2 and 3 appear here for circle, oval, rectangle
// and rounded rectangle.
TEST(KicadReader, PadShapesAndSides)
{
    struct Case {
        const char* name;
        const char* pad;
        const char* style; // the one style's description, or "" for no pad served
    };
    // The name is built from the shape as served, not as written: a ratio of 0 makes a RECT, 0.5
    // an OVAL, and a chamfer falls back to RECT. A hole adds D and its diameter, with the first
    // size used for a slot, as in 0.6 by 1.4 giving D0.6. An undrilled through-hole pad gets a
    // hole of 1 unit, which keeps it apart from surface pads, whose hole is 0.
    const Case cases[] = {
        {"top smd rect", "(pad \"1\" smd rect (at 0 0) (size 1.2 0.8) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))",
         "P:RECT1.2X0.8-T [layer 1 kind 2 hole 0 120000x80000]"},
        {"bottom smd pad has no top shape",
         "(pad \"1\" smd rect (at 0 0) (size 1.2 0.8) (layers \"B.Cu\" \"B.Paste\" \"B.Mask\"))",
         "P:RECT1.2X0.8-B [layer 2 kind 2 hole 0 120000x80000]"},
        {"circle takes its first size",
         "(pad \"1\" thru_hole circle (at 0 0) (size 1.6 1.5) (drill 0.8) (layers *.Cu *.Mask))",
         "P:CIRCLE1.6D0.8-TB [layer 1 kind 0 hole 80000 160000x160000] [layer 2 kind 0 hole 80000 160000x160000]"},
        {"oval with slot", "(pad \"1\" thru_hole oval (at 0 0) (size 1.2 2) (drill oval 0.6 1.4) (layers \"F&B.Cu\"))",
         "P:OVAL1.2X2D0.6-TB [layer 1 kind 1 hole 60000 120000x200000] [layer 2 kind 1 hole 60000 120000x200000]"},
        {"roundrect", "(pad \"1\" smd roundrect (at 0 0) (size 1 0.6) (layers \"F.Cu\") (roundrect_rratio 0.25))",
         "P:RRECT1X0.6-T [layer 1 kind 3 hole 0 100000x60000]"},
        {"roundrect without rounding",
         "(pad \"1\" smd roundrect (at 0 0) (size 1 0.6) (layers \"F.Cu\") (roundrect_rratio 0))",
         "P:RECT1X0.6-T [layer 1 kind 2 hole 0 100000x60000]"},
        {"roundrect fully rounded",
         "(pad \"1\" smd roundrect (at 0 0) (size 1 0.6) (layers \"F.Cu\") (roundrect_rratio 0.5))",
         "P:OVAL1X0.6-T [layer 1 kind 1 hole 0 100000x60000]"},
        {"chamfered",
         "(pad \"1\" smd roundrect (at 0 0) (size 1 0.6) (layers \"F.Cu\") (roundrect_rratio 0.25) "
         "(chamfer_ratio 0.2) (chamfer top_left))",
         "P:RECT1X0.6-T [layer 1 kind 2 hole 0 100000x60000]"},
        {"trapezoid encloses its delta",
         "(pad \"1\" smd trapezoid (at 0 0) (size 1 0.6) (rect_delta 0.2 0) (layers \"F.Cu\"))",
         "P:RECT1X0.8-T [layer 1 kind 2 hole 0 100000x80000]"},
        {"custom covers anchor and primitives",
         "(pad \"1\" smd custom (at 0 0) (size 0.5 0.5) (layers \"F.Cu\") (options (clearance outline) (anchor rect))"
         " (primitives (gr_poly (pts (xy -0.25 -0.25) (xy 1.5 -0.25) (xy 1.5 0.4)) (width 0.1) (fill yes))))",
         // The box of all copper: the anchor (-0.25..0.25 both ways) and the
         // triangle with half its line width (x -0.3..1.55, y -0.3..0.45).
         "P:RECT1.85X0.75-T [layer 1 kind 2 hole 0 185000x75000]"},
        {"connect pad has no hole", "(pad \"1\" connect rect (at 0 0) (size 1 2) (layers \"F.Cu\" \"F.Mask\"))",
         "P:RECT1X2-T [layer 1 kind 2 hole 0 100000x200000]"},
        {"through-hole pad without drill is still drilled",
         "(pad \"1\" thru_hole circle (at 0 0) (size 1.6 1.6) (layers *.Cu))",
         "P:CIRCLE1.6D0.00001-TB [layer 1 kind 0 hole 1 160000x160000] [layer 2 kind 0 hole 1 160000x160000]"},
        {"non-plated hole is no pad",
         "(pad \"\" np_thru_hole circle (at 0 0) (size 3.2 3.2) (drill 3.2) (layers *.Mask))", ""},
        {"smd drill is dropped", "(pad \"1\" smd rect (at 0 0) (size 1 1) (drill 0.5) (layers \"F.Cu\"))",
         "P:RECT1X1-T [layer 1 kind 2 hole 0 100000x100000]"},
        {"paste aperture is no pad", "(pad \"\" smd rect (at 0 0) (size 1 1) (layers \"F.Paste\"))", ""},
        {"inner copper only", "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"In1.Cu\"))", "P:RECT1X1-B"},
        {"fiducial by pad property",
         "(pad \"\" smd circle (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Mask\") "
         "(property pad_prop_fiducial_glob))",
         "P:FIDUCIAL [layer 1 kind 0 hole 0 100000x100000]"},
        {"pad stack gives the back its own copper",
         "(pad \"1\" thru_hole rect (at 0 0) (size 2 2) (drill 1) (layers \"*.Cu\") (padstack (mode front_inner_back)"
         " (layer \"Inner\" (shape circle) (size 1.5 1.5)) (layer \"B.Cu\" (shape circle) (size 1.8 1.8))))",
         "P:RECT2X2D1-T/CIRCLE1.8D1-B [layer 1 kind 2 hole 100000 200000x200000] "
         "[layer 2 kind 0 hole 100000 180000x180000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Design design = ReadOk(OneFootprint(c.pad));
        const std::string wanted = c.style;
        if (wanted.empty()) {
            // Nothing left to place: the footprint is no component either.
            EXPECT_TRUE(design.components.empty());
            // The footprint still leaves a trace among those left out, even though its only pad
            // gave neither a component nor a style.
            EXPECT_EQ(design.leftOut.size(), 1u);
            EXPECT_TRUE(design.padStyles.empty());
            continue;
        }
        ASSERT_EQ(design.components.size(), 1u);
        // The wanted text selects this branch, where the checks are that one pad and one style
        // exist and that the style has no shapes.
        if (wanted == "P:RECT1X1-B") {
            // Copper on an inner layer only: a pad with no shape on either side,
            // served so that it counts as a surface pad at its place.
            ASSERT_EQ(design.components[0].pads.size(), 1u);
            ASSERT_EQ(design.padStyles.size(), 1u);
            EXPECT_TRUE(design.padStyles[0].shapes.empty());
            continue;
        }
        // Exactly one style, even for a pad with copper on both sides: the two sides are shapes of
        // the same style, not styles of their own.
        ASSERT_EQ(design.padStyles.size(), 1u);
        std::string text = design.padStyles[0].name;
        for (const DesignPadShape& s : design.padStyles[0].shapes) {
            text += " [layer " + std::to_string(s.layer) + " kind " + std::to_string(s.shapeKind) + " hole " +
                    std::to_string(s.holeSize) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "]";
        }
        EXPECT_EQ(text, wanted);
    }
}

TEST(KicadReader, PadsTakeTheStyleTheyWouldMakeAlone)
{
    // Each pad differs from the one before in one thing a style is made
    // from (or in none: pad 2). A pad takes over the style of the pad before
    // it only when it would make the same: read one after another, in both
    // orders, each pad has the style it has in a footprint of its own.
    const std::vector<std::string> pads = {
        "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))",
        "(pad \"2\" smd rect (at 1 0) (size 1 1) (layers \"F.Cu\"))",
        "(pad \"3\" smd rect (at 0 0) (size 1 1.2) (layers \"F.Cu\"))",
        "(pad \"4\" smd roundrect (at 0 0) (size 1 1.2) (layers \"F.Cu\") (roundrect_rratio 0.25))",
        "(pad \"5\" smd roundrect (at 0 0) (size 1 1.2) (layers \"F.Cu\") (roundrect_rratio 0.5))",
        "(pad \"6\" smd roundrect (at 0 0) (size 1 1.2) (layers \"F.Cu\") (roundrect_rratio 0.5) (chamfer_ratio 0.2) "
        "(chamfer top_left))",
        "(pad \"7\" smd roundrect (at 0 0) (size 1 1.2) (layers \"B.Cu\") (roundrect_rratio 0.5))",
        "(pad \"8\" smd roundrect (at 0 0) (size 1 1.2) (layers \"F.Cu\" \"B.Cu\") (roundrect_rratio 0.5))",
        "(pad \"9\" smd roundrect (at 0 0) (size 1 1.2) (layers \"F.Cu\" \"B.Cu\") (roundrect_rratio 0.5) "
        "(property pad_prop_fiducial_glob))",
        "(pad \"10\" smd rect (at 0 0) (size 1 1) (drill (offset 0.1 0)) (layers \"F.Cu\"))",
        "(pad \"11\" smd trapezoid (at 0 0) (size 1 1) (drill (offset 0.1 0)) (layers \"F.Cu\"))",
        "(pad \"12\" smd trapezoid (at 0 0) (size 1 1) (rect_delta 0.2 0) (layers \"F.Cu\"))",
        "(pad \"13\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers \"*.Cu\"))",
        "(pad \"14\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.9) (layers \"*.Cu\"))",
        "(pad \"15\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.9 (offset 0.2 0)) (layers \"*.Cu\"))",
        "(pad \"16\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill oval 0.9 1.2 (offset 0.2 0)) (layers \"*.Cu\"))",
        "(pad \"17\" smd custom (at 0 0) (size 0.5 0.5) (layers \"F.Cu\") (primitives (gr_poly (pts (xy -0.25 -0.25) "
        "(xy 1.5 -0.25) (xy 1.5 0.4)) (width 0.1))))",
        "(pad \"18\" smd custom (at 0 0) (size 0.5 0.5) (layers \"F.Cu\") (primitives (gr_poly (pts (xy -0.25 -0.25) "
        "(xy 1.6 -0.25) (xy 1.5 0.4)) (width 0.1))))",
        "(pad \"19\" thru_hole rect (at 0 0) (size 2 2) (drill 1) (layers \"*.Cu\") (padstack (mode front_inner_back) "
        "(layer \"B.Cu\" (shape circle) (size 1.8 1.8))))",
        "(pad \"20\" thru_hole rect (at 0 0) (size 2 2) (drill 1) (layers \"*.Cu\") (padstack (mode front_inner_back) "
        "(layer \"B.Cu\" (shape circle) (size 1.9 1.9))))",
        "(pad \"21\" thru_hole rect (at 0 0) (size 2 2) (drill 1) (layers \"*.Cu\"))",
    };
    // The style of each served pad of the one component, as text.
    const auto styles = [](const Design& design) {
        // Styles are compared as text and not by number, because numbers follow the order of first
        // use and change when the pads are read in another order.
        std::vector<std::string> out;
        for (const DesignPad& pad : design.components.at(0).pads) {
            // padStyle counts from 1 while the vector counts from 0, hence the subtraction. A
            // padStyle of 0 would become a huge index after the cast; at() then throws, and
            // GoogleTest reports the failure instead of the test reading outside the vector.
            const DesignPadStyle& style = design.padStyles.at(static_cast<std::size_t>(pad.padStyle - 1));
            std::string text = style.name;
            for (const DesignPadShape& s : style.shapes) {
                text += " [layer " + std::to_string(s.layer) + " kind " + std::to_string(s.shapeKind) + " hole " +
                        std::to_string(s.holeSize) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                        "]";
            }
            out.push_back(text);
        }
        return out;
    };
    std::vector<std::string> alone;
    for (const std::string& pad : pads) {
        // With one pad in the file there is no earlier pad to take a style from, so this result is
        // the reference for the combined reads.
        const std::vector<std::string> one = styles(ReadOk(OneFootprint("\t\t" + pad)));
        // Each entry must yield one served pad. If one gave none, the lists would no longer line
        // up, and the comparisons below would blame the wrong pads.
        ASSERT_EQ(one.size(), 1u) << pad;
        alone.push_back(one[0]);
    }
    // Both directions matter because a difference may be missed one way only: going from a pad
    // without a drill offset to one with it is another check than going back, where the offset
    // must be noticed by its absence.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "last pad first" : "first pad first");
        std::vector<std::string> order = pads;
        std::vector<std::string> wanted = alone;
        if (reversed) {
            // The pads and their wanted styles are reversed together, so index i still speaks of
            // the same pad in both.
            std::reverse(order.begin(), order.end());
            std::reverse(wanted.begin(), wanted.end());
        }
        std::string children;
        for (const std::string& pad : order) {
            children += "\t\t" + pad + "\n";
        }
        // The vectors must match in length too, so every pad has to be served next to the others
        // just as it was alone.
        EXPECT_EQ(styles(ReadOk(OneFootprint(children))), wanted);
    }
}

TEST(KicadReader, FiducialFootprintsByName)
{
    // KiCad's own fiducial footprints do not mark their pad; their name does.
    const Design design = ReadOk(OneFootprint("(pad \"\" smd circle (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Mask\"))",
                                              "(at 0 0)", "Fiducial:Fiducial_1mm_Mask2mm"));
    // The pad carries no fiducial property, unlike the one in PadShapesAndSides, so the
    // footprint's name is all there is to go by. Its empty pad number does not stop it from being
    // served either.
    ASSERT_EQ(design.padStyles.size(), 1u);
    // The same name that the pad property leads to, so both ways of marking a fiducial end in one
    // style name.
    EXPECT_EQ(design.padStyles[0].name, "P:FIDUCIAL");
}

TEST(KicadReader, PadPlaceInTheFootprint)
{
    // Footprint at (10, 20) turned 90; a pad at local (1, 0) turned 90
    // (absolute) whose copper sits 0.5 along the pad's own x from the hole.
    // A drilled pad is served at its hole: (10 + 0, 20 - 1) = (10, 19),
    // database (1000000, -1900000). (Its copper centre, 0.5 further, is
    // covered by its shape: DrilledPadsAreServedAtTheirHoles.)
    const Design design = ReadOk(
        OneFootprint("(pad \"1\" thru_hole rect (at 1 0 90) (size 2 1) (drill 0.8 (offset 0.5 0)) (layers \"*.Cu\"))",
                     "(at 10 20 90)"));
    ASSERT_EQ(design.components.size(), 1u);
    ASSERT_EQ(design.components[0].pads.size(), 1u);
    const DesignPad& pad = design.components[0].pads[0];
    // With the offset wrongly applied, the pad would be placed half a millimetre away from its
    // hole, at the centre of the copper.
    EXPECT_EQ(pad.location.x, 1000000);
    EXPECT_EQ(pad.location.y, -1900000);
    // The angle in the pad's place already includes the footprint's turn. Adding the footprint's
    // 90 degrees again would give 1800.
    EXPECT_EQ(pad.rotation, 900);

    // At 45 degrees: local (1, 0) lands at (10 + cos 45, 20 - sin 45).
    const Design turned =
        ReadOk(OneFootprint("(pad \"1\" smd rect (at 1 0 45) (size 1 1) (layers \"F.Cu\"))", "(at 10 20 45)"));
    const DesignPad& p = turned.components[0].pads[0];
    // In units the exact x is 1070710.678, which rounds up to 1070711; y is -1929289.322 and
    // rounds to -1929289. An angle off the axes shows a wrong direction of turn, or a sine and
    // cosine exchanged, that a right angle could partly hide.
    EXPECT_EQ(p.location.x, 1070711);  // 10.70710678 mm
    EXPECT_EQ(p.location.y, -1929289); // -(20 - 0.70710678) mm
    EXPECT_EQ(p.rotation, 450);
}

// Shapes are reduced to three item types: 5 is a line from point to point, 7 an arc or curve given
// by the box around it, and 8 a rectangle given by two corners. For types 7 and 8 the smaller x
// and y come first, while a line keeps the direction in which it was drawn.
TEST(KicadReader, DrawnShapesBecomeItems)
{
    struct Case {
        const char* name;
        // The footprint's place, which moves and turns the shape; cases at (0 0) without an angle
        // leave just the change of unit and the flip of y.
        const char* place;
        const char* shape;
        const char* items;
    };
    // A rectangle keeps its type while its sides stay along the axes. At 30 degrees the corner (2,
    // 1) lands at x = 2 cos 30 + sin 30 = 2.23205 and, with y up, at 0.13397, so four lines are
    // needed. The curve is measured itself, not by its control points: those reach 1 mm, but the
    // curve peaks at 0.75 mm, hence 75000.
    const Case cases[] = {
        {"silk line as drawn", "(at 0 0)", "(fp_line (start 2 1) (end -1 1) (layer \"F.SilkS\") (width 0.1))",
         "item 5 layer 6 width 10000 sub 0 (200000,-100000) (-100000,-100000)\n"},
        {"other layers are not served", "(at 0 0)",
         "(fp_line (start 0 0) (end 1 1) (layer \"F.Fab\") (width 0.1))"
         "(fp_rect (start 0 0) (end 1 1) (layer \"F.CrtYd\") (width 0.05))"
         "(fp_circle (center 0 0) (end 1 0) (layer \"F.Fab\") (width 0.1))",
         ""},
        {"rectangle stays a rectangle item", "(at 10 0 90)",
         "(fp_rect (start -1 -0.5) (end 1 0.5) (layer \"F.SilkS\") (width 0.12) (fill none))",
         "item 8 layer 6 width 12000 sub 0 (950000,-100000) (1050000,100000)\n"},
        {"turned rectangle becomes four lines", "(at 0 0 30)",
         "(fp_rect (start 0 0) (end 2 1) (layer \"F.SilkS\") (width 0))",
         "item 5 layer 6 width 0 sub 0 (0,0) (173205,100000)\n"
         "item 5 layer 6 width 0 sub 0 (173205,100000) (223205,13397)\n"
         "item 5 layer 6 width 0 sub 0 (223205,13397) (50000,-86603)\n"
         "item 5 layer 6 width 0 sub 0 (50000,-86603) (0,0)\n"},
        {"polygon closes its outline", "(at 0 0)",
         "(fp_poly (pts (xy 0 0) (xy 1 0) (xy 1 -1)) (layer \"B.SilkS\") (width 0.1) (fill solid))",
         "item 5 layer 7 width 10000 sub 0 (0,0) (100000,0)\n"
         "item 5 layer 7 width 10000 sub 0 (100000,0) (100000,100000)\n"
         "item 5 layer 7 width 10000 sub 0 (100000,100000) (0,0)\n"},
        {"polygon with an arc", "(at 0 0)",
         "(fp_poly (pts (xy -1 0) (arc (start 0 -1) (mid 0.707107 -0.707107) (end 1 0))) (layer \"F.SilkS\") (width "
         "0))",
         "item 5 layer 6 width 0 sub 0 (-100000,0) (0,100000)\n"
         "item 7 layer 6 width 0 sub 0 (0,0) (100000,100000)\n"
         "item 5 layer 6 width 0 sub 0 (100000,0) (-100000,0)\n"},
        {"circle as arc extent", "(at 5 5)", "(fp_circle (center 1 0) (end 1 2) (layer \"F.SilkS\") (width 0.2))",
         "item 7 layer 6 width 20000 sub 0 (400000,-700000) (800000,-300000)\n"},
        {"whole-circle arc", "(at 0 0)", "(fp_arc (start 1 0) (mid -1 0) (end 1 0) (layer \"F.SilkS\") (width 0))",
         "item 7 layer 6 width 0 sub 0 (-100000,-100000) (100000,100000)\n"},
        {"legacy arc of 360 degrees", "(at 0 0)",
         "(fp_arc (start 0 0) (end 1 0) (angle 360) (layer F.SilkS) (width 0))",
         "item 7 layer 6 width 0 sub 0 (-100000,-100000) (100000,100000)\n"},
        {"arc over the top", "(at 0 0)", "(fp_arc (start -1 0) (mid 0 -1) (end 1 0) (layer \"F.SilkS\") (width 0))",
         "item 7 layer 6 width 0 sub 0 (-100000,0) (100000,100000)\n"},
        {"straight arc is a line", "(at 0 0)", "(fp_arc (start 0 0) (mid 1 0) (end 2 0) (layer \"F.SilkS\") (width 0))",
         "item 5 layer 6 width 0 sub 0 (0,0) (200000,0)\n"},
        {"curve by its extent", "(at 0 0)",
         "(fp_curve (pts (xy 0 0) (xy 0 -1) (xy 1 -1) (xy 1 0)) (layer \"F.SilkS\") (width 0))",
         "item 7 layer 6 width 0 sub 0 (0,0) (100000,75000)\n"},
        {"shape on two layers", "(at 0 0)",
         "(fp_line (start 0 0) (end 1 0) (layers \"F.SilkS\" \"B.SilkS\") (stroke (width 0.1) (type solid)))",
         "item 5 layer 6 width 10000 sub 0 (0,0) (100000,0)\n"
         "item 5 layer 7 width 10000 sub 0 (0,0) (100000,0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // kOnePad is added after the shape so that the footprint becomes a component at all;
        // otherwise there would be no item list to compare, even for the case that expects none.
        const Design design = ReadOk(OneFootprint(c.shape + kOnePad, c.place));
        ASSERT_EQ(design.components.size(), 1u);
        std::string items;
        for (const DesignItem& item : design.components[0].items) {
            items += DescribeItem(item);
        }
        // Items are joined in the order served, so this also fixes the order in which a polygon's
        // sides or the copies on several layers come out.
        EXPECT_EQ(items, c.items);
    }
}

// The outline is gathered from the board's own drawings and from Edge.Cuts shapes in footprints.
// In contrast to a footprint's silk rectangle, which can stay one item of type 8, the outline's
// rectangle is split into four lines.
TEST(KicadReader, BoardOutlineIsServedAsLinesAndArcsOnBoard)
{
    const Design design = ReadOk(
        Board("(gr_rect (start 0 0) (end 10 5) (stroke (width 0.1) (type default)) (fill none) (layer \"Edge.Cuts\"))\n"
              "(gr_circle (center 5 2) (end 6 2) (stroke (width 0.1) (type default)) (layer \"Edge.Cuts\"))\n"
              "(gr_line (start 0 0) (end 9 9) (stroke (width 0.1) (type default)) (layer \"F.SilkS\"))\n"
              "(gr_text \"hello\" (at 1 1) (layer \"Edge.Cuts\"))\n"
              "(footprint \"L:Cut\" (layer \"F.Cu\") (at 100 100 90) (attr board_only exclude_from_pos_files)\n"
              "  (fp_line (start 0 0) (end 1 0) (stroke (width 0.05) (type solid)) (layer \"Edge.Cuts\")))\n"));
    std::string items;
    for (const DesignItem& item : design.items) {
        items += DescribeItem(item);
    }
    // Neither the silk line at board level nor the text on Edge.Cuts gives an item. The last line
    // comes from the footprint at (100, 100) turned 90 degrees: its local (1, 0) lands at (100,
    // 99) mm, which is (10000000,-9900000).
    EXPECT_EQ(items, "item 5 layer 3 width 10000 sub 0 (0,0) (1000000,0)\n"
                     "item 5 layer 3 width 10000 sub 0 (1000000,0) (1000000,-500000)\n"
                     "item 5 layer 3 width 10000 sub 0 (1000000,-500000) (0,-500000)\n"
                     "item 5 layer 3 width 10000 sub 0 (0,-500000) (0,0)\n"
                     "item 7 layer 3 width 10000 sub 0 (400000,-300000) (600000,-100000)\n"
                     "item 5 layer 3 width 5000 sub 0 (10000000,-10000000) (10000000,-9900000)\n");
    // The only footprint is excluded from position files, yet its cut line is in the outline
    // above: leaving out a part must not leave a gap in the board's edge.
    EXPECT_TRUE(design.components.empty());
}

// Five layers with fixed ids 1, 2, 3, 6 and 7 are present whatever the file says, so code looking
// them up by id finds them even on an empty board.
TEST(KicadReader, LayersAlwaysHoldTheFiveLookedUpAndTheRestFromTen)
{
    const Design empty = ReadOk(Board(""));
    ASSERT_EQ(empty.layers.size(), 5u);
    // Ids are not positions: BOARD has id 3 at index 2, and after it the ids jump to 6, so a layer
    // has to be found by its id.
    EXPECT_EQ(empty.layers[2].id, 3);
    EXPECT_EQ(empty.layers[2].name, "BOARD");
    // Without a setup list the origin is zero, not undefined and not an error.
    EXPECT_EQ(empty.origin.x, 0);
    EXPECT_EQ(empty.origin.y, 0);

    // F.Cu, B.Cu and Edge.Cuts belong to the fixed five and must not show up a second time. The
    // other three layers test the numbering of the rest, and the user names "Top", "B.Courtyard"
    // and "Notes" test which of two names is served.
    const Design renamed = ReadOk(
        Board("(layers (0 \"F.Cu\" signal \"Top\") (1 \"In1.Cu\" signal) (31 \"B.Cu\" signal) (44 \"Edge.Cuts\" user) "
              "(46 \"B.CrtYd\" user \"B.Courtyard\") (50 \"User.1\" user \"Notes\"))"));
    std::string names;
    for (const DesignLayer& layer : renamed.layers) {
        names += std::to_string(layer.id) + " " + layer.name + "; ";
    }
    // The rest are numbered from 10 in file order, not by KiCad's own numbers: 1, 46 and 50 become
    // 10, 11 and 12. They carry KiCad's standard names, so B.CrtYd appears rather than
    // "B.Courtyard", and a renamed layer is still found under the name it has on other boards.
    EXPECT_EQ(names, "1 TOP; 2 BOTTOM; 3 BOARD; 6 TOP SILK; 7 BOT SILK; 10 In1.Cu; 11 B.CrtYd; 12 User.1; ");
}

} // namespace
} // namespace tavrel
