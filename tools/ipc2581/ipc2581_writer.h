#pragma once
// Writes a design's records as an IPC-2581 revision C file in millimetres, so
// that any design Tavrel reads (a KiCad board, a JSON design) can be tried as
// IPC-2581: reading the file back gives the same insertion file.

#include "design/design.h"

#include <string>

namespace tavrel {

std::string WriteIpc2581Design(const Design& design);

} // namespace tavrel
