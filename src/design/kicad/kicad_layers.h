#pragma once
// The layers of a KiCad board as the design knows them: which of the board's
// layers a name means, the sides a pad's layer list gives copper on, where a
// drawn shape is served, and the design's layer table.

#include "design/design.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::kicad {

enum class LayerClass : std::uint8_t { Other, FrontCopper, BackCopper, InnerCopper, FrontSilk, BackSilk, EdgeCuts };

// Where a drawn shape is served.
enum : std::uint8_t { kToFrontSilk = 1, kToBackSilk = 2, kToEdge = 4 };

// Copper sides of a pad.
enum : std::uint8_t { kFront = 1, kBack = 2, kInner = 4 };

/// A layer name of a file before canonical names that stands for another.
struct LayerAlias {
    std::string name;
    std::string canonical;
    LayerClass cls;
};

/// The class of a canonical layer name ("F.Cu", "In2.Cu", "Edge.Cuts").
LayerClass ClassifyCanonical(std::string_view name);

/// A canonical name for a layer of a file's layer table (ordinal, name, type);
/// oldFormat for files before canonical names, where a renamed copper layer
/// takes the name of its ordinal and "Inner3.Cu" is "In3.Cu".
std::string CanonicalLayerName(std::int64_t ordinal, std::string_view name, std::string_view type, bool oldFormat);

/// The class of a name as items use it, the file's aliases first.
LayerClass ClassOfLayer(const std::vector<LayerAlias>& aliases, std::string_view name);

/// kToFrontSilk, kToBackSilk, kToEdge or 0 for a shape's layer.
std::uint8_t ShapeTargetOf(const std::vector<LayerAlias>& aliases, std::string_view name);

/// The copper sides (kFront, kBack, kInner) a name of a pad's layer list means,
/// wildcards included.
std::uint8_t PadCopperOf(const std::vector<LayerAlias>& aliases, std::string_view name);

/// The design's layers: the five the system looks up by name, then the board's
/// other layers (canonical names, in table order) from kFirstOtherLayer up.
std::vector<DesignLayer> DesignLayers(const std::vector<std::string>& tableLayers);

} // namespace tavrel::kicad
