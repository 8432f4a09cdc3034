/*
 * Serves a design held in memory through the get-first and get-next calls of DbxService. A design
 * given by path is read at the first open that gets past the path checks; one given ready-made is
 * indexed by the constructor. ServedDesign holds the design and its lookup tables, and a
 * DesignWalker answers the calls from them, one for the library and a copy for each view. A
 * successful open stamps the caller's context, which the later calls check first. The place of a
 * walk lives in the caller's own record, so a get-next call needs the record that the call before
 * it filled.
 */
#include "design/design_library.h"

#include "base/text_helpers.h"
#include "dbx/text.h"
#include "design/design_loader.h"
#include "design/served_path.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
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
// The two marks differ, so that a record from a layer walk handed to the component walk, or the
// other way round, is answered with GetFirstNotCalled.
constexpr std::int32_t kLayerWalkTag = 0x4C595257;
constexpr std::int32_t kCompWalkTag = 0x434D5057;

// Stands for "no place" in the tables below, and marks an empty slot in RefDesIndex.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Where an item walk stands, kept in ItemRecord's first unused bytes.
struct ItemCursor {
    std::int32_t walk;     // kLayerWalkTag or kCompWalkTag
    std::int32_t owner;    // layer id, or component index + 1
    std::int32_t position; // index + 1 of the item that the record holds
};
static_assert(sizeof(ItemCursor) <= sizeof(ItemRecord::unused1), "the item cursor fits the unused bytes");

// Copied byte by byte, so that the type and alignment of the unused field do not matter.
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
    // The result views into refDes and lives no longer than it does. Without a NUL, find gives
    // npos and substr keeps the whole cut field.
    const std::string_view field(refDes.data(), std::min(refDes.size(), kRecordTextSize));
    return field.substr(0, field.find('\0'));
}

// Layer names match without regard to ASCII case and outer spaces.
std::string LayerNameKey(std::string_view name)
{
    // Cut at the NUL before trimming, so that spaces in front of the NUL count as outer spaces
    // too.
    name = name.substr(0, name.find('\0'));
    const std::size_t first = name.find_first_not_of(' ');
    // An empty name and one of spaces alone both give the empty key, and so match each other.
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  Top " the first non-space is at 2 and the last at 4, so 3 characters are kept and the
    // key becomes "top". A last one exists, since a first was found.
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string key(name);
    for (char& c : key) {
        c = AsciiLower(c);
    }
    return key;
}

// Writes the kind and the member that belongs to it, but no cursor: the caller calls WriteCursor
// afterwards. For a kind other than the three, only itemKind is set.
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
        // Unlike a line, an arc or a rectangle is served without its layer id.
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

// Ids of a design's layers and pad styles are few and mostly small and dense:
// a vector indexed by id answers a lookup per pad without hashing; ids spread
// too far apart for that go to a map.
class IdIndex {
public:
    // index i is the place of ids[i]; the first place of an id wins.
    template <typename Ids>
    void Build(const Ids& ids)
    {
        // Without ids the index stays dense with no places, so Find answers kNone to every id.
        if (ids.empty()) {
            return;
        }
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        // Counted in 64 bits: ids from -2147483648 to 2147483647 span 4294967296, which 32 bits
        // cannot hold.
        const std::int64_t span = std::int64_t{*high} - *low + 1;
        // The vector may have four places per id and 1024 more. Two ids allow a span of 1032: ids
        // 1 and 10 span 10 and use the vector, ids 1 and 5000 span 5000 and use the map.
        m_dense = span <= static_cast<std::int64_t>(4 * ids.size() + 1024);
        m_base = *low;
        if (m_dense) {
            m_places.assign(static_cast<std::size_t>(span), kNone);
        }
        for (std::uint32_t i = 0; i < ids.size(); ++i) {
            if (m_dense) {
                // With a base of 1, id 6 has its place at 5.
                std::uint32_t& place = m_places[static_cast<std::size_t>(std::int64_t{ids[i]} - m_base)];
                if (place == kNone) {
                    place = i;
                }
            } else {
                // emplace leaves an entry that is already there, so the first place wins here as
                // in the dense case.
                m_sparse.emplace(ids[i], i);
            }
        }
    }

    std::uint32_t Find(std::int32_t id) const
    {
        if (m_dense) {
            const std::int64_t at = std::int64_t{id} - m_base;
            // The id may be anything a caller passes, so it is checked against both ends before it
            // indexes the vector.
            return at < 0 || at >= static_cast<std::int64_t>(m_places.size()) ? kNone
                                                                              : m_places[static_cast<std::size_t>(at)];
        }
        const auto it = m_sparse.find(id);
        return it == m_sparse.end() ? kNone : it->second;
    }

private:
    bool m_dense = true;
    std::int64_t m_base = 0;
    std::vector<std::uint32_t> m_places;
    std::unordered_map<std::int32_t, std::uint32_t> m_sparse;
};

// Components by designator, the first that bears it: open addressing over one
// array of places, so that building it for a large board costs one allocation,
// not one per component. Lookups are rare (the walk asks for the component it
// just served, which the walker remembers).
class RefDesIndex {
public:
    // Keeps a pointer to the vector and stores only indexes into it: the vector must stay where it
    // is, unchanged, as long as the index is used.
    void Build(const std::vector<DesignComponent>& components)
    {
        m_components = &components;
        std::size_t slots = 16;
        // Doubling from 16 keeps the count a power of two, which SlotOf's mask needs, and at least
        // twice the components: 100 components need 200 slots and get 256.
        while (slots < 2 * components.size()) {
            slots *= 2;
        }
        m_slots.assign(slots, kNone);
        for (std::uint32_t i = 0; i < components.size(); ++i) {
            // A second component with the same designator is led to the first one's slot, finds it
            // taken and is not entered.
            std::uint32_t& slot = m_slots[SlotOf(RefDesKey(components[i].refDes))];
            if (slot == kNone) {
                slot = i;
            }
        }
    }

    std::uint32_t Find(std::string_view refDes) const
    {
        // Before Build there are no slots to probe, so the null pointer is tested first.
        return m_components == nullptr ? kNone : m_slots[SlotOf(refDes)];
    }

private:
    // The slot that holds refDes, or the empty one where it would go; at
    // most half the slots are taken, so there is always one.
    std::size_t SlotOf(std::string_view refDes) const
    {
        // With a power of two, the mask does the work of a modulo: 16 slots give mask 15, and hash
        // 47 starts at slot 15.
        const std::size_t mask = m_slots.size() - 1;
        const std::size_t hash = std::hash<std::string_view>{}(refDes);
        // A slot taken by another designator sends the search to the next one, from the last slot
        // round to 0. Nothing is ever removed, so an empty slot proves that the designator is
        // absent.
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = m_slots[at];
            // The stored designator is cut as the record field cuts it, so refDes must be in that
            // form too, or a long one would never match.
            if (slot == kNone || RefDesKey((*m_components)[slot].refDes) == refDes) {
                return at;
            }
        }
    }

    const std::vector<DesignComponent>* m_components = nullptr;
    std::vector<std::uint32_t> m_slots;
};

// A name as its record field holds it, made once: serving it is then one copy
// of the field's bytes.
using NameField = std::array<char, kRecordTextSize>;

// The bytes are laid out by StoreField, as for the names that are stored directly, so that a
// prepared name and a direct one look alike in a record.
NameField MakeNameField(std::string_view name)
{
    char field[kRecordTextSize];
    StoreField(field, name);
    NameField made;
    std::memcpy(made.data(), field, kRecordTextSize);
    return made;
}

// The loaded design and its lookup tables: built once, before any walk, and
// only read after that, so that any number of walkers may read it at once.
struct ServedDesign {
    // The tables below hold indexes into this design's vectors, and componentByRefDes points at
    // its components, so it must not be changed or moved once they are built.
    Design design;
    RefDesIndex componentByRefDes;
    IdIndex layerById;
    // Runs parallel to design.layers: the same index gives the layer and its name field.
    std::vector<NameField> layerNames;
    // Keyed by LayerNameKey; the value is an index into design.layers.
    std::unordered_map<std::string, std::uint32_t> layerByName;
    IdIndex padStyleById;
    // Runs parallel to design.padStyles, so the place that padStyleById finds serves both.
    std::vector<NameField> padStyleNames;
    // Indexes into design.items by layer id, in the order of the design.
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> freeItemsByLayer;

    // The keys view into the design's own texts, which never change after this.
    void BuildIndexes()
    {
        // To be run once per design: the tables below are appended to, so a second run would serve
        // each free item twice.
        componentByRefDes.Build(design.components);
        std::vector<std::int32_t> ids;
        for (std::uint32_t i = 0; i < design.layers.size(); ++i) {
            ids.push_back(design.layers[i].id);
            const std::string& name = design.layers[i].name;
            layerNames.push_back(MakeNameField(name));
            // The name is cut to the record field before its key is made, so that a name served in
            // a LayerRecord finds its layer again. Of two names with one key, such as "TOP" and "
            // top ", the first layer keeps it.
            layerByName.emplace(LayerNameKey(std::string_view(name.data(), std::min(name.size(), kRecordTextSize))), i);
        }
        layerById.Build(ids);
        ids.clear();
        for (const DesignPadStyle& style : design.padStyles) {
            ids.push_back(style.id);
            padStyleNames.push_back(MakeNameField(style.name));
        }
        padStyleById.Build(ids);
        for (std::uint32_t i = 0; i < design.items.size(); ++i) {
            // An item on a layer id that the design does not list is entered too, but
            // GetFirstLayerItem refuses that id before it looks here.
            freeItemsByLayer[design.items[i].layer].push_back(i);
        }
    }

    // Null when the layer has no free items; a list that exists holds at least one.
    const std::vector<std::uint32_t>* FreeItemsOn(std::int32_t layerId) const
    {
        const auto it = freeItemsByLayer.find(layerId);
        return it == freeItemsByLayer.end() ? nullptr : &it->second;
    }
};

// The fourteen operations after open, over a served design: the library's own
// walker and each view have one, with their own state. Its component walk
// serves the components [first, last).
struct DesignWalker {
    // Not owned: the ServedDesign must outlive the walker, and so the library must outlive its
    // views.
    const ServedDesign* served = nullptr;
    bool open = false;
    // The library's number and the number of its successful opens; both are compared with the
    // context that Open stamped.
    std::int32_t instance = 0;
    std::int32_t generation = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // Lets FindComponent answer for the component just served without a search, and decides
    // between components that share a designator.
    std::uint32_t lastWalked = kNone; // the component that the component walk served last

    const Design& D() const { return served->design; }

    // An operation that needs the open design and its context.
    template <typename Work>
    DbxStatus RunOnDesign(const DbxContext& ctx, Work work)
    {
        // The work runs only when nothing is refused; a refused call leaves the caller's record
        // untouched.
        const std::optional<DbxStatus> refused = Refuse(ctx);
        return refused ? *refused : work();
    }

    // Every operation but open and close needs the open design and its context.
    std::optional<DbxStatus> Refuse(const DbxContext& ctx) const
    {
        // Tested before the context, so that a closed walker answers NoConnection whatever the
        // context holds.
        if (!open) {
            return DbxStatus::NoConnection;
        }
        // A context that no open filled fails on the tag, another library's on the instance, and
        // one from before a close and reopen on the generation.
        if (ctx.words[0] != kContextTag || ctx.words[1] != instance || ctx.words[2] != generation) {
            return DbxStatus::InvalidConvHandle;
        }
        return std::nullopt;
    }

    // The last walked component goes first, and not for speed alone: if components 3 and 7 are
    // both "U1", a caller whose walk stands at 7 gets the pads of 7, while the index would give 3.
    std::uint32_t FindComponent(std::string_view refDes) const
    {
        if (lastWalked != kNone && RefDesKey(D().components[lastWalked].refDes) == refDes) {
            return lastWalked;
        }
        return served->componentByRefDes.Find(refDes);
    }

    // place is an index into padStyles and padStyleNames alike; it is kNone when the answer is
    // null.
    const DesignPadStyle* FindPadStyle(std::int32_t id, std::uint32_t& place) const
    {
        place = served->padStyleById.Find(id);
        return place == kNone ? nullptr : &D().padStyles[place];
    }

    void FillComponent(ComponentRecord& record, std::uint32_t index)
    {
        const DesignComponent& c = D().components[index];
        StoreField(record.refDes, c.refDes);
        StoreField(record.compType, c.type);
        StoreField(record.patternName, c.pattern);
        record.location = c.location;
        record.rotation = c.rotation;
        record.flipped = c.flipped;
        // The walk's cursor, read back by GetNextComponent. It is the index plus 1, so that a
        // zeroed record does not pass for one that holds component 0.
        record.unused0 = static_cast<std::int32_t>(index + 1);
        lastWalked = index;
    }

    void FillLayer(LayerRecord& record, std::uint32_t index) const
    {
        record.layerId = D().layers[index].id;
        std::memcpy(record.layerName, served->layerNames[index].data(), kRecordTextSize);
    }

    // Both indexes go into the record plus 1, as NextPad expects them: pad 0 of component 4 leaves
    // 5 in unused0 and 1 in unused6.
    void FillPad(PadRecord& record, std::uint32_t component, std::uint32_t index) const
    {
        const DesignPad& p = D().components[component].pads[index];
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
        // The position is the index of the held item plus 1, which is also the index of the next.
        // With the list {2, 5, 9} and position 1, item 5 is served and position 2 written; at
        // position 3 the walk is over.
        const ItemCursor cursor = ReadCursor(record);
        const std::vector<std::uint32_t>* items = served->FreeItemsOn(cursor.owner);
        // The record comes from the caller, so each part is checked before it is used as an index;
        // the null test has to stand before items->size().
        if (cursor.walk != kLayerWalkTag || items == nullptr || cursor.position <= 0 ||
            static_cast<std::size_t>(cursor.position) > items->size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        // The record keeps its item and cursor, so asking again at the end gives the same answer.
        if (static_cast<std::size_t>(cursor.position) == items->size()) {
            return DbxStatus::NoMoreItems;
        }
        FillItem(record, D().items[(*items)[static_cast<std::size_t>(cursor.position)]]);
        WriteCursor(record, ItemCursor{kLayerWalkTag, cursor.owner, cursor.position + 1});
        return DbxStatus::Ok;
    }

    DbxStatus NextCompItem(ItemRecord& record) const
    {
        // Works as NextLayerItem does, except that the owner is a component's index plus 1 and the
        // items come straight from that component.
        const ItemCursor cursor = ReadCursor(record);
        if (cursor.walk != kCompWalkTag || cursor.owner <= 0 ||
            static_cast<std::size_t>(cursor.owner) > D().components.size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        // Reached only with an owner from 1 to the component count, so the index is in range.
        const std::vector<DesignItem>& items = D().components[static_cast<std::size_t>(cursor.owner - 1)].items;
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

    // The pad walk keeps its cursor in two fields of the record, unused0 for the component and
    // unused6 for the pad, both plus 1. The component is checked first, because its pad count is
    // the bound for the other.
    DbxStatus NextPad(PadRecord& record) const
    {
        if (record.unused0 <= 0 || static_cast<std::size_t>(record.unused0) > D().components.size()) {
            return DbxStatus::GetFirstNotCalled;
        }
        const auto component = static_cast<std::uint32_t>(record.unused0 - 1);
        const std::size_t count = D().components[component].pads.size();
        if (record.unused6 <= 0 || static_cast<std::size_t>(record.unused6) > count) {
            return DbxStatus::GetFirstNotCalled;
        }
        if (static_cast<std::size_t>(record.unused6) == count) {
            return DbxStatus::NoMoreItems;
        }
        // unused6 is the held pad's index plus 1, hence the index of the next pad; FillPad then
        // moves it on by one.
        FillPad(record, component, static_cast<std::uint32_t>(record.unused6));
        return DbxStatus::Ok;
    }

    DbxStatus GetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
    {
        return RunOnDesign(ctx, [&] {
            // Open has refused a path longer than the field, so the path is served whole.
            StoreField(info.designPath, D().path);
            info.origin = D().origin;
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetFirstComponent(DbxContext& ctx, ComponentRecord& component)
    {
        return RunOnDesign(ctx, [&] {
            // True for a design without components and for a view whose range is empty.
            if (first >= last) {
                return DbxStatus::NoMoreComponents;
            }
            FillComponent(component, first);
            return DbxStatus::Ok;
        });
    }

    // The cursor must lie in this walker's own range. In a view of [100, 200) the valid cursors
    // are 101 to 200: 101 serves component 101, 200 ends the walk, and 100 or less is answered
    // with GetFirstNotCalled.
    DbxStatus GetNextComponent(DbxContext& ctx, ComponentRecord& component)
    {
        return RunOnDesign(ctx, [&] {
            // The cursor is the index + 1 of the component that the record holds.
            if (component.unused0 <= 0 || static_cast<std::uint32_t>(component.unused0) <= first ||
                static_cast<std::uint32_t>(component.unused0) > last) {
                return DbxStatus::GetFirstNotCalled;
            }
            if (static_cast<std::uint32_t>(component.unused0) == last) {
                return DbxStatus::NoMoreComponents;
            }
            FillComponent(component, static_cast<std::uint32_t>(component.unused0));
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
    {
        return RunOnDesign(ctx, [&] {
            // The argument goes through the same LayerNameKey as the table's names, so "Top Silk"
            // finds "TOP SILK".
            const auto it = served->layerByName.find(LayerNameKey(TextArgumentView(name)));
            if (it == served->layerByName.end()) {
                return DbxStatus::LayerNotFound;
            }
            FillLayer(layer, it->second);
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
    {
        return RunOnDesign(ctx, [&] {
            // Keeps an unknown layer id apart from a known layer without free items, which answers
            // NoMoreItems.
            if (served->layerById.Find(layerId) == kNone) {
                return DbxStatus::InvalidLayerId;
            }
            const std::vector<std::uint32_t>* items = served->FreeItemsOn(layerId);
            if (items == nullptr || items->empty()) {
                return DbxStatus::NoMoreItems;
            }
            FillItem(item, D().items[items->front()]);
            // Position 1 says that the record holds the list's first item; GetNextLayerItem goes
            // on from there.
            WriteCursor(item, ItemCursor{kLayerWalkTag, layerId, 1});
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetNextLayerItem(DbxContext& ctx, ItemRecord& item)
    {
        return RunOnDesign(ctx, [&] { return NextLayerItem(item); });
    }

    DbxStatus GetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
    {
        return RunOnDesign(ctx, [&] {
            const std::uint32_t component = FindComponent(RefDesArgumentView(refDes));
            if (component == kNone) {
                return DbxStatus::ComponentNotFound;
            }
            const std::vector<DesignItem>& items = D().components[component].items;
            if (items.empty()) {
                return DbxStatus::NoMoreItems;
            }
            FillItem(item, items.front());
            // The cursor names the component by index, so the get-next calls need no designator
            // and stay with this component even if another bears the same one.
            WriteCursor(item, ItemCursor{kCompWalkTag, static_cast<std::int32_t>(component + 1), 1});
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetNextCompItem(DbxContext& ctx, ItemRecord& item)
    {
        return RunOnDesign(ctx, [&] { return NextCompItem(item); });
    }

    DbxStatus GetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
    {
        return RunOnDesign(ctx, [&] {
            const std::uint32_t place = served->layerById.Find(layerId);
            if (place == kNone) {
                return DbxStatus::InvalidLayerId;
            }
            FillLayer(layer, place);
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
    {
        return RunOnDesign(ctx, [&] {
            const std::uint32_t component = FindComponent(RefDesArgumentView(refDes));
            if (component == kNone) {
                return DbxStatus::ComponentNotFound;
            }
            if (D().components[component].pads.empty()) {
                return DbxStatus::NoMoreItems;
            }
            // Besides the pad, this writes the cursor that GetNextCompPad reads.
            FillPad(pad, component, 0);
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetNextCompPad(DbxContext& ctx, PadRecord& pad)
    {
        return RunOnDesign(ctx, [&] { return NextPad(pad); });
    }

    DbxStatus GetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
    {
        return RunOnDesign(ctx, [&] {
            std::uint32_t place = kNone;
            // Only the place is needed here: it picks the name field made by BuildIndexes.
            if (FindPadStyle(padStyleId, place) == nullptr) {
                return DbxStatus::InvalidPadstyle;
            }
            std::memcpy(style.padStyleName, served->padStyleNames[place].data(), kRecordTextSize);
            return DbxStatus::Ok;
        });
    }

    DbxStatus GetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer, PadShapeRecord& shape)
    {
        return RunOnDesign(ctx, [&] {
            std::uint32_t place = kNone;
            const DesignPadStyle* found = FindPadStyle(padStyleId, place);
            if (found == nullptr) {
                return DbxStatus::InvalidPadstyle;
            }
            // A layer without a shape of the style answers with an all-zero shape.
            DesignPadShape answer{layer};
            for (const DesignPadShape& s : found->shapes) {
                // The first shape listed for the layer answers; a later one for the same layer is
                // not looked at.
                if (s.layer == layer) {
                    answer = s;
                    break;
                }
            }
            // The record receives the kind and the sizes only; the caller knows the layer, having
            // asked for it.
            shape.shapeKind = answer.shapeKind;
            shape.holeSize = answer.holeSize;
            shape.width = answer.width;
            shape.height = answer.height;
            return DbxStatus::Ok;
        });
    }
};

// One view of the walk views: a walker of its own over the library's design,
// open from its making until its own close.
class DesignView final : public DbxService {
public:
    // The walker is copied, so the view's close and its last walked component stay its own, while
    // the design behind it is shared.
    explicit DesignView(const DesignWalker& walker) : m_walker(walker) {}

    // A view is never opened through this call: an open one says so, and a closed one stays
    // closed.
    DbxStatus TOpenDesign(std::int32_t, std::int32_t, const char*, DbxContext&) override
    {
        return m_walker.open ? DbxStatus::AlreadyConnected : DbxStatus::NoConnection;
    }
    DbxStatus TCloseDesign(DbxContext& ctx, const char*) override
    {
        // The context is checked as for the other calls; once closed, the view answers
        // NoConnection to all that need the open design.
        return m_walker.RunOnDesign(ctx, [&] {
            m_walker.open = false; // the view only: the library's design stays open
            return DbxStatus::Ok;
        });
    }
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) override
    {
        return m_walker.GetDesignInfo(ctx, info);
    }
    DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& component) override
    {
        return m_walker.GetFirstComponent(ctx, component);
    }
    DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& component) override
    {
        return m_walker.GetNextComponent(ctx, component);
    }
    DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer) override
    {
        return m_walker.GetLayerByName(ctx, name, layer);
    }
    DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item) override
    {
        return m_walker.GetFirstLayerItem(ctx, layerId, item);
    }
    DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item) override
    {
        return m_walker.GetNextLayerItem(ctx, item);
    }
    DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item) override
    {
        return m_walker.GetFirstCompItem(ctx, refDes, item);
    }
    DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item) override
    {
        return m_walker.GetNextCompItem(ctx, item);
    }
    DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer) override
    {
        return m_walker.GetLayerById(ctx, layerId, layer);
    }
    DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad) override
    {
        return m_walker.GetFirstCompPad(ctx, refDes, pad);
    }
    DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) override { return m_walker.GetNextCompPad(ctx, pad); }
    DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style) override
    {
        return m_walker.GetPadStyle(ctx, padStyleId, style);
    }
    DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                  PadShapeRecord& shape) override
    {
        return m_walker.GetPadShapeByLayer(ctx, padStyleId, layer, shape);
    }

private:
    DesignWalker m_walker;
};

// Tells the contexts of several libraries in one program apart.
std::int32_t NextInstance()
{
    // The first number handed out is 1, so a zeroed context word matches no library.
    static std::int32_t count = 0;
    return ++count;
}

} // namespace

// Holds what the library keeps between calls and, as DbxWalkViews, hands out the views over it.
struct DesignLibrary::Impl final : DbxWalkViews {
    // The path as given until the first open, which puts the path to be served in its place.
    std::string sourcePath;
    bool fromFile = false;
    // Set before the file is read and never cleared: a read that failed is not tried again.
    bool loadTried = false;
    bool loaded = false;
    // Kept apart from lastFailure, so that each later open can report the same reading fault
    // again.
    std::string loadError;

    ServedDesign served;
    DesignWalker walker; // the library's own: open and close are its
    std::string lastFailure;

    // The walker points at the member beside it. This holds because Impl is made on the heap and
    // stays at one address for the library's life.
    Impl()
    {
        walker.served = &served;
        walker.instance = NextInstance();
    }

    // To be called once the design is complete: it builds the tables and sets the library's own
    // walk to cover all components.
    void Loaded()
    {
        served.BuildIndexes();
        walker.last = static_cast<std::uint32_t>(served.design.components.size());
    }

    std::size_t ComponentCount(const DbxContext& ctx) override
    {
        // Refuse answers with a value when something is wrong, so a closed library or a foreign
        // context counts 0.
        return walker.Refuse(ctx) ? 0 : served.design.components.size();
    }

    // Null when the context is refused. The view shares this library's design, so it must be gone
    // before the library is.
    std::unique_ptr<DbxService> OpenView(const DbxContext& ctx, std::size_t first, std::size_t last) override
    {
        if (walker.Refuse(ctx)) {
            return nullptr;
        }
        // The copy takes over the open state, instance and generation, so the context that opened
        // the library is accepted by the view too, and a later close of the library does not close
        // the view.
        DesignWalker view = walker;
        // The end is clamped first, then the start to that end. With 250 components, [200, 300)
        // becomes [200, 250), and [300, 400) becomes the empty [250, 250), whose walk answers
        // NoMoreComponents at once.
        view.last = static_cast<std::uint32_t>(std::min(last, served.design.components.size()));
        view.first = static_cast<std::uint32_t>(std::min<std::size_t>(first, view.last));
        // The library's walk may stand at a component outside this range, so the view starts
        // without one.
        view.lastWalked = kNone;
        return std::make_unique<DesignView>(view);
    }

    // The checks run in order: already open, path, reading, and only then is the walker opened and
    // the context stamped. A refused open therefore leaves the walker and the caller's context as
    // they were.
    DbxStatus Open(DbxContext& ctx)
    {
        if (walker.open) {
            return DbxStatus::AlreadyConnected;
        }
        if (fromFile && !loadTried) {
            // A path too long for the design information is served in a shorter
            // form that names the same file, at most by its bare name.
            const ServedPath servedPath = ServeDesignPath(sourcePath, kRecordTextSize);
            // Returns before loadTried is set, so the next open works the path out again.
            if (!servedPath.error.empty()) {
                lastFailure = servedPath.error;
                return servedPath.folder.empty() ? DbxStatus::NameTooLong : DbxStatus::UnableToOpenFile;
            }
            sourcePath = servedPath.path;
        }
        // A design given ready-made is served under the path it carries.
        const std::string& path = fromFile ? sourcePath : served.design.path;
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
            // No path means nothing to read: the open succeeds with the empty design.
            if (sourcePath.empty()) {
                loaded = true;
            } else {
                loaded = LoadDesignFile(sourcePath, served.design, loadError);
            }
            // The tables are built only over a design that was read successfully.
            if (loaded) {
                Loaded();
            }
        }
        if (fromFile && !loaded) {
            lastFailure = loadError;
            return DbxStatus::UnableToOpenFile;
        }
        walker.open = true;
        // A new number for each successful open makes the contexts of earlier ones invalid.
        ++walker.generation;
        // Cleared whole before it is stamped, so that nothing the caller left in the other words
        // remains.
        ctx = DbxContext{};
        ctx.words[0] = kContextTag;
        ctx.words[1] = walker.instance;
        ctx.words[2] = walker.generation;
        // A detail from an earlier failed open must not outlive a successful one.
        lastFailure.clear();
        return DbxStatus::Ok;
    }
};

// Nothing is read here; a missing or faulty file shows only when TOpenDesign is called.
DesignLibrary::DesignLibrary(std::string designPath) : m_impl(std::make_unique<Impl>())
{
    m_impl->sourcePath = std::move(designPath);
    m_impl->fromFile = true;
}

DesignLibrary::DesignLibrary(Design design) : m_impl(std::make_unique<Impl>())
{
    // The design must be in its final place before Loaded runs, because the designator index keeps
    // a pointer to its components. fromFile stays false, so Open never reads a file.
    m_impl->served.design = std::move(design);
    m_impl->loaded = true;
    m_impl->Loaded();
}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
DesignLibrary::~DesignLibrary() = default;

// For a design given by path this is empty until an open has read the file. The reference is good
// for as long as the library lives.
const std::vector<LeftOutPart>& DesignLibrary::LeftOut() const { return m_impl->served.design.leftOut; }

// Mode, version and design type make no difference to what is opened.
DbxStatus DesignLibrary::TOpenDesign(std::int32_t /*mode*/, std::int32_t /*version*/, const char* /*designType*/,
                                     DbxContext& ctx)
{
    return m_impl->Open(ctx);
}

DbxStatus DesignLibrary::TCloseDesign(DbxContext& ctx, const char* /*text*/)
{
    DesignWalker& w = m_impl->walker;
    return w.RunOnDesign(ctx, [&] {
        // Only the walker closes. The design and its tables stay, so the next open need not read
        // the file, and views already handed out go on working.
        w.open = false;
        return DbxStatus::Ok;
    });
}

// This and the calls below pass straight to the library's own walker, which checks the context and
// covers all components.
DbxStatus DesignLibrary::TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
{
    return m_impl->walker.GetDesignInfo(ctx, info);
}

DbxStatus DesignLibrary::TGetFirstComponent(DbxContext& ctx, ComponentRecord& component)
{
    return m_impl->walker.GetFirstComponent(ctx, component);
}

DbxStatus DesignLibrary::TGetNextComponent(DbxContext& ctx, ComponentRecord& component)
{
    return m_impl->walker.GetNextComponent(ctx, component);
}

DbxStatus DesignLibrary::TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
{
    return m_impl->walker.GetLayerByName(ctx, name, layer);
}

DbxStatus DesignLibrary::TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
{
    return m_impl->walker.GetFirstLayerItem(ctx, layerId, item);
}

DbxStatus DesignLibrary::TGetNextLayerItem(DbxContext& ctx, ItemRecord& item)
{
    return m_impl->walker.GetNextLayerItem(ctx, item);
}

DbxStatus DesignLibrary::TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
{
    return m_impl->walker.GetFirstCompItem(ctx, refDes, item);
}

DbxStatus DesignLibrary::TGetNextCompItem(DbxContext& ctx, ItemRecord& item)
{
    return m_impl->walker.GetNextCompItem(ctx, item);
}

DbxStatus DesignLibrary::TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
{
    return m_impl->walker.GetLayerById(ctx, layerId, layer);
}

DbxStatus DesignLibrary::TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
{
    return m_impl->walker.GetFirstCompPad(ctx, refDes, pad);
}

DbxStatus DesignLibrary::TGetNextCompPad(DbxContext& ctx, PadRecord& pad)
{
    return m_impl->walker.GetNextCompPad(ctx, pad);
}

DbxStatus DesignLibrary::TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
{
    return m_impl->walker.GetPadStyle(ctx, padStyleId, style);
}

DbxStatus DesignLibrary::TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                             PadShapeRecord& shape)
{
    return m_impl->walker.GetPadShapeByLayer(ctx, padStyleId, layer, shape);
}

// The library keeps ownership: the pointer must be neither deleted nor used after the library is
// gone.
DbxWalkViews* DesignLibrary::WalkViews() { return m_impl.get(); }

// Written by Open alone: set when the path or the reading fails, emptied by a successful open.
// Opening twice or a failing walk call leaves it as it is.
std::string DesignLibrary::LastFailureDetail() const { return m_impl->lastFailure; }

// Speaks of the library's own walker; a view may still be open when this is false.
bool DesignLibrary::IsOpen() const { return m_impl->walker.open; }

} // namespace tavrel
