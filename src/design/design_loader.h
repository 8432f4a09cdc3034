#pragma once
// Reads a design file into the in-memory design: KiCad boards, IPC-2581 designs
// and the project's JSON design description, the kind told by content, else by
// extension.

#include "design/design.h"

#include <string>
#include <string_view>

namespace tavrel {

// On failure returns false and sets error to a message that names the file, the
// place (line and column, or the JSON path) and the fault; design is then left
// unchanged. design.path is set to path as given.
bool LoadDesignFile(const std::string& path, Design& design, std::string& error);

} // namespace tavrel
