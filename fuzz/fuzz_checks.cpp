#include "fuzz_checks.h"

#include "dbx/dbx.h"
#include "design/design_library.h"
#include "design/json_reader.h"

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
    std::fprintf(stderr, "\nbroken promise: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(shown.size()), shown.data());
    std::abort();
}

void CheckRefusal(std::string_view error, std::string_view fileName)
{
    Require(!error.empty(), "a refused design needs a message");
    Require(error.find(fileName) != std::string_view::npos, "the refusal must name the file", error);
}

void CheckWritesBack(const Design& design, std::string_view fileName)
{
    std::string written;
    try {
        written = WriteJsonDesign(design);
    } catch (const std::exception& e) {
        Require(false, "an accepted design could not be written as JSON", e.what());
    }
    Design again;
    std::string error;
    const bool read = ReadWithoutThrowing([&] { return ReadJsonDesign(written, fileName, again, error); });
    Require(read, "the JSON written for an accepted design was refused", error);
    Require(WriteJsonDesign(again) == written, "reading the written JSON back changed the design", written);
}

namespace {

// Every walk of the program, over everything; counts bound each walk so that a
// walk that never ends shows as a failure here rather than as a timeout.
class Walker {
public:
    explicit Walker(Design design)
        : m_componentCount(design.components.size()), m_itemCount(design.items.size()),
          m_library(std::move(design)), m_dbx(m_library)
    {
    }

    void Run(const std::vector<std::int32_t>& layerIds, std::size_t padCount, std::size_t compItemCount)
    {
        Require(m_dbx.TOpenDesign(0, 16000, "PCB", m_ctx) == DbxStatus::Ok, "a read design must open");
        auto info = std::make_unique<DesignInfoRecord>();
        m_dbx.TGetDesignInfo(m_ctx, *info);

        auto layer = std::make_unique<LayerRecord>();
        m_dbx.TGetLayerByName(m_ctx, "BOARD", *layer);
        for (const std::int32_t id : layerIds) {
            m_dbx.TGetLayerById(m_ctx, id, *layer);
            WalkLayer(id);
        }

        auto component = std::make_unique<ComponentRecord>();
        std::size_t served = 0;
        for (DbxStatus status = m_dbx.TGetFirstComponent(m_ctx, *component); status == DbxStatus::Ok;
             status = m_dbx.TGetNextComponent(m_ctx, *component)) {
            Require(++served <= m_componentCount, "the component walk serves more components than there are");
            const RefDesArgument refDes(component->refDes);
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
            m_dbx.TGetPadShapeByLayer(m_ctx, pad->padStyleId, 1, *shape);
            m_dbx.TGetPadShapeByLayer(m_ctx, pad->padStyleId, 2, *shape);
        }
    }

    std::size_t m_componentCount;
    std::size_t m_itemCount;
    DesignLibrary m_library;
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
        pads = std::max(pads, component.pads.size());
        items = std::max(items, component.items.size());
    }
    if (design.path.empty()) {
        design.path = "fuzz-design";
    }
    Walker walker(std::move(design));
    walker.Run(layerIds, pads, items);
}

} // namespace tavrel::fuzz
