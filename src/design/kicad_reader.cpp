/*
 * Turns the text of a KiCad board into a Design: layers, pad styles, components and outline items.
 * ReadKicadBoard first tries ReadInPieces on texts of at least options.piecesFrom bytes, and when
 * that is not done or gives up, one Parser reads the text from start to end. A Parser pulls tokens
 * from its Lexer, gathers a footprint in m_fp in the file's own frame, then FinishFootprint
 * converts it to database units with y up. The version must be read before the body, and an old
 * file's layer table before the lists that name its layers. Faults travel as ParseFault
 * exceptions, and the caller's Design is replaced only when a reading succeeds.
 */
#include "design/kicad_reader.h"

#include "design/kicad_lexer.h"
#include "design/kicad_number.h"
#include "design/kicad_parallel.h"
#include "design/kicad_shapes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The mapping from KiCad's board model to the design records, and every choice
// made on the way, is written down in docs/kicad-mapping.md; keep the two in step.

namespace tavrel {

namespace {

using kicad::Box;
using kicad::Lexer;
using kicad::Rotation;
using kicad::Token;
using kicad::TokenKind;
using kicad::Vec;

// These ids are fixed: shapes and pads are given them while the board is still being read, and
// FinishLayers pairs them with their names at the end.
constexpr std::int32_t kLayerTop = 1;
constexpr std::int32_t kLayerBottom = 2;
constexpr std::int32_t kLayerBoard = 3;
constexpr std::int32_t kLayerTopSilk = 6;
constexpr std::int32_t kLayerBotSilk = 7;
// FinishLayers counts up from here for the rest of the layer table, so a new fixed id has to stay
// below this number.
constexpr std::int32_t kFirstOtherLayer = 10;

// Format versions (dates) where the syntax this reader depends on changed.
constexpr std::int64_t kFirstKicad5Version = 20171130;
// An older file may rename its layers, so ReadLayers then builds aliases and ReadInPieces reads
// the first piece before it starts the others.
constexpr std::int64_t kCanonicalLayerNamesVersion = 20200922;  // items name layers canonically
// From this version on the lexer is told to take a bar as a token. ReadVersion or StartPiece tells
// it before the first token of the body is read.
constexpr std::int64_t kBarTokenVersion = 20240706;
// Used for the wording of a fault alone: ReadFootprint refuses (transform ...) whatever version
// the file states.
constexpr std::int64_t kTransformVersion = 20260616;

// The limits are those of int32 divided by 100000 units to the millimetre: 2147483647 units are
// 21474.83647 mm.
constexpr const char* kCoordinateRange = "a value within 32-bit database units (-21474.83648 to 21474.83647 mm)";

// Thrown inside the reader only; ReadKicadBoard turns it into the message.
struct ParseFault {
    // Byte offset in the whole board text. Pieces keep the text from its first byte, so their
    // offsets mean the same.
    std::size_t offset;
    // What should have stood there, worded to follow "expected ". Empty for some faults of a
    // reading in pieces, whose text is not shown.
    std::string expected;
};

// What a layer name means to this reader. Other covers names such as mask or paste layers: they
// carry no copper and no shape that is served, yet still appear in the layer list.
enum class LayerClass : std::uint8_t { Other, FrontCopper, BackCopper, InnerCopper, FrontSilk, BackSilk, EdgeCuts };

// Where a drawn shape is served.
enum : std::uint8_t { kToFrontSilk = 1, kToBackSilk = 2, kToEdge = 4 };

// Copper sides of a pad.
enum : std::uint8_t { kFront = 1, kBack = 2, kInner = 4 };

// An arc comes in two forms: ArcThrough has a start, a mid point and an end, ArcSweep a centre, a
// first point and an angle. ReadShape begins with the former and switches once it has seen the
// whole list.
enum class ShapeKind : std::uint8_t { Line, ArcThrough, ArcSweep, Circle, Rect, Poly, Curve };

// One drawn shape as the file gives it: footprint-local for footprint shapes,
// in billionths of a millimetre, file axes (y down).
struct LocalShape {
    // Decides how a, b and c are to be read, so it must be settled before EmitShape or
    // LocalShapeBox looks at them.
    ShapeKind kind = ShapeKind::Line;
    // A set of kTo bits. 0 means that the shape is on no layer served here and can be dropped.
    std::uint8_t targets = 0;
    Vec a;  // start; circle and legacy arc: centre
    Vec b;  // end; arc: mid; legacy arc: first point
    Vec c;  // arc: end
    // In degrees, not billionths, with the file's sign: positive turns clockwise on screen.
    double sweepDegrees = 0;  // legacy arc
    // Taken as the file gives it, negative values included; EmitShape refuses those.
    std::int64_t width = 0;
    // An index rather than a pointer, because the pool may move its elements as it grows.
    std::uint32_t polyBegin = 0;  // into the polygon pool
    std::uint32_t polyCount = 0;
    // Where the shape's list stands in the text, so that a fault found later, while it is emitted,
    // still points at it.
    std::size_t offset = 0;
};

// A polygon corner, or an arc between two corners of its outline.
struct PolyElement {
    // When false, mid and end are unused and p alone counts.
    bool arc = false;
    Vec p;  // the corner, or the arc's start
    Vec mid;
    Vec end;
};

// ThroughHole and NpThroughHole are the drilled types: they get a hole, and are kept even without
// copper. Smd and Connect are treated alike.
enum class PadType : std::uint8_t { ThroughHole, NpThroughHole, Smd, Connect };
enum class PadShape : std::uint8_t { Circle, Rect, Oval, Trapezoid, RoundRect, Custom };

// The copper of a pad on one side.
struct PadCopper {
    // Selects which of the fields below matter: the deltas for a trapezoid, the ratios for a
    // rounded rectangle, the half extents for a custom pad.
    PadShape shape = PadShape::Circle;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t deltaX = 0;  // trapezoid
    std::int64_t deltaY = 0;
    // A ratio of 0.25 is held as 250000000.
    std::int64_t rratio = 0;  // billionths
    std::int64_t chamferRatio = 0;
    // True once (chamfer ...) names at least one corner. Which corners they are is not kept, since
    // a chamfered pad is served as its rectangle.
    bool chamferCorners = false;
    // A double, because half of an odd line width is not a whole number of billionths.
    double customHalfX = 0;  // custom: half extents of the primitives, pad frame
    double customHalfY = 0;
};

struct LocalPad {
    // 0 when the pad's number is no plain decimal number, as in "A1" or an empty name.
    std::int32_t pin = 0;
    // Kept apart from pin, because A1 counts as pin 1 only when no pad of the footprint has the
    // number 1, which is known after the last pad.
    bool isA1 = false;
    PadType type = PadType::Smd;
    // In the footprint's frame: the footprint's turn and position are still to be applied.
    Vec at;
    // In billionths of a degree and used as the pad's angle on the board; the footprint's angle is
    // not added to it.
    std::int64_t angle = 0;
    PadCopper front;
    bool hasBack = false;  // a pad stack gives the back its own copper
    PadCopper back;
    bool hasDrill = false;
    // The first size given in (drill ...), in billionths of a millimetre; 0 when there is none.
    std::int64_t drill = 0;
    Vec offset;  // copper centre from the hole, pad frame
    // A set of kFront, kBack and kInner. 0 marks a pad without copper, such as a paste aperture.
    std::uint8_t copper = 0;
    bool fiducial = false;
};

// A layer name of the file and the canonical name it stands for. The class is worked out once, so
// that looking up a name needs no second classification.
struct LayerAlias {
    std::string name;
    std::string canonical;
    LayerClass cls;
};

// What makes two pads share a style. A side that is absent must hold a value-initialised shape, as
// StyleFor leaves it, because operator== compares both sides whatever hasTop and hasBottom say.
struct StyleKey {
    bool fiducial;
    bool hasTop;
    bool hasBottom;
    DesignPadShape top;
    DesignPadShape bottom;
    bool operator==(const StyleKey& o) const
    {
        // The layer is left out: top and bottom are made with their fixed layers, so it adds
        // nothing to the comparison.
        auto same = [](const DesignPadShape& x, const DesignPadShape& y) {
            return x.shapeKind == y.shapeKind && x.holeSize == y.holeSize && x.width == y.width &&
                   x.height == y.height;
        };
        return fiducial == o.fiducial && hasTop == o.hasTop && hasBottom == o.hasBottom && same(top, o.top) &&
               same(bottom, o.bottom);
    }
};

// Mixes just the fields that operator== compares, so equal keys get equal hashes. A field added to
// one has to be added to the other.
struct StyleKeyHash {
    std::size_t operator()(const StyleKey& k) const
    {
        // The flags fill the lowest three bits, so a key with only a top starts from 2 and one
        // with only a bottom from 4.
        std::uint64_t h = (k.fiducial ? 1u : 0u) | (k.hasTop ? 2u : 0u) | (k.hasBottom ? 4u : 0u);
        auto mix = [&h](std::int32_t v) {
            // The shifted copies of h make the order count: width 1 with height 2 does not simply
            // cancel into width 2 with height 1.
            h ^= static_cast<std::uint32_t>(v) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        };
        for (const DesignPadShape* s : {&k.top, &k.bottom}) {
            mix(s->shapeKind);
            mix(s->holeSize);
            mix(s->width);
            mix(s->height);
        }
        return static_cast<std::size_t>(h);
    }
};

// Equality with a literal of known length: compiled to a few compares, where
// string_view's operator== calls memcmp with a run-time length.
template <std::size_t N>
bool Is(std::string_view text, const char (&literal)[N])
{
    // N counts the literal's closing zero, so "F.Cu" has N = 5 and four characters are compared.
    // The size is tested first, which keeps memcmp inside the text.
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned lowest = 0;
        // C0 and C1 are left out because they could only begin overlong forms, and 80 to BF
        // because they are continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > n) {
            return false;
        }
        // The shift leaves the payload bits of the lead byte: five for length 2, four for length
        // 3, three for length 4. For the bytes C3 A9, C3 gives 3, and 3 * 64 + 0x29 is 0xE9.
        unsigned code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The lowest value for the length catches overlong forms the lead byte does not reveal: E0
        // 80 80 decodes to 0, below 0x800.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Empty text is no number, so a caller that gets true has at least one digit to convert.
bool IsDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Pad numbers made of ASCII digits that fit int32 are pin numbers ("001" is 1);
// every other number is pin 0.
std::int32_t PinNumberOf(std::string_view text)
{
    if (!IsDigits(text)) {
        return 0;
    }
    // Tested after each digit, so the value stays below ten times the int32 limit plus ten and
    // cannot overflow 64 bits, however long the text. "2147483647" is accepted, "2147483648" gives
    // 0.
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Either case of the letter counts, but "A01" does not.
bool IsA1(std::string_view text)
{
    return text.size() == 2 && (text[0] == 'A' || text[0] == 'a') && text[1] == '1';
}

// KiCad's own fiducial footprints ("Fiducial:Fiducial_1mm_Mask2mm") do not mark
// their pad as a fiducial; their name does.
bool IsFiducialFootprint(std::string_view name)
{
    // Must be in lower case, because the name's letters are lowered before they are compared. The
    // word has to begin the name: "Fiducial_1mm" matches, "My_Fiducial" does not.
    constexpr std::string_view kWord = "fiducial";
    if (name.size() < kWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        // Lowers ASCII letters by hand, so the result does not depend on the locale.
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kWord[i]) {
            return false;
        }
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    // The size test comes first: without it the subtraction would wrap and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes canonical names only. Names that a file made up itself have to pass through ClassOfLayer,
// which looks at the aliases first.
LayerClass ClassifyCanonical(std::string_view name)
{
    if (Is(name, "F.Cu")) return LayerClass::FrontCopper;
    if (Is(name, "B.Cu")) return LayerClass::BackCopper;
    if (Is(name, "F.SilkS")) return LayerClass::FrontSilk;
    if (Is(name, "B.SilkS")) return LayerClass::BackSilk;
    if (Is(name, "Edge.Cuts")) return LayerClass::EdgeCuts;
    // "*.Cu" and "F&B.Cu" also end in ".Cu" but stand for several layers; PadCopperOf deals with
    // them itself. The front and back have returned above, so what remains, such as "In1.Cu", is
    // inner copper.
    if (EndsWith(name, ".Cu") && name.find('*') == std::string_view::npos && !Is(name, "F&B.Cu")) {
        return LayerClass::InnerCopper;
    }
    return LayerClass::Other;
}

// A canonical name for a copper layer name of a file before canonical names:
// "Inner3.Cu" (format 3) is "In3.Cu"; a renamed copper layer takes the name of
// its ordinal (0 front, 31 back, 1 to 30 inner).
std::string CanonicalLayerName(std::int64_t ordinal, std::string_view name, std::string_view type, bool oldFormat)
{
    // Files of the newer formats already name their layers canonically, so no alias arises from
    // them.
    if (!oldFormat) {
        return std::string(name);
    }
    // More than eight characters means that something stands between "Inner" and ".Cu". Dropping
    // the first five of "Inner3.Cu" leaves "3.Cu", and "In" goes before it.
    if (name.size() > 8 && name.substr(0, 5) == "Inner" && EndsWith(name, ".Cu")) {
        return "In" + std::string(name.substr(5));
    }
    // The type tells a renamed copper layer from a technical layer, whose name has to stay as it
    // is.
    const bool copperType = Is(type, "signal") || Is(type, "power") || Is(type, "mixed") || Is(type, "jumper");
    // A name that already has a class is kept. Otherwise the ordinal decides: a signal layer
    // "Bottom" with ordinal 31 becomes "B.Cu", a power layer "GND" with ordinal 2 becomes
    // "In2.Cu".
    if (copperType && ClassifyCanonical(name) == LayerClass::Other && ordinal >= 0 && ordinal <= 31) {
        if (ordinal == 0) return "F.Cu";
        if (ordinal == 31) return "B.Cu";
        return "In" + std::to_string(ordinal) + ".Cu";
    }
    return std::string(name);
}

// Database units as decimal millimetres without trailing zeros: 150000 is "1.5".
std::string UnitsAsMm(std::int32_t units)
{
    // Widened to 64 bits, because the smallest int32 has no positive counterpart in 32 bits.
    std::int64_t v = units;
    std::string text;
    if (v < 0) {
        text.push_back('-');
        v = -v;
    }
    text += std::to_string(v / 100000);
    std::int64_t frac = v % 100000;
    if (frac != 0) {
        std::string digits = std::to_string(frac);
        // The fraction needs its leading zeros back: 5000 units have the digits "5000", padded to
        // "05000" and trimmed to "05", which gives "0.05".
        digits.insert(0, 5 - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
        }
        text += '.';
        text += digits;
    }
    return text;
}

// Builds the part of a style name that describes one side: a circle of 1.5 mm with a 0.8 mm hole
// is "CIRCLE1.5D0.8", a rectangle of 1 by 0.5 mm is "RECT1X0.5".
std::string ShapeName(const DesignPadShape& s)
{
    const char* kind = "SHAPE";
    switch (s.shapeKind) {
    case kShapeEllipse: kind = "CIRCLE"; break;
    case kShapeOval: kind = "OVAL"; break;
    case kShapeRectangle: kind = "RECT"; break;
    case kShapeRoundedRectangle: kind = "RRECT"; break;
    default: break;
    }
    std::string name = kind;
    name += UnitsAsMm(s.width);
    // A circle is named by its diameter alone; an ellipse with unequal sides would need both sizes
    // to be told apart.
    if (s.shapeKind != kShapeEllipse || s.width != s.height) {
        name += 'X';
        name += UnitsAsMm(s.height);
    }
    // 0 stands for no hole. A drilled pad without a usable drill has the hole size 1 and so ends
    // in "D0.00001".
    if (s.holeSize != 0) {
        name += 'D';
        name += UnitsAsMm(s.holeSize);
    }
    return name;
}

std::string StyleName(const StyleKey& key)
{
    // Fiducials of different sizes share this name and differ by id, so the name does not identify
    // a style.
    if (key.fiducial) {
        return "P:FIDUCIAL";
    }
    if (key.hasTop && key.hasBottom) {
        // Equal sides are named once: "P:CIRCLE1.5D0.8-TB". Unequal ones are both spelled out, the
        // top first, as in "P:RECT1X1-T/RECT2X2-B".
        if (key.top.shapeKind == key.bottom.shapeKind && key.top.holeSize == key.bottom.holeSize &&
            key.top.width == key.bottom.width && key.top.height == key.bottom.height) {
            return "P:" + ShapeName(key.top) + "-TB";
        }
        return "P:" + ShapeName(key.top) + "-T/" + ShapeName(key.bottom) + "-B";
    }
    if (key.hasTop) {
        return "P:" + ShapeName(key.top) + "-T";
    }
    return "P:" + ShapeName(key.bottom) + "-B";
}

// What a piece cut from the middle of a board needs from the board's start.
struct PieceSettings {
    std::int64_t version = 0;
    // Empty when the format is new enough to name its layers canonically.
    std::vector<LayerAlias> aliases;
};

// Functions that read a list are entered with its '(' and head already taken, and return with its
// ')' taken. A new one has to keep to this, or its caller takes the rest of the child for its own
// elements. The Design passed in must outlive the parser, which holds a reference to it.
class Parser {
public:
    Parser(std::string_view text, Design& out) : m_lexer(text), m_out(out) {}

    /// The whole board.
    void Run();

    // The board in pieces (ReadInPieces): the first piece reads the header,
    // its body and, once every piece is in, the layers; a later piece starts
    // at a line of its own with the first piece's settings and reads its body.
    void ReadHeader();
    // Needs ReadHeader or StartPiece before it, since the version and the lexer's bar rule come
    // from there.
    void ReadBody(bool toBoardEnd);
    // Needs the layer table, so it belongs after the ReadBody that met (layers ...), which in a
    // reading in pieces is the first piece's.
    void FinishLayers();
    void BeginPieces() { m_inPieces = true; }
    // Returns copies, so that parsers on other threads share nothing with this one while it reads
    // on.
    PieceSettings Settings() const { return {m_version, m_aliases}; }
    void StartPiece(std::size_t offset, const PieceSettings& settings);
    // Hands over the keys and leaves this parser without them, so it is called once, after
    // ReadBody.
    std::vector<StyleKey> TakeStyleKeys() { return std::move(m_styleKeys); }
    void TakeStyles(const std::vector<StyleKey>& keys, std::vector<DesignPadStyle>& styles,
                    std::vector<std::int32_t>& ids);

private:
    // Leaves by exception from any depth of lists, so callers need no error paths of their own.
    [[noreturn]] void Fail(std::size_t offset, std::string expected) { throw ParseFault{offset, std::move(expected)}; }

    void Advance()
    {
        // False means text that makes no token. The end of the text is a token of its own,
        // TokenKind::End, and is left for callers to judge.
        if (!m_lexer.Next(m_token)) {
            Fail(m_lexer.FaultOffset(), m_lexer.Fault());
        }
    }

    // The rest of the list whose '(' and head are read, however deep it nests.
    void SkipList(std::size_t listOffset, std::string_view head)
    {
        if (!m_lexer.SkipRestOfList()) {
            // A fault at the very end of the text means that the list was not closed. One before
            // it is a token that cannot be read, and the lexer words that itself.
            if (m_lexer.FaultOffset() >= m_lexer.Text().size()) {
                FailUnclosed(listOffset, head);
            }
            Fail(m_lexer.FaultOffset(), m_lexer.Fault());
        }
    }

    // Puts the fault at the end of the text, where the ')' was missed, and names the line and
    // column of the list that stayed open, since that is the place to look.
    [[noreturn]] void FailUnclosed(std::size_t listOffset, std::string_view head)
    {
        if (m_inPieces) {
            Fail(m_lexer.Text().size(), {});  // the one-piece reading words the message
        }
        const kicad::TextPosition p = kicad::PositionOf(m_lexer.Text(), listOffset);
        Fail(m_lexer.Text().size(), "')' to close (" + std::string(head) + " of line " + std::to_string(p.line) +
                                        " column " + std::to_string(p.column) + " before the end of the file");
    }

    // Reads the next element of a list body: true with the head of a sub-list in
    // `head` (its '(' read), false at the list's ')'; atoms and strings are left
    // in m_token with `head` empty.
    bool NextElement(std::size_t listOffset, std::string_view listHead, std::string_view& head,
                     std::size_t& elementOffset)
    {
        // The lexer tries to take '(' and the keyword in one step. For whatever else comes next,
        // the slower path below reads token by token and finds the same elements.
        switch (m_lexer.NextHead(head, elementOffset)) {
        case Lexer::kHeadList:
            return true;
        case Lexer::kHeadClose:
            // Keeps m_token as the slower path would leave it after a ')'.
            m_token.kind = TokenKind::Close;
            return false;
        default:
            break;
        }
        Advance();
        elementOffset = m_token.offset;
        switch (m_token.kind) {
        case TokenKind::Close:
            return false;
        case TokenKind::End:
            // FailUnclosed throws, so control does not run on into the next case.
            FailUnclosed(listOffset, listHead);
        case TokenKind::Open:
            Advance();
            if (m_token.kind != TokenKind::Atom) {
                Fail(m_token.offset, "a keyword after '('");
            }
            head = m_token.text;
            return true;
        default:
            // An empty head tells the caller that a word is in m_token. Callers test for it before
            // they compare the head with a keyword.
            head = {};
            return true;
        }
    }

    std::int64_t NumberFromToken(const char* what)
    {
        // A quoted string is refused even when it holds digits.
        if (m_token.kind != TokenKind::Atom) {
            Fail(m_token.offset, std::string("a number in ") + what);
        }
        std::int64_t value = 0;
        switch (kicad::ParseBillionths(m_token.text, value)) {
        case kicad::NumberFault::None:
            return value;
        case kicad::NumberFault::OutOfRange:
            Fail(m_token.offset, std::string("a number below 1e9 in magnitude in ") + what);
        case kicad::NumberFault::NotANumber:
            break;
        }
        Fail(m_token.offset, std::string("a number in ") + what);
    }

    // Reads `required` numbers and up to `optional` more, then skips to the ')'.
    int ReadNumbers(std::int64_t* out, int required, int optional, std::size_t listOffset, std::string_view head,
                    const char* what)
    {
        // A negative result means that the list holds more than plain numbers. The loop below then
        // starts again at the first one, which needs the lexer to stand where it stood before the
        // call.
        const int plain = m_lexer.PlainNumbers(out, required, optional);
        if (plain >= 0) {
            return plain;
        }
        int count = 0;
        // A list that ends too early fails here, because its ')' is no number.
        for (; count < required; ++count) {
            Advance();
            out[count] = NumberFromToken(what);
        }
        for (int i = 0; i < optional; ++i) {
            Advance();
            // The ')' is already taken here, so the list must not be skipped as well. The count
            // tells how many numbers were there; callers with an optional one preset it instead,
            // as (at x y) leaves the angle at 0.
            if (m_token.kind == TokenKind::Close) {
                return count;
            }
            // Text fields write a flag after their numbers: (at x y angle unlocked).
            if (m_token.kind == TokenKind::Atom && (Is(m_token.text, "unlocked") || Is(m_token.text, "locked"))) {
                SkipList(listOffset, head);
                return count;
            }
            out[count++] = NumberFromToken(what);
        }
        // Reached with the ')' still to come: further elements are passed over up to it.
        SkipList(listOffset, head);
        return count;
    }

    Vec ReadPoint(std::size_t listOffset, std::string_view head, const char* what)
    {
        std::int64_t v[2];
        ReadNumbers(v, 2, 0, listOffset, head, what);
        // A coordinate within the database range stays under 2.2e13 billionths, far below 2^53, so
        // the double holds it exactly.
        return {static_cast<double>(v[0]), static_cast<double>(v[1])};
    }

    std::int64_t ReadOneNumber(std::size_t listOffset, std::string_view head, const char* what)
    {
        std::int64_t v = 0;
        ReadNumbers(&v, 1, 0, listOffset, head, what);
        return v;
    }

    // Ends the list whose next token is in hand, however it continues.
    void FinishList(std::size_t listOffset, std::string_view head)
    {
        // For callers that read one token ahead and may already hold the list's ')'. SkipList
        // alone would then run on to the end of the list around it.
        switch (m_token.kind) {
        case TokenKind::Close:
            return;
        case TokenKind::End:
            FailUnclosed(listOffset, head);
        case TokenKind::Open:
            // The nested list is closed first. Otherwise its ')' would be taken for the one that
            // ends the outer list.
            SkipList(m_token.offset, "(");
            [[fallthrough]];
        default:
            SkipList(listOffset, head);
        }
    }

    // Calls f with each atom or string of the list up to its ')'; sub-lists are
    // skipped.
    template <class F>
    void ForEachWord(std::size_t listOffset, std::string_view head, F&& f)
    {
        // Atoms and quoted strings reach f alike, so (layers "F.Cu" F.Mask) yields two words.
        for (;;) {
            Advance();
            switch (m_token.kind) {
            case TokenKind::Close:
                return;
            case TokenKind::End:
                FailUnclosed(listOffset, head);
            case TokenKind::Open:
                SkipList(m_token.offset, "(");
                break;
            default:
                f(m_token.text);
                break;
            }
        }
    }

    // A flag written bare, as (flag) or as (flag yes|no).
    bool ReadFlagList(std::size_t listOffset, std::string_view head)
    {
        Advance();
        if (m_token.kind == TokenKind::Close) {
            return true;
        }
        // Only the bare words no and false switch the flag off; (dnp yes) and other words leave it
        // on.
        const bool on = !(m_token.kind == TokenKind::Atom && (Is(m_token.text, "no") || Is(m_token.text, "false")));
        FinishList(listOffset, head);
        return on;
    }

    std::string_view TextToken(const char* what)
    {
        // Accepts a word with or without quotes. Its bytes are not checked, which is enough for
        // names that are only compared.
        if (m_token.kind != TokenKind::Atom && m_token.kind != TokenKind::String) {
            Fail(m_token.offset, what);
        }
        return m_token.text;
    }

    // A text the design keeps: the token in hand, which must be UTF-8.
    std::string_view KeptText(const char* what)
    {
        const std::string_view text = TextToken(what);
        // Without this check a broken string would go on into the names and reference designators
        // of the design.
        if (!IsUtf8(text)) {
            Fail(m_token.offset, "UTF-8 text in the string");
        }
        return text;
    }

    LayerClass ClassOfLayer(std::string_view name) const
    {
        // The aliases go first, since a renamed layer means what its canonical name means. With
        // two entries of the same name, the earlier one wins.
        for (const LayerAlias& alias : m_aliases) {
            if (alias.name == name) {
                return alias.cls;
            }
        }
        return ClassifyCanonical(name);
    }

    // Returns a bit rather than a class, so that the names of a (layers ...) list can be joined
    // with |.
    std::uint8_t ShapeTargetOf(std::string_view name) const
    {
        switch (ClassOfLayer(name)) {
        case LayerClass::FrontSilk: return kToFrontSilk;
        case LayerClass::BackSilk: return kToBackSilk;
        case LayerClass::EdgeCuts: return kToEdge;
        default: return 0;
        }
    }

    std::uint8_t PadCopperOf(std::string_view name) const
    {
        // The names that cover several layers are tested before the lookup, which would class
        // "*.Cu" and "F&B.Cu" as Other and so lose their copper. Names such as "*.Mask" fall
        // through to 0.
        if (Is(name, "*.Cu")) return kFront | kBack | kInner;
        if (Is(name, "F&B.Cu")) return kFront | kBack;
        if (Is(name, "*In.Cu")) return kInner;
        switch (ClassOfLayer(name)) {
        case LayerClass::FrontCopper: return kFront;
        case LayerClass::BackCopper: return kBack;
        case LayerClass::InnerCopper: return kInner;
        default: return 0;
        }
    }

    void ReadVersion();
    void ReadLayers(std::size_t listOffset);
    void ReadSetup(std::size_t listOffset);
    void ReadShape(std::size_t listOffset, std::string_view head, LocalShape& shape, std::vector<PolyElement>& pool);
    void ReadPolyPoints(std::size_t listOffset, std::vector<PolyElement>& pool, LocalShape& shape);
    void ReadStrokeWidth(std::size_t listOffset, LocalShape& shape);
    void ReadFootprint(std::size_t listOffset, std::string_view head);
    void ReadPad(std::size_t listOffset);
    void ReadFootprintText(std::size_t listOffset, std::string_view head, std::string_view referenceKey,
                           std::string_view valueKey);
    void ReadDrill(std::size_t listOffset, LocalPad& pad);
    void ReadPadStack(std::size_t listOffset, LocalPad& pad);
    void ReadPrimitives(std::size_t listOffset, PadCopper& copper);
    bool ReadCopperField(std::string_view head, std::size_t offset, PadCopper& copper);

    // Every coordinate and size that enters the design is converted here, 10000 billionths to the
    // unit: 1.5 mm is 1.5e9 billionths and becomes 150000. A value out of range ends the reading
    // instead of wrapping.
    std::int32_t Units(double billionths, std::size_t offset)
    {
        const double units = kicad::RoundBillionthsToUnits(billionths);
        // Written as a negated range test so that NaN, for which both comparisons are false, fails
        // too.
        if (!(units >= std::numeric_limits<std::int32_t>::min() && units <= std::numeric_limits<std::int32_t>::max())) {
            Fail(offset, kCoordinateRange);
        }
        return static_cast<std::int32_t>(units);
    }

    // Where a footprint stands on the board. The board's own shapes use a default one, as their
    // coordinates are the board's already.
    struct Placement {
        Vec anchor;
        Rotation rotation;
        // Board position in database axes (y up), billionths.
        Vec ToDesign(Vec local) const
        {
            // Turned first, then moved, then y is negated. With no turn and the anchor (10, 20),
            // the local point (1, 2) lands on (11, -22). Another order would turn the anchor as
            // well or reverse the turn.
            const Vec turned = rotation.Apply(local);
            return {anchor.x + turned.x, -(anchor.y + turned.y)};
        }
    };

    void EmitShape(const LocalShape& shape, const std::vector<PolyElement>& pool, const Placement& placement,
                   std::int32_t layer, bool asOutline, std::vector<DesignItem>& out);
    void EmitLine(Vec from, Vec to, std::int32_t layer, std::int32_t width, std::size_t offset,
                  std::vector<DesignItem>& out);
    void EmitBox(std::int32_t kind, const Box& box, std::int32_t layer, std::int32_t width, std::size_t offset,
                 std::vector<DesignItem>& out);
    void LocalShapeBox(const LocalShape& shape, const std::vector<PolyElement>& pool, Box& box);

    DesignPadShape MakePadShape(const PadCopper& copper, std::int32_t layer, std::int32_t hole, std::size_t offset);
    std::int32_t StyleFor(const LocalPad& pad, std::size_t offset);
    void FinishFootprint(std::size_t offset);

    Lexer m_lexer;
    Design& m_out;
    // The one token of look-ahead, shared by the reading functions. A word that NextElement found
    // is valid here until the next Advance.
    Token m_token;
    // 0 until ReadVersion or StartPiece sets it.
    std::int64_t m_version = 0;
    // Only names that differ from their canonical form are in here, in the order of the layer
    // table.
    std::vector<LayerAlias> m_aliases;
    struct TableLayer {
        std::string canonical;
    };
    // In file order, which FinishLayers turns into the order of the ids.
    std::vector<TableLayer> m_tableLayers;

    // The footprint in hand; the buffers keep their capacity from one to the next.
    struct Footprint {
        // The whole name with its library. FinishFootprint cuts the library off.
        std::string libId;
        std::string reference;
        std::string value;
        Vec at;
        std::int64_t angle = 0;
        bool bottom = false;
        // Keeps the footprint from becoming a component; its outline shapes still go to the board.
        bool excluded = false;
        std::vector<LocalShape> shapes;
        // Shared by the polygons and curves of this footprint, which refer to it by index. It may
        // therefore be cleared only when shapes is cleared too.
        std::vector<PolyElement> pool;
        std::vector<LocalPad> pads;
        // One entry for each entry of pads at the same index, for the faults found while the pads
        // are emitted.
        std::vector<std::size_t> padOffsets;
    } m_fp;

    LocalShape m_boardShape;
    std::vector<PolyElement> m_boardPool;
    std::vector<LocalShape> m_primitiveShapes;
    // Apart from the footprint's pool, because it is cleared for each primitive while the
    // footprint's shapes still need theirs.
    std::vector<PolyElement> m_primitivePool;

    // Maps a key to its id, where id - 1 is the index in m_out.padStyles. StyleFor and TakeStyles
    // extend the map, m_styleKeys and padStyles together, and a style added elsewhere would break
    // this numbering.
    std::unordered_map<StyleKey, std::int32_t, StyleKeyHash> m_styles;
    std::vector<StyleKey> m_styleKeys;  // in the order of their ids

    // Where the board's '(' stands, for the message about a board that is not closed.
    std::size_t m_boardOffset = 0;
    bool m_inPieces = false;    // faults end the reading in pieces; their text is not needed
    bool m_laterPiece = false;  // the settings come from the first piece
};

void Parser::Run()
{
    // The order is fixed: the header gives the version that the body depends on, and the body
    // gives the layer table that the layers come from.
    ReadHeader();
    ReadBody(true);
    FinishLayers();
}

void Parser::ReadHeader()
{
    Advance();
    if (m_token.kind == TokenKind::End) {
        Fail(m_token.offset, "(kicad_pcb ...) but the file is empty");
    }
    if (m_token.kind != TokenKind::Open) {
        // Asking for twelve characters of a shorter word yields what there is, so no length test
        // is needed.
        if (m_token.kind == TokenKind::Atom && m_token.text.substr(0, 12) == "PCBNEW-BOARD") {
            Fail(m_token.offset,
                 "(kicad_pcb ...): this is a legacy PCBNEW-BOARD file; save it with KiCad 5 or later");
        }
        Fail(m_token.offset, "'(' to begin (kicad_pcb ...)");
    }
    m_boardOffset = m_token.offset;
    Advance();
    if (m_token.kind != TokenKind::Atom || !Is(m_token.text, "kicad_pcb")) {
        Fail(m_token.offset, "kicad_pcb after the first '('");
    }
    // Leaves the lexer inside the board's list, right after the version, where ReadBody goes on.
    ReadVersion();
}

void Parser::StartPiece(std::size_t offset, const PieceSettings& settings)
{
    // The lexer holds the text from the board's first byte and merely starts later, so its offsets
    // need no correction.
    m_lexer.StartAt(offset);
    m_version = settings.version;
    m_aliases = settings.aliases;
    // A later piece does not read the version entry, so the lexer has to learn the bar rule here,
    // before its first token.
    m_lexer.SetBarIsToken(m_version >= kBarTokenVersion);
    m_inPieces = true;
    m_laterPiece = true;
}

// The board's lists up to its ')' and the end of the file; or, for a piece
// that ends before the board does (toBoardEnd false), up to the piece's end.
void Parser::ReadBody(bool toBoardEnd)
{
    std::string_view head;
    std::size_t offset = 0;
    for (;;) {
        // Tested between lists alone: the text may end here when the piece was cut at a footprint
        // line, whereas an end inside a list is a fault.
        if (!toBoardEnd && m_lexer.AtEnd()) {
            return;
        }
        if (!NextElement(m_boardOffset, "kicad_pcb", head, offset)) {
            break;
        }
        if (head.empty()) {
            continue;  // a bare word at the top level carries nothing we read
        }
        if (Is(head, "footprint") || Is(head, "module")) {
            ReadFootprint(offset, head);
        } else if (Is(head, "layers") || Is(head, "setup")) {
            if (m_laterPiece) {
                // What they set holds for the lists after them: such a board
                // is read in one piece.
                Fail(offset, {});
            }
            if (Is(head, "layers")) {
                ReadLayers(offset);
            } else {
                ReadSetup(offset);
            }
        } else if (Is(head, "gr_line") || Is(head, "gr_arc") || Is(head, "gr_circle") || Is(head, "gr_rect") ||
                   Is(head, "gr_poly") || Is(head, "gr_curve")) {
            // A fresh pool and shape, so that a field the file leaves out, such as the width, does
            // not keep the value of the drawing before.
            m_boardPool.clear();
            m_boardShape = LocalShape{};
            ReadShape(offset, head, m_boardShape, m_boardPool);
            // Of the board's own drawings only the outline is kept; silk drawn outside footprints
            // belongs to no component.
            if ((m_boardShape.targets & kToEdge) != 0) {
                EmitShape(m_boardShape, m_boardPool, Placement{}, kLayerBoard, true, m_out.items);
            }
        } else {
            SkipList(offset, head);
        }
    }
    if (!toBoardEnd) {
        Fail(offset, {});  // the board ends inside a piece: it does not cut cleanly
    }
    // Only the end of the text may follow the board's ')', so a second board or stray text is a
    // fault.
    Advance();
    if (m_token.kind != TokenKind::End) {
        Fail(m_token.offset, "the end of the file after the board's closing ')'");
    }
}

void Parser::FinishLayers()
{
    // Layers: the five the system looks up by name always exist; the board's
    // other layers follow under their canonical names.
    std::vector<DesignLayer> layers = {
        {kLayerTop, "TOP"}, {kLayerBottom, "BOTTOM"}, {kLayerBoard, "BOARD"},
        {kLayerTopSilk, "TOP SILK"}, {kLayerBotSilk, "BOT SILK"},
    };
    std::int32_t nextId = kFirstOtherLayer;
    for (const TableLayer& layer : m_tableLayers) {
        // Front and back copper, both silk layers and the outline are in the list already, under
        // the system's names and fixed ids.
        const LayerClass cls = ClassifyCanonical(layer.canonical);
        if (cls == LayerClass::FrontCopper || cls == LayerClass::BackCopper || cls == LayerClass::FrontSilk ||
            cls == LayerClass::BackSilk || cls == LayerClass::EdgeCuts) {
            continue;
        }
        // A name listed twice gets one id. For a table of F.Cu, In1.Cu, B.Cu and F.Mask, In1.Cu
        // becomes 10 and F.Mask 11.
        bool seen = false;
        for (const DesignLayer& l : layers) {
            seen = seen || l.name == layer.canonical;
        }
        if (!seen) {
            layers.push_back({nextId++, layer.canonical});
        }
    }
    m_out.layers = std::move(layers);
}

// A later piece's styles in their order of first use there, which continues
// the board's order: a style the board has keeps its id, a new one takes the
// next. ids[local id - 1] is the board's id.
void Parser::TakeStyles(const std::vector<StyleKey>& keys, std::vector<DesignPadStyle>& styles,
                        std::vector<std::int32_t>& ids)
{
    ids.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto next = static_cast<std::int32_t>(m_out.padStyles.size() + 1);
        // Looks up and inserts in one step; next goes unused when the key is known. With three
        // styles on the board, a piece whose first style is the board's 2 and whose second is new
        // gets ids {2, 4}.
        const auto [found, added] = m_styles.try_emplace(keys[i], next);
        if (added) {
            // The style still carries its id from the piece, so it is renumbered before it moves
            // to the board. keys[i] and styles[i] must describe the same style.
            styles[i].id = found->second;
            m_out.padStyles.push_back(std::move(styles[i]));
            m_styleKeys.push_back(keys[i]);
        }
        ids.push_back(found->second);
    }
}

void Parser::ReadVersion()
{
    Advance();
    // The offset of the first token, whatever it is. If that was '(', the next token stands
    // further on; if the two offsets are still equal below, the '(' was missing.
    const std::size_t listOffset = m_token.offset;
    if (m_token.kind == TokenKind::Open) {
        Advance();
    }
    if (m_token.kind != TokenKind::Atom || !Is(m_token.text, "version") || listOffset == m_token.offset) {
        Fail(listOffset, "(version N) as the first entry of (kicad_pcb");
    }
    Advance();
    // At most eight digits, which is enough for a date such as 20171130 and keeps the sum far from
    // overflow.
    if (m_token.kind != TokenKind::Atom || !IsDigits(m_token.text) || m_token.text.size() > 8) {
        Fail(m_token.offset, "a format version number in (version N)");
    }
    std::int64_t version = 0;
    for (char c : m_token.text) {
        version = version * 10 + (c - '0');
    }
    if (version != 3 && version != 4 && version < kFirstKicad5Version) {
        Fail(m_token.offset, "a format version of 3, 4 or a date from 20171130 on (KiCad 4 and later)");
    }
    m_version = version;
    Advance();
    if (m_token.kind != TokenKind::Close) {
        Fail(m_token.offset, "')' after the format version");
    }
    // Set as soon as the version is known, because it changes how the tokens of the body are
    // split.
    m_lexer.SetBarIsToken(m_version >= kBarTokenVersion);
}

void Parser::ReadLayers(std::size_t listOffset)
{
    const bool oldFormat = m_version < kCanonicalLayerNamesVersion;
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "layers", head, offset)) {
        if (head.empty()) {
            continue;
        }
        // (ordinal name type [user name]); the ordinal is the list's head.
        const std::int64_t ordinal = IsDigits(head) && head.size() < 4 ? std::stoll(std::string(head)) : -1;
        // The ordinal has been taken from the list's head, since the lexer hands over the first
        // word after '(' as a keyword. A head that is not one to three digits counts as -1.
        Advance();
        const std::string name(KeptText("a layer name in the layer table"));
        Advance();
        std::string type;
        // An entry without a type leaves type empty and its ')' in hand, which is why the entry
        // ends with FinishList and not SkipList.
        if (m_token.kind == TokenKind::Atom || m_token.kind == TokenKind::String) {
            type = std::string(m_token.text);
            Advance();
        }
        FinishList(offset, head);
        // With the ordinal -1, or a type that is not copper, a name is changed only if it has the
        // "Inner" form.
        std::string canonical = CanonicalLayerName(ordinal, name, type, oldFormat);
        if (canonical != name) {
            m_aliases.push_back({name, canonical, ClassifyCanonical(canonical)});
        }
        // Comes after the alias, because it moves the canonical name away.
        m_tableLayers.push_back({std::move(canonical)});
    }
}

void Parser::ReadSetup(std::size_t listOffset)
{
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "setup", head, offset)) {
        if (head.empty()) {
            continue;
        }
        if (Is(head, "aux_axis_origin")) {
            const Vec origin = ReadPoint(offset, head, "(aux_axis_origin x y)");
            // The origin is converted like other points, with y turned up, so that it lies in the
            // same axes as the components.
            m_out.origin.x = Units(origin.x, offset);
            m_out.origin.y = Units(-origin.y, offset);
        } else {
            SkipList(offset, head);
        }
    }
}

void Parser::ReadStrokeWidth(std::size_t listOffset, LocalShape& shape)
{
    std::string_view head;
    std::size_t offset = 0;
    // The form (stroke (width w) ...) puts the width one list deeper than a plain (width w); both
    // end up in shape.width.
    while (NextElement(listOffset, "stroke", head, offset)) {
        if (head.empty()) {
            continue;
        }
        if (Is(head, "width")) {
            shape.width = ReadOneNumber(offset, head, "(width w)");
        } else {
            SkipList(offset, head);
        }
    }
}

void Parser::ReadPolyPoints(std::size_t listOffset, std::vector<PolyElement>& pool, LocalShape& shape)
{
    // The pool may already hold the points of earlier shapes, so this polygon starts at its
    // present end.
    shape.polyBegin = static_cast<std::uint32_t>(pool.size());
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "pts", head, offset)) {
        if (head.empty()) {
            continue;
        }
        if (Is(head, "xy")) {
            PolyElement e;
            e.p = ReadPoint(offset, head, "(xy x y)");
            pool.push_back(e);
        } else if (Is(head, "arc")) {
            PolyElement e;
            e.arc = true;
            std::string_view inner;
            std::size_t innerOffset = 0;
            while (NextElement(offset, "arc", inner, innerOffset)) {
                // A bare word inside the arc gives an empty inner, matches none of the names and
                // is passed over.
                if (Is(inner, "start")) {
                    e.p = ReadPoint(innerOffset, inner, "(start x y)");
                } else if (Is(inner, "mid")) {
                    e.mid = ReadPoint(innerOffset, inner, "(mid x y)");
                } else if (Is(inner, "end")) {
                    e.end = ReadPoint(innerOffset, inner, "(end x y)");
                } else if (!inner.empty()) {
                    SkipList(innerOffset, inner);
                }
            }
            pool.push_back(e);
        } else {
            SkipList(offset, head);
        }
        // Keeps begin and count well within their 32-bit fields. The pool is shared, so the limit
        // is on the points of its shapes together.
        if (pool.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
            Fail(offset, "fewer polygon points");
        }
    }
    shape.polyCount = static_cast<std::uint32_t>(pool.size() - shape.polyBegin);
}

// gr_*, fp_* and pad primitives share one form.
void Parser::ReadShape(std::size_t listOffset, std::string_view head, LocalShape& shape,
                       std::vector<PolyElement>& pool)
{
    // Needs a head of at least three characters, which the callers ensure by passing only gr_ and
    // fp_ keywords.
    const std::string_view kind = head.substr(3);  // after "gr_" or "fp_"
    shape.offset = listOffset;
    if (Is(kind, "line")) {
        shape.kind = ShapeKind::Line;
    } else if (Is(kind, "arc")) {
        shape.kind = ShapeKind::ArcThrough;
    } else if (Is(kind, "circle")) {
        shape.kind = ShapeKind::Circle;
    } else if (Is(kind, "rect")) {
        shape.kind = ShapeKind::Rect;
    } else if (Is(kind, "poly")) {
        shape.kind = ShapeKind::Poly;
    } else {
        shape.kind = ShapeKind::Curve;
    }
    bool hasMid = false;
    bool hasAngle = false;
    std::string_view child;
    std::size_t offset = 0;
    while (NextElement(listOffset, head, child, offset)) {
        if (child.empty()) {
            continue;
        }
        if (Is(child, "start")) {
            shape.a = ReadPoint(offset, child, "(start x y)");
        } else if (Is(child, "end")) {
            const Vec p = ReadPoint(offset, child, "(end x y)");
            // An arc keeps its end in c because b is taken by the mid point; the other kinds have
            // no mid point and use b.
            if (shape.kind == ShapeKind::ArcThrough) {
                shape.c = p;
            } else {
                shape.b = p;
            }
        } else if (Is(child, "mid")) {
            shape.b = ReadPoint(offset, child, "(mid x y)");
            hasMid = true;
        } else if (Is(child, "center")) {
            shape.a = ReadPoint(offset, child, "(center x y)");
        } else if (Is(child, "angle")) {
            // Brought from billionths to degrees: (angle 90) is read as 90000000000 and becomes
            // 90.
            shape.sweepDegrees = static_cast<double>(ReadOneNumber(offset, child, "(angle degrees)")) / 1.0e9;
            hasAngle = true;
        } else if (Is(child, "pts")) {
            ReadPolyPoints(offset, pool, shape);
        } else if (Is(child, "width")) {
            shape.width = ReadOneNumber(offset, child, "(width w)");
        } else if (Is(child, "stroke")) {
            ReadStrokeWidth(offset, shape);
        } else if (Is(child, "layer")) {
            Advance();
            shape.targets = ShapeTargetOf(TextToken("a layer name in (layer name)"));
            SkipList(offset, child);
        } else if (Is(child, "layers")) {
            // Built up name by name, so a shape on both silk layers carries both bits.
            shape.targets = 0;
            ForEachWord(offset, child, [&](std::string_view name) { shape.targets |= ShapeTargetOf(name); });
        } else {
            SkipList(offset, child);
        }
    }
    // Decided after the loop, because mid, angle and end may come in any order and the form is not
    // known before.
    if (shape.kind == ShapeKind::ArcThrough && !hasMid) {
        if (!hasAngle) {
            Fail(listOffset, "(mid x y) or (angle degrees) in (" + std::string(head) + " ...)");
        }
        // The older arc: start is the centre, end the first point, angle the sweep.
        shape.kind = ShapeKind::ArcSweep;
        // a holds the centre already. The file's end, put in c above, is the arc's first point and
        // goes where ArcSweep expects it.
        shape.b = shape.c;
    }
    // EmitShape and LocalShapeBox take four points from the pool without looking at the count.
    if (shape.kind == ShapeKind::Curve && shape.polyCount != 4) {
        Fail(listOffset, "four points in (pts ...) of (" + std::string(head) + " ...)");
    }
}

void Parser::EmitLine(Vec from, Vec to, std::int32_t layer, std::int32_t width, std::size_t offset,
                      std::vector<DesignItem>& out)
{
    // The ends keep their order, so a line starts where the file starts it.
    DesignItem item;
    item.kind = kItemLine;
    item.layer = layer;
    item.width = width;
    item.x1 = Units(from.x, offset);
    item.y1 = Units(from.y, offset);
    item.x2 = Units(to.x, offset);
    item.y2 = Units(to.y, offset);
    out.push_back(item);
}

void Parser::EmitBox(std::int32_t kind, const Box& box, std::int32_t layer, std::int32_t width, std::size_t offset,
                     std::vector<DesignItem>& out)
{
    // Here the two points are the corners of an extent, (x1, y1) with the smaller values and (x2,
    // y2) with the larger ones in y-up axes.
    DesignItem item;
    item.kind = kind;
    item.layer = layer;
    item.width = width;
    item.x1 = Units(box.minX, offset);
    item.y1 = Units(box.minY, offset);
    item.x2 = Units(box.maxX, offset);
    item.y2 = Units(box.maxY, offset);
    out.push_back(item);
}

// Lines as drawn (start first), arcs, circles and curves as arc items holding
// their extent, rectangles as rectangle items when they stay axis-aligned, else
// (and on the outline, which reads only lines and arcs) as four lines.
void Parser::EmitShape(const LocalShape& shape, const std::vector<PolyElement>& pool, const Placement& placement,
                       std::int32_t layer, bool asOutline, std::vector<DesignItem>& out)
{
    const std::size_t at = shape.offset;
    // Checked on emitting, so a shape that is dropped for its layer does not fail the board for
    // its width.
    if (shape.width < 0) {
        Fail(at, "a line width of 0 or more");
    }
    const std::int32_t width = Units(static_cast<double>(shape.width), at);
    Box box;
    switch (shape.kind) {
    case ShapeKind::Line:
        EmitLine(placement.ToDesign(shape.a), placement.ToDesign(shape.b), layer, width, at, out);
        return;
    case ShapeKind::Rect: {
        // The missing corners are built in the local frame and turned afterwards, so a turned
        // rectangle keeps its right angles. From a = (0, 0) and b = (4, 2) come (0, 0), (4, 0),
        // (4, 2) and (0, 2).
        const Vec corners[4] = {
            placement.ToDesign(shape.a), placement.ToDesign({shape.b.x, shape.a.y}),
            placement.ToDesign(shape.b), placement.ToDesign({shape.a.x, shape.b.y})};
        // After a quarter turn the sides are still parallel to the axes, so two opposite corners
        // give the extent. At other angles their box would not be the rectangle drawn.
        if (!asOutline && placement.rotation.IsQuarterTurn()) {
            box.Start(corners[0]);
            box.Take(corners[2]);
            EmitBox(kItemRect, box, layer, width, at, out);
            return;
        }
        // The remainder joins corner 3 to corner 0 and so closes the outline.
        for (int i = 0; i < 4; ++i) {
            EmitLine(corners[i], corners[(i + 1) % 4], layer, width, at, out);
        }
        return;
    }
    case ShapeKind::Circle:
        // b is a point on the circle, so the radius is its distance from a and the turn does not
        // change it.
        kicad::CircleExtent(placement.ToDesign(shape.a), placement.ToDesign(shape.b), box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    case ShapeKind::ArcThrough: {
        const Vec start = placement.ToDesign(shape.a);
        const Vec end = placement.ToDesign(shape.c);
        if (kicad::ArcThroughExtent(start, placement.ToDesign(shape.b), end, box)) {
            EmitBox(kItemArc, box, layer, width, at, out);
        } else {
            EmitLine(start, end, layer, width, at, out);  // a straight "arc"
        }
        return;
    }
    case ShapeKind::ArcSweep:
        // The file's sweep turns the point clockwise on screen for a positive
        // angle; in the y-up design axes that is a negative sweep.
        kicad::ArcSweepExtent(placement.ToDesign(shape.a), placement.ToDesign(shape.b), -shape.sweepDegrees, box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    case ShapeKind::Curve: {
        // ReadShape has made sure that a curve has its four points.
        const PolyElement* p = pool.data() + shape.polyBegin;
        kicad::CubicExtent(placement.ToDesign(p[0].p), placement.ToDesign(p[1].p), placement.ToDesign(p[2].p),
                           placement.ToDesign(p[3].p), box);
        EmitBox(kItemArc, box, layer, width, at, out);
        return;
    }
    case ShapeKind::Poly: {
        // A polygon without points draws nothing; returning here also keeps elements[0] from being
        // read.
        if (shape.polyCount == 0) {
            return;
        }
        const PolyElement* elements = pool.data() + shape.polyBegin;
        const Vec first = placement.ToDesign(elements[0].p);
        Vec current = first;
        bool started = false;
        // The first call only sets the starting point. Later calls draw from the last point, and a
        // step of no length draws nothing, so repeated corners leave no empty lines.
        auto lineTo = [&](Vec to) {
            if (started && (to.x != current.x || to.y != current.y)) {
                EmitLine(current, to, layer, width, at, out);
            }
            started = true;
            current = to;
        };
        for (std::uint32_t i = 0; i < shape.polyCount; ++i) {
            const PolyElement& e = elements[i];
            // Joins the end of the element before to this corner or, for an arc, to its start.
            lineTo(placement.ToDesign(e.p));
            if (e.arc) {
                const Vec end = placement.ToDesign(e.end);
                if (kicad::ArcThroughExtent(current, placement.ToDesign(e.mid), end, box)) {
                    EmitBox(kItemArc, box, layer, width, at, out);
                } else {
                    EmitLine(current, end, layer, width, at, out);
                }
                // The next line has to begin at the arc's end, not at its start.
                current = end;
            }
        }
        // Four corners A B C D give AB, BC, CD and, here, DA. If the file repeats A as a fifth
        // corner, DA is drawn in the loop and this call adds nothing.
        lineTo(first);  // closed outline
        return;
    }
    }
}

// The extent of a shape in its own frame (pad primitives), without its width.
void Parser::LocalShapeBox(const LocalShape& shape, const std::vector<PolyElement>& pool, Box& box)
{
    // Has the same cases as EmitShape but stays in the pad's frame, where a box is enough because
    // a custom pad is served as a rectangle.
    switch (shape.kind) {
    case ShapeKind::Line:
    case ShapeKind::Rect:
        box.Start(shape.a);
        box.Take(shape.b);
        return;
    case ShapeKind::Circle:
        kicad::CircleExtent(shape.a, shape.b, box);
        return;
    case ShapeKind::ArcThrough:
        // When the three points lie on a line there is no circle, and the two ends bound the
        // shape.
        if (!kicad::ArcThroughExtent(shape.a, shape.b, shape.c, box)) {
            box.Start(shape.a);
            box.Take(shape.c);
        }
        return;
    case ShapeKind::ArcSweep:
        // The sweep keeps its sign here, as the axes are still the file's; EmitShape negates it
        // because it has turned y up.
        kicad::ArcSweepExtent(shape.a, shape.b, shape.sweepDegrees, box);
        return;
    case ShapeKind::Curve: {
        const PolyElement* p = pool.data() + shape.polyBegin;
        kicad::CubicExtent(p[0].p, p[1].p, p[2].p, p[3].p, box);
        return;
    }
    case ShapeKind::Poly: {
        const PolyElement* e = pool.data() + shape.polyBegin;
        // The box must start from a point of the shape. An empty polygon starts at the origin and
        // so adds no more than half its line width.
        box.Start(shape.polyCount == 0 ? Vec{} : e[0].p);
        for (std::uint32_t i = 0; i < shape.polyCount; ++i) {
            box.Take(e[i].p);
            if (e[i].arc) {
                // The arc may bulge past its ends, so its own extent is found first and its two
                // corners are then taken into the polygon's box.
                Box arcBox;
                if (kicad::ArcThroughExtent(e[i].p, e[i].mid, e[i].end, arcBox)) {
                    box.Take({arcBox.minX, arcBox.minY});
                    box.Take({arcBox.maxX, arcBox.maxY});
                }
                box.Take(e[i].end);
            }
        }
        return;
    }
    }
}

void Parser::ReadPrimitives(std::size_t listOffset, PadCopper& copper)
{
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "primitives", head, offset)) {
        if (head.empty()) {
            continue;
        }
        if (Is(head, "gr_line") || Is(head, "gr_arc") || Is(head, "gr_circle") || Is(head, "gr_rect") || Is(head, "gr_poly") ||
            Is(head, "gr_curve")) {
            // Nothing of a primitive is kept beyond its extent, so the pool can be used again for
            // the next one.
            m_primitivePool.clear();
            LocalShape shape;
            ReadShape(offset, head, shape, m_primitivePool);
            Box box;
            LocalShapeBox(shape, m_primitivePool, box);
            const double halfWidth = static_cast<double>(shape.width) / 2;
            // The farthest reach from the pad's centre on either side, with half the line width
            // added. A line from x = -0.2 to 0.6 mm, 0.1 mm wide, gives 0.65, so the pad will be
            // 1.3 mm wide about its centre.
            copper.customHalfX = std::max({copper.customHalfX, std::fabs(box.minX) + halfWidth,
                                           std::fabs(box.maxX) + halfWidth});
            copper.customHalfY = std::max({copper.customHalfY, std::fabs(box.minY) + halfWidth,
                                           std::fabs(box.maxY) + halfWidth});
        } else {
            SkipList(offset, head);
        }
    }
}

// Fields that describe a pad's copper, at the pad's level or in a pad stack layer.
bool Parser::ReadCopperField(std::string_view head, std::size_t offset, PadCopper& copper)
{
    // Returns false without having read anything of the list when the head is not one of these
    // fields, and the caller then has to skip the list.
    if (Is(head, "size")) {
        std::int64_t v[2];
        ReadNumbers(v, 2, 0, offset, head, "(size width height)");
        // Sizes must not be negative, but 0 is accepted.
        if (v[0] < 0 || v[1] < 0) {
            Fail(offset, "a pad size of 0 or more");
        }
        copper.width = v[0];
        copper.height = v[1];
    } else if (Is(head, "rect_delta")) {
        std::int64_t v[2];
        ReadNumbers(v, 2, 0, offset, head, "(rect_delta dx dy)");
        copper.deltaX = v[0];
        copper.deltaY = v[1];
    } else if (Is(head, "roundrect_rratio")) {
        copper.rratio = ReadOneNumber(offset, head, "(roundrect_rratio ratio)");
    } else if (Is(head, "chamfer_ratio")) {
        copper.chamferRatio = ReadOneNumber(offset, head, "(chamfer_ratio ratio)");
    } else if (Is(head, "chamfer")) {
        // The words themselves are ignored; an empty (chamfer) calls nothing and leaves the flag
        // off.
        ForEachWord(offset, head, [&](std::string_view) { copper.chamferCorners = true; });
    } else if (Is(head, "primitives")) {
        ReadPrimitives(offset, copper);
    } else {
        return false;
    }
    return true;
}

void Parser::ReadDrill(std::size_t listOffset, LocalPad& pad)
{
    pad.hasDrill = true;
    bool first = true;
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "drill", head, offset)) {
        if (head.empty()) {
            // The word oval stands before the sizes and is no number, so it must not reach
            // NumberFromToken.
            if (m_token.kind == TokenKind::Atom && Is(m_token.text, "oval")) {
                continue;
            }
            const std::int64_t v = NumberFromToken("(drill [oval] size [size] [(offset x y)])");
            // Later sizes are still read as numbers, so a broken one is a fault, but are not kept:
            // (drill oval 1.2 0.8) gives 1.2 mm.
            if (first) {
                pad.drill = v;
                first = false;
            }
            continue;
        }
        if (Is(head, "offset")) {
            // A list with nothing but an offset is valid: it leaves the drill at 0 and shifts the
            // copper of a pad.
            pad.offset = ReadPoint(offset, head, "(offset x y)");
        } else {
            SkipList(offset, head);
        }
    }
}

void Parser::ReadPadStack(std::size_t listOffset, LocalPad& pad)
{
    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "padstack", head, offset)) {
        if (head.empty()) {
            continue;
        }
        if (!Is(head, "layer")) {
            SkipList(offset, head);
            continue;
        }
        Advance();
        const LayerClass cls = ClassOfLayer(TextToken("a layer name in (layer name ...) of the pad stack"));
        // Stays null for layers other than front and back, whose fields are then skipped unread.
        PadCopper* copper = nullptr;
        if (cls == LayerClass::BackCopper) {
            pad.hasBack = true;
            // Copies the front as read so far, so fields of the pad that follow the (padstack ...)
            // list do not reach the back.
            pad.back = pad.front;  // fields not given there are the front's
            // The extents grow by maximum, so the front's would otherwise stay in the back's even
            // where its own primitives are smaller.
            pad.back.customHalfX = 0;
            pad.back.customHalfY = 0;
            copper = &pad.back;
        } else if (cls == LayerClass::FrontCopper) {
            copper = &pad.front;
        }
        std::string_view field;
        std::size_t fieldOffset = 0;
        while (NextElement(offset, "layer", field, fieldOffset)) {
            if (field.empty()) {
                continue;
            }
            if (copper != nullptr && Is(field, "shape")) {
                // The shape is handled here and not in ReadCopperField, because at the pad's level
                // it is a bare word rather than a list.
                Advance();
                const std::string_view name = TextToken("a pad shape in (shape name)");
                if (Is(name, "circle")) copper->shape = PadShape::Circle;
                else if (Is(name, "rect")) copper->shape = PadShape::Rect;
                else if (Is(name, "oval")) copper->shape = PadShape::Oval;
                else if (Is(name, "trapezoid")) copper->shape = PadShape::Trapezoid;
                else if (Is(name, "roundrect")) copper->shape = PadShape::RoundRect;
                else if (Is(name, "custom")) copper->shape = PadShape::Custom;
                else Fail(m_token.offset, "circle, rect, oval, trapezoid, roundrect or custom as the pad shape");
                SkipList(fieldOffset, field);
            } else if (copper == nullptr || !ReadCopperField(field, fieldOffset, *copper)) {
                SkipList(fieldOffset, field);
            }
        }
    }
}

void Parser::ReadPad(std::size_t listOffset)
{
    LocalPad pad;
    Advance();
    const std::string_view number = TextToken("a pad number after (pad");
    // Both are worked out at once, before the next Advance replaces the token the text came from.
    pad.pin = PinNumberOf(number);
    pad.isA1 = IsA1(number);

    Advance();
    // A quoted type becomes an empty view and so fails below like an unknown word.
    const std::string_view type = m_token.kind == TokenKind::Atom ? m_token.text : std::string_view{};
    if (Is(type, "thru_hole")) pad.type = PadType::ThroughHole;
    else if (Is(type, "np_thru_hole")) pad.type = PadType::NpThroughHole;
    else if (Is(type, "smd")) pad.type = PadType::Smd;
    else if (Is(type, "connect")) pad.type = PadType::Connect;
    else Fail(m_token.offset, "thru_hole, np_thru_hole, smd or connect as the pad type");

    Advance();
    const std::string_view shape = m_token.kind == TokenKind::Atom ? m_token.text : std::string_view{};
    if (Is(shape, "circle")) pad.front.shape = PadShape::Circle;
    else if (Is(shape, "rect")) pad.front.shape = PadShape::Rect;
    else if (Is(shape, "oval")) pad.front.shape = PadShape::Oval;
    else if (Is(shape, "trapezoid")) pad.front.shape = PadShape::Trapezoid;
    else if (Is(shape, "roundrect")) pad.front.shape = PadShape::RoundRect;
    else if (Is(shape, "custom")) pad.front.shape = PadShape::Custom;
    else Fail(m_token.offset, "circle, rect, oval, trapezoid, roundrect or custom as the pad shape");

    std::string_view head;
    std::size_t offset = 0;
    while (NextElement(listOffset, "pad", head, offset)) {
        if (head.empty()) {
            continue;  // locked and other bare words
        }
        if (Is(head, "at")) {
            // Preset to 0, so that a pad without an angle is not turned.
            std::int64_t v[3] = {0, 0, 0};
            ReadNumbers(v, 2, 1, offset, head, "(at x y [angle])");
            pad.at = {static_cast<double>(v[0]), static_cast<double>(v[1])};
            pad.angle = v[2];
        } else if (Is(head, "drill")) {
            ReadDrill(offset, pad);
        } else if (Is(head, "layers")) {
            // The names add up: "F.Cu" and "B.Cu" give both sides, and mask or paste names add
            // nothing.
            ForEachWord(offset, head, [&](std::string_view name) { pad.copper |= PadCopperOf(name); });
        } else if (Is(head, "property")) {
            ForEachWord(offset, head, [&](std::string_view word) {
                pad.fiducial = pad.fiducial || Is(word, "pad_prop_fiducial_glob") || Is(word, "pad_prop_fiducial_loc");
            });
        } else if (Is(head, "padstack")) {
            ReadPadStack(offset, pad);
        } else if (!ReadCopperField(head, offset, pad.front)) {
            // ReadCopperField has declined the list without reading it, so it is still to be
            // passed over.
            SkipList(offset, head);
        }
    }
    if (pad.hasBack && pad.back.shape != PadShape::Custom) {
        pad.back.customHalfX = 0;
        pad.back.customHalfY = 0;
    }
    // The two vectors must grow together, as FinishFootprint reads them by the same index.
    m_fp.pads.push_back(pad);
    m_fp.padOffsets.push_back(listOffset);
}

void Parser::ReadFootprint(std::size_t listOffset, std::string_view head)
{
    // Everything is reset by hand, because m_fp is used again for its capacity. A field added to
    // Footprint has to be reset here too, or it leaks into the next footprint. It also brings back
    // the strings that FinishFootprint moved from.
    m_fp.libId.clear();
    m_fp.reference.clear();
    m_fp.value.clear();
    m_fp.at = {};
    m_fp.angle = 0;
    m_fp.bottom = false;
    m_fp.excluded = false;
    m_fp.shapes.clear();
    m_fp.pool.clear();
    m_fp.pads.clear();
    m_fp.padOffsets.clear();

    Advance();
    // Kept before the children are read, as the name is a bare word and not a list of its own.
    m_fp.libId = KeptText(Is(head, "module") ? "the footprint's name after (module"
                                              : "the footprint's name after (footprint");

    std::string_view child;
    std::size_t offset = 0;
    while (NextElement(listOffset, head, child, offset)) {
        if (child.empty()) {
            // Files may write these flags as bare words, in (attr ...), or as lists such as (dnp
            // yes); the three forms are handled separately in this loop.
            if (m_token.kind == TokenKind::Atom && (Is(m_token.text, "dnp") || Is(m_token.text, "exclude_from_pos_files"))) {
                m_fp.excluded = true;
            }
            continue;
        }
        if (Is(child, "pad")) {
            ReadPad(offset);
        } else if (child.size() > 3 && child.substr(0, 3) == "fp_" &&
                   (Is(child, "fp_line") || Is(child, "fp_arc") || Is(child, "fp_circle") || Is(child, "fp_rect") ||
                    Is(child, "fp_poly") || Is(child, "fp_curve"))) {
            LocalShape shape;
            ReadShape(offset, child, shape, m_fp.pool);
            // A dropped shape leaves its polygon points in the pool. They do no more than take
            // space until the next footprint, as the kept shapes have their own indexes.
            if (shape.targets != 0) {
                m_fp.shapes.push_back(shape);
            }
        } else if (Is(child, "at")) {
            std::int64_t v[3] = {0, 0, 0};
            ReadNumbers(v, 2, 1, offset, child, "(at x y [angle])");
            m_fp.at = {static_cast<double>(v[0]), static_cast<double>(v[1])};
            m_fp.angle = v[2];
        } else if (Is(child, "layer")) {
            Advance();
            // Any layer but back copper counts as the front.
            m_fp.bottom = ClassOfLayer(TextToken("a layer name in (layer name)")) == LayerClass::BackCopper;
            SkipList(offset, child);
        } else if (Is(child, "fp_text") || Is(child, "property")) {
            // (fp_text reference|value|user TEXT ...) up to 7.x, (property KEY VALUE ...) from 8.x.
            ReadFootprintText(offset, child, Is(child, "fp_text") ? "reference" : "Reference",
                              Is(child, "fp_text") ? "value" : "Value");
        } else if (Is(child, "attr")) {
            ForEachWord(offset, child, [&](std::string_view word) {
                if (Is(word, "virtual") || Is(word, "exclude_from_pos_files") || Is(word, "dnp")) {
                    m_fp.excluded = true;
                }
            });
        } else if (Is(child, "dnp") || Is(child, "exclude_from_pos_files")) {
            // (dnp no) must not exclude the footprint, so the flag's value is read and not just
            // its presence.
            if (ReadFlagList(offset, child)) {
                m_fp.excluded = true;
            }
        } else if (Is(child, "transform")) {
            Fail(offset, "(at x y [angle]) as the footprint's place; (transform ...) of format " +
                             std::to_string(kTransformVersion) + " and later is not supported");
        } else {
            SkipList(offset, child);
        }
    }
    // Emitted only after the whole list is read, because the position, the layer and the flags may
    // follow the shapes and pads.
    FinishFootprint(listOffset);
}

void Parser::ReadFootprintText(std::size_t listOffset, std::string_view head, std::string_view referenceKey,
                               std::string_view valueKey)
{
    Advance();
    // The first element is a sub-list or the ')', so there is no key; FinishList copes with both.
    if (m_token.kind != TokenKind::Atom && m_token.kind != TokenKind::String) {
        FinishList(listOffset, head);
        return;
    }
    // The key is compared with regard to case, and the two forms spell it differently. For
    // (property "Reference" "R1" ...) the target is the reference and receives "R1"; other keys
    // have no target.
    std::string* target = m_token.text == referenceKey ? &m_fp.reference
                          : m_token.text == valueKey   ? &m_fp.value
                                                       : nullptr;
    Advance();
    if (target != nullptr && (m_token.kind == TokenKind::Atom || m_token.kind == TokenKind::String)) {
        // Only a text that is kept has to be UTF-8, so a stray byte in some other property does
        // not fail the board. A key given twice keeps its last text.
        target->assign(KeptText("a text"));
        Advance();
    }
    FinishList(listOffset, head);
}

// Reduces a pad's copper to the few shapes that the design knows, in database units. The sizes
// stay in billionths until the end, so that rounding happens once.
DesignPadShape Parser::MakePadShape(const PadCopper& copper, std::int32_t layer, std::int32_t hole,
                                    std::size_t offset)
{
    DesignPadShape s;
    s.layer = layer;
    s.holeSize = hole;
    double width = static_cast<double>(copper.width);
    double height = static_cast<double>(copper.height);
    switch (copper.shape) {
    case PadShape::Circle:
        s.shapeKind = kShapeEllipse;
        height = width;  // a circle's diameter is its first size
        break;
    case PadShape::Oval:
        s.shapeKind = kShapeOval;
        break;
    case PadShape::Rect:
        s.shapeKind = kShapeRectangle;
        break;
    case PadShape::Trapezoid:
        // The enclosing rectangle: the delta along one axis widens the other.
        s.shapeKind = kShapeRectangle;
        // A pad of 1 by 2 mm with (rect_delta 0.5 0) becomes 1 by 2.5 mm.
        width += std::fabs(static_cast<double>(copper.deltaY));
        height += std::fabs(static_cast<double>(copper.deltaX));
        break;
    case PadShape::RoundRect:
        // The chamfer is tested first, so it wins over a corner radius. Without it, a ratio of 0
        // gives a rectangle, 0.25 a rounded one, and 0.5, the half of kBillion, an oval.
        if (copper.chamferRatio > 0 && copper.chamferCorners) {
            s.shapeKind = kShapeRectangle;  // a chamfered pad lies inside its rectangle
        } else if (copper.rratio <= 0) {
            s.shapeKind = kShapeRectangle;
        } else if (copper.rratio >= kicad::kBillion / 2) {
            s.shapeKind = kShapeOval;  // ends fully rounded: an oval
        } else {
            s.shapeKind = kShapeRoundedRectangle;
        }
        break;
    case PadShape::Custom:
        // A rectangle about the pad's centre covering the anchor and every
        // primitive: the scan's extents are symmetric about the pad's location.
        s.shapeKind = kShapeRectangle;
        // The larger of the anchor's half and the primitives' reach, doubled: an anchor 1 mm wide
        // with a reach of 0.65 mm gives 1.3 mm.
        width = 2 * std::max(width / 2, copper.customHalfX);
        height = 2 * std::max(height / 2, copper.customHalfY);
        break;
    }
    s.width = Units(width, offset);
    s.height = Units(height, offset);
    return s;
}

// Finds the id of the pad's style or adds the style. Ids count from 1 in order of first use, which
// is what lets the pieces of a board be joined to the same numbering. The offset serves only to
// place a fault.
std::int32_t Parser::StyleFor(const LocalPad& pad, std::size_t offset)
{
    const bool drilled = pad.type == PadType::ThroughHole || pad.type == PadType::NpThroughHole;
    std::int32_t hole = 0;
    if (drilled) {
        // A drilled pad counts as drilled even when its drill is missing or 0.
        hole = pad.drill > 0 ? Units(static_cast<double>(pad.drill), offset) : 0;
        if (hole <= 0) {
            // One unit stands in for the unknown hole, since a hole size of 0 means that there is
            // none. It also covers a drill so small that it rounds to 0.
            hole = 1;
        }
    }
    // The braces clear both shapes, so that a side left unset compares and hashes equal in two
    // keys.
    StyleKey key{};
    key.fiducial = pad.fiducial;
    // Inner copper has no part in the style; only the two outer sides can differ in it.
    std::uint8_t sides = pad.copper & (kFront | kBack);
    if (drilled && sides == 0) {
        sides = kFront | kBack;  // the hole passes through both sides
    }
    key.hasTop = (sides & kFront) != 0;
    key.hasBottom = (sides & kBack) != 0;
    if (key.hasTop) {
        key.top = MakePadShape(pad.front, kLayerTop, hole, offset);
    }
    if (key.hasBottom) {
        // Without a pad stack entry for the back, the front's copper serves both sides.
        key.bottom = MakePadShape(pad.hasBack ? pad.back : pad.front, kLayerBottom, hole, offset);
    }
    const auto found = m_styles.find(key);
    if (found != m_styles.end()) {
        return found->second;
    }
    // One more than the number of styles so far, so padStyles[id - 1] is the style with this id.
    const auto id = static_cast<std::int32_t>(m_out.padStyles.size() + 1);
    DesignPadStyle style;
    style.id = id;
    style.name = StyleName(key);
    if (key.hasTop) {
        style.shapes.push_back(key.top);
    }
    if (key.hasBottom) {
        style.shapes.push_back(key.bottom);
    }
    // The list, the map and the keys are extended together, which TakeStyles and TakeStyleKeys
    // rely on.
    m_out.padStyles.push_back(std::move(style));
    m_styles.emplace(key, id);
    m_styleKeys.push_back(key);
    return id;
}

void Parser::FinishFootprint(std::size_t offset)
{
    Placement placement;
    placement.anchor = m_fp.at;
    placement.rotation = Rotation(m_fp.angle);

    // Outline shapes inside footprints (cut-outs, outline footprints) belong to
    // the board, served or not.
    for (const LocalShape& shape : m_fp.shapes) {
        // Emitted before the test for excluded footprints, into the board's items and not the
        // component's.
        if ((shape.targets & kToEdge) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerBoard, true, m_out.items);
        }
    }
    if (m_fp.excluded) {
        return;
    }

    DesignComponent component;
    // The strings can be moved out because ReadFootprint clears them before it fills them again.
    component.refDes = std::move(m_fp.reference);
    component.type = std::move(m_fp.value);
    const std::size_t colon = m_fp.libId.find(':');
    // "Resistor_SMD:R_0603" becomes "R_0603"; a name without a colon is taken whole.
    component.pattern = colon == std::string::npos ? m_fp.libId : m_fp.libId.substr(colon + 1);
    // The local origin is not changed by the turn, so this is the anchor with y negated.
    const Vec location = placement.ToDesign({0, 0});
    component.location = {Units(location.x, offset), Units(location.y, offset)};
    // 90 degrees, held as 90000000000, become 900.
    component.rotation = kicad::AngleToTenths(m_fp.angle);
    // The side is passed on as a flag alone; no coordinate is mirrored here.
    component.flipped = m_fp.bottom ? 1 : 0;

    for (const LocalShape& shape : m_fp.shapes) {
        // Two separate tests and no else, so a shape on both silk layers is emitted once for each.
        if ((shape.targets & kToFrontSilk) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerTopSilk, false, component.items);
        }
        if ((shape.targets & kToBackSilk) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerBotSilk, false, component.items);
        }
    }

    // Has to come after the library is cut from the name, as the word must begin the name, and
    // before StyleFor, which puts the flag into the style.
    if (IsFiducialFootprint(component.pattern)) {
        for (LocalPad& pad : m_fp.pads) {
            pad.fiducial = true;
        }
    }
    // A pass of its own over the pads, because a pad numbered 1 may come after A1.
    bool hasPinOne = false;
    for (const LocalPad& pad : m_fp.pads) {
        hasPinOne = hasPinOne || pad.pin == 1;
    }
    // An upper bound, as pads without copper or hole are left out below.
    component.pads.reserve(m_fp.pads.size());
    for (std::size_t i = 0; i < m_fp.pads.size(); ++i) {
        const LocalPad& pad = m_fp.pads[i];
        const std::size_t padOffset = m_fp.padOffsets[i];
        // Paste and mask apertures (no copper, no hole) are no pads to place.
        if (pad.copper == 0 && pad.type != PadType::NpThroughHole && pad.type != PadType::ThroughHole) {
            continue;
        }
        DesignPad out;
        out.padStyle = StyleFor(pad, padOffset);
        // The pad's location is its copper's centre: the hole moved by the
        // drill offset, turned with the pad.
        Vec centre = placement.ToDesign(pad.at);
        // The drill offset lies in the pad's frame and is turned by the pad's angle alone, which
        // is taken as measured on the board. Adding the footprint's turn would count it twice.
        const Vec shift = Rotation(pad.angle).Apply(pad.offset);
        centre.x += shift.x;
        // Subtracted, because centre is in y-up axes already while the turned shift still has y
        // down.
        centre.y -= shift.y;
        out.location = {Units(centre.x, padOffset), Units(centre.y, padOffset)};
        out.rotation = kicad::AngleToTenths(pad.angle);
        // A pad's own number comes first. A1 becomes pin 1 only if no pad is numbered 1, and other
        // names stay at 0.
        out.pinNumber = pad.pin != 0 ? pad.pin : (!hasPinOne && pad.isA1 ? 1 : 0);
        component.pads.push_back(out);
    }
    m_out.components.push_back(std::move(component));
}

// A board in pieces: none smaller than this, four to a thread, so that uneven
// pieces (the header with its nets, the tracks after the footprints) even out.
constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kPiecesPerThread = 4;

// A piece after the first: its own records until they are joined.
struct Piece {
    // Guards the plain fields below: the joining thread may read them only once it has seen this
    // as true.
    std::atomic<bool> done{false};  // set last, when the rest is final
    bool read = false;              // not empty
    bool failed = false;
    // Compared with the size of the whole text to estimate how many components are still to come.
    std::size_t end = 0;  // where it ends in the text
    Design design;
    // In the order of design.padStyles, one key to a style, as TakeStyles expects.
    std::vector<StyleKey> styleKeys;
};

// Reads the board cut at footprint lines, the pieces on several threads, each
// into its own records, joined in file order as they come in: the same
// records as one reading. False when the board does not cut into whole
// top-level lists or holds any fault; the caller then reads it in one piece,
// which words the message of the first fault.
bool ReadInPieces(std::string_view text, Design& out, const KicadReadOptions& options, std::size_t& piecesRead)
{
    const unsigned threads = kicad::ReaderThreads(options.threads);
    const std::size_t size = text.size();
    // A count set in the options is taken as it is, whatever the size and the number of threads.
    std::size_t count = options.pieces;
    if (count == 0 && threads > 1) {
        // Four threads and a text of 10 MiB give the smaller of 16 and 10, so 10 pieces. Below 2
        // MiB the count is under 2 and the board is left to the reading in one piece.
        count = std::min(std::size_t{threads} * kPiecesPerThread, size / kMinPieceBytes);
    }
    if (count < 2) {
        return false;
    }
    // Piece i runs from the first footprint line at or after i * size / count
    // to the first at or after (i + 1) * size / count: both neighbours find the
    // same line. The first piece starts with the file.
    auto cut = [&](std::size_t i) -> std::size_t {
        if (i == 0) {
            return 0;
        }
        if (i >= count) {
            return size;
        }
        // The same as i * size / count rounded down, without the product that could overflow. For
        // size 10, count 4 and i = 3 it is 3 * 2 + 3 * 2 / 4 = 7, as is 30 / 4.
        return kicad::FootprintLineFrom(text, i * (size / count) + i * (size % count) / count);
    };

    // Equals size when no footprint line lies beyond the first cut; the first piece is then the
    // whole board and the others are empty.
    const std::size_t headEnd = cut(1);
    // Writes straight into out, so its records come first without being joined. After a failure
    // out is left half filled, and the caller throws it away.
    Parser head(text.substr(0, headEnd), out);
    // Set before the header is read, so that faults found from there on need no worded message
    // about open lists.
    head.BeginPieces();
    try {
        head.ReadHeader();
    } catch (...) {
        return false;
    }
    auto readHead = [&] {
        try {
            // Only the piece that reaches the end of the text is to meet the board's ')'; an
            // earlier one that meets it fails.
            head.ReadBody(headEnd == size);
            return true;
        } catch (...) {
            return false;
        }
    };
    // Before canonical layer names the layer table renames layers for all that
    // follows: the first piece is read before the others start. Later, nothing
    // the others read depends on it and all start at once.
    const bool headFirst = head.Settings().version < kCanonicalLayerNamesVersion;
    if (headFirst && !readHead()) {
        return false;
    }
    // A copy that stays unchanged while the first piece is read on. For an old file it already
    // holds the aliases; for a newer one there are none to wait for.
    const PieceSettings settings = head.Settings();

    // Made at full size in one go: a Piece holds an atomic and cannot be moved, so the vector must
    // not grow.
    std::vector<Piece> pieces(count - 1);
    std::atomic<bool> failed{false};
    auto readPiece = [&](std::size_t i) {
        Piece& piece = pieces[i];
        // pieces[0] is the second piece of the board, hence the shift by one.
        const std::size_t begin = cut(i + 1);
        const std::size_t end = cut(i + 2);
        // The piece is still marked as done further down, or the joining thread would wait for it
        // without end.
        if (failed.load(std::memory_order_relaxed)) {
            piece.failed = true;  // the board is read again in one piece anyway
        } else if (begin < end) {
            // Set only when there is text: two cuts that find the same footprint line leave an
            // empty piece between them, which is skipped on joining.
            piece.read = true;
            piece.end = end;
            try {
                // The view begins at the start of the board, so that offsets agree with the whole
                // text, and stops at the piece's end, so that the lexer reports the end there.
                Parser parser(text.substr(0, end), piece.design);
                parser.StartPiece(begin, settings);
                parser.ReadBody(end == size);
                piece.styleKeys = parser.TakeStyleKeys();
            } catch (...) {
                // The exception must not leave the task, and its message is not needed: the
                // reading in one piece finds the fault again.
                piece.failed = true;
                failed.store(true, std::memory_order_relaxed);
            }
        }
        // The last write to the piece. Release here and acquire in the joining thread make the
        // records written before it visible there.
        piece.done.store(true, std::memory_order_release);
        piece.done.notify_one();
    };
    // The calling thread reads the first piece, then joins the others in file
    // order as they are done, reading pieces itself while it would wait.
    bool joined = false;
    auto join = [&](const std::function<bool()>& runOne) {
        // Newer formats read the first piece here, while the other threads are already at theirs.
        if (!headFirst && !readHead()) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        try {
            // Counts the first piece, which is not in the vector.
            piecesRead = 1;
            std::vector<std::int32_t> ids;
            for (Piece& piece : pieces) {
                // While the next piece in file order is still being read elsewhere, this thread
                // reads one that nobody has taken, and looks again afterwards.
                while (!piece.done.load(std::memory_order_acquire)) {
                    if (!runOne()) {
                        piece.done.wait(false, std::memory_order_acquire);
                    }
                }
                // Returns with joined still false, so the whole result is given up, however much
                // was joined before.
                if (piece.failed) {
                    return;
                }
                if (!piece.read) {
                    continue;
                }
                ++piecesRead;
                // Fills ids for this piece. Taking the pieces in file order gives new styles the
                // same ids as a reading from start to end would.
                head.TakeStyles(piece.styleKeys, piece.design.padStyles, ids);
                out.items.insert(out.items.end(), piece.design.items.begin(), piece.design.items.end());
                const std::size_t wanted = out.components.size() + piece.design.components.size();
                if (wanted > out.components.capacity()) {
                    // Room for as many more as the text still to come suggests:
                    // each growth moves every component, and doubling would
                    // leave up to half the array unused.
                    const double scale = 1.05 * static_cast<double>(size) / static_cast<double>(piece.end);
                    // With a piece that ends at a quarter of the text and 1000 components wanted,
                    // the scale is 1.05 * 4 = 4.2 and room is made for 4200.
                    out.components.reserve(std::max(wanted, static_cast<std::size_t>(static_cast<double>(wanted) * scale)));
                }
                for (DesignComponent& component : piece.design.components) {
                    for (DesignPad& pad : component.pads) {
                        // The pad still has the piece's own number, counted from 1. It must be
                        // exchanged before the component moves to the board, or it would name
                        // another style.
                        pad.padStyle = ids[static_cast<std::size_t>(pad.padStyle - 1)];
                    }
                    out.components.push_back(std::move(component));
                }
                piece.design = Design{};  // each piece's memory goes as soon as it is joined
            }
            // The layers come from the table that the first piece read, so it is the first parser
            // that writes them, once the pieces are in.
            head.FinishLayers();
            joined = true;
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);  // out of memory: the others stop early
        }
    };
    // Returns only after the other threads have ended, so the pieces and the flags they refer to
    // can live on this stack.
    kicad::RunOnThreads(threads, count - 1, readPiece, join);
    return joined;
}

} // namespace

bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    // Reads with the default options.
    return ReadKicadBoard(text, fileName, design, error, KicadReadOptions{});
}

bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error,
                    const KicadReadOptions& options)
{
    // Stays 0 unless the reading in pieces succeeds, so 0 also says that the board was read as a
    // whole.
    if (options.piecesRead != nullptr) {
        *options.piecesRead = 0;
    }
    if (text.size() >= options.piecesFrom) {
        Design out;
        // The finished result replaces the caller's design as a whole, so the path has to be
        // carried over.
        out.path = design.path;
        std::size_t pieces = 0;
        bool done = false;
        try {
            done = ReadInPieces(text, out, options, pieces);
        } catch (const std::bad_alloc&) {
            // The records of the attempt are freed at the end of this block, before the second
            // reading asks for memory.
            done = false;  // what is left is tried in one piece
        }
        if (done) {
            if (options.piecesRead != nullptr) {
                *options.piecesRead = pieces;
            }
            // The first change to the caller's design; a failure before this point leaves it as it
            // was.
            design = std::move(out);
            return true;
        }
    }
    // Starts from an empty design again, as nothing of a failed attempt in pieces may be mixed in.
    Design out;
    out.path = design.path;
    try {
        Parser parser(text, out);
        parser.Run();
    } catch (const ParseFault& fault) {
        // Line and column are counted only now, from the fault's offset, so a reading without
        // faults does not pay for them.
        const kicad::TextPosition p = kicad::PositionOf(text, fault.offset);
        // Gives the form name:line:column: expected ..., for example "a.kicad_pcb:12:5: expected a
        // pad size of 0 or more".
        error = std::string(fileName) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) +
                ": expected " + fault.expected;
        return false;
    } catch (const std::bad_alloc&) {
        error = std::string(fileName) + ": not enough memory to read the board";
        return false;
    }
    design = std::move(out);
    return true;
}

} // namespace tavrel
