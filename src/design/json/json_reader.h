#pragma once
// The Tavrel design description (JSON), version 1: docs/design-format.md.
//
//   {"format": "tavrel-design", "version": 1, "origin": [0, 0],
//    "layers": [{"id": 3, "name": "BOARD"}],
//    "items": [{"kind": 5, "layer": 3, "width": 1000, "x1": 0, "y1": 0, "x2": 100000, "y2": 0}],
//    "padStyles": [{"id": 1, "name": "P:EX60Y60", "shapes": [{"layer": 1, "shapeKind": 2, ...}]}],
//    "components": [{"refDes": "R1", "type": "RES", "pattern": "R0805", "location": [0, 0],
//                    "items": [...], "pads": [{"padStyle": 1, "location": [0, 0], "pinNumber": 1}]}]}

#include "design/design.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// Reads the whole text; fileName only names the file in messages. The text is
// parsed as a stream of events straight into the design, so large designs cost
// no document tree.
// On failure returns false, leaves design unchanged and sets error to
//   "FILE:LINE:COLUMN: fault"  for text that is not JSON (columns count characters), or
//   "FILE: PATH: fault"        for JSON that is not a design (PATH like components[3].pads[0].padStyle;
//                              faults of the top-level object have no PATH).
// On success design is replaced; its path is left empty (the loader sets it).
bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error);

using JsonReadOptions = PieceReadOptions;

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error,
                    const JsonReadOptions& options);

// Writes a design in the same format, one line per layer, item, pad style and
// component, so that reading it back gives the same design (path aside). Texts
// are written as UTF-8; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string WriteJsonDesign(const Design& design);

} // namespace tavrel
