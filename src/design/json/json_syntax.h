#pragma once
// The messages for text that is not JSON: where the fault lies (line and
// column, counting characters) and what it is, in plain words.

#include "design/json/json_lexer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::json {

/// Where in the design the parser was when it gave up.
struct SyntaxPlace {
    bool topDone = false;    // the top-level value is complete
    bool nested = false;     // inside an object or array
    bool inArray = false;    // the innermost container is an array
    bool keyPending = false; // a key was read and its ':' or value not yet begun
};

/// "FILE:LINE:COLUMN: fault", from the lexer's Position() and fault
/// (LexFault::None for a whole token that the grammar does not allow there).
std::string SyntaxMessage(std::string_view text, std::string_view fileName, std::size_t position, LexFault what,
                          const SyntaxPlace& place);

/// A number as written, for a message: cut after 40 characters, with "...".
std::string NumberForMessage(std::string_view number);

} // namespace tavrel::json
