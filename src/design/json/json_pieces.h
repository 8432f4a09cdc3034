#pragma once
// Reading a large JSON design on several threads: where the components list
// may be cut between its elements, reading the pieces on a few threads, and
// joining what they read in file order.

#include "design/design.h"
#include "design/json/json_reader.h"

#include <cstddef>
#include <string_view>

namespace tavrel::json {

/// The '{' that looks like the start of the component holding the first key
/// "refDes" at or after `from`: the '{' found by walking back over the lists
/// and objects of the keys before it, after a ',' (blanks between). Else
/// text.size(). A guess: strings are not looked at, so the '{' may lie in a
/// string or in another list; the reading proves each cut.
std::size_t ComponentStartFrom(std::string_view text, std::size_t from);

/// Reads the design with its components list cut at such places, the pieces
/// on several threads, each into its own records, joined in file order: the
/// same design as one reading. The piece before a cut proves it, by ending
/// exactly there between two elements of the list. False when the design is
/// too small to cut, a cut is not proven, or anything holds a fault; the
/// caller then reads it in one piece, which words the message of the first
/// fault. piecesRead: the pieces it was read in.
bool ReadInPieces(std::string_view text, std::string_view fileName, Design& out, const JsonReadOptions& options,
                  std::size_t& piecesRead);

} // namespace tavrel::json
