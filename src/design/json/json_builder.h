#pragma once
// Builds a Design from the parser's events while the parser reads: the keys of
// the schema fill the fields they name, the references between layers, pad
// styles and the items and pads that use them are checked, and the first fault
// is kept with its path (components[3].pads[0].padStyle). The events that come
// for almost every value are inline here.

#include "design/design.h"
#include "design/json/json_lexer.h"
#include "design/json/json_schema.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavrel::json {

/// A scalar value as the parser read it, for the fields and for "expected X, found Y".
struct Scalar {
    enum class Kind { Null, Bool, Signed, Unsigned, Float, String } kind;
    bool boolean = false;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    std::string_view text{}; // the string, or the number as written where it is no integer of 64 bits

    /// The value as a message shows it.
    std::string Describe() const;
};

/// The value as an int32, or false with a fault that says why not.
bool ToInt32(const Scalar& value, std::int32_t& out, std::string& fault);

/// The ids of layers or pad styles defined so far. The last id found is kept
/// aside: the next reference most likely names it again.
class IdSet {
public:
    bool Insert(std::int32_t id) { return m_ids.insert(id).second; }
    bool Contains(std::int32_t id)
    {
        if (m_haveLast && id == m_last) {
            return true;
        }
        if (m_ids.count(id) == 0) {
            return false;
        }
        m_last = id;
        m_haveLast = true;
        return true;
    }

private:
    std::unordered_set<std::int32_t> m_ids;
    std::int32_t m_last = 0;
    bool m_haveLast = false;
};

/// The parser's handler. After the first fault it only follows the nesting (for
/// syntax messages) and the top-level "format" and "version", which say more
/// about a foreign file than any later fault.
class DesignBuilder {
public:
    DesignBuilder(std::string_view text, std::string_view fileName) : m_text(text), m_fileName(fileName) {}

    /// For a piece of the components list (json_pieces): begins inside the
    /// list, gathers the components and their items' layer references (the
    /// pads name their styles themselves), words no message.
    struct ComponentsPiece {};
    explicit DesignBuilder(ComponentsPiece);

    // The parser's events. Only ParseError ends the parse.
    void Null() { OnScalar(Scalar{Scalar::Kind::Null}); }
    void Boolean(bool value)
    {
        Scalar s{Scalar::Kind::Bool};
        s.boolean = value;
        OnScalar(s);
    }
    void Signed(std::int64_t value)
    {
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max() &&
            StoreInt(static_cast<std::int32_t>(value))) {
            return;
        }
        Scalar s{Scalar::Kind::Signed};
        s.signedValue = value;
        OnScalar(s);
    }
    void Unsigned(std::uint64_t value)
    {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
            StoreInt(static_cast<std::int32_t>(value))) {
            return;
        }
        Scalar s{Scalar::Kind::Unsigned};
        s.unsignedValue = value;
        OnScalar(s);
    }
    void Float(std::string_view raw)
    {
        Scalar s{Scalar::Kind::Float};
        s.text = raw;
        OnScalar(s);
    }
    void String(std::string_view value)
    {
        if (StoreText(value)) {
            return;
        }
        Scalar s{Scalar::Kind::String};
        s.text = value;
        OnScalar(s);
    }
    void StartObject()
    {
        // The common case inline: an element of a list begins (every pad and item).
        if (!m_skipping && !m_stack.empty() && m_stack.back().kind == FrameKind::List) {
            Frame& f = m_stack.back();
            f.keyPending = false;
            ++f.count;
            PushElement(f);
            return;
        }
        OnStart(false);
    }
    void EndObject()
    {
        // The common case inline: a pad ends with its keys and a known pad style.
        if (!m_skipping && m_stack.back().object == Object::Pad && m_stack.back().kind == FrameKind::Object &&
            PadNeedsNothing(m_stack.back())) {
            m_stack.pop_back(); // still nested: the top level is not done
            return;
        }
        OnEndObject();
    }
    void StartArray()
    {
        // The common case inline: a point begins (every pad and component has one).
        if (!m_skipping && !m_stack.empty() && m_stack.back().kind == FrameKind::Object &&
            m_stack.back().field == Field::Point) {
            Frame& f = m_stack.back();
            f.keyPending = false;
            ++f.count;
            Frame point;
            point.kind = FrameKind::Point;
            point.point = PointField(KeysOf(f.object)[f.key], f.record);
            m_stack.push_back(point);
            return;
        }
        OnStart(true);
    }
    void EndArray()
    {
        if (!m_skipping && !m_stack.empty() && m_stack.back().kind == FrameKind::Point && m_stack.back().count == 2) {
            m_stack.pop_back();
            return;
        }
        OnEndArray();
    }
    void Key(std::string_view name, std::uint64_t head)
    {
        if (!m_skipStack.empty()) {
            m_skipStack.back() |= kSkipKeyPending;
            return;
        }
        Frame& f = m_stack.back();
        KeyAt(f, FindKey(KeysOf(f.object), name, head, f.key + 1), name);
    }
    /// The key that Key() tries first in the innermost object (the one after
    /// the current key, as writers keep the table's order), or nullptr where
    /// keys are skipped. A key found to be that one is handed to ExpectedKey.
    const KeyDef* NextKey() const
    {
        if (m_skipping || !m_skipStack.empty()) {
            return nullptr;
        }
        const Frame& f = m_stack.back();
        const ObjectKeys& keys = KeysOf(f.object);
        return &keys[NextIndex(keys, f.key)];
    }
    /// Key() of the key that NextKey() gave.
    void ExpectedKey(std::string_view name)
    {
        Frame& f = m_stack.back();
        KeyAt(f, NextIndex(KeysOf(f.object), f.key), name);
    }
    /// The lexer's fault, or a token the grammar does not allow here; gives false.
    bool ParseError(std::size_t position, LexFault what);

    /// The design, or the fault that the reading found first (see ReadJsonDesign).
    bool Finish(bool parsed, Design& design, std::string& error);

    /// Whether the next value is an element of the top level's components list.
    bool BetweenComponents() const
    {
        return m_skipStack.empty() && m_stack.size() == 2 && m_stack[1].kind == FrameKind::List &&
               m_stack[1].object == Object::Component;
    }
    /// Appends the components of a piece read after what this builder read,
    /// and checks or keeps their references as this builder would have. False
    /// where the piece, or this builder so far, found any fault. growth: the
    /// whole text over the text read so far, for the room to reserve.
    bool TakePiece(DesignBuilder& piece, double growth);

private:
    enum class FrameKind : std::uint8_t { Object, List, Point };
    enum class PathEnd { Value, Container };

    // One open object or array of the design, with what it holds so far.
    struct Frame {
        FrameKind kind = FrameKind::Object;
        Object object = Object::Top;    // Object: which; List: the object of its elements
        bool keyPending = false;        // a key was read and its value not yet begun
        std::int8_t key = -1;           // Object: the current key
        Field field = Field::List;      // Object: the current key's field, once accepted
        std::uint32_t seen = 0;         // Object: the keys met so far, one bit each
        std::uint64_t count = 0;        // List, Point: the elements begun so far
        void* record = nullptr;         // Object: the record it fills; List: the record that holds it
        const KeyDef* list = nullptr;   // List: its key
        std::int32_t* number = nullptr; // Object: where the current Int key's value goes
        std::string* text = nullptr;    // Object: where the current Text key's value goes
        DbPoint* point = nullptr;       // Point: where x and y go
    };

    // A reference to a layer or pad style, checked once the definitions are known.
    struct PendingRef {
        std::int32_t id;
        std::uint32_t component; // kNoComponent for a free item
        std::uint32_t index;     // of the item or pad
    };
    static constexpr std::uint32_t kNoComponent = std::numeric_limits<std::uint32_t>::max();

    // A key of the innermost object, its index among the object's keys (-1: unknown).
    void KeyAt(Frame& f, int index, std::string_view name)
    {
        f.keyPending = true;
        if (m_skipping || index < 0 || (f.seen & (1u << index)) != 0) {
            OnOtherKey(f, name, index);
            return;
        }
        f.seen |= 1u << index;
        f.key = static_cast<std::int8_t>(index);
        const KeyDef& key = KeysOf(f.object)[index];
        f.field = key.field;
        if (key.field == Field::Int) {
            f.number = IntField(key, f.record);
        } else if (key.field == Field::Text) {
            f.text = TextField(key, f.record);
        }
    }

    static int NextIndex(const ObjectKeys& keys, int key) { return key + 1 < keys.Size() ? key + 1 : 0; }

    // The common case of a number: an integer that fits, for an integer field
    // or a point of the design being built. False (and nothing done) where
    // OnScalar must decide.
    bool StoreInt(std::int32_t value)
    {
        // Containers are skipped only after a fault.
        if (m_skipping || m_stack.empty()) {
            return false;
        }
        Frame& f = m_stack.back();
        if (f.kind == FrameKind::Point) {
            if (f.count >= 2) {
                return false;
            }
            f.keyPending = false;
            ++f.count;
            (f.count == 1 ? f.point->x : f.point->y) = value;
            return true;
        }
        // Lists have no fields; the top level has no integer field.
        if (f.kind != FrameKind::Object || f.field != Field::Int) {
            return false;
        }
        f.keyPending = false;
        ++f.count;
        *f.number = value;
        return true;
    }

    // The same for a string.
    bool StoreText(std::string_view value)
    {
        if (m_skipping || m_stack.empty()) {
            return false;
        }
        Frame& f = m_stack.back();
        if (f.kind != FrameKind::Object || f.field != Field::Text) {
            return false;
        }
        f.keyPending = false;
        ++f.count;
        f.text->assign(value);
        return true;
    }

    // An element of the list on top of the stack begins: the design gets a new record for it.
    void PushElement(const Frame& list)
    {
        Frame element;
        element.object = list.object;
        element.record = list.list->at(list.record);
        m_stack.push_back(element);
    }

    void OnScalar(const Scalar& value);
    void OnFormatOrVersion(Field field, const Scalar& value);
    void FormatOrVersionFault(Field field, std::string_view fault);
    void OnStart(bool isArray);
    void OnEndObject();
    void OnEndArray();
    // Whether EndElement would do nothing for this pad: its required keys
    // given, and its style known already (or left to TakePiece).
    bool PadNeedsNothing(const Frame& f)
    {
        const std::uint32_t required = KeysOf(Object::Pad).required;
        if ((f.seen & required) != required) {
            return false;
        }
        return m_piece ||
               (m_padStylesDone && m_padStyleIds.Contains(static_cast<const DesignPad*>(f.record)->padStyle));
    }
    void OnOtherKey(Frame& f, std::string_view name, int index);
    void Skip(bool isArray) { m_skipStack.push_back(isArray ? kSkipArray : 0); }
    void BeginValue();
    bool RequireKeys(const Frame& f);
    void EndTop();
    void EndElement(const Frame& f);
    void ResolveLayers();
    void ResolvePadStyles();

    std::string Place(PathEnd end, std::string_view suffix = {}) const;
    std::string Message(const std::string& path, std::string_view fault) const;
    void Fail(const std::string& path, std::string_view fault);
    void Fail(PathEnd end, std::string_view fault) { Fail(Place(end), fault); }
    static std::string RefPath(const PendingRef& ref, bool isPad);

    bool InArray() const;
    bool KeyPending() const;
    bool Nested() const { return !m_skipStack.empty() || !m_stack.empty(); }

    static constexpr std::uint8_t kSkipArray = 1;
    static constexpr std::uint8_t kSkipKeyPending = 2;

    std::string_view m_text;
    std::string_view m_fileName;
    Design m_design;
    std::vector<Frame> m_stack;
    std::vector<std::uint8_t> m_skipStack; // containers opened after the first fault
    bool m_skipping = false;
    bool m_topDone = false;
    bool m_formatSeen = false;
    bool m_versionSeen = false;
    std::string m_error;
    std::string m_formatError;
    std::string m_versionError;
    std::string m_syntaxError;
    IdSet m_layerIds;
    IdSet m_padStyleIds;
    bool m_layersDone = false;
    bool m_padStylesDone = false;
    bool m_piece = false;
    std::vector<PendingRef> m_pendingLayers;
    std::vector<PendingRef> m_pendingPadStyles;
};

} // namespace tavrel::json
