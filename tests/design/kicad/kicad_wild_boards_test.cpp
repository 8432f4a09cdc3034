// Boards as they come from real projects: drilled pads with offset copper,
// custom pads, thermal vias, files of a newer format and Git LFS pointers. Our
// own small fixtures, served through the replacement library and measured by
// the geometry, against values worked out by hand from the files.

#include "dbx/dbx.h"
#include "dbx/text.h"
#include "design/design_library.h"
#include "design/kicad/kicad_reader.h"
#include "geometry/ref_point.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

std::string DataPath(const char* name) { return std::string(TAVREL_TEST_DATA) + "/" + name; }

using test::ReadFile;

struct Expected {
    const char* refDes;
    DbPoint centroid;
    DbPoint pinOne;
    std::int16_t smt;
    std::size_t pads; // as served
};

// Measures each part as the scan does, in both modes.
void ExpectParts(const char* file, std::initializer_list<Expected> parts)
{
    DesignLibrary library(DataPath(file));
    Dbx dbx(library);
    DbxContext ctx{};
    ASSERT_EQ(dbx.TOpenDesign(0, 16000, "PCB", ctx), DbxStatus::Ok) << dbx.LastFailureDetail();
    Design design;
    std::string error;
    ASSERT_TRUE(ReadKicadBoard(ReadFile(DataPath(file)), file, design, error)) << error;
    for (const Expected& part : parts) {
        SCOPED_TRACE(part.refDes);
        bool found = false;
        ComponentRecord component{};
        for (DbxStatus s = dbx.TGetFirstComponent(ctx, component); s == DbxStatus::Ok;
             s = dbx.TGetNextComponent(ctx, component)) {
            if (TrimAtNul(component.refDes) != part.refDes) {
                continue;
            }
            found = true;
            RefPointFinder finder(dbx, ctx);
            std::int16_t smt = 0;
            std::int16_t smtPinOne = 0;
            const DbPoint centroid = finder.GetRefPoint(component, -1, smt);
            const DbPoint pinOne = finder.GetRefPoint(component, 0, smtPinOne);
            EXPECT_EQ(centroid.x, part.centroid.x);
            EXPECT_EQ(centroid.y, part.centroid.y);
            EXPECT_EQ(pinOne.x, part.pinOne.x);
            EXPECT_EQ(pinOne.y, part.pinOne.y);
            EXPECT_EQ(smt, part.smt);
            EXPECT_EQ(smtPinOne, part.smt);
            break;
        }
        EXPECT_TRUE(found);
        for (const DesignComponent& c : design.components) {
            if (c.refDes == part.refDes) {
                EXPECT_EQ(c.pads.size(), part.pads);
            }
        }
    }
}

// Notation: the file's (x, y) in mm, y down; database units are 1e-5 mm with
// y up, so a file point (x, y) is (100000 x, -100000 y). A footprint at
// (ax, ay) turned by a puts its local point (lx, ly) at
// (ax + lx cos a + ly sin a, ay - lx sin a + ly cos a); pad angles are absolute.
// A rectangle pad of half sizes hw, hh at 0 or 90 degrees reaches hw, hh
// (swapped at 90) from its place, a circle its radius.
TEST(KicadWildBoards, DrilledPadsAreServedAtTheirHoles)
{
    ExpectParts("kicad_offset_drills.kicad_pcb",
                {
                    // Q1 at (100, 50): holes at x 100, 101.27, 102.54, y 50; the copper
                    // (1 x 1.6) sits 0.4 below each hole, y 49.6..51.2 from the hole's
                    // -0.4..1.2. Served at the hole as a 1 x 2.4 rectangle (half 0.5 and
                    // 1.2, the larger side of the offset copper on both sides): x
                    // 9950000..10304000, y -5120000..-4880000, which covers the copper's
                    // -5120000..-4960000. Centre (10127000, -5000000); pin 1 at its hole
                    // (10000000, -5000000), not at the copper (10000000, -5040000).
                    {"Q1", {10127000, -5000000}, {10000000, -5000000}, 0, 3},
                    // J1 at (120, 50) turned 90, (lx, ly) -> (120 + ly, 50 - lx): lock
                    // pads with staggered holes at local (0, -0.127) and (0, 2.667) land
                    // at (119.873, 50) and (122.667, 50), their copper back on the grid at
                    // (120, 50) and (122.54, 50). Each 1.7 x 1.7 pad 0.127 off its hole
                    // becomes a 1.7 x 1.954 rectangle at 90 degrees: x +-0.977, y +-0.85.
                    // x 11889600..12364400, y -5085000..-4915000: centre (12127000,
                    // -5000000); pin 1 at the hole (11987300, -5000000).
                    {"J1", {12127000, -5000000}, {11987300, -5000000}, 0, 2},
                });
    // The shapes: one style for the three TO-92 legs, one for the header.
    Design design;
    std::string error;
    ASSERT_TRUE(ReadKicadBoard(ReadFile(DataPath("kicad_offset_drills.kicad_pcb")), "f", design, error)) << error;
    ASSERT_EQ(design.padStyles.size(), 2u);
    EXPECT_EQ(design.padStyles[0].name, "P:RECT1X2.4D0.6-TB");
    EXPECT_EQ(design.padStyles[1].name, "P:RECT1.7X1.954D1-TB");
}

TEST(KicadWildBoards, CustomPadsAreServedAtTheCentreOfTheirCopper)
{
    ExpectParts("kicad_custom_pads.kicad_pcb",
                {
                    // D1 at (50, 50): pad 1's anchor 0.5 x 0.5 at (-1, 0) with a
                    // rectangle 0..1.5 x -0.5..0.5 beside it: copper x -0.25..1.5, y
                    // -0.5..0.5 from the anchor, centre (0.625, 0), a 1.75 x 1 rectangle
                    // served at (49.625, 50). Pad 2 0.5 x 0.5 at (51, 50). x 48.75..51.25,
                    // y +-0.5: centre (5000000, -5000000); pin 1 (4962500, -5000000).
                    // (About the anchor, x 47.5..50.5, the centre was 0.625 mm off.)
                    {"D1", {5000000, -5000000}, {4962500, -5000000}, -1, 2},
                    // D2 on the bottom at (60, 50), as the file holds it: anchor circle
                    // 0.6 at (0, 1) and a rectangle x -0.3..0.3, y -1.4..0 with width 0.2
                    // (-0.4..0.4, -1.5..0.1): copper -0.4..0.4, -1.5..0.3, centre (0,
                    // -0.6), a 0.8 x 1.8 rectangle served at (60, 50.4): y -5130000..
                    // -4950000. Pad 2 0.6 x 0.6 at (60, 49): -4930000..-4870000. Centre
                    // (6000000, -5000000); pin 1 (6000000, -5040000).
                    {"D2", {6000000, -5000000}, {6000000, -5040000}, -1, 2},
                    // D3 is D1 turned 90 at (70, 50): pad 1's anchor lands at (70, 51),
                    // the copper centre (0.625, 0) turned 90 is (0, -0.625): served at
                    // (70, 50.375), x +-0.5, y +-0.875 -> y -5125000..-4950000. Pad 2 at
                    // (70, 49): -4925000..-4875000. Centre (7000000, -5000000); pin 1
                    // (7000000, -5037500).
                    {"D3", {7000000, -5000000}, {7000000, -5037500}, -1, 2},
                });
}

TEST(KicadWildBoards, ThermalViasArePartOfTheirPad)
{
    ExpectParts("kicad_thermal_vias.kicad_pcb",
                {
                    // U1 at (30, 30) turned 90, (lx, ly) -> (30 + ly, 30 - lx). Pads 1 and
                    // 2 (0.8 x 0.3 at 90: x +-0.15, y +-0.4) at (30, 31.5) and (30, 28.5);
                    // the exposed pad 3 (2.4 x 1.2 at 90: x +-0.6, y +-1.2) at (30, 30).
                    // The vias numbered 3 at local (-+0.8, 0) lie, with their 0.3 holes,
                    // inside pad 3 (its own x +-1.2): part of it. The one at local (0, 0.5)
                    // reaches 0.65 past pad 3's 0.6 half height: a pad of its own, at
                    // (30.5, 30), radius 0.25. x 29.4..30.75, y 28.1..31.9: centre
                    // (3007500, -3000000); pin 1 (3000000, -3150000). Three surface pads,
                    // one drilled: surface-mount.
                    {"U1", {3007500, -3000000}, {3000000, -3150000}, -1, 4},
                    // Q2 at (40, 30): gate and sources 0.8 x 1 at y 32, x 38, 40, 42; the
                    // tab 6 x 4 at (40, 29): x 37..43, y 27..31. Its six vias (0.3 holes
                    // inside it) go; the 1 mm leg at (44, 29) beside the tab stays a hole
                    // (x 43.2..44.8). x 37..44.8, y 27..32.5: centre (4090000, -2975000);
                    // pin 1 (3800000, -3200000). Four surface pads, one hole: surface-mount
                    // (with the vias, four against seven, it was through-hole).
                    {"Q2", {4090000, -2975000}, {3800000, -3200000}, -1, 5},
                    // H1: a 4.3 mm bore in a 7 mm ring pad of the same number is more than
                    // half the pad's width: it stays a hole. One of each: surface-mount.
                    {"H1", {5000000, -3000000}, {5000000, -3000000}, -1, 2},
                });
}

TEST(KicadWildBoards, PartsAreWhatAMachinePlaces)
{
    ExpectParts("kicad_placement_rules.kicad_pcb", {
                                                       // SW1 at (20, 20): a key socket, surface pads 1 (-3, -2) and 2
                                                       // (6, 0), 2 x 2, and three non-plated pegs. The pegs are no
                                                       // leads: x 16..27, y 17..21, centre (21.5, 19); pin 1 (17, 18);
                                                       // surface-mount. (With the pegs: three holes against two pads,
                                                       // through-hole, centre (20.575, 19.25).)
                                                       {"SW1", {2150000, -1900000}, {1700000, -1800000}, -1, 2},
                                                       // SW2 at (40, 20) on the top, its pads mirrored on the bottom,
                                                       // the bottom's pad 1 (43, 18) last: x 33..47, y 17..21, centre
                                                       // (40, 19); pin 1 is the top's (37, 18).
                                                       {"SW2", {4000000, -1900000}, {3700000, -1800000}, -1, 4},
                                                       // SW3, the same at (60, 20) on the bottom, the top's pad 1 (57,
                                                       // 18) last: pin 1 is the bottom's (63, 18).
                                                       {"SW3", {6000000, -1900000}, {6300000, -1800000}, -1, 4},
                                                       // A plated mounting hole and a fiducial are placed as they were.
                                                       {"H2", {6000000, -4000000}, {6000000, -4000000}, 0, 1},
                                                       {"FID1", {4000000, -4000000}, {4000000, -4000000}, -1, 1},
                                                   });
    // The logo and the bare hole have nothing to place; R1 is not populated.
    Design design;
    std::string error;
    ASSERT_TRUE(ReadKicadBoard(ReadFile(DataPath("kicad_placement_rules.kicad_pcb")), "f", design, error)) << error;
    std::vector<std::string> served;
    for (const DesignComponent& c : design.components) {
        served.push_back(c.refDes);
    }
    EXPECT_EQ(served, (std::vector<std::string>{"SW1", "SW2", "SW3", "H2", "FID1"}));
    ASSERT_EQ(design.leftOut.size(), 3u);
    EXPECT_EQ(design.leftOut[0].refDes, "G1");
    EXPECT_EQ(design.leftOut[0].reason, LeftOutReason::NothingToPlace);
    EXPECT_EQ(design.leftOut[1].refDes, "H1");
    EXPECT_EQ(design.leftOut[1].reason, LeftOutReason::NothingToPlace);
    EXPECT_EQ(design.leftOut[2].refDes, "R1");
    EXPECT_EQ(design.leftOut[2].reason, LeftOutReason::NotForPlacement);
}

TEST(KicadWildBoards, NewerFilesAndLfsPointersAreRefusedSayingWhy)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"kicad_future_version.kicad_pcb",
         "kicad_future_version.kicad_pcb:2:11: expected a format version of 20260206 or earlier (the newest this "
         "reader knows); the file has version 20270101, from a newer KiCad"},
        {"kicad_lfs_pointer.kicad_pcb",
         "kicad_lfs_pointer.kicad_pcb:1:1: expected (kicad_pcb ...): this is a Git LFS pointer, not the board; "
         "fetch the file itself (git lfs pull)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Design design;
        std::string error;
        EXPECT_FALSE(ReadKicadBoard(ReadFile(DataPath(c.file)), c.file, design, error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(design.components.empty());
    }
}

} // namespace
} // namespace tavrel
