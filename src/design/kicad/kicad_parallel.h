#pragma once
// Reading a large KiCad board on several threads: where the board's text may be
// cut between footprints, running the pieces on a few threads, and joining
// what they read in file order.

#include "design/design.h"
#include "design/kicad/kicad_reader.h"

#include <cstddef>
#include <string_view>

namespace tavrel::kicad {

/// The first line start at or after from whose first token is "(footprint" or
/// "(module" followed by a blank, else text.size(). Such a line cannot lie
/// inside a string (strings end on their line), but it may lie inside another
/// list or follow one that is left open: a piece that starts there must still
/// prove that it is made of whole top-level lists.
std::size_t FootprintLineFrom(std::string_view text, std::size_t from);

/// Reads the board cut at footprint lines, the pieces on several threads, each
/// into its own records, joined in file order as they come in: the same
/// records as one reading. False when the board is too small to cut, does not
/// cut into whole top-level lists or holds any fault; the caller then reads it
/// in one piece, which words the message of the first fault. piecesRead: the
/// pieces it was read in.
bool ReadInPieces(std::string_view text, Design& out, const KicadReadOptions& options, std::size_t& piecesRead);

} // namespace tavrel::kicad
