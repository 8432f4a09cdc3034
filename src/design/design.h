#pragma once
// The in-memory design that the replacement library serves: what a design file
// says, in database units (2540 to the mil, 100000 to the millimetre, y up),
// angles in tenths of a degree. Every coordinate is a design coordinate.

#include "base/exact_decimal.h"
#include "dbx/records.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

struct DesignItem {
    std::int32_t kind = 0;    // kItemLine, kItemArc, kItemRect, or any other code
    std::int32_t layer = 0;   // layer id (lines; free items)
    std::int32_t width = 0;   // lines and arcs
    std::int32_t subKind = 0; // rectangle items
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
};

struct DesignLayer {
    std::int32_t id = 0;
    std::string name;
};

// The layers the system finds by name, under the same ids in every design
// whatever the file it came from; a design source numbers the file's other
// layers from kFirstOtherLayer.
inline constexpr std::int32_t kLayerTop = 1;
inline constexpr std::int32_t kLayerBottom = 2;
inline constexpr std::int32_t kLayerBoard = 3;
inline constexpr std::int32_t kLayerTopSilk = 6;
inline constexpr std::int32_t kLayerBotSilk = 7;
inline constexpr std::int32_t kFirstOtherLayer = 10;

inline std::vector<DesignLayer> NamedDesignLayers()
{
    return {{kLayerTop, "TOP"},
            {kLayerBottom, "BOTTOM"},
            {kLayerBoard, "BOARD"},
            {kLayerTopSilk, "TOP SILK"},
            {kLayerBotSilk, "BOT SILK"}};
}

struct DesignPadShape {
    std::int32_t layer = 0; // 1 top, 2 bottom, others allowed
    std::int32_t shapeKind = 0;
    std::int32_t holeSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DesignPadStyle {
    std::int32_t id = 0;
    std::string name;
    std::vector<DesignPadShape> shapes;
};

struct DesignPad {
    std::int32_t padStyle = 0;
    DbPoint location{0, 0};
    std::int32_t rotation = 0;
    std::int32_t pinNumber = 0;
};

struct DesignComponent {
    std::string refDes;
    std::string type;
    std::string pattern;
    DbPoint location{0, 0};
    std::int32_t rotation = 0;
    std::int32_t flipped = 0; // 1 bottom side; anything else top
    std::vector<DesignItem> items;
    std::vector<DesignPad> pads;
};

// A footprint the design holds but does not serve as a component, and why.
enum class LeftOutReason {
    NotForPlacement, // marked do-not-populate or kept out of position files
    NothingToPlace,  // no pad to place: a logo, a drawing, a bare hole
};

struct LeftOutPart {
    std::string refDes;
    LeftOutReason reason = LeftOutReason::NothingToPlace;
};

struct Design {
    std::string path; // the design file's path, as the design information serves it
    DbPoint origin{0, 0};
    std::vector<DesignLayer> layers;
    std::vector<DesignItem> items; // free items, each on its layer
    std::vector<DesignPadStyle> padStyles;
    std::vector<DesignComponent> components;
    std::vector<LeftOutPart> leftOut; // in file order
};

// A pad shape as the readers name it in their pad styles' names: the kind,
// then the sizes in millimetres, "RECT1.5X0.8", "CIRCLE1D0.6". A design source
// names its styles alike, so that the same pad gets the same name whatever the
// file it came from.
inline std::string PadShapeName(const DesignPadShape& shape)
{
    const auto mm = [](std::int32_t units) { return ExactDecimalText(units, 5); }; // 100000 to the millimetre
    const char* kind = "SHAPE";
    switch (shape.shapeKind) {
    case kShapeEllipse: kind = "CIRCLE"; break;
    case kShapeOval: kind = "OVAL"; break;
    case kShapeRectangle: kind = "RECT"; break;
    case kShapeRoundedRectangle: kind = "RRECT"; break;
    default: break;
    }
    std::string name = kind + mm(shape.width);
    if (shape.shapeKind != kShapeEllipse || shape.width != shape.height) {
        name += 'X' + mm(shape.height);
    }
    if (shape.holeSize != 0) {
        name += 'D' + mm(shape.holeSize);
    }
    return name;
}

// A pad style's name from what makes the style: "P:FIDUCIAL" for a fiducial,
// else its shape on each side that has copper ("P:RECT0.9X0.95-T",
// "P:CIRCLE1.7D1-TB", "P:RECT2X2D1-T/CIRCLE1.8D1-B"); top or bottom null for
// a side without one.
inline std::string PadStyleName(bool fiducial, const DesignPadShape* top, const DesignPadShape* bottom)
{
    if (fiducial) {
        return "P:FIDUCIAL";
    }
    if (top != nullptr && bottom != nullptr) {
        if (top->shapeKind == bottom->shapeKind && top->holeSize == bottom->holeSize && top->width == bottom->width &&
            top->height == bottom->height) {
            return "P:" + PadShapeName(*top) + "-TB";
        }
        return "P:" + PadShapeName(*top) + "-T/" + PadShapeName(*bottom) + "-B";
    }
    if (top != nullptr) {
        return "P:" + PadShapeName(*top) + "-T";
    }
    if (bottom != nullptr) {
        return "P:" + PadShapeName(*bottom) + "-B";
    }
    return "P:NONE"; // copper on neither side
}

// The message for a design file of `fileBytes` bytes that could not be read
// for want of memory, with about how much reading it takes: the file's bytes
// and the design made of them came to 1.1 (KiCad) to 1.9 (JSON) times the
// file's size at the peak of a run, so twice its size is asked for.
inline std::string NotEnoughMemoryToRead(std::string_view fileName, std::size_t fileBytes)
{
    const std::size_t megabytes = fileBytes / (std::size_t{1} << 19) + 1; // 2 x bytes, in MiB, rounded up
    return std::string(fileName) + ": not enough memory to read the design (reading it takes up to about " +
           std::to_string(megabytes) + " MB)";
}

/// How a reader reads a large design. The defaults suit every caller; the rest
/// is for tests and benchmarks, and never changes the result.
struct PieceReadOptions {
    /// A design of this many bytes or more is cut between its components and
    /// the pieces are read on several threads, then joined in file order.
    std::size_t piecesFrom = std::size_t{4} << 20;
    /// Threads for that; 0: as many as the machine has, at most 16.
    unsigned threads = 0;
    /// Pieces to cut the design into; 0: from its size and the threads.
    std::size_t pieces = 0;
    /// When not null: set to the pieces the design was read in, or 0 when it
    /// was read in one. A design whose cuts are not proven, or that holds any
    /// fault, is read again in one, so that the message names the first fault.
    std::size_t* piecesRead = nullptr;
};

// A text of options.piecesFrom bytes or more read by readInPieces(out, pieces),
// which answers false where the text must be read in one. True when it was
// read so, with `design` replaced; out of memory leaves it to the one piece too.
template <class ReadInPieces>
bool ReadDesignInPieces(std::size_t textBytes, const PieceReadOptions& options, Design& design,
                        ReadInPieces&& readInPieces)
{
    if (options.piecesRead != nullptr) {
        *options.piecesRead = 0;
    }
    if (textBytes < options.piecesFrom) {
        return false;
    }
    Design out;
    std::size_t pieces = 0;
    bool done = false;
    try {
        done = readInPieces(out, pieces);
    } catch (const std::bad_alloc&) {
        done = false; // what is left is tried in one piece
    }
    if (done) {
        if (options.piecesRead != nullptr) {
            *options.piecesRead = pieces;
        }
        design = std::move(out);
    }
    return done;
}

} // namespace tavrel
