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

/// How a board is read: in pieces as a large design is, and exactly if asked.
struct KicadReadOptions : PieceReadOptions {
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
