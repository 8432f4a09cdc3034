#pragma once
// The KiCad reader's records as text, and the ways of reading a board, shared
// by the reader's tests (one piece, in pieces).

#include "design/design.h"
#include "design/kicad/kicad_reader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace tavrel::kicad_test {

inline std::string Point(std::int32_t x, std::int32_t y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

inline std::string DescribeItem(const DesignItem& item)
{
    return "item " + std::to_string(item.kind) + " layer " + std::to_string(item.layer) + " width " +
           std::to_string(item.width) + " sub " + std::to_string(item.subKind) + " " + Point(item.x1, item.y1) + " " +
           Point(item.x2, item.y2) + "\n";
}

// The whole design as text: one line per record, so that a failing comparison
// shows exactly which record differs.
inline std::string Describe(const Design& design)
{
    std::string text = "origin " + Point(design.origin.x, design.origin.y) + "\n";
    for (const DesignLayer& layer : design.layers) {
        text += "layer " + std::to_string(layer.id) + " \"" + layer.name + "\"\n";
    }
    for (const DesignItem& item : design.items) {
        text += DescribeItem(item);
    }
    for (const DesignPadStyle& style : design.padStyles) {
        text += "style " + std::to_string(style.id) + " \"" + style.name + "\"";
        for (const DesignPadShape& s : style.shapes) {
            text += " [layer " + std::to_string(s.layer) + " kind " + std::to_string(s.shapeKind) + " hole " +
                    std::to_string(s.holeSize) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "]";
        }
        text += "\n";
    }
    for (const DesignComponent& c : design.components) {
        text += "component \"" + c.refDes + "\" type \"" + c.type + "\" pattern \"" + c.pattern + "\" at " +
                Point(c.location.x, c.location.y) + " rotation " + std::to_string(c.rotation) + " flipped " +
                std::to_string(c.flipped) + "\n";
        for (const DesignItem& item : c.items) {
            text += "  " + DescribeItem(item);
        }
        for (const DesignPad& pad : c.pads) {
            text += "  pad style " + std::to_string(pad.padStyle) + " at " + Point(pad.location.x, pad.location.y) +
                    " rotation " + std::to_string(pad.rotation) + " pin " + std::to_string(pad.pinNumber) + "\n";
        }
    }
    return text;
}

inline KicadReadOptions OnePiece()
{
    KicadReadOptions options;
    options.piecesFrom = std::numeric_limits<std::size_t>::max();
    return options;
}

// Any board, however small, cut into `pieces` and read on `threads`.
inline KicadReadOptions InPieces(std::size_t pieces, unsigned threads, std::size_t* piecesRead = nullptr)
{
    KicadReadOptions options;
    options.piecesFrom = 0;
    options.pieces = pieces;
    options.threads = threads;
    options.piecesRead = piecesRead;
    return options;
}

} // namespace tavrel::kicad_test
