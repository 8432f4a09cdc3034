/*
 * Maps layer names to classes, and classes to the flag bits that shapes and pads use.
 * ClassifyCanonical is the base of it all; ClassOfLayer puts a file's aliases in front, and
 * ShapeTargetOf and PadCopperOf translate its answer into bits. CanonicalLayerName gives table
 * entries the names this classification understands, and DesignLayers numbers the layers that have
 * no fixed place in the design.
 */
#include "design/kicad/kicad_layers.h"

#include "design/kicad/kicad_lexer.h"

namespace tavrel::kicad {

namespace {

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The ending of every copper layer's name, in three byte compares.
bool EndsWithCu(std::string_view name)
{
    const std::size_t n = name.size();
    return n >= 3 && name[n - 3] == '.' && name[n - 2] == 'C' && name[n - 1] == 'u';
}

} // namespace

LayerClass ClassifyCanonical(std::string_view name)
{
    // Copper layers first, by their ending; every pad and drawing asks here.
    if (EndsWithCu(name)) {
        if (Is(name, "F.Cu"))
            return LayerClass::FrontCopper;
        if (Is(name, "B.Cu"))
            return LayerClass::BackCopper;
        // Names that stand for several layers, such as "*.Cu", are no single layer and end as
        // Other. Any remaining ".Cu" name counts as inner, whatever precedes the ending.
        if (name.find('*') == std::string_view::npos && !Is(name, "F&B.Cu"))
            return LayerClass::InnerCopper;
        return LayerClass::Other;
    }
    if (Is(name, "F.SilkS"))
        return LayerClass::FrontSilk;
    if (Is(name, "B.SilkS"))
        return LayerClass::BackSilk;
    if (Is(name, "Edge.Cuts"))
        return LayerClass::EdgeCuts;
    return LayerClass::Other;
}

std::string CanonicalLayerName(std::int64_t ordinal, std::string_view name, std::string_view type, bool oldFormat)
{
    if (!oldFormat) {
        return std::string(name);
    }
    // More than 8 characters means at least one between "Inner" and ".Cu": "Inner3.Cu" has 9 and
    // becomes "In" + "3.Cu", while "Inner.Cu" has 8 and is left alone.
    if (name.size() > 8 && name.substr(0, 5) == "Inner" && EndsWith(name, ".Cu")) {
        return "In" + std::string(name.substr(5));
    }
    const bool copperType = Is(type, "signal") || Is(type, "power") || Is(type, "mixed") || Is(type, "jumper");
    // Only a copper layer whose name says nothing takes its ordinal's name: a "signal" layer "GND"
    // at ordinal 2 becomes "In2.Cu". Known names and ordinals outside 0 to 31 keep the name as
    // given.
    if (copperType && ClassifyCanonical(name) == LayerClass::Other && ordinal >= 0 && ordinal <= 31) {
        if (ordinal == 0)
            return "F.Cu";
        if (ordinal == 31)
            return "B.Cu";
        return "In" + std::to_string(ordinal) + ".Cu";
    }
    return std::string(name);
}

LayerClass ClassOfLayer(const std::vector<LayerAlias>& aliases, std::string_view name)
{
    // The first matching alias wins, even over a name that is canonical itself.
    for (const LayerAlias& alias : aliases) {
        if (alias.name == name) {
            return alias.cls;
        }
    }
    return ClassifyCanonical(name);
}

std::uint8_t ShapeTargetOf(const std::vector<LayerAlias>& aliases, std::string_view name)
{
    switch (ClassOfLayer(aliases, name)) {
    case LayerClass::FrontSilk: return kToFrontSilk;
    case LayerClass::BackSilk: return kToBackSilk;
    case LayerClass::EdgeCuts: return kToEdge;
    default: return 0;
    }
}

std::uint8_t PadCopperOf(const std::vector<LayerAlias>& aliases, std::string_view name)
{
    // Paste and mask layers, most of a pad's names, hold no copper of any
    // kind: a name of copper ends in ".Cu" (or is an alias).
    if (aliases.empty() && !EndsWithCu(name)) {
        return 0;
    }
    // Wildcards are matched before the class lookup, which would give Other and so no copper for
    // them.
    if (Is(name, "*.Cu"))
        return kFront | kBack | kInner;
    if (Is(name, "F&B.Cu"))
        return kFront | kBack;
    if (Is(name, "*In.Cu"))
        return kInner;
    switch (ClassOfLayer(aliases, name)) {
    case LayerClass::FrontCopper: return kFront;
    case LayerClass::BackCopper: return kBack;
    case LayerClass::InnerCopper: return kInner;
    default: return 0;
    }
}

std::vector<DesignLayer> DesignLayers(const std::vector<std::string>& tableLayers)
{
    std::vector<DesignLayer> layers = NamedDesignLayers();
    std::int32_t nextId = kFirstOtherLayer;
    for (const std::string& canonical : tableLayers) {
        // Layers of these five classes are left out because the starting list already provides
        // them.
        const LayerClass cls = ClassifyCanonical(canonical);
        if (cls == LayerClass::FrontCopper || cls == LayerClass::BackCopper || cls == LayerClass::FrontSilk ||
            cls == LayerClass::BackSilk || cls == LayerClass::EdgeCuts) {
            continue;
        }
        // The search includes layers added in this loop, so a repeated name is listed once. An id
        // is used up only on adding: "In1.Cu", "In1.Cu", "F.Mask" get kFirstOtherLayer, nothing,
        // and kFirstOtherLayer + 1.
        bool seen = false;
        for (const DesignLayer& l : layers) {
            seen = seen || l.name == canonical;
        }
        if (!seen) {
            layers.push_back({nextId++, canonical});
        }
    }
    return layers;
}

} // namespace tavrel::kicad
