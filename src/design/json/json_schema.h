#pragma once
// The keys of the design file, each with the field of the design it fills: one
// table that the reader's builder and the writer both walk. A key's line names
// the member it fills; the object it belongs to and, for a list, the object of
// its elements follow from the member's type, so that a key can only fill a
// field of its own record.

#include "design/design.h"
#include "design/json/json_lexer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrel::json {

/// What the top level's "format" and "version" say.
constexpr std::string_view kFormatName = "tavrel-design";
constexpr std::int64_t kFormatVersion = 1;

/// The objects of a design file.
enum class Object : std::uint8_t { Top, Layer, Item, PadStyle, Shape, Component, Pad };
constexpr std::size_t kObjectCount = 7;

/// What a key takes.
enum class Field : std::uint8_t {
    Int,     // an integer of 32 bits
    Text,    // a string
    Point,   // [x, y]
    List,    // an array of objects
    Format,  // the top level's "format": the format's name, filling nothing
    Version, // the top level's "version": 1, filling nothing
};

/// When the writer writes a key. The reader takes every key that is given.
enum class WriteWhen : std::uint8_t {
    Always,
    LineArcOrNonZero, // an item's width: lines and arcs have one; other items where it is not 0
    RectOrNonZero,    // an item's subKind: rectangles have one; other items where it is not 0
    NamedLayer,       // an item's layer: free items and lines always; other component items where
                      // it names a layer (the reader refuses one that names none, and 0 reads back)
};

/// One key of one object. The accessors take and give the records as void*:
/// the record of the key's object (and of the list's elements), which the key's
/// factory below knows by type; only the typed helpers below convert them.
struct KeyDef {
    Object object;
    std::string_view name;
    Field field;
    bool required;
    WriteWhen write;
    Object element;                           // List: the object of its elements
    std::uint64_t head;                       // HeadOf(name)
    void* (*at)(void* record);                // Int, Text, Point: the field; List: appends an element, gives it
    const void* (*in)(const void* record);    // Int, Text, Point: the field
    std::size_t (*count)(const void* record); // List: its elements
    const void* (*elementIn)(const void* record, std::size_t i); // List: its element i
};

namespace schema_detail {

template <class Record>
struct ObjectOf;
template <>
struct ObjectOf<Design> : std::integral_constant<Object, Object::Top> {
};
template <>
struct ObjectOf<DesignLayer> : std::integral_constant<Object, Object::Layer> {
};
template <>
struct ObjectOf<DesignItem> : std::integral_constant<Object, Object::Item> {
};
template <>
struct ObjectOf<DesignPadStyle> : std::integral_constant<Object, Object::PadStyle> {
};
template <>
struct ObjectOf<DesignPadShape> : std::integral_constant<Object, Object::Shape> {
};
template <>
struct ObjectOf<DesignComponent> : std::integral_constant<Object, Object::Component> {
};
template <>
struct ObjectOf<DesignPad> : std::integral_constant<Object, Object::Pad> {
};

template <class MemberPointer>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Value = T;
};
template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;
template <auto M>
using ValueOf = typename MemberOf<decltype(M)>::Value;

template <auto M>
void* FieldAt(void* record)
{
    return &(static_cast<RecordOf<M>*>(record)->*M);
}
template <auto M>
const void* FieldIn(const void* record)
{
    return &(static_cast<const RecordOf<M>*>(record)->*M);
}
template <auto M>
void* Append(void* record)
{
    auto& list = static_cast<RecordOf<M>*>(record)->*M;
    // Most components have a few pads and items: room for four at once saves
    // the growths through one and two (a few per cent of the reader, about
    // 1 MB more for 20,000 components).
    if (list.empty()) {
        list.reserve(4);
    }
    return &list.emplace_back();
}
template <auto M>
std::size_t Count(const void* record)
{
    return (static_cast<const RecordOf<M>*>(record)->*M).size();
}
template <auto M>
const void* ElementIn(const void* record, std::size_t i)
{
    return &(static_cast<const RecordOf<M>*>(record)->*M)[i];
}

template <auto M, Field F>
constexpr KeyDef ValueKey(std::string_view name, bool required, WriteWhen write)
{
    constexpr Object object = ObjectOf<RecordOf<M>>::value;
    return KeyDef{object, name, F, required, write, object, HeadOf(name), &FieldAt<M>, &FieldIn<M>, nullptr, nullptr};
}

} // namespace schema_detail

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// The factories of the table's lines.

template <auto M>
constexpr KeyDef Int(std::string_view name, bool required, WriteWhen write = WriteWhen::Always)
{
    static_assert(std::is_same_v<schema_detail::ValueOf<M>, std::int32_t>, "an integer key fills an std::int32_t");
    return schema_detail::ValueKey<M, Field::Int>(name, required, write);
}

template <auto M>
constexpr KeyDef Text(std::string_view name, bool required)
{
    static_assert(std::is_same_v<schema_detail::ValueOf<M>, std::string>, "a text key fills an std::string");
    return schema_detail::ValueKey<M, Field::Text>(name, required, WriteWhen::Always);
}

template <auto M>
constexpr KeyDef Point(std::string_view name, bool required)
{
    static_assert(std::is_same_v<schema_detail::ValueOf<M>, DbPoint>, "a point key fills a DbPoint");
    return schema_detail::ValueKey<M, Field::Point>(name, required, WriteWhen::Always);
}

template <auto M>
constexpr KeyDef List(std::string_view name)
{
    using namespace schema_detail;
    using Element = typename ValueOf<M>::value_type;
    static_assert(std::is_same_v<ValueOf<M>, std::vector<Element>>, "a list key fills a std::vector of records");
    return KeyDef{ObjectOf<RecordOf<M>>::value,
                  name,
                  Field::List,
                  kOptional,
                  WriteWhen::Always,
                  ObjectOf<Element>::value,
                  HeadOf(name),
                  &Append<M>,
                  nullptr,
                  &Count<M>,
                  &ElementIn<M>};
}

constexpr KeyDef TopMark(std::string_view name, Field field)
{
    return KeyDef{Object::Top, name,    field,   kRequired, WriteWhen::Always, Object::Top, HeadOf(name),
                  nullptr,     nullptr, nullptr, nullptr};
}

/// Every key of the format, object by object, each object's keys in the order
/// in which the writer writes them (and writers tend to keep).
inline constexpr std::array kKeys{
    TopMark("format", Field::Format),
    TopMark("version", Field::Version),
    Point<&Design::origin>("origin", kOptional),
    List<&Design::layers>("layers"),
    List<&Design::items>("items"),
    List<&Design::padStyles>("padStyles"),
    List<&Design::components>("components"),

    Int<&DesignLayer::id>("id", kRequired),
    Text<&DesignLayer::name>("name", kRequired),

    Int<&DesignItem::kind>("kind", kRequired),
    Int<&DesignItem::layer>("layer", kOptional, WriteWhen::NamedLayer),
    Int<&DesignItem::width>("width", kOptional, WriteWhen::LineArcOrNonZero),
    Int<&DesignItem::subKind>("subKind", kOptional, WriteWhen::RectOrNonZero),
    Int<&DesignItem::x1>("x1", kOptional),
    Int<&DesignItem::y1>("y1", kOptional),
    Int<&DesignItem::x2>("x2", kOptional),
    Int<&DesignItem::y2>("y2", kOptional),

    Int<&DesignPadStyle::id>("id", kRequired),
    Text<&DesignPadStyle::name>("name", kRequired),
    List<&DesignPadStyle::shapes>("shapes"),

    Int<&DesignPadShape::layer>("layer", kRequired),
    Int<&DesignPadShape::shapeKind>("shapeKind", kRequired),
    Int<&DesignPadShape::holeSize>("holeSize", kOptional),
    Int<&DesignPadShape::width>("width", kOptional),
    Int<&DesignPadShape::height>("height", kOptional),

    Text<&DesignComponent::refDes>("refDes", kRequired),
    Text<&DesignComponent::type>("type", kOptional),
    Text<&DesignComponent::pattern>("pattern", kOptional),
    Point<&DesignComponent::location>("location", kRequired),
    Int<&DesignComponent::rotation>("rotation", kOptional),
    Int<&DesignComponent::flipped>("flipped", kOptional),
    List<&DesignComponent::items>("items"),
    List<&DesignComponent::pads>("pads"),

    Int<&DesignPad::padStyle>("padStyle", kRequired),
    Point<&DesignPad::location>("location", kRequired),
    Int<&DesignPad::rotation>("rotation", kOptional),
    Int<&DesignPad::pinNumber>("pinNumber", kOptional),
};

/// The keys of one object: a run of kKeys.
struct ObjectKeys {
    std::span<const KeyDef> keys;
    std::uint32_t required = 0; // one bit per required key

    constexpr int Size() const { return static_cast<int>(keys.size()); }
    constexpr const KeyDef& operator[](int i) const { return keys[static_cast<std::size_t>(i)]; }
};

namespace schema_detail {

// Each object's keys form one run, no object has more keys than a bit set of
// 32 holds, no object has a key twice, and only items' keys are left out by
// the writer (it reads such keys as an item's).
constexpr bool IsWellFormed()
{
    std::array<bool, kObjectCount> done{};
    for (const KeyDef& key : kKeys) {
        if (key.write != WriteWhen::Always && (key.object != Object::Item || key.field != Field::Int)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kKeys.size();) {
        const Object object = kKeys[i].object;
        if (done[static_cast<std::size_t>(object)]) {
            return false;
        }
        done[static_cast<std::size_t>(object)] = true;
        std::size_t end = i;
        while (end < kKeys.size() && kKeys[end].object == object) {
            for (std::size_t k = i; k < end; ++k) {
                if (kKeys[k].name == kKeys[end].name) {
                    return false;
                }
            }
            ++end;
        }
        if (end - i > 32) {
            return false;
        }
        i = end;
    }
    return true;
}
static_assert(IsWellFormed(), "each object's keys are one run of at most 32 keys, each named once; only items' "
                              "integer keys may be left out by the writer");

constexpr std::array<ObjectKeys, kObjectCount> MakeObjectKeys()
{
    std::array<ObjectKeys, kObjectCount> objects{};
    for (std::size_t i = 0; i < kKeys.size();) {
        std::size_t end = i;
        std::uint32_t required = 0;
        while (end < kKeys.size() && kKeys[end].object == kKeys[i].object) {
            required |= kKeys[end].required ? 1u << (end - i) : 0u;
            ++end;
        }
        objects[static_cast<std::size_t>(kKeys[i].object)] =
            ObjectKeys{std::span<const KeyDef>(kKeys.data() + i, end - i), required};
        i = end;
    }
    return objects;
}

inline constexpr std::array<ObjectKeys, kObjectCount> kObjectKeys = MakeObjectKeys();

} // namespace schema_detail

inline const ObjectKeys& KeysOf(Object object) { return schema_detail::kObjectKeys[static_cast<std::size_t>(object)]; }

/// The index of a key among its object's keys, or -1.
constexpr int KeyIndex(Object object, std::string_view name)
{
    const ObjectKeys& keys = schema_detail::kObjectKeys[static_cast<std::size_t>(object)];
    for (int i = 0; i < keys.Size(); ++i) {
        if (keys[i].name == name) {
            return i;
        }
    }
    return -1;
}

/// The index of name (whose HeadOf is head) among the keys, or -1. The search
/// begins at `first`, the key after the previous one: writers tend to keep the
/// table's order.
inline int FindKey(const ObjectKeys& keys, std::string_view name, std::uint64_t head, int first)
{
    const int size = keys.Size();
    int i = first < size ? first : 0;
    for (int n = 0; n < size; ++n) {
        const KeyDef& key = keys[i];
        if (key.head == head && key.name.size() == name.size()) {
            std::size_t k = 8;
            while (k < name.size() && key.name[k] == name[k]) {
                ++k;
            }
            if (k >= name.size()) {
                return i;
            }
        }
        i = i + 1 < size ? i + 1 : 0;
    }
    return -1;
}

// The typed views of a key's field in a record of its object.

inline std::int32_t* IntField(const KeyDef& key, void* record) { return static_cast<std::int32_t*>(key.at(record)); }
inline std::string* TextField(const KeyDef& key, void* record) { return static_cast<std::string*>(key.at(record)); }
inline DbPoint* PointField(const KeyDef& key, void* record) { return static_cast<DbPoint*>(key.at(record)); }
inline std::int32_t IntValue(const KeyDef& key, const void* record)
{
    return *static_cast<const std::int32_t*>(key.in(record));
}
inline const std::string& TextValue(const KeyDef& key, const void* record)
{
    return *static_cast<const std::string*>(key.in(record));
}
inline DbPoint PointValue(const KeyDef& key, const void* record)
{
    return *static_cast<const DbPoint*>(key.in(record));
}

} // namespace tavrel::json
