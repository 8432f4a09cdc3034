/*
 * Checks a fuzzed reader's result, with each finding going through Require, which ends the process
 * at the first one that fails. A refusal is judged by its message alone. An accepted design is
 * written as JSON, read again and compared field by field, and it can also be served through Dbx,
 * where counted loops walk its layers, components, items and pads. CheckWritesBack only reads the
 * design while ServeWholeDesign takes it over, so a caller that moves its design into the second
 * must run the first before it.
 */
#include "fuzz_checks.h"

#include "dbx/dbx.h"
#include "design/design_library.h"
#include "design/json/json_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tavrel::fuzz {

void Require(bool ok, std::string_view what, std::string_view detail)
{
    if (ok) {
        return;
    }
    // The detail may be a whole reader message; a few hundred bytes say enough.
    const std::string_view shown = detail.substr(0, 400);
    // A string_view need not end in a zero byte, so each text goes out with its length as the
    // precision, which printf takes as an int. A zero byte inside the detail still ends the
    // printed text early.
    std::fprintf(stderr, "\nbroken promise: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(shown.size()), shown.data());
    std::abort();
}

void CheckRefusal(std::string_view error, std::string_view fileName)
{
    Require(!error.empty(), "a refused design needs a message");
    // An empty fileName would be found in any message, so the check only means something with a
    // real name.
    Require(error.find(fileName) != std::string_view::npos, "the refusal must name the file", error);
}

namespace {

// Well-formed UTF-8: no stray continuation, no overlong form, no surrogate,
// nothing past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    // Each turn consumes one whole character, so i always stands on a lead byte. Empty text
    // passes.
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // These limits apply to the second byte only; any later byte may be 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 < 0x80) {
            ++i;
            // Starting at 0xC2 shuts out C0 and C1, which could only spell values below 0x80 in
            // two bytes.
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            // E0 A0 80 is U+0800, the first value that needs three bytes; a smaller second byte
            // would be an overlong form.
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            // ED 9F BF is U+D7FF; ED A0 80 would be U+D800, the first surrogate.
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            // F0 90 80 80 is U+10000, the first value that needs four bytes.
            low = b0 == 0xF0 ? 0x90 : 0x80;
            // F4 8F BF BF is U+10FFFF, the last code point.
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to text[i + length - 1]. A text ending
        // in E2 82 stops here, since three bytes are needed and two are left.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void RequireUtf8(std::string_view text, std::string_view where)
{
    // The place comes first in the detail, so it survives the cut that Require makes in a long
    // text.
    Require(IsUtf8(text), "an accepted design holds a text that is not UTF-8",
            std::string(where) + ": " + std::string(text));
}

bool SameItem(const DesignItem& a, const DesignItem& b)
{
    return a.kind == b.kind && a.layer == b.layer && a.width == b.width && a.subKind == b.subKind && a.x1 == b.x1 &&
           a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool SameItems(const std::vector<DesignItem>& a, const std::vector<DesignItem>& b)
{
    // Given both ends, std::equal also returns false for lists of different length. Order counts:
    // the same items in another order are not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameItem);
}

bool SamePoint(DbPoint a, DbPoint b) { return a.x == b.x && a.y == b.y; }

// Field by field: a design that the JSON form cannot carry whole differs here.
bool SameDesign(const Design& a, const Design& b)
{
    // The design's path takes no part in the comparison. A field added to the data model has to be
    // added here too, or its loss in the JSON goes unnoticed.
    const auto sameLayer = [](const DesignLayer& x, const DesignLayer& y) { return x.id == y.id && x.name == y.name; };
    const auto sameShape = [](const DesignPadShape& x, const DesignPadShape& y) {
        return x.layer == y.layer && x.shapeKind == y.shapeKind && x.holeSize == y.holeSize && x.width == y.width &&
               x.height == y.height;
    };
    const auto sameStyle = [&](const DesignPadStyle& x, const DesignPadStyle& y) {
        return x.id == y.id && x.name == y.name &&
               std::equal(x.shapes.begin(), x.shapes.end(), y.shapes.begin(), y.shapes.end(), sameShape);
    };
    const auto samePad = [](const DesignPad& x, const DesignPad& y) {
        return x.padStyle == y.padStyle && SamePoint(x.location, y.location) && x.rotation == y.rotation &&
               x.pinNumber == y.pinNumber;
    };
    const auto sameComponent = [&](const DesignComponent& x, const DesignComponent& y) {
        return x.refDes == y.refDes && x.type == y.type && x.pattern == y.pattern &&
               SamePoint(x.location, y.location) && x.rotation == y.rotation && x.flipped == y.flipped &&
               SameItems(x.items, y.items) &&
               std::equal(x.pads.begin(), x.pads.end(), y.pads.begin(), y.pads.end(), samePad);
    };
    return SamePoint(a.origin, b.origin) &&
           std::equal(a.layers.begin(), a.layers.end(), b.layers.begin(), b.layers.end(), sameLayer) &&
           SameItems(a.items, b.items) &&
           std::equal(a.padStyles.begin(), a.padStyles.end(), b.padStyles.begin(), b.padStyles.end(), sameStyle) &&
           std::equal(a.components.begin(), a.components.end(), b.components.begin(), b.components.end(),
                      sameComponent);
}

} // namespace

void CheckWritesBack(const Design& design, std::string_view fileName)
{
    // The texts are checked before writing, so a bad one is reported by the field it sits in.
    for (const DesignLayer& layer : design.layers) {
        RequireUtf8(layer.name, "a layer name");
    }
    for (const DesignPadStyle& style : design.padStyles) {
        RequireUtf8(style.name, "a pad style name");
    }
    for (const DesignComponent& component : design.components) {
        RequireUtf8(component.refDes, "a designator");
        RequireUtf8(component.type, "a component type");
        RequireUtf8(component.pattern, "a pattern name");
    }
    std::string written;
    try {
        written = WriteJsonDesign(design);
    } catch (const std::exception& e) {
        // Require does not return here, so the reading below never starts from an empty text left
        // by a failed write.
        Require(false, "an accepted design could not be written as JSON", e.what());
    }
    Design again;
    std::string error;
    const bool read = ReadWithoutThrowing([&] { return ReadJsonDesign(written, fileName, again, error); });
    Require(read, "the JSON written for an accepted design was refused", error);
    Require(SameDesign(design, again), "the JSON written for an accepted design reads as another design", written);
}

namespace {

// Every walk of the program, over everything; counts bound each walk so that a
// walk that never ends shows as a failure here rather than as a timeout.
class Walker {
public:
    // The counts are taken before the design is moved into m_library; this relies on the order in
    // which the members are declared.
    explicit Walker(Design design)
        : m_componentCount(design.components.size()),
          m_itemCount(design.items.size()),
          m_library(std::move(design)),
          m_dbx(m_library)
    {
    }

    void Run(const std::vector<std::int32_t>& layerIds, std::size_t padCount, std::size_t compItemCount)
    {
        // Opening comes first because every later call works through the same m_ctx.
        Require(m_dbx.TOpenDesign(0, 16000, "PCB", m_ctx) == DbxStatus::Ok, "a read design must open");
        auto info = std::make_unique<DesignInfoRecord>();
        m_dbx.TGetDesignInfo(m_ctx, *info);

        auto layer = std::make_unique<LayerRecord>();
        // The status is not examined, so a design without such a layer is no failure.
        m_dbx.TGetLayerByName(m_ctx, "BOARD", *layer);
        for (const std::int32_t id : layerIds) {
            m_dbx.TGetLayerById(m_ctx, id, *layer);
            WalkLayer(id);
        }

        auto component = std::make_unique<ComponentRecord>();
        std::size_t served = 0;
        for (DbxStatus status = m_dbx.TGetFirstComponent(m_ctx, *component); status == DbxStatus::Ok;
             status = m_dbx.TGetNextComponent(m_ctx, *component)) {
            // With three components, a fourth Ok makes served 4 and fails; with none, the first Ok
            // already does.
            Require(++served <= m_componentCount, "the component walk serves more components than there are");
            const RefDesArgument refDes(component->refDes);
            // The item and pad walks run on m_ctx while the component walk is under way, so they
            // must not disturb its position. refDes has to outlive both, as they hold a pointer
            // into it.
            WalkItems(refDes.c_str(), compItemCount);
            WalkPads(refDes.c_str(), padCount);
        }
        m_dbx.TCloseDesign(m_ctx, "");
    }

private:
    void WalkLayer(std::int32_t layerId)
    {
        auto item = std::make_unique<ItemRecord>();
        std::size_t served = 0;
        for (DbxStatus status = m_dbx.TGetFirstLayerItem(m_ctx, layerId, *item); status == DbxStatus::Ok;
             status = m_dbx.TGetNextLayerItem(m_ctx, *item)) {
            // All items may lie on one layer, so the bound is the item count of the whole design.
            Require(++served <= m_itemCount, "a layer walk serves more items than there are");
        }
    }

    void WalkItems(const char* refDes, std::size_t bound)
    {
        auto item = std::make_unique<ItemRecord>();
        auto layer = std::make_unique<LayerRecord>();
        std::size_t served = 0;
        for (DbxStatus status = m_dbx.TGetFirstCompItem(m_ctx, refDes, *item); status == DbxStatus::Ok;
             status = m_dbx.TGetNextCompItem(m_ctx, *item)) {
            Require(++served <= bound, "a component's item walk serves more items than there are");
            m_dbx.TGetLayerById(m_ctx, item->line.layerId, *layer);
        }
    }

    void WalkPads(const char* refDes, std::size_t bound)
    {
        auto pad = std::make_unique<PadRecord>();
        auto style = std::make_unique<PadStyleRecord>();
        auto shape = std::make_unique<PadShapeRecord>();
        std::size_t served = 0;
        for (DbxStatus status = m_dbx.TGetFirstCompPad(m_ctx, refDes, *pad); status == DbxStatus::Ok;
             status = m_dbx.TGetNextCompPad(m_ctx, *pad)) {
            Require(++served <= bound, "a component's pad walk serves more pads than there are");
            m_dbx.TGetPadStyle(m_ctx, pad->padStyleId, *style);
            // Both shapes are asked for whether or not the style has them, and the answers are not
            // examined.
            m_dbx.TGetPadShapeByLayer(m_ctx, pad->padStyleId, 1, *shape);
            m_dbx.TGetPadShapeByLayer(m_ctx, pad->padStyleId, 2, *shape);
        }
    }

    std::size_t m_componentCount;
    std::size_t m_itemCount;
    DesignLibrary m_library;
    // Built from m_library, so it must stay declared after it; it is also destroyed first.
    Dbx m_dbx;
    DbxContext m_ctx{};
};

} // namespace

void ServeWholeDesign(Design design)
{
    std::vector<std::int32_t> layerIds;
    for (const DesignLayer& layer : design.layers) {
        layerIds.push_back(layer.id);
    }
    // A walk by designator serves one component's records, so the largest
    // component bounds it.
    std::size_t pads = 0;
    std::size_t items = 0;
    for (const DesignComponent& component : design.components) {
        // The two maxima are independent: components with 2 pads and 5 items, and 8 pads and 1
        // item, give bounds of 8 and 5.
        pads = std::max(pads, component.pads.size());
        items = std::max(items, component.items.size());
    }
    if (design.path.empty()) {
        design.path = "fuzz-design";
    }
    // The design is given away here, so the ids and bounds have to be gathered above.
    Walker walker(std::move(design));
    walker.Run(layerIds, pads, items);
}

} // namespace tavrel::fuzz
