#pragma once
// IPC-2581 designs (revisions B and C, .xml and .cvg): docs/ipc2581-mapping.md.

#include "design/design.h"

#include <string>
#include <string_view>

namespace tavrel {

// Reads the whole text in one pass; fileName only names the file in messages.
// On failure returns false with "file:line:column: expected ..." in error and
// leaves design unchanged. Entities are never expanded and nothing outside the
// text is read: a document type declaration is refused.
bool ReadIpc2581Design(std::string_view text, std::string_view fileName, Design& design, std::string& error);

} // namespace tavrel
