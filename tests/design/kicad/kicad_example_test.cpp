// The bundled example board, served through the replacement library and
// measured by the geometry, against values worked out by hand from the file.

#include "dbx/dbx.h"
#include "dbx/text.h"
#include "base/user_messages.h"
#include "design/design_library.h"
#include "design/json/json_reader.h"
#include "design/kicad/kicad_reader.h"
#include "geometry/board_extents.h"
#include "geometry/ref_point.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

const std::string kBoardPath = std::string(TAVREL_SOURCE_DIR) + "/examples/demo.kicad_pcb";
const std::string kJsonPath = std::string(TAVREL_SOURCE_DIR) + "/examples/demo.json";

using test::ReadFile;

class NoMessages final : public UserMessages {
public:
    void ShowMessage(std::string_view, std::string_view text, std::string_view detail) override
    {
        ADD_FAILURE() << "unexpected message: " << text << " " << detail;
    }
};

struct Measured {
    DbPoint centroid;
    DbPoint pinOne;
    std::int16_t smt;
    std::int32_t rotation;
    std::int32_t flipped;
};

class ExampleBoard : public ::testing::Test {
protected:
    ExampleBoard() : m_library(kBoardPath), m_dbx(m_library)
    {
        EXPECT_EQ(m_dbx.TOpenDesign(0, 16000, "PCB", m_ctx), DbxStatus::Ok) << m_dbx.LastFailureDetail();
    }

    // Walks the components as the scan does and measures the one named.
    Measured Measure(const std::string& refDes)
    {
        ComponentRecord component{};
        for (DbxStatus s = m_dbx.TGetFirstComponent(m_ctx, component); s == DbxStatus::Ok;
             s = m_dbx.TGetNextComponent(m_ctx, component)) {
            if (TrimAtNul(component.refDes) != refDes) {
                continue;
            }
            RefPointFinder finder(m_dbx, m_ctx);
            Measured m{};
            std::int16_t smtPinOne = 0;
            m.centroid = finder.GetRefPoint(component, -1, m.smt);
            m.pinOne = finder.GetRefPoint(component, 0, smtPinOne);
            EXPECT_EQ(smtPinOne, m.smt);
            m.rotation = component.rotation;
            m.flipped = component.flipped;
            return m;
        }
        ADD_FAILURE() << refDes << " is not served";
        return {};
    }

    std::vector<std::string> ServedDesignators()
    {
        std::vector<std::string> names;
        ComponentRecord component{};
        for (DbxStatus s = m_dbx.TGetFirstComponent(m_ctx, component); s == DbxStatus::Ok;
             s = m_dbx.TGetNextComponent(m_ctx, component)) {
            names.push_back(TrimAtNul(component.refDes));
        }
        return names;
    }

    DesignLibrary m_library;
    Dbx m_dbx;
    DbxContext m_ctx{};
};

// Notation: the board file's (x, y) in mm, y down; database units are 1e-5 mm
// with y up, so a file point (x, y) is (100000 x, -100000 y). A footprint at
// (ax, ay) turned by a puts its local point (lx, ly) at
// (ax + lx cos a + ly sin a, ay - lx sin a + ly cos a).
TEST_F(ExampleBoard, ChosenPartsMeasureAsWorkedOutByHand)
{
    struct Case {
        const char* refDes;
        DbPoint centroid;
        DbPoint pinOne;
        std::int16_t smt;
        std::int32_t rotation;
        std::int32_t flipped;
    };
    const Case cases[] = {
        // R3, 0402 at (68, 60) turned 90: (lx, ly) -> (68 + ly, 60 - lx).
        // Silk lines (-0.15, -0.4)->(0.15, -0.4) and (-0.15, 0.4)->(0.15, 0.4)
        // land at x 67.6 and 68.4, y 60.15 -> 59.85: database x 6760000 and
        // 6840000, y -6015000 (first points) and -5985000 (second points).
        // Pads 0.6 x 0.6 rounded rectangles (kind 3) at (-0.5, 0), (0.5, 0)
        // land at (68, 60.5), (68, 59.5): (6800000, -6050000), (6800000,
        // -5950000). Half sizes 30000; corner radius 15000; inner half sizes
        // 15000, r = Round(21213.2) = 21213, phi 45; at 90 degrees
        // |r cos 135| + 15000 = 29999.8 -> ex = ey = 30000. Box x
        // 6760000..6840000, y -6080000..-5920000: centre (6800000, -6000000).
        {"R3", {6800000, -6000000}, {6800000, -6050000}, -1, 900, 0},
        // C3, 0805 at (66, 72) turned 45, c = s = 0.70710678.
        // Silk (-0.3, -0.8)->(0.3, -0.8): (65.2221825, 71.6464466) ->
        // (65.6464466, 71.2221825), database (6522218, -7164645) ->
        // (6564645, -7122218); (-0.3, 0.8)->(0.3, 0.8): (6635355, -7277782) ->
        // (6677782, -7235355). Lines give x 6522218..6677782, y
        // -7277782..-7122218. Pads 1.0 x 1.45 (kind 3) at (-0.95, 0) and
        // (0.95, 0): (65.3282486, 72.6717514) and (66.6717514, 71.3282486),
        // database (6532825, -7267175) and (6667175, -7132825). hw 50000, hh
        // 72500, cr = Round(25000) = 25000; inner 25000 x 47500, r =
        // Round(53677.27) = 53677, phi = atan(1.9) = 62.2415; at 45 degrees
        // a2 = -17.2415: |r cos a2| + cr = 76265.1 -> ex = 76265, and ey =
        // 76265 from a1. Pads reach x 6456560..6743440, y -7343440..-7056560;
        // centre (6456560 + 143440, -7343440 + 143440) = (6600000, -7200000).
        {"C3", {6600000, -7200000}, {6532825, -7267175}, -1, 450, 0},
        // U2, SOIC-8 on the bottom at (90, 110) turned 270: the file holds the
        // footprint mirrored, and (lx, ly) -> (90 - ly, 110 + lx). Pad 1 at
        // (-2.475, 1.905) lands at (88.095, 107.525): (8809500, -10752500).
        // Bottom silk lines at x 87.44 and 92.56 from y 110 (first points) to
        // 106.55 / 111.95 and 108.05 / 111.95: x 8744000..9256000, max y
        // -10655000. Pads 1.95 x 0.6 (kind 3), only on layer 2: hw 97500, hh
        // 30000, cr 15000, inner 82500 x 15000, r = Round(83852.5) = 83853,
        // phi 10.3048; at 270 ex = Round(29999.96) = 30000, ey = 97500. Rows
        // at y 107.525 and 112.475 reach y -11345000..-10655000, x
        // 8779500..9220500 inside the silk. Centre (9000000, -11000000).
        {"U2", {9000000, -11000000}, {8809500, -10752500}, -1, 2700, 1},
        // C5, electrolytic at (60, 85): silk circle about (1.25, 0), radius
        // 3.27: arc extent (5798000, -8827000)..(6452000, -8173000); the "+"
        // line from (-2.2, -1.6) lowers min x to 5780000. Pads 1.6 (a
        // rectangle and a circle, ex = ey = 80000) at (60, 85) and (62.5, 85)
        // lie inside. Box x 5780000..6452000 -> 6116000; y -8827000..-8173000
        // -> -8500000. Both pads drilled: through-hole.
        {"C5", {6116000, -8500000}, {6000000, -8500000}, 0, 0, 0},
        // U4, 9-ball grid at (105, 66), balls named A1..C3: A1 at (-1, -1)
        // is pin 1 since no ball is numbered 1: (104, 65) -> (10400000,
        // -6500000). Silk square +-1.6: x 10340000..10660000, y
        // -6760000..-6440000; balls of 0.4 inside. Centre (10500000, -6600000).
        {"U4", {10500000, -6600000}, {10400000, -6500000}, -1, 0, 0},
        // J2, 2x03 header on the bottom at (60, 100), mirrored: pin 1 at
        // (60, 100), pins 3 and 5 at y 97.46 and 94.92. Bottom silk from x
        // 58.67 to 63.87 and y 101.33 to 93.59: x 5867000..6387000, y
        // -10133000..-9359000; pads (ex = ey = 85000) inside. Centre
        // (5867000 + 260000, -10133000 + 387000).
        {"J2", {6127000, -9746000}, {6000000, -10000000}, 0, 0, 1},
        // FID1, fiducial at (55, 55): its pad is "P:FIDUCIAL" and takes no
        // part; no silk. Both points are the location; no counted pad: SMT.
        {"FID1", {5500000, -5500000}, {5500000, -5500000}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refDes);
        const Measured m = Measure(c.refDes);
        EXPECT_EQ(m.centroid.x, c.centroid.x);
        EXPECT_EQ(m.centroid.y, c.centroid.y);
        EXPECT_EQ(m.pinOne.x, c.pinOne.x);
        EXPECT_EQ(m.pinOne.y, c.pinOne.y);
        EXPECT_EQ(m.smt, c.smt);
        EXPECT_EQ(m.rotation, c.rotation);
        EXPECT_EQ(m.flipped, c.flipped);
    }
}

TEST_F(ExampleBoard, OutlineAndOrigin)
{
    // Outline: lines from 53 to 147 (x) and 53 to 127 (y) on the four sides,
    // joined by quarter arcs of radius 3, width 0.1 (h = 5000). In walk order:
    // the top line (53, 50)->(147, 50) sets max (14695000, -5005000) and min
    // (5305000, -4995000); the top-right arc (14700000, -5300000)..(15000000,
    // -5000000) raises max x to 14995000 and lowers min y to -5305000; the
    // bottom-right arc lowers min y to -13005000; the bottom-left arc lowers
    // min x to 4995000. Nothing else beats these.
    NoMessages messages;
    BoardExtentsMeter meter(m_dbx, m_ctx, messages);
    DbPoint minCorner{};
    DbPoint maxCorner{};
    meter.GetBoardExtents(minCorner, maxCorner);
    EXPECT_EQ(minCorner.x, 4995000);
    EXPECT_EQ(minCorner.y, -13005000);
    EXPECT_EQ(maxCorner.x, 14995000);
    EXPECT_EQ(maxCorner.y, -5005000);

    // The place origin (aux_axis_origin 50 130) is the board's lower-left corner.
    DesignInfoRecord info{};
    ASSERT_EQ(m_dbx.TGetDesignInfo(m_ctx, info), DbxStatus::Ok);
    EXPECT_EQ(info.origin.x, 5000000);
    EXPECT_EQ(info.origin.y, -13000000);
}

TEST_F(ExampleBoard, PartsLeftOutOfPositionFilesAreNotServed)
{
    // H1 and H2 (unplated holes) and LOGO1 are excluded from position files,
    // R8 is marked do-not-populate; the plated holes H3 and H4 and MEC1 are served.
    const std::vector<std::string> served = ServedDesignators();
    for (const char* absent : {"H1", "H2", "LOGO1", "R8"}) {
        EXPECT_EQ(std::count(served.begin(), served.end(), absent), 0) << absent;
    }
    for (const char* present : {"H3", "H4", "MEC1", "FID3", "J3", "D2"}) {
        EXPECT_EQ(std::count(served.begin(), served.end(), present), 1) << present;
    }
    EXPECT_EQ(served.size(), 31u);
}

// examples/demo.json is the same design written as a JSON design. Set
// TAVREL_REGENERATE_EXAMPLES=1 to rewrite it after changing the board.
TEST(ExampleJson, IsTheBoardAsAJsonDesign)
{
    Design board;
    std::string error;
    ASSERT_TRUE(ReadKicadBoard(ReadFile(kBoardPath), kBoardPath, board, error)) << error;
    const std::string written = WriteJsonDesign(board);
    if (const char* regenerate = std::getenv("TAVREL_REGENERATE_EXAMPLES"); regenerate && *regenerate == '1') {
        std::ofstream(kJsonPath, std::ios::binary) << written;
    }
    EXPECT_EQ(ReadFile(kJsonPath), written) << "examples/demo.json is stale: regenerate it";

    // Cut into pieces (at nearly every footprint) and read on several threads,
    // the board is the same design.
    std::size_t piecesRead = 0;
    KicadReadOptions inPieces;
    inPieces.piecesFrom = 0;
    inPieces.pieces = 200;
    inPieces.threads = 4;
    inPieces.piecesRead = &piecesRead;
    Design cut;
    ASSERT_TRUE(ReadKicadBoard(ReadFile(kBoardPath), kBoardPath, cut, error, inPieces)) << error;
    EXPECT_GT(piecesRead, 20u);
    EXPECT_EQ(WriteJsonDesign(cut), written);

    Design json;
    ASSERT_TRUE(ReadJsonDesign(ReadFile(kJsonPath), kJsonPath, json, error)) << error;
    EXPECT_EQ(WriteJsonDesign(json), written);
}

} // namespace
} // namespace tavrel
