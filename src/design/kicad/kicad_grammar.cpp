#include "design/kicad/kicad_grammar.h"

#include "base/text_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

// The mapping from KiCad's board model to the design records, and every choice
// made on the way, is written down in docs/kicad-mapping.md; keep the two in step.

namespace tavrel::kicad {

namespace {

// What a repository cloned without Git LFS leaves in place of the board.
constexpr std::string_view kLfsPointerStart = "version https://git-lfs.github.com/spec/";

// Where the string whose quote is at `at` closes, when it does within 16
// bytes: its first quote, backslash or line end is a quote (as the lexer reads
// it, no escape). npos otherwise. At least 17 bytes follow `at`.
std::size_t ShortStringEnd(std::string_view text, std::size_t at)
{
    return PlainStringEnd(text.data(), at + 1, text.size(), 1);
}

// Pad numbers made of ASCII digits that fit int32 are pin numbers ("001" is 1);
// every other number is pin 0.
std::int32_t PinNumberOf(std::string_view text)
{
    if (!IsAllAsciiDigits(text)) {
        return 0;
    }
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::int32_t>(value);
}

bool IsA1(std::string_view text) { return text.size() == 2 && AsciiUpper(text[0]) == 'A' && text[1] == '1'; }

// KiCad's own fiducial footprints ("Fiducial:Fiducial_1mm_Mask2mm") do not mark
// their pad as a fiducial; their name does.
bool IsFiducialFootprint(std::string_view name)
{
    constexpr std::string_view kWord = "fiducial";
    if (name.size() < kWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        if (AsciiLower(name[i]) != kWord[i]) {
            return false;
        }
    }
    return true;
}

// A drawn shape's head: prefix ("gr_" or "fp_") and line, arc, circle, rect,
// poly or curve. Inline: most heads a footprint holds are asked, and fail at
// the prefix.
[[gnu::always_inline]] inline bool IsShapeHead(std::string_view head, std::string_view prefix)
{
    // Byte by byte: a compare of views would call memcmp for every list head.
    if (head.size() <= 3 || head[0] != prefix[0] || head[1] != prefix[1] || head[2] != prefix[2]) {
        return false;
    }
    const std::string_view kind = head.substr(3);
    return Is(kind, "line") || Is(kind, "arc") || Is(kind, "circle") || Is(kind, "rect") || Is(kind, "poly") ||
           Is(kind, "curve");
}

// A pad's shape word, in the pad or in a layer of its pad stack.
PadShape PadShapeOf(std::string_view name, std::size_t offset)
{
    if (Is(name, "circle"))
        return PadShape::Circle;
    if (Is(name, "rect"))
        return PadShape::Rect;
    if (Is(name, "oval"))
        return PadShape::Oval;
    if (Is(name, "trapezoid"))
        return PadShape::Trapezoid;
    if (Is(name, "roundrect"))
        return PadShape::RoundRect;
    if (Is(name, "custom"))
        return PadShape::Custom;
    Fail(offset, "circle, rect, oval, trapezoid, roundrect or custom as the pad shape");
}

} // namespace

void Parser::Run()
{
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
        if (m_token.kind == TokenKind::Atom && Is(m_token.text, "version") &&
            m_lexer.Text().substr(m_token.offset).starts_with(kLfsPointerStart)) {
            Fail(m_token.offset, "(kicad_pcb ...): this is a Git LFS pointer, not the board; fetch the file "
                                 "itself (git lfs pull)");
        }
        if (m_token.kind == TokenKind::Atom && m_token.text.substr(0, 12) == "PCBNEW-BOARD") {
            Fail(m_token.offset, "(kicad_pcb ...): this is a legacy PCBNEW-BOARD file; save it with KiCad 5 or later");
        }
        Fail(m_token.offset, "'(' to begin (kicad_pcb ...)");
    }
    m_boardOffset = m_token.offset;
    Advance();
    if (m_token.kind != TokenKind::Atom || !Is(m_token.text, "kicad_pcb")) {
        Fail(m_token.offset, "kicad_pcb after the first '('");
    }
    ReadVersion();
}

void Parser::StartPiece(std::size_t offset, const PieceSettings& settings)
{
    m_lexer.StartAt(offset);
    m_version = settings.version;
    m_aliases = settings.aliases;
    m_memo = {};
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
        if (!toBoardEnd && m_lexer.AtEnd()) {
            return;
        }
        if (!NextElement(m_boardOffset, "kicad_pcb", head, offset, m_guess.board)) {
            break;
        }
        if (head.empty()) {
            continue; // a bare word at the top level carries nothing we read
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
        } else if (IsShapeHead(head, "gr_")) {
            m_boardPool.clear();
            m_boardShape = LocalShape{};
            ReadShape(offset, head, m_boardShape, m_boardPool);
            if ((m_boardShape.targets & kToEdge) != 0) {
                EmitShape(m_boardShape, m_boardPool, Placement{}, kLayerBoard, true, m_out.items);
            }
        } else {
            SkipList(offset, head);
        }
    }
    if (!toBoardEnd) {
        Fail(offset, {}); // the board ends inside a piece: it does not cut cleanly
    }
    Advance();
    if (m_token.kind != TokenKind::End) {
        Fail(m_token.offset, "the end of the file after the board's closing ')'");
    }
}

void Parser::FinishLayers() { m_out.layers = DesignLayers(m_tableLayers); }

void Parser::ReadVersion()
{
    Advance();
    const std::size_t listOffset = m_token.offset;
    if (m_token.kind == TokenKind::Open) {
        Advance();
    }
    if (m_token.kind != TokenKind::Atom || !Is(m_token.text, "version") || listOffset == m_token.offset) {
        Fail(listOffset, "(version N) as the first entry of (kicad_pcb");
    }
    Advance();
    if (m_token.kind != TokenKind::Atom || !IsAllAsciiDigits(m_token.text) || m_token.text.size() > 8) {
        Fail(m_token.offset, "a format version number in (version N)");
    }
    std::int64_t version = 0;
    for (char c : m_token.text) {
        version = version * 10 + (c - '0');
    }
    if (version != 3 && version != 4 && version < kFirstKicad5Version) {
        Fail(m_token.offset, "a format version of 3, 4 or a date from 20171130 on (KiCad 4 and later)");
    }
    if (version > kNewestKnownVersion) {
        // As KiCad itself does: a newer file may mean what this reader cannot see.
        Fail(m_token.offset, "a format version of " + std::to_string(kNewestKnownVersion) +
                                 " or earlier (the newest this reader knows); the file has version " +
                                 std::to_string(version) + ", from a newer KiCad");
    }
    m_version = version;
    Advance();
    if (m_token.kind != TokenKind::Close) {
        Fail(m_token.offset, "')' after the format version");
    }
    m_lexer.SetBarIsToken(m_version >= kBarTokenVersion);
}

void Parser::ReadLayers(std::size_t listOffset)
{
    const bool oldFormat = m_version < kCanonicalLayerNamesVersion;
    ForEachChild(listOffset, "layers", [&](std::string_view head, std::size_t offset) {
        // (ordinal name type [user name]); the ordinal is the list's head.
        const std::int64_t ordinal = IsAllAsciiDigits(head) && head.size() < 4 ? std::stoll(std::string(head)) : -1;
        Advance();
        const std::string name(KeptText("a layer name in the layer table"));
        Advance();
        std::string type;
        if (m_token.kind == TokenKind::Atom || m_token.kind == TokenKind::String) {
            type = std::string(m_token.text);
            Advance();
        }
        FinishList(offset, head);
        std::string canonical = CanonicalLayerName(ordinal, name, type, oldFormat);
        if (canonical != name) {
            m_aliases.push_back({name, canonical, ClassifyCanonical(canonical)});
            m_memo = {}; // layer names may mean other layers from here on
        }
        m_tableLayers.push_back(std::move(canonical));
        return true;
    });
}

void Parser::ReadSetup(std::size_t listOffset)
{
    ForEachChild(listOffset, "setup", [&](std::string_view head, std::size_t offset) {
        if (!Is(head, "aux_axis_origin")) {
            return false;
        }
        const Vec origin = ReadPoint(offset, head, "(aux_axis_origin x y)");
        m_out.origin.x = Units(origin.x, offset);
        m_out.origin.y = Units(-origin.y, offset);
        return true;
    });
}

void Parser::ReadStrokeWidth(std::size_t listOffset, LocalShape& shape)
{
    // a: whether the stroke gives a width, b: the width.
    if (Repeats(m_memo.stroke)) {
        if (m_memo.stroke.a != 0) {
            shape.width = m_memo.stroke.b;
        }
        return;
    }
    const std::size_t from = m_lexer.Offset();
    bool hasWidth = false;
    ForEachChild(m_guess.stroke, listOffset, "stroke", [&](std::string_view head, std::size_t offset) {
        if (!Is(head, "width")) {
            return false;
        }
        shape.width = ReadOneNumber(offset, head, "(width w)");
        hasWidth = true;
        return true;
    });
    Remember(m_memo.stroke, from, hasWidth ? 1 : 0, shape.width);
}

void Parser::ReadPolyPoints(std::size_t listOffset, std::vector<PolyElement>& pool, LocalShape& shape)
{
    shape.polyBegin = static_cast<std::uint32_t>(pool.size());
    ForEachChild(m_guess.points, listOffset, "pts", [&](std::string_view head, std::size_t offset) {
        if (Is(head, "xy")) {
            PolyElement e;
            e.p = ReadPoint(offset, head, "(xy x y)");
            pool.push_back(e);
        } else if (Is(head, "arc")) {
            PolyElement e;
            e.arc = true;
            ForEachChild(offset, "arc", [&](std::string_view inner, std::size_t innerOffset) {
                if (Is(inner, "start")) {
                    e.p = ReadPoint(innerOffset, inner, "(start x y)");
                } else if (Is(inner, "mid")) {
                    e.mid = ReadPoint(innerOffset, inner, "(mid x y)");
                } else if (Is(inner, "end")) {
                    e.end = ReadPoint(innerOffset, inner, "(end x y)");
                } else {
                    return false;
                }
                return true;
            });
            pool.push_back(e);
        } else {
            SkipList(offset, head);
        }
        if (pool.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
            Fail(offset, "fewer polygon points");
        }
        return true;
    });
    shape.polyCount = static_cast<std::uint32_t>(pool.size() - shape.polyBegin);
}

// gr_*, fp_* and pad primitives share one form.
void Parser::ReadShape(std::size_t listOffset, std::string_view head, LocalShape& shape, std::vector<PolyElement>& pool)
{
    const std::string_view kind = head.substr(3); // after "gr_" or "fp_"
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
    // The heads most drawings hold first: each compare that fails is one more
    // for every drawing.
    ForEachChild(m_guess.shape, listOffset, head, [&](std::string_view child, std::size_t offset) {
        if (Is(child, "start")) {
            shape.a = ReadPoint(offset, child, "(start x y)");
        } else if (Is(child, "end")) {
            const Vec p = ReadPoint(offset, child, "(end x y)");
            if (shape.kind == ShapeKind::ArcThrough) {
                shape.c = p;
            } else {
                shape.b = p;
            }
        } else if (Is(child, "stroke")) {
            ReadStrokeWidth(offset, shape);
        } else if (Is(child, "layer")) {
            if (Repeats(m_memo.shapeLayer)) {
                shape.targets = static_cast<std::uint8_t>(m_memo.shapeLayer.a);
                return true;
            }
            const std::size_t from = m_lexer.Offset();
            Advance();
            shape.targets = ShapeTargetOf(m_aliases, TextToken("a layer name in (layer name)"));
            SkipList(offset, child);
            Remember(m_memo.shapeLayer, from, shape.targets);
        } else if (Is(child, "mid")) {
            shape.b = ReadPoint(offset, child, "(mid x y)");
            hasMid = true;
        } else if (Is(child, "center")) {
            shape.a = ReadPoint(offset, child, "(center x y)");
        } else if (Is(child, "angle")) {
            shape.sweepDegrees = static_cast<double>(ReadOneNumber(offset, child, "(angle degrees)")) / 1.0e9;
            hasAngle = true;
        } else if (Is(child, "pts")) {
            ReadPolyPoints(offset, pool, shape);
        } else if (Is(child, "width")) {
            shape.width = ReadOneNumber(offset, child, "(width w)");
        } else if (Is(child, "layers")) {
            shape.targets = 0;
            ForEachWord(offset, child, [&](std::string_view name) { shape.targets |= ShapeTargetOf(m_aliases, name); });
        } else {
            return false;
        }
        return true;
    });
    if (shape.kind == ShapeKind::ArcThrough && !hasMid) {
        if (!hasAngle) {
            Fail(listOffset, "(mid x y) or (angle degrees) in (" + std::string(head) + " ...)");
        }
        // The older arc: start is the centre, end the first point, angle the sweep.
        shape.kind = ShapeKind::ArcSweep;
        shape.b = shape.c;
    }
    if (shape.kind == ShapeKind::Curve && shape.polyCount != 4) {
        Fail(listOffset, "four points in (pts ...) of (" + std::string(head) + " ...)");
    }
}

void Parser::ReadPrimitives(std::size_t listOffset, PadCopper& copper)
{
    ForEachChild(listOffset, "primitives", [&](std::string_view head, std::size_t offset) {
        if (!IsShapeHead(head, "gr_")) {
            return false;
        }
        m_primitivePool.clear();
        LocalShape shape;
        ReadShape(offset, head, shape, m_primitivePool);
        Box box;
        LocalShapeBox(shape, m_primitivePool, box);
        const double halfWidth = static_cast<double>(shape.width) / 2;
        const Vec low = {box.minX - halfWidth, box.minY - halfWidth};
        const Vec high = {box.maxX + halfWidth, box.maxY + halfWidth};
        if (!copper.hasPrimitives) {
            copper.primitives.Start(low);
            copper.hasPrimitives = true;
        }
        copper.primitives.Take(low);
        copper.primitives.Take(high);
        return true;
    });
}

// Fields that describe a pad's copper, at the pad's level or in a pad stack layer.
bool Parser::ReadCopperField(std::string_view head, std::size_t offset, PadCopper& copper)
{
    if (Is(head, "size")) {
        if (Repeats(m_memo.padSize)) {
            copper.width = m_memo.padSize.a;
            copper.height = m_memo.padSize.b;
            return true;
        }
        const std::size_t from = m_lexer.Offset();
        std::int64_t v[2];
        ReadNumbers<2, 0>(v, offset, head, "(size width height)");
        if (v[0] < 0 || v[1] < 0) {
            Fail(offset, "a pad size of 0 or more");
        }
        copper.width = v[0];
        copper.height = v[1];
        Remember(m_memo.padSize, from, v[0], v[1]);
    } else if (Is(head, "roundrect_rratio")) {
        if (Repeats(m_memo.padRatio)) {
            copper.rratio = m_memo.padRatio.a;
            return true;
        }
        const std::size_t from = m_lexer.Offset();
        copper.rratio = ReadOneNumber(offset, head, "(roundrect_rratio ratio)");
        Remember(m_memo.padRatio, from, copper.rratio);
    } else if (Is(head, "rect_delta")) {
        std::int64_t v[2];
        ReadNumbers<2, 0>(v, offset, head, "(rect_delta dx dy)");
        copper.deltaX = v[0];
        copper.deltaY = v[1];
    } else if (Is(head, "chamfer_ratio")) {
        copper.chamferRatio = ReadOneNumber(offset, head, "(chamfer_ratio ratio)");
    } else if (Is(head, "chamfer")) {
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
    int sizes = 0;
    ForEachChild(
        listOffset, "drill",
        [&](std::string_view head, std::size_t offset) {
            if (!Is(head, "offset")) {
                return false;
            }
            pad.offset = ReadPoint(offset, head, "(offset x y)");
            return true;
        },
        [&] {
            if (m_token.kind == TokenKind::Atom && Is(m_token.text, "oval")) {
                return;
            }
            const std::int64_t v = NumberFromToken("(drill [oval] size [size] [(offset x y)])");
            if (sizes == 0) {
                pad.drill = v;
            } else if (sizes == 1) {
                pad.drillHeight = v;
            }
            ++sizes;
        });
}

void Parser::ReadPadStack(std::size_t listOffset, LocalPad& pad)
{
    ForEachChild(listOffset, "padstack", [&](std::string_view head, std::size_t offset) {
        if (!Is(head, "layer")) {
            return false;
        }
        Advance();
        const LayerClass cls = LayerClassOf(TextToken("a layer name in (layer name ...) of the pad stack"));
        PadCopper* copper = nullptr;
        if (cls == LayerClass::BackCopper) {
            pad.hasBack = true;
            pad.back = pad.front; // fields not given there are the front's
            pad.back.hasPrimitives = false;
            copper = &pad.back;
        } else if (cls == LayerClass::FrontCopper) {
            copper = &pad.front;
        }
        ForEachChild(offset, "layer", [&](std::string_view field, std::size_t fieldOffset) {
            if (copper == nullptr) {
                return false;
            }
            if (Is(field, "shape")) {
                Advance();
                copper->shape = PadShapeOf(TextToken("a pad shape in (shape name)"), m_token.offset);
                SkipList(fieldOffset, field);
                return true;
            }
            return ReadCopperField(field, fieldOffset, *copper);
        });
        return true;
    });
}

std::uint8_t Parser::ReadPadLayers(std::size_t listOffset, std::string_view head)
{
    if (Repeats(m_memo.padLayers)) {
        return static_cast<std::uint8_t>(m_memo.padLayers.a);
    }
    const std::size_t from = m_lexer.Offset();
    std::uint8_t copper = 0;
    ForEachWord(listOffset, head, [&](std::string_view name) { copper |= PadCopperOf(m_aliases, name); });
    Remember(m_memo.padLayers, from, copper);
    return copper;
}

void Parser::ReadPad(std::size_t listOffset)
{
    // Read in place: a pad is some 250 bytes, a copy of each would cost more
    // than reading it. A fault ends the reading, so a part-read pad is never
    // used.
    m_fp.padOffsets.push_back(listOffset);
    LocalPad& pad = NewPad();
    // The number, the type and the shape. Where the number is a short plain
    // string and the bytes after it repeat those after the last pad's, the
    // type and shape are the last pad's: the same bytes from the same state
    // are the same tokens.
    const std::string_view text = m_lexer.Text();
    const std::size_t from = m_lexer.Offset();
    const std::size_t close = text.size() - from > 24 && text[from] == ' ' && text[from + 1] == '"'
                                  ? ShortStringEnd(text, from + 1)
                                  : std::string_view::npos;
    if (close != std::string_view::npos && RepeatsAt(m_memo.padWords, close + 1)) {
        pad.number = text.substr(from + 2, close - from - 2);
        pad.type = static_cast<PadType>(m_memo.padWords.a);
        pad.front.shape = static_cast<PadShape>(m_memo.padWords.b);
        m_lexer.PassTo(close + m_memo.padWords.text.size()); // at the byte that ends the shape
    } else {
        Advance();
        pad.number = TextToken("a pad number after (pad");
        const std::less<const char*> before; // a total order, unlike < on pointers into different objects
        if (before(pad.number.data(), text.data()) || before(text.data() + text.size(), pad.number.data())) {
            pad.number = m_fp.escapedNumbers.emplace_back(pad.number); // decoded: the lexer's own buffer
        }

        Advance();
        const std::string_view type = m_token.kind == TokenKind::Atom ? m_token.text : std::string_view{};
        if (Is(type, "thru_hole"))
            pad.type = PadType::ThroughHole;
        else if (Is(type, "np_thru_hole"))
            pad.type = PadType::NpThroughHole;
        else if (Is(type, "smd"))
            pad.type = PadType::Smd;
        else if (Is(type, "connect"))
            pad.type = PadType::Connect;
        else
            Fail(m_token.offset, "thru_hole, np_thru_hole, smd or connect as the pad type");

        Advance();
        pad.front.shape =
            PadShapeOf(m_token.kind == TokenKind::Atom ? m_token.text : std::string_view{}, m_token.offset);
        // The number ended where ShortStringEnd found (the lexer reads it the
        // same way); the shape ends at the byte the lexer is at.
        const std::size_t end = m_lexer.Offset();
        if (close != std::string_view::npos && end < text.size() && !m_exact) {
            m_memo.padWords.text = text.substr(close + 1, end + 1 - (close + 1));
            m_memo.padWords.a = static_cast<std::int64_t>(pad.type);
            m_memo.padWords.b = static_cast<std::int64_t>(pad.front.shape);
        }
    }
    pad.pin = PinNumberOf(pad.number);
    pad.isA1 = IsA1(pad.number);

    // Bare words (locked and the like) carry nothing.
    ForEachChild(m_guess.pad, listOffset, "pad", [&](std::string_view head, std::size_t offset) {
        if (Is(head, "at")) {
            std::int64_t v[3] = {0, 0, 0};
            ReadNumbers<2, 1>(v, offset, head, "(at x y [angle])");
            pad.at = {static_cast<double>(v[0]), static_cast<double>(v[1])};
            pad.angle = v[2];
        } else if (Is(head, "layers")) {
            pad.copper |= ReadPadLayers(offset, head);
        } else if (Is(head, "drill")) {
            ReadDrill(offset, pad);
        } else if (Is(head, "property")) {
            ForEachWord(offset, head, [&](std::string_view word) {
                pad.fiducial = pad.fiducial || Is(word, "pad_prop_fiducial_glob") || Is(word, "pad_prop_fiducial_loc");
            });
        } else if (Is(head, "padstack")) {
            ReadPadStack(offset, pad);
        } else {
            return ReadCopperField(head, offset, pad.front);
        }
        return true;
    });
    if (pad.hasBack && pad.back.shape != PadShape::Custom) {
        pad.back.hasPrimitives = false;
    }
}

void Parser::ReadFootprint(std::size_t listOffset, std::string_view head)
{
    m_fp.libId.clear();
    m_fp.reference.clear();
    m_fp.value.clear();
    m_fp.at = {};
    m_fp.angle = 0;
    m_fp.bottom = false;
    m_fp.excluded = false;
    m_fp.shapes.clear();
    m_fp.pool.clear();
    m_fp.padCount = 0;
    m_fp.padOffsets.clear();
    m_fp.escapedNumbers.clear();

    Advance();
    m_fp.libId =
        KeptText(Is(head, "module") ? "the footprint's name after (module" : "the footprint's name after (footprint");

    const auto onList = [&](std::string_view child, std::size_t offset) {
        if (Is(child, "pad")) {
            ReadPad(offset);
        } else if (IsShapeHead(child, "fp_")) {
            // Read in its place: GCC 12 copied a local one in with `rep
            // movs`, whose start-up costs more than the copy
            // (docs/performance.md, the sixth step: 127.1 ms down to
            // 121.9 ms); in place is no slower with any compiler. A fault ends
            // the reading, so a part-read shape is never used.
            LocalShape& shape = m_fp.shapes.emplace_back(m_blank.shape);
            ReadShape(offset, child, shape, m_fp.pool);
            if (shape.targets == 0) {
                m_fp.shapes.pop_back();
            }
        } else if (Is(child, "at")) {
            std::int64_t v[3] = {0, 0, 0};
            ReadNumbers<2, 1>(v, offset, child, "(at x y [angle])");
            m_fp.at = {static_cast<double>(v[0]), static_cast<double>(v[1])};
            m_fp.angle = v[2];
        } else if (Is(child, "layer")) {
            Advance();
            m_fp.bottom = LayerClassOf(TextToken("a layer name in (layer name)")) == LayerClass::BackCopper;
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
            if (ReadFlagList(offset, child)) {
                m_fp.excluded = true;
            }
        } else if (Is(child, "transform")) {
            Fail(offset, "(at x y [angle]) as the footprint's place; (transform ...) of format " +
                             std::to_string(kTransformVersion) + " and later is not supported");
        } else {
            return false;
        }
        return true;
    };
    const auto onWord = [&] {
        if (m_token.kind == TokenKind::Atom &&
            (Is(m_token.text, "dnp") || Is(m_token.text, "exclude_from_pos_files"))) {
            m_fp.excluded = true;
        }
    };
    ForEachChild(m_guess.footprint, listOffset, head, onList, onWord);
    FinishFootprint(listOffset);
}

void Parser::ReadFootprintText(std::size_t listOffset, std::string_view head, std::string_view referenceKey,
                               std::string_view valueKey)
{
    Advance();
    if (m_token.kind != TokenKind::Atom && m_token.kind != TokenKind::String) {
        FinishList(listOffset, head);
        return;
    }
    std::string* target = m_token.text == referenceKey ? &m_fp.reference
                          : m_token.text == valueKey   ? &m_fp.value
                                                       : nullptr;
    if (target == nullptr) {
        // A text nobody reads: where a string after one space follows, its
        // value and the rest are skipped at once. The skip reads that string
        // as the token step would, with the same end and the same fault, and
        // the rest as the skip after the value would.
        const std::string_view text = m_lexer.Text();
        const std::size_t at = m_lexer.Offset();
        if (!m_exact && text.size() - at >= 2 && text[at] == ' ' && text[at + 1] == '"') {
            SkipList(listOffset, head);
            return;
        }
    }
    Advance();
    if (target != nullptr && (m_token.kind == TokenKind::Atom || m_token.kind == TokenKind::String)) {
        target->assign(KeptText("a text"));
        // The rest at once: the skip ends where the tokens after the value
        // would. On a fault the tokens are read again from there, so that an
        // unclosed list right after the value is named by its own '('.
        const std::size_t afterValue = m_lexer.Offset();
        if (!m_exact && m_lexer.SkipRestOfList()) {
            return;
        }
        m_lexer.PassTo(afterValue);
        Advance();
    }
    FinishList(listOffset, head);
}

bool Parser::IsThermalVia(const LocalPad& pad) const
{
    if (!IsDrilled(pad) || pad.number.empty()) {
        return false;
    }
    for (const LocalPad& surface : FootprintPads()) {
        if (IsViaOfPad(pad, surface, m_fp.angle)) {
            return true;
        }
    }
    return false;
}

void Parser::FinishFootprint(std::size_t offset)
{
    Placement placement;
    placement.anchor = m_fp.at;
    placement.rotation = Rotation(m_fp.angle);

    // Outline shapes inside footprints (cut-outs, outline footprints) belong to
    // the board, served or not.
    for (const LocalShape& shape : m_fp.shapes) {
        if ((shape.targets & kToEdge) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerBoard, true, m_out.items);
        }
    }
    if (m_fp.excluded) {
        m_out.leftOut.push_back({std::move(m_fp.reference), LeftOutReason::NotForPlacement});
        return;
    }

    DesignComponent component;
    component.refDes = std::move(m_fp.reference);
    component.type = std::move(m_fp.value);
    const std::size_t colon = m_fp.libId.find(':');
    component.pattern = colon == std::string::npos ? m_fp.libId : m_fp.libId.substr(colon + 1);
    const Vec location = placement.ToDesign({0, 0});
    component.location = {Units(location.x, offset), Units(location.y, offset)};
    component.rotation = AngleToTenths(m_fp.angle);
    component.flipped = m_fp.bottom ? 1 : 0;

    // The items at once: grown one by one, a component's few drawings cost
    // as many allocations as the rest of it.
    std::size_t items = 0;
    for (const LocalShape& shape : m_fp.shapes) {
        const std::size_t sides =
            ((shape.targets & kToFrontSilk) != 0 ? 1u : 0u) + ((shape.targets & kToBackSilk) != 0 ? 1u : 0u);
        const std::size_t each = shape.kind == ShapeKind::Poly ? shape.polyCount
                                 : shape.kind == ShapeKind::Rect && !placement.rotation.IsQuarterTurn() ? 4
                                                                                                        : 1;
        items += sides * each;
    }
    component.items.reserve(items);
    for (const LocalShape& shape : m_fp.shapes) {
        if ((shape.targets & kToFrontSilk) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerTopSilk, false, component.items);
        }
        if ((shape.targets & kToBackSilk) != 0) {
            EmitShape(shape, m_fp.pool, placement, kLayerBotSilk, false, component.items);
        }
    }

    if (IsFiducialFootprint(component.pattern)) {
        for (LocalPad& pad : FootprintPads()) {
            pad.fiducial = true;
        }
    }
    // Reversible footprints carry pad 1 on both copper sides, the far one
    // often last: pin 1 is a pad numbered 1 with copper on the footprint's own
    // side, when there is one.
    const std::uint8_t ownSide = m_fp.bottom ? kBack : kFront;
    bool hasPinOne = false;
    bool hasOwnSidePinOne = false;
    bool hasSurfacePad = false;
    for (const LocalPad& pad : FootprintPads()) {
        hasPinOne = hasPinOne || pad.pin == 1;
        hasOwnSidePinOne = hasOwnSidePinOne || (pad.pin == 1 && (pad.copper & ownSide) != 0);
        hasSurfacePad = hasSurfacePad || (!IsDrilled(pad) && pad.copper != 0);
    }
    component.pads.reserve(m_fp.padCount);
    for (std::size_t i = 0; i < m_fp.padCount; ++i) {
        const LocalPad& pad = m_fp.pads[i];
        const std::size_t padOffset = m_fp.padOffsets[i];
        // Paste and mask apertures (no copper, no hole) are no pads to place,
        // nor are non-plated holes (pegs, mounting holes): no lead goes there.
        if ((pad.copper == 0 && !IsDrilled(pad)) || pad.type == PadType::NpThroughHole) {
            continue;
        }
        if (hasSurfacePad && IsThermalVia(pad)) {
            continue; // part of the surface pad it cools
        }
        DesignPad out;
        const Vec served = ServedPlace(pad);
        out.padStyle = m_padStyles.StyleFor(pad, served, padOffset);
        // A drilled pad is served at its hole, a surface pad at its copper's
        // centre: the place in the pad's frame, turned with the pad.
        Vec centre = placement.ToDesign(pad.at);
        if (served.x != 0 || served.y != 0) {
            const Vec shift = Rotation(pad.angle).Apply(served);
            centre.x += shift.x;
            centre.y -= shift.y;
        }
        out.location = {Units(centre.x, padOffset), Units(centre.y, padOffset)};
        out.rotation = AngleToTenths(pad.angle);
        out.pinNumber = pad.pin != 0 ? pad.pin : (!hasPinOne && pad.isA1 ? 1 : 0);
        if (pad.pin == 1 && hasOwnSidePinOne && (pad.copper & ownSide) == 0) {
            out.pinNumber = 0; // the mirror pad on the far side
        }
        component.pads.push_back(out);
    }
    if (component.pads.empty()) {
        // A logo, a drawing or a bare hole: nothing for the machine to place.
        m_out.leftOut.push_back({std::move(component.refDes), LeftOutReason::NothingToPlace});
        return;
    }
    m_out.components.push_back(std::move(component));
}

} // namespace tavrel::kicad
