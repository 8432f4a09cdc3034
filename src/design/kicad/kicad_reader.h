#pragma once
// KiCad boards (.kicad_pcb, KiCad 5 to 9): docs/kicad-mapping.md.

#include "design/design.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// Reads the whole text; fileName only names the file in messages. On failure
// returns false with "file:line:column: expected ..." in error.
bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error);

/// How a board is read. The defaults suit every caller; the rest is for tests
/// and benchmarks, and never changes the result.
struct KicadReadOptions {
    /// A board of this many bytes or more is cut between its footprints and
    /// the pieces are read on several threads, then joined in file order.
    std::size_t piecesFrom = std::size_t{4} << 20;
    /// Threads for that; 0: as many as the machine has, at most 16.
    unsigned threads = 0;
    /// Pieces to cut the board into; 0: from its size and the threads.
    std::size_t pieces = 0;
    /// When not null: set to the pieces the board was read in, or 0 when it
    /// was read in one. A board that does not cut into whole lists, or holds
    /// any fault, is read again in one, so that the message names the first
    /// fault in the file.
    std::size_t* piecesRead = nullptr;
    /// Reads with no shortcut: every list by the full grammar, no list's
    /// answer taken from the last such list, no guessed walk (the shortcuts
    /// and their contracts: kicad_grammar.h, Parser::m_exact). Slower; the
    /// same design and the same message, which the tests and the fuzz target
    /// check.
    bool exact = false;
};

bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error,
                    const KicadReadOptions& options);

} // namespace tavrel
