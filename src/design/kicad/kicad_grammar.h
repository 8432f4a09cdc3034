#pragma once
// The grammar of a KiCad board: the parser that reads the board's lists into
// design records, in one piece or (ReadInPieces) in pieces. Internal to the
// reader; the public entry is kicad_reader.h.

#include "design/design.h"
#include "design/kicad/kicad_fault.h"
#include "design/kicad/kicad_items.h"
#include "design/kicad/kicad_layers.h"
#include "design/kicad/kicad_lexer.h"
#include "design/kicad/kicad_pad_styles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "design/kicad/kicad_scan.h"

namespace tavrel::kicad {

// Format versions (dates) where the syntax this reader depends on changed.
inline constexpr std::int64_t kFirstKicad5Version = 20171130;
inline constexpr std::int64_t kCanonicalLayerNamesVersion = 20200922; // items name layers canonically
inline constexpr std::int64_t kBarTokenVersion = 20240706;
inline constexpr std::int64_t kTransformVersion = 20260616;
// The newest format this reader knows (docs/kicad-mapping.md, Versions); later
// dates are refused.
inline constexpr std::int64_t kNewestKnownVersion = 20260206;

// What a piece cut from the middle of a board needs from the board's start.
struct PieceSettings {
    std::int64_t version = 0;
    std::vector<LayerAlias> aliases;
};

class Parser {
public:
    Parser(std::string_view text, Design& out) : m_lexer(text), m_out(out) {}

    /// The whole board.
    void Run();

    // The board in pieces (ReadInPieces): the first piece reads the header,
    // its body and, once every piece is in, the layers; a later piece starts
    // at a line of its own with the first piece's settings and reads its body.
    void ReadHeader();
    void ReadBody(bool toBoardEnd);
    void FinishLayers();
    void BeginPieces() { m_inPieces = true; }
    /// The exact reading (see m_exact): every shortcut off.
    void SetExact(bool on)
    {
        m_exact = on;
        m_lexer.SetNoGuesses(on);
    }
    PieceSettings Settings() const { return {m_version, m_aliases}; }
    void StartPiece(std::size_t offset, const PieceSettings& settings);
    std::vector<StyleKey> TakeStyleKeys() { return m_padStyles.TakeKeys(); }
    void TakeStyles(const std::vector<StyleKey>& keys, std::vector<DesignPadStyle>& styles,
                    std::vector<std::int32_t>& ids)
    {
        m_padStyles.Take(keys, styles, ids);
    }

private:
    void Advance()
    {
        if (!m_lexer.Next(m_token)) {
            Fail(m_lexer.FaultOffset(), m_lexer.Fault());
        }
    }

    // The rest of the list whose '(' and head are read, however deep it nests.
    [[gnu::always_inline]] void SkipList(std::size_t listOffset, std::string_view head)
    {
        if (!m_lexer.SkipRestOfList()) {
            if (m_lexer.FaultOffset() >= m_lexer.Text().size()) {
                FailUnclosed(listOffset, head);
            }
            Fail(m_lexer.FaultOffset(), m_lexer.Fault());
        }
    }

    [[noreturn]] void FailUnclosed(std::size_t listOffset, std::string_view head)
    {
        if (m_inPieces) {
            Fail(m_lexer.Text().size(), {}); // the one-piece reading words the message
        }
        const TextPosition p = PositionOf(m_lexer.Text(), listOffset);
        Fail(m_lexer.Text().size(), "')' to close (" + std::string(head) + " of line " + std::to_string(p.line) +
                                        " column " + std::to_string(p.column) + " before the end of the file");
    }

    // Reads the next element of a list body: true with the head of a sub-list in
    // `head` (its '(' read), false at the list's ')'; atoms and strings are left
    // in m_token with `head` empty.
    [[gnu::always_inline]] bool NextElement(std::size_t listOffset, std::string_view listHead, std::string_view& head,
                                            std::size_t& elementOffset, Lexer::HeadGuess* guess = nullptr)
    {
        switch (guess != nullptr ? m_lexer.NextHead(head, elementOffset, *guess)
                                 : m_lexer.NextHead(head, elementOffset)) {
        case Lexer::kHeadList: return true;
        case Lexer::kHeadClose: m_token.kind = TokenKind::Close; return false;
        default: break;
        }
        Advance();
        elementOffset = m_token.offset;
        switch (m_token.kind) {
        case TokenKind::Close: return false;
        case TokenKind::End: FailUnclosed(listOffset, listHead);
        case TokenKind::Open:
            Advance();
            if (m_token.kind != TokenKind::Atom) {
                Fail(m_token.offset, "a keyword after '('");
            }
            head = m_token.text;
            return true;
        default: head = {}; return true;
        }
    }

    std::int64_t NumberFromToken(const char* what)
    {
        if (m_token.kind != TokenKind::Atom) {
            Fail(m_token.offset, std::string("a number in ") + what);
        }
        std::int64_t value = 0;
        switch (ParseBillionths(m_token.text, value)) {
        case NumberFault::None: return value;
        case NumberFault::OutOfRange: Fail(m_token.offset, std::string("a number below 1e9 in magnitude in ") + what);
        case NumberFault::NotANumber: break;
        }
        Fail(m_token.offset, std::string("a number in ") + what);
    }

    // Reads `required` numbers and up to `optional` more, then skips to the ')'.
    template <int kRequired, int kOptional>
    [[gnu::always_inline]] int ReadNumbers(std::int64_t* out, std::size_t listOffset, std::string_view head,
                                           const char* what)
    {
        const int plain = m_exact ? -1 : m_lexer.PlainNumbers<kRequired, kOptional>(out);
        if (plain >= 0) {
            return plain;
        }
        return ReadNumberTokens(out, kRequired, kOptional, listOffset, head, what);
    }

    // The same token by token, for any other form than the usual.
    [[gnu::noinline]] int ReadNumberTokens(std::int64_t* out, int required, int optional, std::size_t listOffset,
                                           std::string_view head, const char* what)
    {
        int count = 0;
        for (; count < required; ++count) {
            Advance();
            out[count] = NumberFromToken(what);
        }
        for (int i = 0; i < optional; ++i) {
            Advance();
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
        SkipList(listOffset, head);
        return count;
    }

    [[gnu::always_inline]] Vec ReadPoint(std::size_t listOffset, std::string_view head, const char* what)
    {
        std::int64_t v[2];
        ReadNumbers<2, 0>(v, listOffset, head, what);
        return {static_cast<double>(v[0]), static_cast<double>(v[1])};
    }

    [[gnu::always_inline]] std::int64_t ReadOneNumber(std::size_t listOffset, std::string_view head, const char* what)
    {
        std::int64_t v = 0;
        ReadNumbers<1, 0>(&v, listOffset, head, what);
        return v;
    }

    // Ends the list whose next token is in hand, however it continues.
    void FinishList(std::size_t listOffset, std::string_view head)
    {
        switch (m_token.kind) {
        case TokenKind::Close: return;
        case TokenKind::End: FailUnclosed(listOffset, head);
        case TokenKind::Open: SkipList(m_token.offset, "("); [[fallthrough]];
        default: SkipList(listOffset, head);
        }
    }

    // Walks the children of the list whose '(' and head are read, up to its
    // ')': onList(head, offset) for each sub-list, its '(' and head read, which
    // reads the rest of it and returns true, or returns false to have it
    // skipped; onWord() for each atom or string, in m_token.
    template <class OnList, class OnWord>
    void ForEachChild(std::size_t listOffset, std::string_view listHead, OnList&& onList, OnWord&& onWord)
    {
        WalkChildren<0>(nullptr, listOffset, listHead, onList, onWord);
    }

    // The same where bare words carry nothing.
    template <class OnList>
    void ForEachChild(std::size_t listOffset, std::string_view listHead, OnList&& onList)
    {
        WalkChildren<0>(nullptr, listOffset, listHead, onList, [] {});
    }

    // The same with guesses of the elements (Lexer::HeadGuess): the element
    // at place i from guesses[i], past the last from the one before it. Here
    // onList's answer must follow from the head alone: a list it turned away
    // is skipped without asking it again where the guess holds.
    template <std::size_t N, class OnList, class OnWord>
    void ForEachChild(Lexer::HeadGuess (&guesses)[N], std::size_t listOffset, std::string_view listHead,
                      OnList&& onList, OnWord&& onWord)
    {
        WalkChildren<N>(guesses, listOffset, listHead, onList, onWord);
    }

    template <std::size_t N, class OnList>
    void ForEachChild(Lexer::HeadGuess (&guesses)[N], std::size_t listOffset, std::string_view listHead,
                      OnList&& onList)
    {
        WalkChildren<N>(guesses, listOffset, listHead, onList, [] {});
    }

    template <std::size_t N, class OnList, class OnWord>
    [[gnu::always_inline]] void WalkChildren(Lexer::HeadGuess* guesses, std::size_t listOffset,
                                             std::string_view listHead, OnList&& onList, OnWord&& onWord)
    {
        std::string_view head;
        std::size_t offset = 0;
        // The next place's guess as a pointer that stops at the last: an
        // index kept its scaling and compare on every element.
        Lexer::HeadGuess* next = guesses;
        for (;;) {
            Lexer::HeadGuess* guess = nullptr;
            if constexpr (N != 0) {
                guess = next;
                next += next != guesses + (N - 1) ? 1 : 0;
            }
            if (!NextElement(listOffset, listHead, head, offset, guess)) {
                break;
            }
            if (head.empty()) {
                onWord();
            } else if constexpr (N != 0) {
                // uuid, net, pintype and the like: no call and no keyword
                // compares for a list known to be skipped (never known in
                // the exact reading).
                if (guess->skipped ? !m_lexer.PassString(guess->skipLength) : !onList(head, offset)) {
                    const std::size_t from = m_lexer.Offset();
                    SkipList(offset, head);
                    guess->skipped = !m_exact;
                    guess->skipLength = static_cast<std::uint32_t>(m_lexer.Offset() - from);
                }
            } else if (!onList(head, offset)) {
                SkipList(offset, head);
            }
        }
    }

    // Calls f with each atom or string of the list up to its ')'; sub-lists are
    // skipped.
    template <class F>
    void ForEachWord(std::size_t listOffset, std::string_view head, F&& f)
    {
        for (;;) {
            Advance();
            switch (m_token.kind) {
            case TokenKind::Close: return;
            case TokenKind::End: FailUnclosed(listOffset, head);
            case TokenKind::Open: SkipList(m_token.offset, "("); break;
            default: f(m_token.text); break;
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
        const bool on = !(m_token.kind == TokenKind::Atom && (Is(m_token.text, "no") || Is(m_token.text, "false")));
        FinishList(listOffset, head);
        return on;
    }

    std::string_view TextToken(const char* what)
    {
        if (m_token.kind != TokenKind::Atom && m_token.kind != TokenKind::String) {
            Fail(m_token.offset, what);
        }
        return m_token.text;
    }

    // A text the design keeps: the token in hand, which must be UTF-8.
    std::string_view KeptText(const char* what)
    {
        const std::string_view text = TextToken(what);
        if (!IsUtf8(text)) {
            Fail(m_token.offset, "UTF-8 text in the string");
        }
        return text;
    }

    LayerClass LayerClassOf(std::string_view name) const { return ClassOfLayer(m_aliases, name); }

    void ReadVersion();
    void ReadLayers(std::size_t listOffset);
    void ReadSetup(std::size_t listOffset);
    void ReadShape(std::size_t listOffset, std::string_view head, LocalShape& shape, std::vector<PolyElement>& pool);
    void ReadPolyPoints(std::size_t listOffset, std::vector<PolyElement>& pool, LocalShape& shape);
    void ReadStrokeWidth(std::size_t listOffset, LocalShape& shape);
    void ReadFootprint(std::size_t listOffset, std::string_view head);
    void ReadPad(std::size_t listOffset);
    std::uint8_t ReadPadLayers(std::size_t listOffset, std::string_view head);
    void ReadFootprintText(std::size_t listOffset, std::string_view head, std::string_view referenceKey,
                           std::string_view valueKey);
    void ReadDrill(std::size_t listOffset, LocalPad& pad);
    void ReadPadStack(std::size_t listOffset, LocalPad& pad);
    void ReadPrimitives(std::size_t listOffset, PadCopper& copper);
    bool ReadCopperField(std::string_view head, std::size_t offset, PadCopper& copper);

    void FinishFootprint(std::size_t offset);
    // A drilled pad of the footprint in hand that is part of one of its surface pads.
    bool IsThermalVia(const LocalPad& pad) const;

    Lexer m_lexer;
    Design& m_out;
    Token m_token;
    std::int64_t m_version = 0;
    std::vector<LayerAlias> m_aliases;
    std::vector<std::string> m_tableLayers; // canonical names, in table order

    // The footprint in hand; the buffers keep their capacity from one to the next.
    struct Footprint {
        std::string libId;
        std::string reference;
        std::string value;
        Vec at;
        std::int64_t angle = 0;
        bool bottom = false;
        bool excluded = false;
        std::vector<LocalShape> shapes;
        std::vector<PolyElement> pool;
        // The first padCount are this footprint's; those after them, kept
        // from larger footprints, are overwritten in place (NewPad).
        std::vector<LocalPad> pads;
        std::size_t padCount = 0;
        std::vector<std::size_t> padOffsets;
        std::deque<std::string> escapedNumbers; // pad numbers that held escapes; a deque keeps them in place
    } m_fp;

    // A list whose bytes after its head are those of the last such list: the
    // pads of a footprint mostly name the same layers and sizes, its drawings
    // the same stroke and layer. The same bytes from the same lexer state (just
    // after a head) are the same tokens up to the same ')', so they give the
    // same values and no fault. Forgotten where layer names change meaning.
    struct ListMemo {
        std::string_view text; // after the head, up to and with the list's ')'
        std::int64_t a = 0;
        std::int64_t b = 0;
    };
    struct {
        ListMemo padLayers;
        ListMemo padSize;
        ListMemo padRatio;
        ListMemo stroke;
        ListMemo shapeLayer;
        // A pad's type and shape after its number, through the byte that
        // ends the shape (a: the type, b: the shape).
        ListMemo padWords;
    } m_memo;

    // True, and the lexer past the list, when the text ahead repeats memo's.
    bool Repeats(const ListMemo& memo)
    {
        const std::size_t from = m_lexer.Offset();
        if (!RepeatsAt(memo, from)) {
            return false;
        }
        m_lexer.PassTo(from + memo.text.size());
        return true;
    }

    // Whether the text at `from` repeats memo's.
    bool RepeatsAt(const ListMemo& memo, std::size_t from) const
    {
        const std::string_view text = m_lexer.Text();
        return !memo.text.empty() && text.size() - from >= memo.text.size() &&
               SameBytesWithin(text.data() + text.size(), text.data() + from, memo.text.data(), memo.text.size());
    }

    // The list read from `from` and what it gave.
    void Remember(ListMemo& memo, std::size_t from, std::int64_t a, std::int64_t b = 0)
    {
        if (m_exact) {
            return; // no memo, so nothing repeats it
        }
        memo.text = m_lexer.Text().substr(from, m_lexer.Offset() - from);
        memo.a = a;
        memo.b = b;
    }

    // Guesses of the next element (Lexer::HeadGuess), for the lists walked
    // most: by place in a pad, a drawing and its stroke; the one before in
    // the board, a footprint and a polygon's points.
    struct {
        Lexer::HeadGuess board[1];
        Lexer::HeadGuess footprint[1];
        Lexer::HeadGuess pad[12];
        Lexer::HeadGuess shape[8];
        Lexer::HeadGuess stroke[4];
        Lexer::HeadGuess points[1];
    } m_guess;

    // Copied where a pad or a drawing starts: GCC 12 clears a fresh one with
    // `rep stos`, whose start-up costs more than copying these from memory
    // (docs/performance.md, the parser's own work: 137 ms down to 135 ms).
    // A copy of a blank record is the same record with any compiler; another
    // one at worst copies where it would have cleared.
    const struct {
        LocalPad pad;
        LocalShape shape;
    } m_blank{};

    // A blank pad for the footprint in hand, copied into a kept one in two
    // halves: GCC (12, and the MinGW build's) copies a plain struct of more
    // than 256 bytes with `rep movs`, whose start-up costs more than the
    // copy, and shorter ones with vector moves (docs/performance.md, the
    // per-list work: copied whole, the reader was 3% slower). Other compilers
    // copy it whole; the pad is the same either way.
    LocalPad& NewPad()
    {
        if (m_fp.padCount == m_fp.pads.size()) {
            m_fp.pads.push_back(m_blank.pad);
            return m_fp.pads[m_fp.padCount++];
        }
        LocalPad& pad = m_fp.pads[m_fp.padCount++];
#if defined(__GNUC__) && !defined(__clang__)
        static_assert(std::is_trivially_copyable_v<LocalPad>);
        constexpr std::size_t kHalf = sizeof(LocalPad) / 2;
        auto* to = reinterpret_cast<unsigned char*>(&pad);
        const auto* from = reinterpret_cast<const unsigned char*>(&m_blank.pad);
        std::memcpy(to, from, kHalf);
        std::memcpy(to + kHalf, from + kHalf, sizeof(LocalPad) - kHalf);
#else
        pad = m_blank.pad;
#endif
        return pad;
    }
    std::span<LocalPad> FootprintPads() { return {m_fp.pads.data(), m_fp.padCount}; }
    std::span<const LocalPad> FootprintPads() const { return {m_fp.pads.data(), m_fp.padCount}; }

    LocalShape m_boardShape;
    std::vector<PolyElement> m_boardPool;
    std::vector<PolyElement> m_primitivePool;

    PadStyleTable m_padStyles{m_out.padStyles};

    std::size_t m_boardOffset = 0;
    bool m_inPieces = false; // faults end the reading in pieces; their text is not needed
    // The reader's shortcuts, each off when m_exact is set (the exact reading,
    // KicadReadOptions::exact, which the tests and the fuzz target compare with
    // the usual one on every input). Each holds by the same contract: the same
    // bytes from the same lexer state are the same tokens, so a shortcut gives
    // what the full grammar would, or declines and leaves the lexer where it was.
    // (Each is turned off where it learns, off the hot path: a memo or guess
    //   never learnt never matches.) What each bought is measured in
    //   docs/performance.md, in the tables named here.
    // - List memos (m_memo, Repeats): a pad's layers, size and ratio, a
    //   drawing's stroke and layer, a pad's type and shape whose bytes after
    //   the head repeat the last such list's take its values; forgotten where
    //   layer names change meaning. Exact: Remember keeps none. (Third pass,
    //   the reader on one thread: 87.7 M instructions down to 77.0 M; the
    //   parser's own work: the pad's type and shape, 121 ms down to 113 ms.)
    // - Guessed walks (WalkChildren with guesses, Lexer::HeadGuess): the next
    //   element found from the bytes the last element at that place had; a
    //   list turned away by its head alone is passed by its length the last
    //   time (PassString), so onList's answer must follow from the head.
    //   Exact: the lexer learns no guess, and no list is marked skipped.
    //   (The parser's own work: 147 ms down to 138 ms; the per-list work: a
    //   turned-away list skipped again, 128.4 ms down to 124.7 ms.)
    // - Plain numbers (Lexer::PlainNumbers): the usual "[-]digits[.digits]"
    //   forms read straight from the text, -1 for anything else. (Before and
    //   after each optimisation: the reader alone 0.41 s down to 0.32 s at
    //   8286c31; the parser's own work: read inline, 130 ms down to 124 ms.)
    // - Unread texts (ReadFootprintText): a text nobody reads, or the rest
    //   after a value, skipped by counting parentheses; on a fault the tokens
    //   are read again so that the message is the token reading's. (The
    //   per-list work: 120.2 ms down to 118.6 ms; the sixth step: the rest
    //   after a value, 120.8 ms down to 118.0 ms.)
    bool m_exact = false;
    bool m_laterPiece = false; // the settings come from the first piece
};

} // namespace tavrel::kicad
