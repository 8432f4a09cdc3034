#include "design/json_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFormatName = "tavrel-design";
constexpr std::int64_t kFormatVersion = 1;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }
bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A text for a message: in double quotes with JSON escapes, long texts cut.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t kMaxShown = 40;
    bool cut = false;
    if (text.size() > kMaxShown) {
        std::size_t n = kMaxShown;
        while (n > 0 && IsContinuationByte(static_cast<unsigned char>(text[n]))) {
            --n;
        }
        text = text.substr(0, n);
        cut = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    if (cut) {
        out += "...";
    }
    return out;
}

// ---- the design's keys, in the order of each object's table

enum class Node : std::uint8_t {
    Top, Layer, FreeItem, CompItem, PadStyle, Shape, Component, Pad,                    // objects
    LayerList, FreeItemList, CompItemList, PadStyleList, ShapeList, ComponentList, PadList,  // arrays of objects
    Point,                                                                                // [x, y]
};

enum class Field : std::uint8_t { Int, Text, Point, List, Format, Version };

struct KeyDef {
    std::string_view name;
    Field field;
    bool required;
};

namespace top { enum : int { Format, Version, Origin, Layers, Items, PadStyles, Components }; }
constexpr std::array kTopKeys{
    KeyDef{"format", Field::Format, true},  KeyDef{"version", Field::Version, true},
    KeyDef{"origin", Field::Point, false},  KeyDef{"layers", Field::List, false},
    KeyDef{"items", Field::List, false},    KeyDef{"padStyles", Field::List, false},
    KeyDef{"components", Field::List, false},
};
namespace layer { enum : int { Id, Name }; }
constexpr std::array kLayerKeys{KeyDef{"id", Field::Int, true}, KeyDef{"name", Field::Text, true}};
namespace item { enum : int { Kind, Layer, Width, SubKind, X1, Y1, X2, Y2 }; }
constexpr std::array kItemKeys{
    KeyDef{"kind", Field::Int, true}, KeyDef{"layer", Field::Int, false}, KeyDef{"width", Field::Int, false},
    KeyDef{"subKind", Field::Int, false}, KeyDef{"x1", Field::Int, false}, KeyDef{"y1", Field::Int, false},
    KeyDef{"x2", Field::Int, false}, KeyDef{"y2", Field::Int, false},
};
namespace style { enum : int { Id, Name, Shapes }; }
constexpr std::array kPadStyleKeys{
    KeyDef{"id", Field::Int, true}, KeyDef{"name", Field::Text, true}, KeyDef{"shapes", Field::List, false}};
namespace shape { enum : int { Layer, ShapeKind, HoleSize, Width, Height }; }
constexpr std::array kShapeKeys{
    KeyDef{"layer", Field::Int, true}, KeyDef{"shapeKind", Field::Int, true}, KeyDef{"holeSize", Field::Int, false},
    KeyDef{"width", Field::Int, false}, KeyDef{"height", Field::Int, false},
};
namespace comp { enum : int { RefDes, Type, Pattern, Location, Rotation, Flipped, Items, Pads }; }
constexpr std::array kComponentKeys{
    KeyDef{"refDes", Field::Text, true},    KeyDef{"type", Field::Text, false},
    KeyDef{"pattern", Field::Text, false},  KeyDef{"location", Field::Point, true},
    KeyDef{"rotation", Field::Int, false},  KeyDef{"flipped", Field::Int, false},
    KeyDef{"items", Field::List, false},    KeyDef{"pads", Field::List, false},
};
namespace pad { enum : int { PadStyle, Location, Rotation, PinNumber }; }
constexpr std::array kPadKeys{
    KeyDef{"padStyle", Field::Int, true}, KeyDef{"location", Field::Point, true},
    KeyDef{"rotation", Field::Int, false}, KeyDef{"pinNumber", Field::Int, false},
};

struct KeyTable {
    const KeyDef* keys = nullptr;
    int size = 0;
    const KeyDef& operator[](int i) const { return keys[i]; }
};

template <std::size_t N>
constexpr KeyTable TableOf(const std::array<KeyDef, N>& keys)
{
    return KeyTable{keys.data(), static_cast<int>(N)};
}

KeyTable KeysOf(Node node)
{
    switch (node) {
    case Node::Top: return TableOf(kTopKeys);
    case Node::Layer: return TableOf(kLayerKeys);
    case Node::FreeItem:
    case Node::CompItem: return TableOf(kItemKeys);
    case Node::PadStyle: return TableOf(kPadStyleKeys);
    case Node::Shape: return TableOf(kShapeKeys);
    case Node::Component: return TableOf(kComponentKeys);
    case Node::Pad: return TableOf(kPadKeys);
    default: return {};
    }
}

bool IsList(Node node) { return node >= Node::LayerList; }

// What a value was, for "expected X, found Y".
struct Scalar {
    enum class Kind { Null, Bool, Signed, Unsigned, Float, String } kind;
    bool boolean = false;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    std::string* text = nullptr;  // the string, or the raw text of a non-integer number

    std::string Describe() const
    {
        switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return boolean ? "true" : "false";
        case Kind::Signed: return std::to_string(signedValue);
        case Kind::Unsigned: return std::to_string(unsignedValue);
        case Kind::Float: return *text;
        case Kind::String: return Quoted(*text);
        }
        return {};
    }
};

// Gives the value as int32, or a fault that says why not.
bool ToInt32(const Scalar& value, std::int32_t& out, std::string& fault)
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    switch (value.kind) {
    case Scalar::Kind::Signed:
        if (value.signedValue < kMin || value.signedValue > kMax) {
            break;
        }
        out = static_cast<std::int32_t>(value.signedValue);
        return true;
    case Scalar::Kind::Unsigned:
        if (value.unsignedValue > static_cast<std::uint64_t>(kMax)) {
            break;
        }
        out = static_cast<std::int32_t>(value.unsignedValue);
        return true;
    case Scalar::Kind::Float: {
        // The parser hands integers beyond 64 bits over as floating point.
        const std::string& raw = *value.text;
        const std::size_t digits = !raw.empty() && raw[0] == '-' ? 1 : 0;
        if (raw.size() == digits || raw.find_first_not_of("0123456789", digits) != std::string::npos) {
            fault = "expected an integer, found " + raw;
            return false;
        }
        break;
    }
    default:
        fault = "expected an integer, found " + value.Describe();
        return false;
    }
    fault = value.Describe() + " does not fit a 32-bit integer";
    return false;
}

// A reference to a layer or pad style, checked once the definitions are known.
struct PendingRef {
    std::int32_t id;
    std::uint32_t component;  // kNoComponent for a free item
    std::uint32_t index;      // of the item or pad
};
constexpr std::uint32_t kNoComponent = std::numeric_limits<std::uint32_t>::max();

// One open object or array of the design, with what it holds so far.
struct Frame {
    Node node;
    bool keyPending = false;  // a key was read and its value not yet begun
    std::int8_t key = -1;     // objects: the current key
    std::uint32_t seen = 0;   // objects: the keys met so far, one bit each
    std::uint64_t count = 0;  // arrays: the elements begun so far
    DbPoint* point = nullptr; // Point: where x and y go
};

// The SAX handler: builds the design while the parser reads. After the first
// fault it only follows the nesting (for syntax messages) and the top-level
// "format" and "version", which say more about a foreign file than any later fault.
class DesignBuilder {
public:
    DesignBuilder(std::string_view text, std::string_view fileName) : m_text(text), m_fileName(fileName) {}

    // nlohmann's SAX interface.
    bool null() { return OnScalar(Scalar{Scalar::Kind::Null}); }
    bool boolean(bool value)
    {
        Scalar s{Scalar::Kind::Bool};
        s.boolean = value;
        return OnScalar(s);
    }
    bool number_integer(Json::number_integer_t value)
    {
        Scalar s{Scalar::Kind::Signed};
        s.signedValue = value;
        return OnScalar(s);
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        Scalar s{Scalar::Kind::Unsigned};
        s.unsignedValue = value;
        return OnScalar(s);
    }
    bool number_float(Json::number_float_t, const Json::string_t& raw)
    {
        std::string copy = raw;
        Scalar s{Scalar::Kind::Float};
        s.text = &copy;
        return OnScalar(s);
    }
    bool string(Json::string_t& value)
    {
        Scalar s{Scalar::Kind::String};
        s.text = &value;
        return OnScalar(s);
    }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return OnStart(false); }
    bool end_object() { return OnEndObject(); }
    bool start_array(std::size_t) { return OnStart(true); }
    bool end_array() { return OnEndArray(); }
    bool key(Json::string_t& name) { return OnKey(name); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex)
    {
        const auto [offset, fault] = SyntaxFault(position, ex.what());
        const auto [line, column] = LineAndColumn(offset);
        m_syntaxError = std::string(m_fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + fault;
        return false;
    }

    bool Finish(bool parsed, Design& design, std::string& error)
    {
        const std::string* fault = !parsed                 ? &m_syntaxError
                                   : !m_formatError.empty()  ? &m_formatError
                                   : !m_versionError.empty() ? &m_versionError
                                   : !m_error.empty()        ? &m_error
                                                             : nullptr;
        if (fault != nullptr) {
            error = *fault;
            return false;
        }
        design = std::move(m_design);
        return true;
    }

private:
    enum class PathEnd { Value, Container };

    // ---- faults

    std::string Place(PathEnd end, std::string_view suffix = {}) const
    {
        std::string path;
        const std::size_t n = m_stack.size() - (end == PathEnd::Container ? 1 : 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Frame& f = m_stack[i];
            if (IsList(f.node) || f.node == Node::Point) {
                path += "[" + std::to_string(f.count == 0 ? 0 : f.count - 1) + "]";
            } else if (f.key >= 0) {
                if (!path.empty()) {
                    path += '.';
                }
                path += KeysOf(f.node)[f.key].name;
            }
        }
        if (!suffix.empty()) {
            path += (path.empty() ? "" : ".");
            path += suffix;
        }
        return path;
    }

    std::string Message(const std::string& path, std::string_view fault) const
    {
        std::string message(m_fileName);
        message += ": ";
        if (!path.empty()) {
            message += path + ": ";
        }
        message += fault;
        return message;
    }

    void Fail(const std::string& path, std::string_view fault)
    {
        if (m_error.empty()) {
            m_error = Message(path, fault);
        }
        m_skipping = true;
    }
    void Fail(PathEnd end, std::string_view fault) { Fail(Place(end), fault); }

    // ---- targets of values, by the key tables' order

    std::int32_t* IntTarget(Node node, int key)
    {
        switch (node) {
        case Node::Layer: return &m_design.layers.back().id;
        case Node::FreeItem:
        case Node::CompItem: {
            DesignItem& i = node == Node::FreeItem ? m_design.items.back() : m_design.components.back().items.back();
            std::int32_t* fields[] = {&i.kind, &i.layer, &i.width, &i.subKind, &i.x1, &i.y1, &i.x2, &i.y2};
            return fields[key];
        }
        case Node::PadStyle: return &m_design.padStyles.back().id;
        case Node::Shape: {
            DesignPadShape& s = m_design.padStyles.back().shapes.back();
            std::int32_t* fields[] = {&s.layer, &s.shapeKind, &s.holeSize, &s.width, &s.height};
            return fields[key];
        }
        case Node::Component: {
            DesignComponent& c = m_design.components.back();
            return key == comp::Rotation ? &c.rotation : &c.flipped;
        }
        case Node::Pad: {
            DesignPad& p = m_design.components.back().pads.back();
            return key == pad::PadStyle ? &p.padStyle : key == pad::Rotation ? &p.rotation : &p.pinNumber;
        }
        default: return nullptr;
        }
    }

    std::string* TextTarget(Node node, int key)
    {
        switch (node) {
        case Node::Layer: return &m_design.layers.back().name;
        case Node::PadStyle: return &m_design.padStyles.back().name;
        case Node::Component: {
            DesignComponent& c = m_design.components.back();
            return key == comp::RefDes ? &c.refDes : key == comp::Type ? &c.type : &c.pattern;
        }
        default: return nullptr;
        }
    }

    DbPoint* PointTarget(Node node, int key)
    {
        switch (node) {
        case Node::Top: return &m_design.origin;
        case Node::Component: return &m_design.components.back().location;
        case Node::Pad: return &m_design.components.back().pads.back().location;
        default: (void)key; return nullptr;
        }
    }

    Node ListNode(Node node, int key) const
    {
        if (node == Node::Top) {
            return key == top::Layers ? Node::LayerList
                   : key == top::Items ? Node::FreeItemList
                   : key == top::PadStyles ? Node::PadStyleList
                                           : Node::ComponentList;
        }
        if (node == Node::PadStyle) {
            return Node::ShapeList;
        }
        return key == comp::Items ? Node::CompItemList : Node::PadList;
    }

    // An element of a list begins: the design gets a new element for it.
    Node BeginElement(Node list)
    {
        switch (list) {
        case Node::LayerList: m_design.layers.emplace_back(); return Node::Layer;
        case Node::FreeItemList: m_design.items.emplace_back(); return Node::FreeItem;
        case Node::CompItemList: m_design.components.back().items.emplace_back(); return Node::CompItem;
        case Node::PadStyleList: m_design.padStyles.emplace_back(); return Node::PadStyle;
        case Node::ShapeList: m_design.padStyles.back().shapes.emplace_back(); return Node::Shape;
        case Node::ComponentList: m_design.components.emplace_back(); return Node::Component;
        case Node::PadList: m_design.components.back().pads.emplace_back(); return Node::Pad;
        default: return Node::Top;
        }
    }

    static std::string_view Expected(Field field)
    {
        switch (field) {
        case Field::Int:
        case Field::Version: return "expected an integer";
        case Field::Text: return "expected a string";
        case Field::Point: return "expected a point [x, y]";
        case Field::List: return "expected an array";
        case Field::Format: return "expected \"tavrel-design\"";
        }
        return {};
    }

    // ---- nesting, also followed while skipping

    // Every value, scalar or container, begins here.
    void BeginValue()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.back() &= static_cast<std::uint8_t>(~kSkipKeyPending);
        } else if (!m_stack.empty()) {
            Frame& f = m_stack.back();
            f.keyPending = false;
            ++f.count;
        }
    }

    bool InArray() const
    {
        if (!m_skipStack.empty()) {
            return (m_skipStack.back() & kSkipArray) != 0;
        }
        return !m_stack.empty() && (IsList(m_stack.back().node) || m_stack.back().node == Node::Point);
    }
    bool KeyPending() const
    {
        if (!m_skipStack.empty()) {
            return (m_skipStack.back() & kSkipKeyPending) != 0;
        }
        return !m_stack.empty() && m_stack.back().keyPending;
    }
    bool Nested() const { return !m_skipStack.empty() || !m_stack.empty(); }

    // ---- events

    bool OnScalar(const Scalar& value)
    {
        BeginValue();
        if (!Nested()) {
            m_topDone = true;
            Fail(PathEnd::Value, "expected an object at the top level, found " + value.Describe());
            return true;
        }
        if (!m_skipStack.empty()) {
            return true;
        }
        Frame& f = m_stack.back();
        if (f.node == Node::Top && (f.key == top::Format || f.key == top::Version)) {
            OnFormatOrVersion(f.key, value);
            return true;
        }
        if (m_skipping) {
            return true;
        }
        std::string fault;
        if (f.node == Node::Point) {
            std::int32_t v = 0;
            if (!ToInt32(value, v, fault)) {
                Fail(PathEnd::Value, fault);
            } else if (f.count == 1) {
                f.point->x = v;
            } else if (f.count == 2) {
                f.point->y = v;
            } else {
                Fail(PathEnd::Container, "expected a point [x, y], found more than two values");
            }
            return true;
        }
        if (IsList(f.node)) {
            Fail(PathEnd::Value, "expected an object, found " + value.Describe());
            return true;
        }
        const Field field = KeysOf(f.node)[f.key].field;
        if (field == Field::Int) {
            std::int32_t v = 0;
            if (ToInt32(value, v, fault)) {
                *IntTarget(f.node, f.key) = v;
            } else {
                Fail(PathEnd::Value, fault);
            }
        } else if (field == Field::Text && value.kind == Scalar::Kind::String) {
            *TextTarget(f.node, f.key) = std::move(*value.text);
        } else {
            Fail(PathEnd::Value, std::string(Expected(field)) + ", found " + value.Describe());
        }
        return true;
    }

    void OnFormatOrVersion(int key, const Scalar& value)
    {
        if (key == top::Format) {
            if (value.kind != Scalar::Kind::String || *value.text != kFormatName) {
                FormatOrVersionFault(key, "expected \"tavrel-design\", found " + value.Describe());
            }
            m_formatSeen = true;
            return;
        }
        m_versionSeen = true;
        if (value.kind != Scalar::Kind::Signed && value.kind != Scalar::Kind::Unsigned) {
            FormatOrVersionFault(key, "expected an integer, found " + value.Describe());
        } else if (value.kind != Scalar::Kind::Unsigned || value.unsignedValue != kFormatVersion) {
            FormatOrVersionFault(key, "version " + value.Describe() + " is not supported (this program reads version 1)");
        }
    }

    // A file with a foreign format or version is judged by that alone.
    void FormatOrVersionFault(int key, std::string_view fault)
    {
        if (key == top::Format) {
            m_formatSeen = true;
            m_formatError = Message("format", fault);
        } else {
            m_versionSeen = true;
            m_versionError = Message("version", fault);
        }
        m_skipping = true;
    }

    bool OnStart(bool isArray)
    {
        BeginValue();
        if (!Nested()) {
            if (isArray) {
                Fail(PathEnd::Value, "expected an object at the top level, found an array");
                Skip(isArray);
            } else {
                m_stack.push_back(Frame{Node::Top});
            }
            return true;
        }
        if (m_skipping) {
            Skip(isArray);
            return true;
        }
        Frame& f = m_stack.back();
        const std::string_view found = isArray ? "an array" : "an object";
        if (f.node == Node::Point) {
            Fail(PathEnd::Value, "expected an integer, found " + std::string(found));
        } else if (IsList(f.node)) {
            if (!isArray) {
                const Node element = BeginElement(f.node);
                m_stack.push_back(Frame{element});
                return true;
            }
            Fail(PathEnd::Value, "expected an object, found an array");
        } else {
            const Field field = KeysOf(f.node)[f.key].field;
            if (isArray && field == Field::List) {
                m_stack.push_back(Frame{ListNode(f.node, f.key)});
                return true;
            }
            if (isArray && field == Field::Point) {
                Frame point{Node::Point};
                point.point = PointTarget(f.node, f.key);
                m_stack.push_back(point);
                return true;
            }
            if (field == Field::Format || field == Field::Version) {
                FormatOrVersionFault(f.key, std::string(Expected(field)) + ", found " + std::string(found));
            } else {
                Fail(PathEnd::Value, std::string(Expected(field)) + ", found " + std::string(found));
            }
        }
        Skip(isArray);
        return true;
    }

    void Skip(bool isArray) { m_skipStack.push_back(isArray ? kSkipArray : 0); }

    bool OnKey(const std::string& name)
    {
        if (!m_skipStack.empty()) {
            m_skipStack.back() |= kSkipKeyPending;
            return true;
        }
        Frame& f = m_stack.back();
        f.keyPending = true;
        f.key = -1;
        const KeyTable keys = KeysOf(f.node);
        int index = -1;
        for (int i = 0; i < keys.size; ++i) {
            if (keys[i].name == name) {
                index = i;
                break;
            }
        }
        if (m_skipping) {
            // Only the top level's format and version still count.
            if (f.node == Node::Top && (index == top::Format || index == top::Version)) {
                f.key = static_cast<std::int8_t>(index);
            }
            return true;
        }
        if (index < 0) {
            Fail(PathEnd::Container, "unknown key " + Quoted(name));
            return true;
        }
        const std::uint32_t bit = 1u << index;
        if ((f.seen & bit) != 0) {
            Fail(PathEnd::Container, "duplicate key " + Quoted(name));
            return true;
        }
        f.seen |= bit;
        f.key = static_cast<std::int8_t>(index);
        return true;
    }

    bool OnEndObject()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.pop_back();
            m_topDone = !Nested();
            return true;
        }
        const Frame& f = m_stack.back();
        if (f.node == Node::Top) {
            EndTop(f);
        } else if (!m_skipping) {
            EndElement(f);
        }
        m_stack.pop_back();
        m_topDone = !Nested();
        return true;
    }

    bool OnEndArray()
    {
        if (!m_skipStack.empty()) {
            m_skipStack.pop_back();
            m_topDone = !Nested();
            return true;
        }
        const Frame& f = m_stack.back();
        if (!m_skipping) {
            if (f.node == Node::Point && f.count < 2) {
                Fail(PathEnd::Container, f.count == 0 ? "expected a point [x, y], found an empty array"
                                                      : "expected a point [x, y], found only one value");
            } else if (f.node == Node::LayerList) {
                m_layersDone = true;
                ResolveLayers();
            } else if (f.node == Node::PadStyleList) {
                m_padStylesDone = true;
                ResolvePadStyles();
            }
        }
        m_stack.pop_back();
        return true;
    }

    // Required keys missing from the object on top of the stack.
    bool RequireKeys(const Frame& f)
    {
        const KeyTable keys = KeysOf(f.node);
        for (int i = 0; i < keys.size; ++i) {
            if (keys[i].required && (f.seen & (1u << i)) == 0) {
                Fail(PathEnd::Container, "missing " + Quoted(keys[i].name));
                return false;
            }
        }
        return true;
    }

    void EndTop(const Frame& f)
    {
        if (!m_formatSeen && m_formatError.empty()) {
            m_formatError = Message("", "missing \"format\"");
        }
        if (!m_versionSeen && m_versionError.empty()) {
            m_versionError = Message("", "missing \"version\"");
        }
        (void)f;
        if (m_skipping) {
            return;
        }
        m_layersDone = true;
        m_padStylesDone = true;
        ResolveLayers();
        ResolvePadStyles();
    }

    void EndElement(const Frame& f)
    {
        if (!RequireKeys(f)) {
            return;
        }
        switch (f.node) {
        case Node::Layer:
            if (!m_layerIds.insert(m_design.layers.back().id).second) {
                Fail(Place(PathEnd::Container, "id"), "duplicate layer id " + std::to_string(m_design.layers.back().id));
            }
            break;
        case Node::PadStyle:
            if (!m_padStyleIds.insert(m_design.padStyles.back().id).second) {
                Fail(Place(PathEnd::Container, "id"),
                     "duplicate pad style id " + std::to_string(m_design.padStyles.back().id));
            }
            break;
        case Node::FreeItem:
        case Node::CompItem: {
            const bool free = f.node == Node::FreeItem;
            const DesignItem& i = free ? m_design.items.back() : m_design.components.back().items.back();
            if ((f.seen & (1u << item::Layer)) == 0) {
                if (free) {
                    Fail(PathEnd::Container, "missing \"layer\" (an item outside the components names its layer)");
                } else if (i.kind == kItemLine) {
                    Fail(PathEnd::Container, "missing \"layer\" (a line names its layer)");
                }
                break;
            }
            PendingRef ref{i.layer, free ? kNoComponent : LastIndex(m_design.components),
                           free ? LastIndex(m_design.items) : LastIndex(m_design.components.back().items)};
            if (!m_layersDone) {
                m_pendingLayers.push_back(ref);
            } else if (m_layerIds.count(ref.id) == 0) {
                Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
            }
            break;
        }
        case Node::Pad: {
            const DesignPad& p = m_design.components.back().pads.back();
            PendingRef ref{p.padStyle, LastIndex(m_design.components), LastIndex(m_design.components.back().pads)};
            if (!m_padStylesDone) {
                m_pendingPadStyles.push_back(ref);
            } else if (m_padStyleIds.count(ref.id) == 0) {
                Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
            }
            break;
        }
        default: break;
        }
    }

    template <class T>
    static std::uint32_t LastIndex(const std::vector<T>& v)
    {
        return static_cast<std::uint32_t>(v.size() - 1);
    }

    static std::string RefPath(const PendingRef& ref, bool isPad)
    {
        if (ref.component == kNoComponent) {
            return "items[" + std::to_string(ref.index) + "].layer";
        }
        return "components[" + std::to_string(ref.component) + "]." + (isPad ? "pads[" : "items[") +
               std::to_string(ref.index) + (isPad ? "].padStyle" : "].layer");
    }

    void ResolveLayers()
    {
        for (const PendingRef& ref : m_pendingLayers) {
            if (m_layerIds.count(ref.id) == 0) {
                Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
                break;
            }
        }
        m_pendingLayers.clear();
        m_pendingLayers.shrink_to_fit();
    }

    void ResolvePadStyles()
    {
        for (const PendingRef& ref : m_pendingPadStyles) {
            if (m_padStyleIds.count(ref.id) == 0) {
                Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
                break;
            }
        }
        m_pendingPadStyles.clear();
        m_pendingPadStyles.shrink_to_fit();
    }

    // ---- syntax faults: where (byte offset) and what, in plain words

    // Lines count from 1; columns count characters (UTF-8 sequences) from 1.
    std::pair<std::size_t, std::size_t> LineAndColumn(std::size_t offset) const
    {
        const auto begin = m_text.begin();
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(begin, begin + offset, '\n'));
        const std::size_t newline = offset == 0 ? std::string_view::npos : m_text.rfind('\n', offset - 1);
        const std::size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
        std::size_t column = 1;
        for (std::size_t i = lineStart; i < offset; ++i) {
            column += IsContinuationByte(static_cast<unsigned char>(m_text[i])) ? 0 : 1;
        }
        return {line, column};
    }

    // The first byte of the whole token that ends just before `end`: a string,
    // a number (they end in a digit), a literal or a structural character.
    std::size_t TokenStart(std::size_t end) const
    {
        if (end == 0) {
            return 0;
        }
        const char last = m_text[end - 1];
        if (last == '"') {
            return OpeningQuote(end - 1);
        }
        const std::string_view before = m_text.substr(0, end);
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (before.size() >= literal.size() && before.substr(before.size() - literal.size()) == literal) {
                return end - literal.size();
            }
        }
        std::size_t start = end - 1;
        if (last >= '0' && last <= '9') {
            while (start > 0 && IsNumberChar(m_text[start - 1])) {
                --start;
            }
        }
        return start;
    }

    // "01" reaches the parser as two numbers; say what is wrong with it.
    bool HasLeadingZero(std::size_t start) const
    {
        const std::string_view number = m_text.substr(start);
        const std::size_t zero = !number.empty() && number[0] == '-' ? 1 : 0;
        return number.size() > zero + 1 && number[zero] == '0' && number[zero + 1] >= '0' && number[zero + 1] <= '9';
    }

    // The quote that opens the string whose content ends before `before`: the
    // nearest quote not escaped by an odd number of backslashes.
    std::size_t OpeningQuote(std::size_t before) const
    {
        for (std::size_t i = before; i-- > 0;) {
            if (m_text[i] != '"') {
                continue;
            }
            std::size_t backslashes = 0;
            while (backslashes < i && m_text[i - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                return i;
            }
        }
        return 0;
    }

    // Start of the UTF-8 sequence that the byte at `bad` broke (or `bad` itself).
    std::size_t Utf8SequenceStart(std::size_t bad) const
    {
        std::size_t j = bad;
        while (j > 0 && bad - j < 3 && IsContinuationByte(static_cast<unsigned char>(m_text[j - 1]))) {
            --j;
        }
        if (j == 0) {
            return bad;
        }
        const auto lead = static_cast<unsigned char>(m_text[j - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        return (length != 0 && j - 1 + length > bad) ? j - 1 : bad;
    }

    std::size_t LastBackslash(std::size_t before) const
    {
        const std::size_t at = m_text.rfind('\\', before == 0 ? 0 : before - 1);
        return at == std::string_view::npos ? before : at;
    }

    std::string Expectation(std::size_t tokenStart) const
    {
        if (m_topDone) {
            return "unexpected text after the end of the design object";
        }
        if (!Nested()) {
            return "expected '{' to begin the design object";
        }
        std::size_t p = tokenStart;
        while (p > 0 && IsJsonBlank(m_text[p - 1])) {
            --p;
        }
        const char prev = p > 0 ? m_text[p - 1] : '\0';
        if (InArray()) {
            if (prev == '[') {
                return "expected a value or ']'";
            }
            if (prev == ',') {
                return "expected a value after ','";
            }
            return "expected ',' or ']' after an array element";
        }
        if (prev == '{') {
            return "expected a key in double quotes or '}'";
        }
        if (prev == ',') {
            return "expected a key in double quotes after ','";
        }
        if (prev == ':') {
            return "expected a value after ':'";
        }
        if (KeyPending()) {
            return "expected ':' after the key";
        }
        return "expected ',' or '}' after an object member";
    }

    std::pair<std::size_t, std::string> SyntaxFault(std::size_t position, std::string_view what) const
    {
        const std::size_t size = m_text.size();
        const bool atEnd = position > size;
        // The byte at which the parser gave up (size at the end of the text).
        const std::size_t bad = atEnd ? size : (position == 0 ? 0 : position - 1);
        // Only the lexer's own words; what follows quotes the input.
        what = what.substr(0, what.find("; last read:"));
        const auto has = [&](std::string_view s) { return what.find(s) != std::string_view::npos; };

        if (has("ill-formed UTF-8")) {
            return {Utf8SequenceStart(bad), "invalid UTF-8 in a string"};
        }
        if (has("invalid string: control character")) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned char>(m_text[bad]));
            return {bad, std::string("unescaped control character ") + code +
                             " in a string (write it as an escape such as \\n or \\u0009)"};
        }
        if (has("forbidden character after backslash")) {
            return {LastBackslash(bad), "invalid escape in a string (after a backslash comes one of \" \\ / b f n r t u)"};
        }
        if (has("must be followed by 4 hex digits")) {
            return {LastBackslash(bad), "\\u must be followed by four hexadecimal digits"};
        }
        if (has("surrogate")) {
            return {LastBackslash(bad), "invalid \\u escape: a UTF-16 surrogate must be one of a high-low pair"};
        }
        if (has("missing closing quote")) {
            return {OpeningQuote(size), "a string is not closed before the end of the file"};
        }
        if (has("invalid BOM")) {
            return {0, "the file begins with a broken byte order mark"};
        }
        if (has("invalid number") || has("invalid literal")) {
            std::size_t start = bad;
            while (start > 0 && (IsNumberChar(m_text[start - 1]) || IsAsciiLetter(m_text[start - 1]))) {
                --start;
            }
            if (m_topDone) {
                return {start, "unexpected text after the end of the design object"};
            }
            std::size_t stop = start;
            while (stop < size && stop - start < 24 && (IsNumberChar(m_text[stop]) || IsAsciiLetter(m_text[stop]))) {
                ++stop;
            }
            const std::string word(m_text.substr(start, stop - start));
            const std::string bare = word.empty() || word[0] != '-' ? word : word.substr(1);
            if (bare == "NaN" || bare == "Infinity" || bare == "inf" || bare == "nan") {
                return {start, word + " is not a JSON number (only finite numbers are allowed)"};
            }
            if (has("invalid number")) {
                const std::string_view after = has("after '-'") ? "'-'" : has("after '.'") ? "'.'" : "the exponent";
                return {start, "invalid number " + Quoted(word) + ": a digit must follow " + std::string(after)};
            }
            if (start == size) {
                return {start, "unexpected end of the file: " + Expectation(start)};
            }
            if (!word.empty() && IsAsciiLetter(word[0])) {
                return {start, "invalid literal " + Quoted(word) +
                                   " (texts go in double quotes; the literals are true, false and null)"};
            }
            const auto c = static_cast<unsigned char>(m_text[start]);
            if (c == '/') {
                return {start, "comments are not allowed in JSON"};
            }
            if (c == '\'') {
                return {start, "strings go in double quotes, not single quotes"};
            }
            char shown[32];
            if (c >= 0x20 && c < 0x7F) {
                std::snprintf(shown, sizeof shown, "'%c'", c);
            } else {
                std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
            }
            return {start, std::string("unexpected character ") + shown};
        }
        if (has("number overflow")) {
            const std::size_t start = TokenStart(std::min(position, size));
            std::size_t stop = start;
            while (stop < size && stop - start < 24 && IsNumberChar(m_text[stop])) {
                ++stop;
            }
            return {start, "number " + std::string(m_text.substr(start, stop - start)) +
                               " is out of range (the numbers of a design are 32-bit integers)"};
        }
        // A whole token that does not belong here.
        if (atEnd) {
            if (m_topDone) {
                return {size, "unexpected end of the file"};
            }
            return {size, "unexpected end of the file: " + Expectation(size)};
        }
        const std::size_t start = TokenStart(position);
        if (HasLeadingZero(start)) {
            return {start, "invalid number: a number does not begin with 0 followed by digits"};
        }
        return {start, Expectation(start)};
    }

    static constexpr std::uint8_t kSkipArray = 1;
    static constexpr std::uint8_t kSkipKeyPending = 2;

    std::string_view m_text;
    std::string_view m_fileName;
    Design m_design;
    std::vector<Frame> m_stack;
    std::vector<std::uint8_t> m_skipStack;  // containers opened after the first fault
    bool m_skipping = false;
    bool m_topDone = false;
    bool m_formatSeen = false;
    bool m_versionSeen = false;
    std::string m_error;
    std::string m_formatError;
    std::string m_versionError;
    std::string m_syntaxError;
    std::unordered_set<std::int32_t> m_layerIds;
    std::unordered_set<std::int32_t> m_padStyleIds;
    bool m_layersDone = false;
    bool m_padStylesDone = false;
    std::vector<PendingRef> m_pendingLayers;
    std::vector<PendingRef> m_pendingPadStyles;
};

// ---- writer

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < low || b1 > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[i + k]))) {
            return 0;
        }
    }
    return length;
}

void AppendString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
            ++i;
        } else if (const std::size_t n = Utf8Length(text, i); n != 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        }
    }
    out += '"';
}

void AppendInt(std::string& out, std::string_view key, std::int32_t value, bool first = false)
{
    if (!first) {
        out += ", ";
    }
    out += '"';
    out += key;
    out += "\": ";
    out += std::to_string(value);
}

void AppendText(std::string& out, std::string_view key, std::string_view value, bool first = false)
{
    if (!first) {
        out += ", ";
    }
    out += '"';
    out += key;
    out += "\": ";
    AppendString(out, value);
}

void AppendPoint(std::string& out, std::string_view key, DbPoint p)
{
    out += ", \"";
    out += key;
    out += "\": [" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
}

void AppendItem(std::string& out, const DesignItem& item, bool writeLayer)
{
    out += '{';
    AppendInt(out, "kind", item.kind, true);
    if (writeLayer) {
        AppendInt(out, "layer", item.layer);
    }
    if (item.kind == kItemLine || item.kind == kItemArc || item.width != 0) {
        AppendInt(out, "width", item.width);
    }
    if (item.kind == kItemRect || item.subKind != 0) {
        AppendInt(out, "subKind", item.subKind);
    }
    AppendInt(out, "x1", item.x1);
    AppendInt(out, "y1", item.y1);
    AppendInt(out, "x2", item.x2);
    AppendInt(out, "y2", item.y2);
    out += '}';
}

template <class T, class Write>
void AppendList(std::string& out, std::string_view key, const std::vector<T>& list, Write write)
{
    out += ",\n  \"";
    out += key;
    out += "\": [";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        write(list[i]);
    }
    out += list.empty() ? "]" : "\n  ]";
}

} // namespace

bool ReadJsonDesign(std::string_view text, std::string_view fileName, Design& design, std::string& error)
{
    if (text.empty()) {
        error = std::string(fileName) + ": the file is empty";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), IsJsonBlank)) {
        error = std::string(fileName) + ": the file is empty (it holds only white space)";
        return false;
    }
    try {
        DesignBuilder builder(text, fileName);
        const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                            Json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
        return builder.Finish(parsed, design, error);
    } catch (const std::bad_alloc&) {
        error = std::string(fileName) + ": not enough memory to read the design";
        return false;
    }
}

std::string WriteJsonDesign(const Design& design)
{
    std::unordered_set<std::int32_t> layerIds;
    for (const DesignLayer& layer : design.layers) {
        layerIds.insert(layer.id);
    }
    // Component items other than lines carry a layer only where it names one:
    // the reader refuses a layer that names none, and 0 is what it reads back.
    const auto componentItemLayer = [&](const DesignItem& item) {
        return item.kind == kItemLine || (item.layer != 0 && layerIds.count(item.layer) != 0);
    };

    std::string out = "{\n  \"format\": \"tavrel-design\", \"version\": 1";
    AppendPoint(out, "origin", design.origin);
    AppendList(out, "layers", design.layers, [&](const DesignLayer& layer) {
        out += '{';
        AppendInt(out, "id", layer.id, true);
        AppendText(out, "name", layer.name);
        out += '}';
    });
    AppendList(out, "items", design.items, [&](const DesignItem& item) { AppendItem(out, item, true); });
    AppendList(out, "padStyles", design.padStyles, [&](const DesignPadStyle& style) {
        out += '{';
        AppendInt(out, "id", style.id, true);
        AppendText(out, "name", style.name);
        out += ", \"shapes\": [";
        for (std::size_t i = 0; i < style.shapes.size(); ++i) {
            const DesignPadShape& s = style.shapes[i];
            out += i == 0 ? "{" : ", {";
            AppendInt(out, "layer", s.layer, true);
            AppendInt(out, "shapeKind", s.shapeKind);
            AppendInt(out, "holeSize", s.holeSize);
            AppendInt(out, "width", s.width);
            AppendInt(out, "height", s.height);
            out += '}';
        }
        out += "]}";
    });
    AppendList(out, "components", design.components, [&](const DesignComponent& c) {
        out += '{';
        AppendText(out, "refDes", c.refDes, true);
        AppendText(out, "type", c.type);
        AppendText(out, "pattern", c.pattern);
        AppendPoint(out, "location", c.location);
        AppendInt(out, "rotation", c.rotation);
        AppendInt(out, "flipped", c.flipped);
        out += ", \"items\": [";
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            if (i != 0) {
                out += ", ";
            }
            AppendItem(out, c.items[i], componentItemLayer(c.items[i]));
        }
        out += "], \"pads\": [";
        for (std::size_t i = 0; i < c.pads.size(); ++i) {
            const DesignPad& p = c.pads[i];
            out += i == 0 ? "{" : ", {";
            AppendInt(out, "padStyle", p.padStyle, true);
            AppendPoint(out, "location", p.location);
            AppendInt(out, "rotation", p.rotation);
            AppendInt(out, "pinNumber", p.pinNumber);
            out += '}';
        }
        out += "]}";
    });
    out += "\n}\n";
    return out;
}

} // namespace tavrel
