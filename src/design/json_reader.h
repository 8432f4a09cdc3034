#pragma once
// The Tavrel design description (JSON), version 1: docs/design-format.md.

#include "design/design.h"

#include <string>
#include <string_view>

namespace tavrel {

// Reads the whole text; fileName only names the file in messages. On failure
// returns false with "file:line:column: fault" (or the JSON path) in error.
bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error);

// Writes a design in the same format (examples, generators, round trips).
std::string WriteJsonDesign(const Design& design);

} // namespace tavrel
