#pragma once
// The parser: JSON's grammar over the lexer's tokens, without recursion (a
// million nested brackets are only a longer stack), each value handed to the
// builder as it is read. It reads the whole text, or (json_pieces) a run of
// the top level's components list from a place the reading in pieces chose.

#include "design/json/json_builder.h"
#include "design/json/json_lexer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavrel::json {

class Parser {
public:
    /// How a run ended.
    enum class End : std::uint8_t {
        Done,  // the whole text, well formed (the builder may still have found a fault)
        Fault, // a syntax error, handed to the builder
        Cut,   // at the cut, where an element of the components list begins
        Close, // at the ']' that closes the components list (a piece only)
        Doubt, // the cut passed, but not at an element of the components list
    };

    Parser(std::string_view text, DesignBuilder& builder) : m_lexer(text), m_builder(builder) {}

    /// From the start of the text; with a cut, stops where it falls between two
    /// elements of the components list.
    End Run(std::size_t cut = kNoCut);
    /// A piece: from `begin`, where an element of the components list begins
    /// (the piece before proved it), to the element that begins at `cut`, or
    /// to the ']' that closes the list. The builder must be one for a piece.
    End RunPiece(std::size_t begin, std::size_t cut);
    /// After Run stopped at its cut: goes on from the ']' at `close` that
    /// closes the components list, the pieces between read and joined.
    End Resume(std::size_t close);

    /// Where the run stopped (Cut: the cut; Close: the ']').
    std::size_t Offset() const { return m_lexer.Offset(); }

    static constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

private:
    End Loop();

    Lexer m_lexer;
    DesignBuilder& m_builder;
    std::vector<std::uint8_t> m_inArray; // the open containers: 1 an array, 0 an object
    Token m_token = Token::End;
    bool m_valueDone = false; // a container has just closed
    std::size_t m_cut = kNoCut;
    std::size_t m_closeDepth = 0; // a piece stops at the ']' that closes this depth (0: none)
};

} // namespace tavrel::json
