#include "design/design_library.h"

#include "base/text_helpers.h"
#include "dbx/text.h"
#include "design/design_loader.h"
#include "design/served_path.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tavrel {
namespace {

// Marks in the context and in item records, so that a record that no get-first
// call filled (zeros, or another walk's record) is told apart from a cursor.
constexpr std::int32_t kContextTag = 0x54415652;
constexpr std::int32_t kLayerWalkTag = 0x4C595257;
constexpr std::int32_t kCompWalkTag = 0x434D5057;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Where an item walk stands, kept in ItemRecord's first unused bytes.
struct ItemCursor {
    std::int32_t walk;     // kLayerWalkTag or kCompWalkTag
    std::int32_t owner;    // layer id, or component index + 1
    std::int32_t position; // index + 1 of the item that the record holds
};
static_assert(sizeof(ItemCursor) <= sizeof(ItemRecord::unused1), "the item cursor fits the unused bytes");

ItemCursor ReadCursor(const ItemRecord& record)
{
    ItemCursor cursor;
    std::memcpy(&cursor, record.unused1, sizeof cursor);
    return cursor;
}

void WriteCursor(ItemRecord& record, ItemCursor cursor) { std::memcpy(record.unused1, &cursor, sizeof cursor); }

// A designator as a ComponentRecord carries it: cut to the field, up to its first NUL.
std::string_view RefDesKey(const std::string& refDes)
{
    const std::string_view field(refDes.data(), std::min(refDes.size(), kRecordTextSize));
    return field.substr(0, field.find('\0'));
}

// Layer names match without regard to ASCII case and outer spaces.
std::string LayerNameKey(std::string_view name)
{
    name = name.substr(0, name.find('\0'));
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string key(name);
    for (char& c : key) {
        c = AsciiLower(c);
    }
    return key;
}

void FillItem(ItemRecord& record, const DesignItem& item)
{
    record.itemKind = item.kind;
    // Only the member of the item's kind is read; it is written whole so that
    // nothing of an earlier item stays in it.
    if (item.kind == kItemLine) {
        record.line = LineMember{};
        record.line.width = item.width;
        record.line.x1 = item.x1;
        record.line.y1 = item.y1;
        record.line.x2 = item.x2;
        record.line.y2 = item.y2;
        record.line.layerId = item.layer;
    } else if (item.kind == kItemArc) {
        record.arc = ArcMember{};
        record.arc.width = item.width;
        record.arc.x1 = item.x1;
        record.arc.y1 = item.y1;
        record.arc.x2 = item.x2;
        record.arc.y2 = item.y2;
    } else if (item.kind == kItemRect) {
        record.rect = RectMember{};
        record.rect.subKind = item.subKind;
        record.rect.x1 = item.x1;
        record.rect.y1 = item.y1;
        record.rect.x2 = item.x2;
        record.rect.y2 = item.y2;
    }
}

// Tells the contexts of several libraries in one program apart.
std::int32_t NextInstance()
{
    static std::int32_t count = 0;
    return ++count;
}

} // namespace

struct DesignLibrary::Impl {
    std::string sourcePath;
    bool fromFile = false;
    bool loadTried = false;
    bool loaded = false;
    std::string loadError;

    Design design;
    std::unordered_map<std::string_view, std::uint32_t> componentByRefDes; // the first that bears it
    std::unordered_map<std::int32_t, std::uint32_t> layerById;
    std::unordered_map<std::string, std::uint32_t> layerByName;
    std::unordered_map<std::int32_t, std::uint32_t> padStyleById;
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> freeItemsByLayer;
    std::uint32_t lastWalked = kNone; // the component that the component walk served last

    bool open = false;
    std::int32_t instance = NextInstance();
    std::int32_t generation = 0;
    std::string lastFailure;

    // Built once per loaded design; the keys view into the design's own texts,
    // which never change after this.
    void BuildIndexes()
    {
        for (std::uint32_t i = 0; i < design.components.size(); ++i) {
            componentByRefDes.emplace(RefDesKey(design.components[i].refDes), i);
        }
        for (std::uint32_t i = 0; i < design.layers.size(); ++i) {
            layerById.emplace(design.layers[i].id, i);
            const std::string& name = design.layers[i].name;
            layerByName.emplace(LayerNameKey(std::string_view(name.data(), std::min(name.size(), kRecordTextSize))), i);
        }
        for (std::uint32_t i = 0; i < design.padStyles.size(); ++i) {
            padStyleById.emplace(design.padStyles[i].id, i);
        }
        for (std::uint32_t i = 0; i < design.items.size(); ++i) {
            freeItemsByLayer[design.items[i].layer].push_back(i);
        }
    }

    // An operation that needs the open design and its context.
    template <typename Work>
    DbxStatus RunOnDesign(const DbxContext& ctx, Work work)
    {
        const std::optional<DbxStatus> refused = Refuse(ctx);
        return refused ? *refused : work();
    }

    // Every operation but open and close needs the open design and its context.
    std::optional<DbxStatus> Refuse(const DbxContext& ctx) const
    {
        if (!open) {
            return DbxStatus::NoConnection;
        }
        if (ctx.words[0] != kContextTag || ctx.words[1] != instance || ctx.words[2] != generation) {
            return DbxStatus::InvalidConvHandle;
        }
        return std::nullopt;
    }

    std::uint32_t FindComponent(std::string_view refDes) const
    {
        if (lastWalked != kNone && RefDesKey(design.components[lastWalked].refDes) == refDes) {
            return lastWalked;
        }
        const auto it = componentByRefDes.find(refDes);
        return it == componentByRefDes.end() ? kNone : it->second;
    }

    const DesignPadStyle* FindPadStyle(std::int32_t id) const
    {
        const auto it = padStyleById.find(id);
        return it == padStyleById.end() ? nullptr : &design.padStyles[it->second];
    }

    const std::vector<std::uint32_t>* FreeItemsOn(std::int32_t layerId) const
    {
        const auto it = freeItemsByLayer.find(layerId);
        return it == freeItemsByLayer.end() ? nullptr : &it->second;
    }

    void FillComponent(ComponentRecord& record, std::uint32_t index)
    {
        const DesignComponent& c = design.components[index];
        StoreField(record.refDes, c.refDes);
        StoreField(record.compType, c.type);
        StoreField(record.patternName, c.pattern);
        record.location = c.location;
        record.rotation = c.rotation;
        record.flipped = c.flipped;
        record.unused0 = static_cast<std::int32_t>(index + 1);
        lastWalked = index;
    }

    void FillLayer(LayerRecord& record, std::uint32_t index) const
    {
        record.layerId = design.layers[index].id;
        StoreField(record.layerName, design.layers[index].name);
    }

    void FillPad(PadRecord& record, std::uint32_t component, std::uint32_t index) const
    {
        const DesignPad& p = design.components[component].pads[index];
        record.padStyleId = p.padStyle;
        record.location = p.location;
        record.rotation = p.rotation;
        record.pin.pinNumber = p.pinNumber;
        record.unused0 = static_cast<std::int32_t>(component + 1);
        record.unused6 = static_cast<std::int32_t>(index + 1);
    }

    // The next free item of the layer walk that the record stands in, or a status.
    DbxStatus NextLayerItem(ItemRecord& record) const
    {
        const ItemCursor cursor = ReadCursor(record);
        const std::vector<std::uint32_t>* items = FreeItemsOn(cursor.owner);
        if (cursor.walk != kLayerWalkTag || items == nullptr || cursor.position <= 0 ||
            static_cast<std::size_t>(cursor.position) > items->size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        if (static_cast<std::size_t>(cursor.position) == items->size()) {
            return DbxStatus::NoMoreItems;
        }
        FillItem(record, design.items[(*items)[static_cast<std::size_t>(cursor.position)]]);
        WriteCursor(record, ItemCursor{kLayerWalkTag, cursor.owner, cursor.position + 1});
        return DbxStatus::Ok;
    }

    DbxStatus NextCompItem(ItemRecord& record) const
    {
        const ItemCursor cursor = ReadCursor(record);
        if (cursor.walk != kCompWalkTag || cursor.owner <= 0 ||
            static_cast<std::size_t>(cursor.owner) > design.components.size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        const std::vector<DesignItem>& items = design.components[static_cast<std::size_t>(cursor.owner - 1)].items;
        if (cursor.position <= 0 || static_cast<std::size_t>(cursor.position) > items.size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        if (static_cast<std::size_t>(cursor.position) == items.size()) {
            return DbxStatus::NoMoreItems;
        }
        FillItem(record, items[static_cast<std::size_t>(cursor.position)]);
        WriteCursor(record, ItemCursor{kCompWalkTag, cursor.owner, cursor.position + 1});
        return DbxStatus::Ok;
    }

    DbxStatus NextPad(PadRecord& record) const
    {
        if (record.unused0 <= 0 || static_cast<std::size_t>(record.unused0) > design.components.size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        const auto component = static_cast<std::uint32_t>(record.unused0 - 1);
        const std::size_t count = design.components[component].pads.size();
        if (record.unused6 <= 0 || static_cast<std::size_t>(record.unused6) > count) {
            return DbxStatus::GetFirstNotCalled;
        }
        if (static_cast<std::size_t>(record.unused6) == count) {
            return DbxStatus::NoMoreItems;
        }
        FillPad(record, component, static_cast<std::uint32_t>(record.unused6));
        return DbxStatus::Ok;
    }

    DbxStatus Open(DbxContext& ctx)
    {
        if (open) {
            return DbxStatus::AlreadyConnected;
        }
        if (fromFile && !loadTried) {
            // A path too long for the design information is served in a shorter
            // form that names the same file, at most by its bare name.
            const ServedPath served = ServeDesignPath(sourcePath, kRecordTextSize);
            if (!served.error.empty()) {
                lastFailure = served.error;
                return served.folder.empty() ? DbxStatus::NameTooLong : DbxStatus::UnableToOpenFile;
            }
            sourcePath = served.path;
        }
        const std::string& path = fromFile ? sourcePath : design.path;
        if (path.size() > kRecordTextSize) {
            // The design information holds 100 bytes; a cut path would put the
            // insertion file somewhere else, so nothing is served.
            lastFailure = path + ": the path is " + std::to_string(path.size()) +
                          " bytes long; the design information holds at most " + std::to_string(kRecordTextSize);
            return DbxStatus::NameTooLong;
        }
        if (fromFile && !loadTried) {
            // The file is read once per program; later opens serve what it gave.
            loadTried = true;
            if (sourcePath.empty()) {
                loaded = true;
            } else {
                loaded = LoadDesignFile(sourcePath, design, loadError);
            }
            if (loaded) {
                BuildIndexes();
            }
        }
        if (fromFile && !loaded) {
            lastFailure = loadError;
            return DbxStatus::UnableToOpenFile;
        }
        open = true;
        ++generation;
        ctx = DbxContext{};
        ctx.words[0] = kContextTag;
        ctx.words[1] = instance;
        ctx.words[2] = generation;
        lastFailure.clear();
        return DbxStatus::Ok;
    }
};

DesignLibrary::DesignLibrary(std::string designPath) : m_impl(std::make_unique<Impl>())
{
    m_impl->sourcePath = std::move(designPath);
    m_impl->fromFile = true;
}

DesignLibrary::DesignLibrary(Design design) : m_impl(std::make_unique<Impl>())
{
    m_impl->design = std::move(design);
    m_impl->loaded = true;
    m_impl->BuildIndexes();
}

DesignLibrary::~DesignLibrary() = default;

DbxStatus DesignLibrary::TOpenDesign(std::int32_t /*mode*/, std::int32_t /*version*/, const char* /*designType*/,
                                     DbxContext& ctx)
{
    return m_impl->Open(ctx);
}

DbxStatus DesignLibrary::TCloseDesign(DbxContext& ctx, const char* /*text*/)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        d.open = false;
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        StoreField(info.designPath, d.design.path);
        info.origin = d.design.origin;
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetFirstComponent(DbxContext& ctx, ComponentRecord& component)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        if (d.design.components.empty()) {
            return DbxStatus::NoMoreComponents;
        }
        d.FillComponent(component, 0);
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetNextComponent(DbxContext& ctx, ComponentRecord& component)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const std::size_t count = d.design.components.size();
        if (component.unused0 <= 0 || static_cast<std::size_t>(component.unused0) > count) {
            return DbxStatus::GetFirstNotCalled;
        }
        if (static_cast<std::size_t>(component.unused0) == count) {
            return DbxStatus::NoMoreComponents;
        }
        d.FillComponent(component, static_cast<std::uint32_t>(component.unused0));
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const auto it = d.layerByName.find(LayerNameKey(TextArgumentView(name)));
        if (it == d.layerByName.end()) {
            return DbxStatus::LayerNotFound;
        }
        d.FillLayer(layer, it->second);
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        if (d.layerById.count(layerId) == 0) {
            return DbxStatus::InvalidLayerId;
        }
        const std::vector<std::uint32_t>* items = d.FreeItemsOn(layerId);
        if (items == nullptr || items->empty()) {
            return DbxStatus::NoMoreItems;
        }
        FillItem(item, d.design.items[items->front()]);
        WriteCursor(item, ItemCursor{kLayerWalkTag, layerId, 1});
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetNextLayerItem(DbxContext& ctx, ItemRecord& item)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] { return d.NextLayerItem(item); });
}

DbxStatus DesignLibrary::TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const std::uint32_t component = d.FindComponent(RefDesArgumentView(refDes));
        if (component == kNone) {
            return DbxStatus::ComponentNotFound;
        }
        const std::vector<DesignItem>& items = d.design.components[component].items;
        if (items.empty()) {
            return DbxStatus::NoMoreItems;
        }
        FillItem(item, items.front());
        WriteCursor(item, ItemCursor{kCompWalkTag, static_cast<std::int32_t>(component + 1), 1});
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetNextCompItem(DbxContext& ctx, ItemRecord& item)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] { return d.NextCompItem(item); });
}

DbxStatus DesignLibrary::TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const auto it = d.layerById.find(layerId);
        if (it == d.layerById.end()) {
            return DbxStatus::InvalidLayerId;
        }
        d.FillLayer(layer, it->second);
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const std::uint32_t component = d.FindComponent(RefDesArgumentView(refDes));
        if (component == kNone) {
            return DbxStatus::ComponentNotFound;
        }
        if (d.design.components[component].pads.empty()) {
            return DbxStatus::NoMoreItems;
        }
        d.FillPad(pad, component, 0);
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetNextCompPad(DbxContext& ctx, PadRecord& pad)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] { return d.NextPad(pad); });
}

DbxStatus DesignLibrary::TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const DesignPadStyle* found = d.FindPadStyle(padStyleId);
        if (found == nullptr) {
            return DbxStatus::InvalidPadstyle;
        }
        StoreField(style.padStyleName, found->name);
        return DbxStatus::Ok;
    });
}

DbxStatus DesignLibrary::TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                             PadShapeRecord& shape)
{
    Impl& d = *m_impl;
    return d.RunOnDesign(ctx, [&] {
        const DesignPadStyle* found = d.FindPadStyle(padStyleId);
        if (found == nullptr) {
            return DbxStatus::InvalidPadstyle;
        }
        // A layer without a shape of the style answers with an all-zero shape.
        DesignPadShape served{layer};
        for (const DesignPadShape& s : found->shapes) {
            if (s.layer == layer) {
                served = s;
                break;
            }
        }
        shape.shapeKind = served.shapeKind;
        shape.holeSize = served.holeSize;
        shape.width = served.width;
        shape.height = served.height;
        return DbxStatus::Ok;
    });
}

std::string DesignLibrary::LastFailureDetail() const { return m_impl->lastFailure; }

bool DesignLibrary::IsOpen() const { return m_impl->open; }

} // namespace tavrel
