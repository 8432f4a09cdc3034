// The IPC-2581 reader: records of hand-made boards, exact units, the writers'
// mirror conventions, and every refusal with its place.
#include "design/design_loader.h"
#include "design/ipc2581/ipc2581_number.h"
#include "design/ipc2581/ipc2581_reader.h"
#include "design/ipc2581/ipc2581_transform.h"
#include "support/read_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using ipc2581::NumberFault;
using ipc2581::Unit;

const std::string kData = std::string(TAVREL_TEST_DATA) + "/";

struct Expected {
    std::string refDes;
    std::string type;
    std::string pattern;
    DbPoint location;
    std::int32_t rotation;
    std::int32_t flipped;
    std::size_t pads;
    DbPoint pin1;          // the place of the pad served as pin 1
    std::string pin1Style; // its style's name
};

void ExpectComponents(const Design& design, const std::vector<Expected>& expected)
{
    ASSERT_EQ(design.components.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DesignComponent& c = design.components[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.refDes);
        EXPECT_EQ(c.refDes, e.refDes);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.pattern, e.pattern);
        EXPECT_EQ(c.location.x, e.location.x);
        EXPECT_EQ(c.location.y, e.location.y);
        EXPECT_EQ(c.rotation, e.rotation);
        EXPECT_EQ(c.flipped, e.flipped);
        ASSERT_EQ(c.pads.size(), e.pads);
        if (c.pads.empty()) {
            continue;
        }
        const DesignPad& first = c.pads.front();
        EXPECT_EQ(first.location.x, e.pin1.x);
        EXPECT_EQ(first.location.y, e.pin1.y);
        ASSERT_GE(first.padStyle, 1);
        EXPECT_EQ(design.padStyles.at(static_cast<std::size_t>(first.padStyle - 1)).name, e.pin1Style);
    }
}

TEST(Ipc2581Reader, TwoSidedBoardInMillimetres)
{
    Design design;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(kData + "ipc2581-two-sided.xml", design, error)) << error;
    EXPECT_EQ(design.path, kData + "ipc2581-two-sided.xml");
    // KiCad's mirror convention: R2 at 90 is served at 270 with pin 1 above
    // its centre.
    ExpectComponents(
        design,
        {
            {"R1", "10k", "R_0603", {1000000, 1000000}, 0, 0, 2, {920000, 1000000}, "P:RECT0.9X0.95-T"},
            // pin 3's two pads at one place are both its copper
            {"U1", "BC847", "SOT-23", {2000000, 2000000}, 900, 0, 4, {2110000, 1905000}, "P:RECT0.9X0.95-T"},
            {"R2", "1k", "R_0603", {3000000, 1000000}, 2700, 1, 2, {3000000, 1080000}, "P:RECT0.9X0.95-B"},
            // its far-side pad 1 first in the file
            {"R3", "4k7", "R_0603", {3000000, 2000000}, 0, 1, 3, {3080000, 2000000}, "P:RECT0.9X0.95-T"},
            // the mounting hole (not plated) is no lead; the via is no pad
            {"J1", "Conn_01x02", "PinHeader_1x02", {500000, 2000000}, 0, 0, 2, {500000, 2000000}, "P:CIRCLE1.7D1-TB"},
            {"FID1", "Fiducial", "Fiducial_1mm", {200000, 200000}, 0, 0, 1, {200000, 200000}, "P:FIDUCIAL"},
            // a custom pad is served at the centre of its copper, turned with the pad
            {"D1", "LED", "LED_Custom", {1200000, 2500000}, 2700, 0, 1, {1200000, 2450000}, "P:RECT2X0.6-T"},
            // package pins whose copper this view leaves out: real parts, J2's
            // peg (not plated) no lead
            {"U2", "BC857", "SOT-23", {2500000, 500000}, 0, 0, 0, {}, ""},
            {"J2", "Conn", "Connector_Pegged", {2000000, 1000000}, 0, 0, 0, {}, ""},
        });
    // Not components, in file order: R4 is not populated; the logo (no pins,
    // no pads) and the bare mounting hole (its one pad not plated) have
    // nothing to place, as such footprints of a KiCad board.
    std::vector<std::string> leftOut;
    for (const LeftOutPart& part : design.leftOut) {
        leftOut.push_back(part.refDes + (part.reason == LeftOutReason::NothingToPlace ? " nothing" : " not for"));
    }
    EXPECT_EQ(leftOut, (std::vector<std::string>{"R4 not for", "LOGO1 nothing", "H1 nothing"}));
    const DesignComponent& j1 = design.components[4];
    EXPECT_EQ(j1.pads[0].pinNumber, 1);
    EXPECT_EQ(j1.pads[1].pinNumber, 2);
    EXPECT_EQ(design.padStyles.at(static_cast<std::size_t>(j1.pads[1].padStyle - 1)).name, "P:OVAL1.2X0.6D1-TB");
    EXPECT_EQ(design.components[5].pads[0].pinNumber, 0); // "PAD0"
    // R3's pin 1 is its pad 1 on its own (bottom) side, not the far one.
    const DesignComponent& r3 = design.components[3];
    EXPECT_EQ((std::vector<std::int32_t>{r3.pads[0].pinNumber, r3.pads[1].pinNumber, r3.pads[2].pinNumber}),
              (std::vector<std::int32_t>{0, 1, 2}));
    // R1's silk drawings, its designator texts left out (revision C's
    // geometryUsage and revision B's TEXT attribute).
    const std::vector<DesignItem>& silk = design.components[0].items;
    ASSERT_EQ(silk.size(), 2U);
    EXPECT_EQ((std::vector<std::int32_t>{silk[0].kind, silk[0].layer, silk[0].width, silk[0].x1, silk[0].y2}),
              (std::vector<std::int32_t>{kItemLine, 6, 12000, 850000, 900000}));
    EXPECT_EQ((std::vector<std::int32_t>{silk[1].kind, silk[1].layer, silk[1].x1, silk[1].y1, silk[1].x2, silk[1].y2}),
              (std::vector<std::int32_t>{kItemArc, 6, 975000, 975000, 1025000, 1025000}));
    EXPECT_TRUE(design.components[1].items.empty());

    std::vector<std::string> layers;
    for (const DesignLayer& l : design.layers) {
        layers.push_back(std::to_string(l.id) + " " + l.name);
    }
    EXPECT_EQ(layers, (std::vector<std::string>{"1 TOP", "2 BOTTOM", "3 BOARD", "6 TOP SILK", "7 BOT SILK", "10 F.Cu",
                                                "11 F.Silkscreen", "12 B.Cu", "13 B.Silkscreen", "14 DRILL"}));
    ASSERT_EQ(design.items.size(), 5U); // four edges and the arc
    const DesignItem& arc = design.items[2];
    EXPECT_EQ(arc.kind, kItemArc);
    EXPECT_EQ(arc.layer, 3);
    EXPECT_EQ((std::vector<std::int32_t>{arc.x1, arc.y1, arc.x2, arc.y2}),
              (std::vector<std::int32_t>{3500000, 2500000, 4000000, 3000000}));
    EXPECT_EQ(design.items[0].kind, kItemLine);
    EXPECT_EQ(design.items[0].x2, 4000000);
}

TEST(Ipc2581Reader, RevisionBInInchesWithPadstacks)
{
    Design design;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(kData + "ipc2581-revision-b-inch.cvg", design, error)) << error;
    EXPECT_EQ(design.origin.x, 2540000);
    EXPECT_EQ(design.origin.y, 1270000);
    // No KiCad here and the pins decide: turned first, then x negated, so C1 at
    // 90 is served at 180 - 90 with pin 1 below its centre.
    ExpectComponents(
        design, {
                    {"C1", "100n", "R0603", {5080000, 2540000}, 900, 1, 2, {5080000, 2463800}, "P:RECT1.016X0.762-B"},
                    {"C2", "1u", "R0603", {3810000, 3810000}, 826, 0, 1, {3800216, 3734432}, "P:RECT1.016X0.762-T"},
                    {"TP1", "TP", "TP", {3048000, 1778000}, 0, 0, 1, {3048000, 1778000}, "P:CIRCLE1.524D1.016-TB"},
                    {"J1", "Shell", "SHELL", {6350000, 3810000}, 0, 0, 3, {6350000, 3810000}, "P:CIRCLE1.524D1.016-TB"},
                });
    EXPECT_EQ(design.components[0].pads[0].rotation, 2700);
    // The shell tab around J1's lead keeps its copper's place: the drill layer's
    // copy of the lead's hole is that padstack's, not the tab's.
    ASSERT_EQ(design.components.size(), 4U);
    ASSERT_EQ(design.components[3].pads.size(), 3U);
    const DesignPad& tab = design.components[3].pads[1];
    EXPECT_EQ(tab.location.x, 6477000);
    EXPECT_EQ(tab.location.y, 3810000);
    EXPECT_EQ(design.padStyles.at(static_cast<std::size_t>(tab.padStyle - 1)).name, "P:RECT4.064X1.524-T");
    // Its mechanical pin's copper has no PinRef: the package pin of the same
    // primitive landing on it makes it J1's (pin 0, a drilled lug).
    const DesignPad& lug = design.components[3].pads[2];
    EXPECT_EQ((std::vector<std::int32_t>{lug.location.x, lug.location.y, lug.pinNumber}),
              (std::vector<std::int32_t>{6096000, 3810000, 0}));
    EXPECT_EQ(lug.padStyle, design.components[3].pads[0].padStyle);
}

TEST(Ipc2581Number, LengthsAndAnglesFromTheirDecimalText)
{
    struct Case {
        const char* text;
        Unit unit;
        NumberFault fault;
        std::int32_t units;
    };
    const Case cases[] = {
        {"1", Unit::Millimetre, NumberFault::None, 100000},
        {"-1.905", Unit::Millimetre, NumberFault::None, -190500},
        {"0.000005", Unit::Millimetre, NumberFault::None, 0}, // half-way: to even
        {"0.000015", Unit::Millimetre, NumberFault::None, 2},
        {"-0.000015", Unit::Millimetre, NumberFault::None, -2},
        {"0.00000500000000000000001", Unit::Millimetre, NumberFault::None, 1}, // past the tie
        {"1", Unit::Inch, NumberFault::None, 2540000},
        {"0.0001", Unit::Inch, NumberFault::None, 254},
        {"0.999998", Unit::Millimetre, NumberFault::None, 100000}, // 99999.8 units
        {"2.5", Unit::Micron, NumberFault::None, 250},
        {"1e3", Unit::Micron, NumberFault::None, 100000},
        {"+.5", Unit::Millimetre, NumberFault::None, 50000},
        {"21474.83647", Unit::Millimetre, NumberFault::None, std::numeric_limits<std::int32_t>::max()},
        {"-21474.83648", Unit::Millimetre, NumberFault::None, std::numeric_limits<std::int32_t>::min()},
        {"21474.83648", Unit::Millimetre, NumberFault::OutOfRange, 0},
        {"846", Unit::Inch, NumberFault::OutOfRange, 0},
        {"1e300", Unit::Millimetre, NumberFault::OutOfRange, 0},
        {"1e-300", Unit::Millimetre, NumberFault::None, 0},
        {"nan", Unit::Millimetre, NumberFault::NotANumber, 0},
        {"inf", Unit::Millimetre, NumberFault::NotANumber, 0},
        {"0x10", Unit::Millimetre, NumberFault::NotANumber, 0},
        {"1.2.3", Unit::Millimetre, NumberFault::NotANumber, 0},
        {"1e", Unit::Millimetre, NumberFault::NotANumber, 0},
        {"", Unit::Millimetre, NumberFault::NotANumber, 0},
        {" 1", Unit::Millimetre, NumberFault::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t units = 0;
        EXPECT_EQ(ipc2581::LengthToUnits(c.text, c.unit, units), c.fault);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(units, c.units);
        }
    }
    const std::pair<const char*, std::int32_t> angles[] = {
        {"82.601", 826}, {"360.000", 0},      {"-90", 2700}, {"450", 900}, {"0.05", 0},
        {"0.15", 2},     {"89.9999999", 900}, {"359.96", 0}, {"-0.04", 0},
    };
    for (const auto& [text, tenths] : angles) {
        SCOPED_TRACE(text);
        std::int32_t got = -1;
        EXPECT_EQ(ipc2581::AngleToTenths(text, got), NumberFault::None);
        EXPECT_EQ(got, tenths);
    }
}

TEST(Ipc2581Transform, EachWritersMirrorConvention)
{
    using ipc2581::Convention;
    struct Case {
        std::int32_t rotation;
        bool mirror;
        Convention convention;
        double x, y;         // where the package point (1, 2) lands
        std::int32_t served; // the rotation served
    };
    const Case cases[] = {
        {900, false, Convention::K, -2, 1, 900}, // unmirrored: all alike
        {900, false, Convention::A, -2, 1, 900},   {0, true, Convention::A, -1, 2, 1800},
        {0, true, Convention::B, -1, 2, 1800}, // A = B at 0 and 180
        {0, true, Convention::K, 1, -2, 0},    // K is A turned by half a turn
        {900, true, Convention::A, 2, 1, 900},     {900, true, Convention::K, -2, -1, 2700},
        {900, true, Convention::B, -2, -1, 2700}, // B = K at 90 and 270
        {2700, true, Convention::A, -2, -1, 2700}, {2700, true, Convention::K, 2, 1, 900},
        {1800, true, Convention::K, -1, 2, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << (c.mirror ? " mirrored " : " ")
                                        << static_cast<int>(c.convention));
        ipc2581::Placement p;
        p.rotation = c.rotation;
        p.degrees = c.rotation / 10.0;
        p.mirror = c.mirror;
        const auto [x, y] = ipc2581::Transform(p, c.convention, 1, 2);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_EQ(ipc2581::ServedRotation(p, c.convention), c.served);
    }
    // Other angles: A and K still a half turn apart.
    ipc2581::Placement p;
    p.rotation = 300;
    p.degrees = 30;
    p.mirror = true;
    const auto [ax, ay] = ipc2581::Transform(p, Convention::A, 1, 0);
    const auto [kx, ky] = ipc2581::Transform(p, Convention::K, 1, 0);
    EXPECT_NEAR(ax, -kx, 1e-12);
    EXPECT_NEAR(ay, -ky, 1e-12);
    EXPECT_EQ(ipc2581::ServedRotation(p, Convention::A), 1500);
    EXPECT_EQ(ipc2581::ServedRotation(p, Convention::K), 3300);
}

// A minimal design around a step's body, for the refusals.
std::string Board(const std::string& root, const std::string& body, const std::string& units = "MILLIMETER")
{
    return "<?xml version=\"1.0\"?>\n" + root + "\n<Ecad><CadHeader units=\"" + units +
           "\"/><CadData><Layer name=\"TOP\" layerFunction=\"SIGNAL\" side=\"TOP\"/>\n<Step name=\"board\">\n" + body +
           "\n</Step></CadData></Ecad></IPC-2581>\n";
}

TEST(Ipc2581Reader, RefusesWithFileLineAndFault)
{
    const std::string root = "<IPC-2581 revision=\"C\">";
    const std::string part = "<Component refDes=\"R1\" packageRef=\"P\" layerRef=\"TOP\">";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"another root", "<?xml version=\"1.0\"?>\n<eagle version=\"9\"/>",
         "b.xml:2:1: expected <IPC-2581> as the root element, found <eagle>"},
        {"not XML", "<IPC-2581 revision=\"C\"><Ecad></IPC-2581>",
         "b.xml:1:32: expected well-formed XML: mismatched tag"},
        {"unknown revision", "<IPC-2581 revision=\"4.0.0\"/>",
         "b.xml:1:1: expected IPC-2581 revision B, B1 or C; the file says \"4.0.0\""},
        {"no revision", "<IPC-2581/>", "b.xml:1:1: expected IPC-2581 revision B, B1 or C; the file names none"},
        {"another namespace", "<IPC-2581 revision=\"C\" xmlns=\"urn:other\"/>",
         "b.xml:1:1: expected the IPC-2581 namespace on <IPC-2581>, found \"urn:other\""},
        {"no design", "<IPC-2581 revision=\"C\"><Content><FunctionMode mode=\"BOM\"/></Content></IPC-2581>",
         "b.xml:1:1: expected an Ecad with CadData: this file (mode BOM) holds no design"},
        {"units", Board(root, "", "MM"),
         "b.xml:3:7: expected units MILLIMETER, MICRON or INCH in CadHeader, found \"MM\""},
        {"rotation", Board(root, part + "<Xform rotation=\"nan\"/></Component>"),
         "b.xml:5:54: expected a number in rotation of <Xform>"},
        {"coordinate", Board(root, part + "<Location x=\"30000\" y=\"0\"/></Component>"),
         "b.xml:5:54: expected a value within 32-bit database units (-21474.83648 to 21474.83647 mm)"},
        {"inches past 32 bits", Board(root, part + "<Location x=\"846\" y=\"0\"/></Component>", "INCH"),
         "b.xml:5:54: expected a value within 32-bit database units (-21474.83648 to 21474.83647 mm)"},
        {"two steps with parts",
         Board(root, part + "</Component></Step><Step name=\"panel\">\n" + part + "</Component>"),
         "b.xml:6:1: expected the components in one step; steps board and panel both hold some (export the board "
         "alone: the machine repeats it itself)"},
        {"entity expansion",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE IPC-2581 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n"
         "<IPC-2581 revision=\"C\" x=\"&b;\"/>",
         "b.xml:2:1: expected no document type declaration (<!DOCTYPE ...>): entities and external references are "
         "not read"},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE IPC-2581 SYSTEM \"/etc/passwd\">\n<IPC-2581 revision=\"C\">&x;</IPC-2581>",
         "b.xml:2:1: expected no document type declaration (<!DOCTYPE ...>): entities and external references are "
         "not read"},
        {"undeclared entity", "<IPC-2581 revision=\"C\">&x;</IPC-2581>",
         "b.xml:1:24: expected well-formed XML: undefined entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design design;
        design.components.resize(1); // left as it was
        std::string error;
        EXPECT_FALSE(ReadIpc2581Design(c.text, "b.xml", design, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(design.components.size(), 1U);
    }
}

TEST(Ipc2581Reader, CutShortOrDamagedFilesAreRefusedOrRead)
{
    const std::string text = test::ReadFile(kData + "ipc2581-two-sided.xml");
    ASSERT_FALSE(text.empty());
    for (int tenth = 1; tenth < 10; ++tenth) {
        SCOPED_TRACE(tenth);
        Design design;
        std::string error;
        EXPECT_FALSE(ReadIpc2581Design(text.substr(0, text.size() * static_cast<std::size_t>(tenth) / 10), "b.xml",
                                       design, error));
        EXPECT_EQ(error.rfind("b.xml:", 0), 0U) << error;
        EXPECT_NE(error.find(": expected "), std::string::npos) << error;
    }
    // Bytes flipped all over: read or refused with a place, never anything else.
    for (std::size_t at = 7; at < text.size(); at += 97) {
        std::string damaged = text;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        Design design;
        std::string error;
        if (!ReadIpc2581Design(damaged, "b.xml", design, error)) {
            EXPECT_EQ(error.rfind("b.xml:", 0), 0U) << error;
        }
    }
}

} // namespace
} // namespace tavrel
