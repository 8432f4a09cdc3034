/*
 * Writes whole boards as text, reads each one in a single piece for reference, and then reads it
 * again cut before footprint lines with various numbers of pieces and threads. For good boards the
 * two results are compared through Describe, for broken ones through the error message.
 * ManyFootprints supplies the boards, and the tests insert or replace text in them to provoke the
 * hard cases. The count of pieces read comes back through InPieces, where 0 means that the reader
 * fell back to a single reading. The last test checks by itself the search for places to cut.
 */
#include "design/kicad/kicad_reader.h"

#include "design/kicad/kicad_lexer.h"
#include "design/kicad/kicad_parallel.h"
#include "design/kicad/kicad_test_records.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// A board read in pieces on several threads gives the same records as one
// reading, or is read again in one; these run under ThreadSanitizer in CI.

namespace tavrel {
namespace {

using kicad_test::Describe;
using kicad_test::InPieces;
using kicad_test::OnePiece;

// The attribute lets the compiler check the arguments against the format string: argument 1 is the
// format, and the values start at argument 2. It stands on a declaration of its own because GCC
// does not take it in this place on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// A board of `count` footprints of every kind the reader tells apart, some of
// them on the bottom, turned, excluded, left unpopulated, fiducials, with pad
// styles shared across the board and new ones all along, outline drawings
// inside footprints and between them. KiCad 8 syntax, one list per line as
// pcbnew writes it and every third footprint on one line as other tools do;
// or the KiCad 5 syntax of a board with its copper layers renamed "Top" and
// "Bottom" (names that only the layer table gives a meaning).
std::string ManyFootprints(int count, bool legacy)
{
    std::string text;
    bool oneLine = false;
    // Adds one list to the footprint being written, either on an indented line of its own or after
    // a space on the current line, depending on oneLine at the time of the call.
    auto line = [&](int depth, const std::string& list) {
        if (oneLine) {
            text += (depth == 1 ? "\t" : " ") + list;
            return;
        }
        text.append(static_cast<std::size_t>(depth), '\t');
        text += list + "\n";
    };
    // Quotes a word for KiCad 8 and leaves it bare for KiCad 5. An empty word is quoted in both,
    // since without the quotes there would be no token at all and the pad type would be taken for
    // the pad number.
    auto q = [&](const std::string& word) { return legacy && !word.empty() ? word : "\"" + word + "\""; };
    const std::string top = legacy ? "Top" : "F.Cu";
    const std::string bottom = legacy ? "Bottom" : "B.Cu";

    text = legacy ? "(kicad_pcb (version 20171130) (host pcbnew \"(5.1.9)-1\")\n"
                  : "(kicad_pcb\n\t(version 20240108)\n\t(generator \"pcbnew\")\n";
    text += legacy ? "  (layers (0 Top signal) (31 Bottom signal) (36 B.SilkS user) (37 F.SilkS user) "
                     "(44 Edge.Cuts user) (49 F.Fab user))\n"
                   : "\t(layers\n\t\t(0 \"F.Cu\" signal)\n\t\t(31 \"B.Cu\" signal)\n\t\t(36 \"B.SilkS\" user)\n"
                     "\t\t(37 \"F.SilkS\" user)\n\t\t(44 \"Edge.Cuts\" user)\n\t\t(49 \"F.Fab\" user)\n\t)\n";
    text += "\t(setup\n\t\t(aux_axis_origin 5 205.5)\n\t)\n";
    for (int net = 0; net < 40; ++net) {
        text += Format("\t(net %d \"N%d\")\n", net, net);
    }
    // The outline rectangle counts as four items, one for each side.
    text += "\t(gr_rect (start 5 5) (end 205 205.5) (layer \"Edge.Cuts\") (width 0.1))\n";

    const char* const angles[] = {"0", "90", "180", "270", "45", "12.5", "-30", "137.2"};
    for (int i = 0; i < count; ++i) {
        const int kind = i % 8;
        // For 120 footprints this puts 23 on the bottom: 5 of kind 0 (i = 0, 24, 48, 72, 96), 3 of
        // kind 1 (i = 1, 41, 81) and all 15 of kind 6, as i % 8 == 6 implies i % 4 == 2. The test
        // of equal records counts on these numbers, so change both together.
        const bool flipped = (kind == 0 && i % 3 == 0) || (kind == 1 && i % 5 == 1) || (kind == 6 && i % 4 == 2);
        const std::string copper = flipped ? bottom : top;
        const std::string silk = flipped ? "B.SilkS" : "F.SilkS";
        const std::string paste = flipped ? " B.Paste B.Mask" : " F.Paste F.Mask";
        // As 3 and 8 have no common factor, the eight kinds get eight different angles, and each
        // kind keeps its own: kind 1 has 270, kind 2 has -30.
        const std::string angle = angles[(i * 3) % 8];
        static const char* const names[] = {"Resistor_SMD:R_0603",       "Package_SO:SOIC-8",
                                            "Connector:PinHeader_1x04",  "Fiducial:Fiducial_1mm_Mask2mm",
                                            "TestPoint:Marked_Fiducial", "Logo:Cutout",
                                            "Package_BGA:BGA-4",         "Custom:Odd"};
        // Three and eight share no factor either, so over 24 footprints every kind appears both on
        // one line and spread over several. A footprint on one line still begins its line and so
        // remains a place to cut.
        oneLine = i % 3 == 2;
        text += legacy ? "  (module " + std::string(names[kind]) + " (layer " + copper + ")"
                       : "\t(footprint \"" + std::string(names[kind]) + "\"";
        text += oneLine ? "" : "\n";
        if (!legacy) {
            line(2, "(layer \"" + copper + "\")");
        }
        // Twenty footprints to a row: number 45 lands in column 5 of row 2, at 57.5 24.5.
        line(2, Format("(at %g %g %s)", 10 + (i % 20) * 9.5, 10 + (i / 20) * 7.25, angle.c_str()));
        // Numbers count down from 1000, so references differ even between kinds 3 and 4, which
        // share the letter F, and file order is not the order of the references.
        const std::string reference = Format("%c%d", "RUJFFMBX"[kind], 1000 - i);
        if (legacy) {
            line(2, "(fp_text reference " + reference + " (at 0 -1.5) (layer " + silk + "))");
            line(2, Format("(fp_text value V%d (at 0 1.5) (layer F.Fab))", i % 7));
        } else {
            line(2, "(property \"Reference\" \"" + reference + "\" (at 0 -1.5 0) (layer \"" + silk + "\"))");
            line(2, Format("(property \"Value\" \"V%d\" (at 0 1.5 0) (unlocked yes) (layer \"F.Fab\"))", i % 7));
        }
        line(2, "(fp_line (start -0.5 -0.8) (end 0.5 -0.8) (layer " + q(silk) + ") (width 0.12))");
        line(2, "(fp_line (start -1 -1) (end 1 -1) (layer " + q("F.Fab") + ") (width 0.1))");
        auto pad = [&](const std::string& number, const std::string& rest) {
            line(2, "(pad " + q(number) + " " + rest + ")");
        };
        switch (kind) {
        case 0:
            line(2, "(attr smd)");
            // A pad's angle in the file includes that of its footprint, so writing the same angle
            // again leaves the pad square to the footprint.
            for (int p = 0; p < 2; ++p) {
                pad(std::to_string(p + 1),
                    Format("smd roundrect (at %g 0 %s) (size 0.9 0.95) (layers %s%s) "
                           "(roundrect_rratio 0.25)",
                           p == 0 ? -0.8 : 0.8, angle.c_str(), q(copper).c_str(), paste.c_str()));
            }
            break;
        case 1:
            line(2, "(attr smd)");
            // Pads 1 to 4 form the left column and 5 to 8 the right, both from -1.905 in steps of
            // 1.27: pad 6 (p = 5) is at 2.475 -0.635.
            for (int p = 0; p < 8; ++p) {
                pad(std::to_string(p + 1),
                    Format("smd rect (at %g %g %s) (size 1.95 0.6) (layers %s%s)", p < 4 ? -2.475 : 2.475,
                           -1.905 + 1.27 * (p % 4), angle.c_str(), q(copper).c_str(), paste.c_str()));
            }
            break;
        case 2:
            line(2, "(fp_rect (start -1.33 -1.33) (end 1.33 8.95) (layer " + q(silk) + ") (width 0.12))");
            // The first pad is rectangular and the others oval, and the fourth has its drill off
            // centre, so one footprint needs several pad styles.
            for (int p = 0; p < 4; ++p) {
                pad(std::to_string(p + 1),
                    Format("thru_hole %s (at 0 %g %s) (size 1.7 1.7) (drill 1%s) (layers *.Cu *.Mask)",
                           p == 0 ? "rect" : "oval", 2.54 * p, angle.c_str(), p == 3 ? " (offset 0.2 0)" : ""));
            }
            break;
        case 3: // a fiducial by its name
            pad("", "smd circle (at 0 0) (size 1 1) (layers " + q(top) + " F.Mask)");
            break;
        case 4: // a fiducial by its pad
            pad("1", "smd circle (at 0 0) (size 1 1) (layers " + q(top) + " F.Mask) (property pad_prop_fiducial_glob)");
            break;
        case 5: // left out, its outline drawing kept
            // Each syntax has its own way to leave a part out. In KiCad 8 the two ways take turns:
            // i = 5 and 21 are marked dnp, i = 13 and 29 are excluded from the position files.
            line(2, i % 16 == 5 && !legacy ? "(attr smd dnp)"
                                           : (legacy ? "(attr virtual)" : "(attr smd exclude_from_pos_files)"));
            line(2, "(fp_line (start -2 -2) (end 2 -2) (layer " + q("Edge.Cuts") + ") (width 0.05))");
            line(2, "(fp_arc (start 0 0) (end 2 0) (angle 90) (layer " + q("Edge.Cuts") + ") (width 0.05))");
            pad("1", "smd rect (at 0 0) (size 1 1) (layers " + q(top) + ")");
            break;
        case 6: // balls A1, A2, B1, B2; the size is new every time
            // The letter gives the row and the digit the column, so B1 is at 0 1. The diameter
            // grows with i, 0.306 for footprint 6 and 0.314 for footprint 14, which makes later
            // pieces meet pad styles that no earlier piece has seen.
            for (const char* ball : {"A1", "A2", "B1", "B2"}) {
                pad(ball, Format("smd circle (at %d %d) (size %g %g) (layers %s%s)", ball[1] - '1', ball[0] - 'A',
                                 0.3 + i * 0.001, 0.3 + i * 0.001, q(copper).c_str(), paste.c_str()));
            }
            line(2, "(fp_circle (center 0 0) (end 0.2 0) (layer " + q(silk) + ") (width 0.1))");
            break;
        default:
            line(2, "(fp_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (layer " + q(silk) + ") (width 0.1))");
            // Both syntaxes describe the same quarter circle from -1 0 to 0 1: KiCad 5 by centre,
            // starting point and angle, KiCad 8 by start, middle and end.
            if (legacy) {
                line(2, "(fp_arc (start 0 0) (end -1 0) (angle -90) (layer F.SilkS) (width 0.12))");
                pad("1", "thru_hole oval (at 0 0 90) (size 2 1.2) (drill oval 1 0.6 (offset 0.1 0)) (layers *.Cu)");
            } else {
                line(2, "(fp_arc (start -1 0) (mid -0.707107 0.707107) (end 0 1) (layer \"F.SilkS\") "
                        "(stroke (width 0.12) (type solid)))");
                pad("1", "smd custom (at 0 0) (size 0.5 0.5) (layers \"F.Cu\") (options (anchor rect)) "
                         "(primitives (gr_poly (pts (xy -0.25 -0.25) (xy 1.5 -0.25) (xy 1.5 0.4)) (width 0.1)))");
                // The back copper layer has a round shape of another size than the front.
                pad("2", "thru_hole rect (at 3 0) (size 2 2) (drill 1) (layers \"*.Cu\") (padstack (mode "
                         "front_inner_back) (layer \"B.Cu\" (shape circle) (size 1.8 1.8)))");
            }
            break;
        }
        text += oneLine ? ")\n" : "\t)\n";
        // Board outline between footprints: its lines must keep their place among the items
        // whichever piece they fall into. The track segment adds no item.
        if (i % 10 == 9) {
            text += Format("\t(gr_line (start 5 %d) (end 9 %d) (layer \"Edge.Cuts\") (width 0.1))\n", i, i);
            text += "\t(segment (start 0 0) (end 1 1) (width 0.25) (layer \"F.Cu\") (net 1))\n";
        }
    }
    // An outline item after the last footprint, so that the tail of the board has something to
    // lose.
    text += "\t(gr_arc (start 205 5) (mid 206 6) (end 205 7) (layer \"Edge.Cuts\") (width 0.1))\n";
    text += "\t(via (at 1 1) (size 0.6) (drill 0.3) (layers \"F.Cu\" \"B.Cu\") (net 1))\n)\n";
    return text;
}

TEST(KicadReaderInPieces, GivesTheSameRecordsAsOnePiece)
{
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "KiCad 5" : "KiCad 8");
        const std::string text = ManyFootprints(120, legacy);
        // The same board with CR LF line ends must give the same records, although every offset
        // after the first line differs.
        const std::string crlf = [&] {
            std::string t;
            for (const char c : text) {
                t += c == '\n' ? "\r\n" : std::string(1, c);
            }
            return t;
        }();
        Design whole;
        std::string error;
        ASSERT_TRUE(ReadKicadBoard(text, "board.kicad_pcb", whole, error, OnePiece())) << error;
        // The board holds what it is made to hold.
        int flipped = 0;
        for (const DesignComponent& c : whole.components) {
            flipped += c.flipped;
        }
        EXPECT_EQ(whole.components.size(), 105u); // 15 of the 120 left out
        EXPECT_EQ(flipped, 5 + 3 + 15);
        // Four sides of the outline rectangle, 12 lines between footprints (one for every ten of
        // the 120), a line and an arc from each of the 15 footprints left out, and the closing
        // arc: 47 in all.
        EXPECT_EQ(whole.items.size(), 4 + 12 + 15 * 2 + 1u);
        EXPECT_TRUE(std::any_of(whole.padStyles.begin(), whole.padStyles.end(),
                                [](const DesignPadStyle& style) { return style.name == "P:FIDUCIAL"; }));
        EXPECT_GT(whole.padStyles.size(), 15u);
        const std::string wanted = Describe(whole);

        struct Way {
            std::size_t pieces;
            unsigned threads;
        };
        // Covers more pieces than threads, pieces that all run on one thread, and with 1000 more
        // pieces than the board has footprints.
        for (const Way way : {Way{2, 2}, Way{3, 1}, Way{7, 3}, Way{16, 8}, Way{64, 4}, Way{1000, 16}}) {
            for (const std::string* board : {&text, &crlf}) {
                SCOPED_TRACE(std::to_string(way.pieces) + " pieces on " + std::to_string(way.threads) + " threads" +
                             (board == &crlf ? ", CR LF" : ""));
                std::size_t piecesRead = 0;
                Design design;
                // The reader must fill in the records without touching a path that the caller has
                // set.
                design.path = "kept";
                ASSERT_TRUE(ReadKicadBoard(*board, "board.kicad_pcb", design, error,
                                           InPieces(way.pieces, way.threads, &piecesRead)))
                    << error;
                EXPECT_EQ(Describe(design), wanted);
                EXPECT_EQ(design.path, "kept");
                // Guards against a silent fallback, which would give equal records too but report
                // 0 pieces. The bound stops at 100 because a board of 120 footprints cannot be cut
                // into 1000 pieces.
                EXPECT_GE(piecesRead, std::min<std::size_t>(way.pieces, 100));
            }
        }
    }
}

TEST(KicadReaderInPieces, BoardsThatDoNotCutCleanlyAreReadInOnePiece)
{
    const std::string board = ManyFootprints(40, false);
    // The first footprint line in the second half, so that the text put in there has footprints
    // both before and behind it.
    const std::size_t middle = kicad::FootprintLineFrom(board, board.size() / 2);
    ASSERT_LT(middle, board.size());
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        // A footprint line inside a list nobody reads: no component, no cut.
        {"footprint inside another list", board.substr(0, middle) + "\t(group \"\"\n" +
                                              board.substr(middle, board.find("\n\t)\n", middle) + 4 - middle) +
                                              "\t)\n" + board.substr(middle)},
        // They hold for what follows them: read in order.
        {"layer table after footprints",
         board.substr(0, middle) + "\t(layers (0 \"F.Cu\" signal) (31 \"B.Cu\" signal) (50 \"User.1\" user))\n" +
             board.substr(middle)},
        {"setup after footprints",
         board.substr(0, middle) + "\t(setup (aux_axis_origin 1 2))\n" + board.substr(middle)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design whole;
        std::string error;
        ASSERT_TRUE(ReadKicadBoard(c.text, "board.kicad_pcb", whole, error, OnePiece())) << error;
        // Cut at every footprint line, the one that does not line up among them.
        for (const std::size_t pieces : {std::size_t{3}, c.text.size()}) {
            // Starts at 1 so that the 0 expected below must have been written by the reader.
            std::size_t piecesRead = 1;
            Design design;
            ASSERT_TRUE(ReadKicadBoard(c.text, "board.kicad_pcb", design, error, InPieces(pieces, 4, &piecesRead)))
                << error;
            EXPECT_EQ(Describe(design), Describe(whole));
            // With as many pieces as bytes every footprint line is a cut, so the fallback is
            // certain. With 3 pieces the cuts may miss the trouble spot, and just the records are
            // compared.
            if (pieces == c.text.size()) {
                EXPECT_EQ(piecesRead, 0u);
            }
        }
    }
}

TEST(KicadReaderInPieces, FaultsAreNamedAsInOnePiece)
{
    const std::string board = ManyFootprints(60, false);
    // The place of the n-th footprint's own (at ...).
    auto placeOf = [&](int n) {
        std::size_t at = 0;
        for (int i = 0; i <= n; ++i) {
            at = board.find("(footprint ", at + 1);
        }
        return board.find("(at ", at);
    };
    // Replaces one list, from its opening parenthesis at the given offset through the next closing
    // one, so it suits lists without inner lists.
    auto replaced = [](std::string text, std::size_t at, const std::string& with) {
        const std::size_t end = text.find(')', at) + 1;
        return text.replace(at, end - at, with);
    };
    auto where = [](const std::string& text, std::size_t offset) {
        const kicad::TextPosition p = kicad::PositionOf(text, offset);
        return "board.kicad_pcb:" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": expected ";
    };
    const std::string late = replaced(board, placeOf(50), "(at 1.2.3 4)");
    // The late fault goes in first: an edit at footprint 50 leaves the offset of footprint 12
    // valid, while the other order would shift the later one.
    const std::string both = replaced(late, placeOf(12), "(at 5 nan)");
    // The text ends inside footprint 40, just before its place. Both that footprint and the board
    // are then open, and the message names the inner list.
    const std::size_t cutAt = placeOf(40);
    const kicad::TextPosition cutFootprint = kicad::PositionOf(board, board.rfind("(footprint ", cutAt));
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fault in a late footprint", late, where(late, placeOf(50) + 4) + "a number in (at x y [angle])"},
        {"the first of two faults", both, where(both, placeOf(12) + 6) + "a number in (at x y [angle])"},
        {"truncated in the middle", board.substr(0, cutAt),
         where(board, cutAt) + "')' to close (footprint of line " + std::to_string(cutFootprint.line) + " column " +
             std::to_string(cutFootprint.column) + " before the end of the file"},
        {"board closed in the middle", board.substr(0, placeOf(30)) + ")\n" + board.substr(placeOf(30)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design whole;
        std::string wanted;
        ASSERT_FALSE(ReadKicadBoard(c.text, "board.kicad_pcb", whole, wanted, OnePiece()));
        if (!c.message.empty()) {
            EXPECT_EQ(wanted, c.message);
        }
        // A piece that meets the later fault first must not win: the message has to be that of the
        // first fault in the file, wherever the cuts fall.
        for (const std::size_t pieces : {2u, 6u, 60u}) {
            Design design;
            std::string error;
            EXPECT_FALSE(ReadKicadBoard(c.text, "board.kicad_pcb", design, error, InPieces(pieces, 4)));
            EXPECT_EQ(error, wanted);
        }
    }
}

TEST(KicadReaderInPieces, CutsAreLinesThatBeginAFootprint)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t from;
        std::size_t cut; // npos: none
    };
    const std::size_t none = std::string::npos;
    // A cut is the offset of the start of the line, before any indent, so the tab in the first
    // case belongs to the piece that follows. A search from inside a line begins with the next
    // one, as from = 1 gives 16, while a search from a line's first byte may return that line.
    const std::vector<Case> cases = {
        {"indented footprint", "(a)\n\t(footprint \"X\"\n", 0, 4},
        {"from inside a line", "(footprint \"X\")\n(footprint \"Y\")\n", 1, 16},
        {"from the start of a line", "(a)\n(footprint \"X\")\n", 4, 4},
        {"module of KiCad 5, spaces", "(a)\n  (module X (layer F.Cu))\n", 2, 4},
        {"head at the end of its line", "(a)\n(footprint\n\"X\")\n", 0, 4},
        {"not the first token of its line", "(a) (footprint \"X\")\n(b)\n", 0, none},
        {"a longer word", "(a)\n(footprints 1)\n(footprint_x 1)\n", 0, none},
        {"a quote straight after", "(a)\n(footprint\"X\")\n", 0, none},
        {"a comment", "(a)\n# (footprint \"X\")\n", 0, none},
        {"at the very end", "(a)\n(footprint", 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When there is no further footprint line the search returns the size of the text, not
        // npos.
        EXPECT_EQ(kicad::FootprintLineFrom(c.text, c.from), c.cut == none ? c.text.size() : c.cut);
    }
}

} // namespace
} // namespace tavrel
