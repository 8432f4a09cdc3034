#pragma once
// KiCad boards (.kicad_pcb, KiCad 5 to 9): docs/kicad-mapping.md.

#include "design/design.h"

#include <string>
#include <string_view>

namespace tavrel {

// Reads the whole text; fileName only names the file in messages. On failure
// returns false with "file:line:column: expected ..." in error.
bool ReadKicadBoard(std::string_view text, std::string_view fileName, Design& design, std::string& error);

} // namespace tavrel
