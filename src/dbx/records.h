/*
 * Describes the memory that the caller and the design library share: the caller provides a record,
 * the library fills it through its address, and the same record goes back in for the next step of
 * a walk. The small records serve single queries and are also nested whole inside ItemRecord, so a
 * change to one of them moves what follows it there. Numbers link the records: a pad's padStyleId
 * leads to its style and shapes, and itemKind, shapeKind and subKind are compared with the
 * constants defined between the structs. The fields add up to the required offsets without
 * padding, since the byte and char blocks have lengths divisible by four.
 */
#pragma once
// The records exchanged with the design library, byte for byte. Every field the
// system uses sits at a fixed offset; the unused bytes belong to the library and
// travel back and forth untouched (a replacement library may keep its walk
// cursors there). Layouts are checked at compile time below each struct.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tavrel {

// A text may fill the whole field and leave no NUL: StoreField cuts a text of 100 bytes or more to
// exactly that. Read a field with its size as the bound, never as a plain C string.
inline constexpr std::size_t kRecordTextSize = 100;

// The encoding of a library's record texts: the editor's library writes the
// system's 8-bit code page, our own library the UTF-8 of the files it reads
// (DbxService::TextEncoding). The core reads every record text through
// RecordText (dbx/text.h), which gives UTF-8, the encoding of all its texts.
enum class RecordEncoding { Utf8, SystemCodePage };

// A point in database units (2540 to the mil, 100000 to the millimetre), y up.
struct DbPoint {
    // At 100000 units to the millimetre an int32 reaches about 21474 mm to either side of zero.
    // The difference of two far apart coordinates can exceed int32, so widen before subtracting.
    std::int32_t x;
    std::int32_t y;
};
static_assert(sizeof(DbPoint) == 8, "DbPoint: two int32, x then y");

// Standard layout is what makes the offsetof checks below well defined. Being trivially copyable
// lets a record be copied as plain bytes, the unused ones included. The last assertion has no
// semicolon, so the place of use supplies it.
#define TAVREL_RECORD_CHECKS(Type, size)                                                                               \
    static_assert(sizeof(Type) == (size), #Type ": size differs from the library layout");                             \
    static_assert(std::is_standard_layout_v<Type>, #Type ": must be standard layout");                                 \
    static_assert(std::is_trivially_copyable_v<Type>, #Type ": must be trivially copyable")
// Finds what the size check cannot: with layerName placed before layerId, LayerRecord would still
// be 148 bytes, but layerId would move from 0 to 100.
#define TAVREL_FIELD_AT(Type, field, offset)                                                                           \
    static_assert(offsetof(Type, field) == (offset), #Type "." #field ": offset differs from the library layout")

// The connection context: opaque to the system, set up by TOpenDesign.
struct DbxContext {
    // Seven words of four bytes make the 28 bytes checked below. Pass them on as they are; their
    // meaning belongs to the library that filled them.
    std::int32_t words[7];
};
TAVREL_RECORD_CHECKS(DbxContext, 28);

struct DesignInfoRecord {
    char designPath[kRecordTextSize];
    char unused1[700];
    std::uint8_t unused2[8];
    std::uint8_t unused3[16];
    std::int32_t unused4[4];
    // The offset follows from the blocks before it: 100 + 700 + 8 + 16 + 16 = 840.
    DbPoint origin;
    std::int32_t unused5[2];
};
TAVREL_RECORD_CHECKS(DesignInfoRecord, 856);
TAVREL_FIELD_AT(DesignInfoRecord, designPath, 0);
TAVREL_FIELD_AT(DesignInfoRecord, unused1, 100);
TAVREL_FIELD_AT(DesignInfoRecord, unused2, 800);
TAVREL_FIELD_AT(DesignInfoRecord, unused3, 808);
TAVREL_FIELD_AT(DesignInfoRecord, unused4, 824);
TAVREL_FIELD_AT(DesignInfoRecord, origin, 840);
TAVREL_FIELD_AT(DesignInfoRecord, unused5, 848);

// The five leading texts and blocks after unused0 take 4 * 100 + 256 bytes, which puts location at
// 4 + 656 = 660.
struct ComponentRecord {
    std::int32_t unused0;
    char refDes[kRecordTextSize];
    char compType[kRecordTextSize];
    char unused1[kRecordTextSize];
    char patternName[kRecordTextSize];
    char unused2[256];
    DbPoint location;
    std::uint8_t unused3[16];
    std::int32_t rotation;
    std::int32_t unused4[4];
    // Must stay a full int32. As a bool it would read one byte of the four, and no check would
    // fail: padding would keep unused5 at 708 and the size at 932.
    std::int32_t flipped;
    std::int32_t unused5[5];
    char unused6[kRecordTextSize];
    char unused7[kRecordTextSize];
    std::int32_t unused8;
};
TAVREL_RECORD_CHECKS(ComponentRecord, 932);
TAVREL_FIELD_AT(ComponentRecord, unused0, 0);
TAVREL_FIELD_AT(ComponentRecord, refDes, 4);
TAVREL_FIELD_AT(ComponentRecord, compType, 104);
TAVREL_FIELD_AT(ComponentRecord, unused1, 204);
TAVREL_FIELD_AT(ComponentRecord, patternName, 304);
TAVREL_FIELD_AT(ComponentRecord, unused2, 404);
TAVREL_FIELD_AT(ComponentRecord, location, 660);
TAVREL_FIELD_AT(ComponentRecord, unused3, 668);
TAVREL_FIELD_AT(ComponentRecord, rotation, 684);
TAVREL_FIELD_AT(ComponentRecord, unused4, 688);
TAVREL_FIELD_AT(ComponentRecord, flipped, 704);
TAVREL_FIELD_AT(ComponentRecord, unused5, 708);
TAVREL_FIELD_AT(ComponentRecord, unused6, 728);
TAVREL_FIELD_AT(ComponentRecord, unused7, 828);
TAVREL_FIELD_AT(ComponentRecord, unused8, 928);

struct LayerRecord {
    // The number by which TGetLayerById and TGetFirstLayerItem are asked for a layer;
    // TGetLayerByName gives it for a name.
    std::int32_t layerId;
    char layerName[kRecordTextSize];
    std::int32_t unused[11];
};
TAVREL_RECORD_CHECKS(LayerRecord, 148);
TAVREL_FIELD_AT(LayerRecord, layerId, 0);
TAVREL_FIELD_AT(LayerRecord, layerName, 4);
TAVREL_FIELD_AT(LayerRecord, unused, 104);

// The pin sub-record, inside PadRecord and ItemRecord.
struct PinRecord {
    std::int32_t unused0;
    char unused1[kRecordTextSize];
    std::int32_t unused2;
    std::int32_t unused3;
    std::int32_t pinNumber;
    char unused4[kRecordTextSize];
    std::int32_t unused5[3];
};
TAVREL_RECORD_CHECKS(PinRecord, 228);
TAVREL_FIELD_AT(PinRecord, unused1, 4);
TAVREL_FIELD_AT(PinRecord, unused2, 104);
TAVREL_FIELD_AT(PinRecord, unused3, 108);
TAVREL_FIELD_AT(PinRecord, pinNumber, 112);
TAVREL_FIELD_AT(PinRecord, unused4, 116);
TAVREL_FIELD_AT(PinRecord, unused5, 216);

struct PadRecord {
    std::int32_t unused0;
    char unused1[kRecordTextSize];
    // The record holds no shape or size of its own: this id is the argument for TGetPadStyle and,
    // together with a layer, for TGetPadShapeByLayer.
    std::int32_t padStyleId;
    DbPoint location;
    std::int32_t unused2[2];
    std::int32_t rotation;
    std::int32_t unused3[2];
    std::uint8_t unused4[16];
    PinRecord pin;
    char unused5[kRecordTextSize];
    std::int32_t unused6;
};
TAVREL_RECORD_CHECKS(PadRecord, 484);
TAVREL_FIELD_AT(PadRecord, unused0, 0);
TAVREL_FIELD_AT(PadRecord, unused1, 4);
TAVREL_FIELD_AT(PadRecord, padStyleId, 104);
TAVREL_FIELD_AT(PadRecord, location, 108);
TAVREL_FIELD_AT(PadRecord, unused2, 116);
TAVREL_FIELD_AT(PadRecord, rotation, 124);
TAVREL_FIELD_AT(PadRecord, unused3, 128);
TAVREL_FIELD_AT(PadRecord, unused4, 136);
TAVREL_FIELD_AT(PadRecord, pin, 152);
// The pin starts at 152 and its number lies 112 bytes into it: 152 + 112 = 264.
TAVREL_FIELD_AT(PadRecord, pin.pinNumber, 264);
TAVREL_FIELD_AT(PadRecord, unused5, 380);
TAVREL_FIELD_AT(PadRecord, unused6, 480);

// Gives the style's name only; the measures come per layer in PadShapeRecord.
struct PadStyleRecord {
    std::int32_t unused0[2];
    char padStyleName[kRecordTextSize];
    std::int32_t unused1[7];
};
TAVREL_RECORD_CHECKS(PadStyleRecord, 136);
TAVREL_FIELD_AT(PadStyleRecord, padStyleName, 8);
TAVREL_FIELD_AT(PadStyleRecord, unused1, 108);

struct PadShapeRecord {
    std::int32_t unused0[3];
    // One of the kShape codes below or some other number, so code that branches on it needs a
    // default case.
    std::int32_t shapeKind;
    std::int32_t holeSize;
    std::int32_t width;
    std::int32_t height;
    std::int32_t unused1[4];
};
TAVREL_RECORD_CHECKS(PadShapeRecord, 44);
TAVREL_FIELD_AT(PadShapeRecord, shapeKind, 12);
TAVREL_FIELD_AT(PadShapeRecord, holeSize, 16);
TAVREL_FIELD_AT(PadShapeRecord, width, 20);
TAVREL_FIELD_AT(PadShapeRecord, height, 24);
TAVREL_FIELD_AT(PadShapeRecord, unused1, 28);

// The pad shape codes that the geometry tells apart; every other code (negative
// ones included) has no outline, and only the pad's location counts.
inline constexpr std::int32_t kShapeEllipse = 0;
inline constexpr std::int32_t kShapeOval = 1;
inline constexpr std::int32_t kShapeRectangle = 2;
inline constexpr std::int32_t kShapeRoundedRectangle = 3;
// A second code for the ellipse beside 0, so a test for 0 alone would miss it. The codes 4 to 9
// between the named ones count as having no outline.
inline constexpr std::int32_t kShapeEllipseToo = 10;

// Item kinds and the rectangle sub-kind that the system tells apart.
inline constexpr std::int32_t kItemLine = 5;
inline constexpr std::int32_t kItemArc = 7;
inline constexpr std::int32_t kItemRect = 8;
// A rectangle of this sub-kind never counts towards a component's body box.
inline constexpr std::int32_t kRectSubKindLeftOut = 3;

// Has the same size as LineMember and the same end point offsets, 28 to 40, but its width is at 4
// and not at 8. Reading an arc through the line's layout would give the right points with a wrong
// width.
struct ArcMember {
    std::int32_t unused0;
    std::int32_t width;
    std::int32_t unused1[5];
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
    std::int32_t unused2[4];
};
TAVREL_RECORD_CHECKS(ArcMember, 60);
TAVREL_FIELD_AT(ArcMember, width, 4);
TAVREL_FIELD_AT(ArcMember, x1, 28);
TAVREL_FIELD_AT(ArcMember, y1, 32);
TAVREL_FIELD_AT(ArcMember, x2, 36);
TAVREL_FIELD_AT(ArcMember, y2, 40);

struct LineMember {
    std::int32_t unused0[2];
    std::int32_t width;
    std::int32_t unused1[4];
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
    std::int32_t unused2;
    // Of the three drawing members only the line names its layer; the arc and the rectangle have
    // no such field here.
    std::int32_t layerId;
    std::int32_t unused3[2];
};
TAVREL_RECORD_CHECKS(LineMember, 60);
TAVREL_FIELD_AT(LineMember, width, 8);
TAVREL_FIELD_AT(LineMember, x1, 28);
TAVREL_FIELD_AT(LineMember, y1, 32);
TAVREL_FIELD_AT(LineMember, x2, 36);
TAVREL_FIELD_AT(LineMember, y2, 40);
TAVREL_FIELD_AT(LineMember, layerId, 48);

// Two opposite corners and no width; the coordinates start at 12, right after the sub-kind.
// Nothing here promises that x1 is the smaller, so order the values before using them as a box.
struct RectMember {
    std::int32_t unused0[2];
    std::int32_t subKind;
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
    std::int32_t unused1[3];
};
TAVREL_RECORD_CHECKS(RectMember, 40);
TAVREL_FIELD_AT(RectMember, subKind, 8);
TAVREL_FIELD_AT(RectMember, x1, 12);
TAVREL_FIELD_AT(RectMember, y1, 16);
TAVREL_FIELD_AT(RectMember, x2, 20);
TAVREL_FIELD_AT(RectMember, y2, 24);

// Not a union: each member has bytes of its own, so the members that do not fit the item's kind
// are still there but need not hold anything about it. Read itemKind first, then the matching
// member. At 9700 bytes the record is costly to copy, and a walk needs the same one for each next
// call anyway.
struct ItemRecord {
    std::int32_t itemKind;
    ArcMember arc;
    // Blocks like this one hold the place of members that are not read. A byte array has no
    // alignment of its own, so its length must stay divisible by four for the int32 fields after
    // it: 64 + 1212 = 1276.
    std::uint8_t unused1[1212];
    std::uint8_t unused2[136];
    std::uint8_t unused3[208];
    // A whole record sits here, so its size decides where the rest begins: 1620 + 932 = 2552 for
    // the pin. Four bytes more in ComponentRecord would shift all later members by four.
    ComponentRecord component;
    PinRecord pin;
    DesignInfoRecord designInfo;
    std::uint8_t unused4[804];
    std::uint8_t unused5[556];
    std::uint8_t unused6[300];
    // The four blocks from unused4 on add up to 804 + 556 + 300 + 260 = 1920 bytes, from 3636 to
    // the layer at 5556.
    std::uint8_t unused7[260];
    LayerRecord layer;
    LineMember line;
    std::uint8_t unused8[32];
    std::uint8_t unused9[116];
    std::uint8_t unused10[108];
    PadRecord pad;
    std::uint8_t unused11[44];
    PadStyleRecord padStyle;
    std::uint8_t unused12[116];
    std::uint8_t unused13[496];
    std::uint8_t unused14[320];
    RectMember rect;
    std::uint8_t unused15[44];
    std::uint8_t unused16[60];
    std::uint8_t unused17[264];
    std::uint8_t unused18[164];
    std::uint8_t unused19[456];
    std::uint8_t unused20[312];
    std::uint8_t unused21[312];
    std::uint8_t unused22[224];
    std::uint8_t unused23[52];
    std::uint8_t unused24[44];
    // The tail counts as well: 9588 + 112 = 9700. Without it the record would be too short for a
    // library that writes its full length.
    std::uint8_t unused25[112];
};
TAVREL_RECORD_CHECKS(ItemRecord, 9700);
TAVREL_FIELD_AT(ItemRecord, itemKind, 0);
TAVREL_FIELD_AT(ItemRecord, arc, 4);
TAVREL_FIELD_AT(ItemRecord, unused1, 64);
TAVREL_FIELD_AT(ItemRecord, unused2, 1276);
TAVREL_FIELD_AT(ItemRecord, unused3, 1412);
TAVREL_FIELD_AT(ItemRecord, component, 1620);
TAVREL_FIELD_AT(ItemRecord, pin, 2552);
TAVREL_FIELD_AT(ItemRecord, designInfo, 2780);
TAVREL_FIELD_AT(ItemRecord, unused4, 3636);
TAVREL_FIELD_AT(ItemRecord, unused5, 4440);
TAVREL_FIELD_AT(ItemRecord, unused6, 4996);
TAVREL_FIELD_AT(ItemRecord, unused7, 5296);
TAVREL_FIELD_AT(ItemRecord, layer, 5556);
TAVREL_FIELD_AT(ItemRecord, line, 5704);
TAVREL_FIELD_AT(ItemRecord, unused8, 5764);
TAVREL_FIELD_AT(ItemRecord, unused9, 5796);
TAVREL_FIELD_AT(ItemRecord, unused10, 5912);
TAVREL_FIELD_AT(ItemRecord, pad, 6020);
TAVREL_FIELD_AT(ItemRecord, unused11, 6504);
TAVREL_FIELD_AT(ItemRecord, padStyle, 6548);
TAVREL_FIELD_AT(ItemRecord, unused12, 6684);
TAVREL_FIELD_AT(ItemRecord, unused13, 6800);
TAVREL_FIELD_AT(ItemRecord, unused14, 7296);
TAVREL_FIELD_AT(ItemRecord, rect, 7616);
TAVREL_FIELD_AT(ItemRecord, unused15, 7656);
TAVREL_FIELD_AT(ItemRecord, unused16, 7700);
TAVREL_FIELD_AT(ItemRecord, unused17, 7760);
TAVREL_FIELD_AT(ItemRecord, unused18, 8024);
TAVREL_FIELD_AT(ItemRecord, unused19, 8188);
TAVREL_FIELD_AT(ItemRecord, unused20, 8644);
TAVREL_FIELD_AT(ItemRecord, unused21, 8956);
TAVREL_FIELD_AT(ItemRecord, unused22, 9268);
TAVREL_FIELD_AT(ItemRecord, unused23, 9492);
TAVREL_FIELD_AT(ItemRecord, unused24, 9544);
TAVREL_FIELD_AT(ItemRecord, unused25, 9588);
// The fields read inside the members, at their offsets within the whole record.
TAVREL_FIELD_AT(ItemRecord, arc.width, 8);
TAVREL_FIELD_AT(ItemRecord, arc.x1, 32);
TAVREL_FIELD_AT(ItemRecord, arc.y2, 44);
TAVREL_FIELD_AT(ItemRecord, line.width, 5712);
// The line starts at 5704 and its x1 lies 28 bytes in, giving 5732; for the arc, which starts at
// 4, the same 28 gives 32.
TAVREL_FIELD_AT(ItemRecord, line.x1, 5732);
TAVREL_FIELD_AT(ItemRecord, line.y1, 5736);
TAVREL_FIELD_AT(ItemRecord, line.x2, 5740);
TAVREL_FIELD_AT(ItemRecord, line.y2, 5744);
TAVREL_FIELD_AT(ItemRecord, line.layerId, 5752);
// 7616 for the rectangle plus 8 for the sub-kind within it.
TAVREL_FIELD_AT(ItemRecord, rect.subKind, 7624);
TAVREL_FIELD_AT(ItemRecord, rect.x1, 7628);
TAVREL_FIELD_AT(ItemRecord, rect.y1, 7632);
TAVREL_FIELD_AT(ItemRecord, rect.x2, 7636);
TAVREL_FIELD_AT(ItemRecord, rect.y2, 7640);

#undef TAVREL_FIELD_AT
#undef TAVREL_RECORD_CHECKS

} // namespace tavrel
