#pragma once
// Pads of a KiCad board as the reader holds them, and the design's pad styles
// made from them: one style for each distinct combination of fiducial, shape on
// the top and shape on the bottom, numbered from 1 in order of first use.

#include "design/design.h"
#include "design/kicad/kicad_shapes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrel::kicad {

enum class PadType : std::uint8_t { ThroughHole, NpThroughHole, Smd, Connect };
enum class PadShape : std::uint8_t { Circle, Rect, Oval, Trapezoid, RoundRect, Custom };

/// The copper of a pad on one side, in billionths of a millimetre.
struct PadCopper {
    PadShape shape = PadShape::Circle;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t deltaX = 0; // trapezoid
    std::int64_t deltaY = 0;
    std::int64_t rratio = 0; // billionths
    std::int64_t chamferRatio = 0;
    bool chamferCorners = false;
    bool hasPrimitives = false; // custom: primitives' box, pad frame, about the copper centre
    Box primitives;
};

/// A pad as the file gives it, footprint-local (file axes, y down).
struct LocalPad {
    // A view of the board's text, or of the reader's copy where the number
    // held escapes: no string to build for each pad, and a pad a plain copy.
    std::string_view number;
    std::int32_t pin = 0;
    bool isA1 = false;
    PadType type = PadType::Smd;
    Vec at;
    std::int64_t angle = 0;
    PadCopper front;
    bool hasBack = false; // a pad stack gives the back its own copper
    PadCopper back;
    bool hasDrill = false;
    std::int64_t drill = 0;
    std::int64_t drillHeight = 0; // the second size of an oval hole, else 0
    Vec offset;                   // copper centre from the hole, pad frame
    std::uint8_t copper = 0;      // kFront | kBack | kInner
    bool fiducial = false;
};

inline bool IsDrilled(const LocalPad& pad)
{
    return pad.type == PadType::ThroughHole || pad.type == PadType::NpThroughHole;
}

/// The copper of a surface pad: its front, or its back when only that has copper.
const PadCopper& SurfaceCopper(const LocalPad& pad);

/// The box of a pad's copper in the pad's frame, from its hole (the pad's at):
/// the enclosing rectangle of the shape (a custom pad's anchor and every
/// primitive), moved by the drill offset.
Box CopperBox(const LocalPad& pad, const PadCopper& copper);

/// Where a pad is served, in its own frame from its hole: a drilled pad at the
/// hole, a surface pad at the centre of its copper (a custom one at the centre
/// of the box of all its copper).
Vec ServedPlace(const LocalPad& pad);

/// True when a drilled pad is a thermal via of a surface pad of the same
/// footprint (footprintAngle in billionths of a degree): its number is not
/// empty and is the surface pad's, its whole hole lies within that pad's
/// copper, and the hole is at most half as wide as the copper's smaller side.
bool IsViaOfPad(const LocalPad& via, const LocalPad& surface, std::int64_t footprintAngle);

/// What makes two pads the same style.
struct StyleKey {
    bool fiducial;
    bool hasTop;
    bool hasBottom;
    DesignPadShape top;
    DesignPadShape bottom;
    bool operator==(const StyleKey& o) const
    {
        auto same = [](const DesignPadShape& x, const DesignPadShape& y) {
            return x.shapeKind == y.shapeKind && x.holeSize == y.holeSize && x.width == y.width && x.height == y.height;
        };
        return fiducial == o.fiducial && hasTop == o.hasTop && hasBottom == o.hasBottom && same(top, o.top) &&
               same(bottom, o.bottom);
    }
};

struct StyleKeyHash {
    std::size_t operator()(const StyleKey& k) const
    {
        std::uint64_t h = (k.fiducial ? 1u : 0u) | (k.hasTop ? 2u : 0u) | (k.hasBottom ? 4u : 0u);
        auto mix = [&h](std::int32_t v) {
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

/// The pad styles of one design (or of one piece of a board until it is
/// joined), appended to its style list as they are first used.
class PadStyleTable {
public:
    explicit PadStyleTable(std::vector<DesignPadStyle>& styles) : m_out(styles) {}

    /// The style id of a pad served at `served` (ServedPlace); a size outside
    /// 32 bits is a fault at offset.
    std::int32_t StyleFor(const LocalPad& pad, Vec served, std::size_t offset);

    /// A later piece's styles (keys and their styles, in their order of first
    /// use there), which continues the board's order: a style the board has
    /// keeps its id, a new one takes the next. ids[local id - 1] is the
    /// board's id.
    void Take(const std::vector<StyleKey>& keys, std::vector<DesignPadStyle>& styles, std::vector<std::int32_t>& ids);

    /// The keys in the order of their ids.
    std::vector<StyleKey> TakeKeys() { return std::move(m_keys); }

private:
    // What a style is made from. A pad whose inputs have the same bits as the
    // last pad's has its style: the same computation, and it did not fail.
    struct Input {
        PadType type = PadType::Smd;
        std::uint8_t sides = 0;
        bool fiducial = false;
        bool hasBack = false;
        std::int64_t drill = 0;
        PadCopper front;
        PadCopper back; // when hasBack
        Vec offset;
        Vec served;
    };
    std::int32_t StyleOf(const LocalPad& pad, Vec served, std::size_t offset);
    static bool SameInput(const Input& input, const LocalPad& pad, Vec served);
    static void Remember(Input& input, const LocalPad& pad, Vec served);

    std::vector<DesignPadStyle>& m_out;
    std::unordered_map<StyleKey, std::int32_t, StyleKeyHash> m_ids;
    std::vector<StyleKey> m_keys;
    StyleKey m_lastKey{};
    std::int32_t m_lastId = 0; // 0: none yet
    Input m_lastInput;         // of m_lastId
};

} // namespace tavrel::kicad
