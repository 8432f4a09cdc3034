/*
 * Turns the events of a JSON parser into a design, filling records in place while m_stack follows
 * the open objects and arrays. The first fault sets m_skipping: values are no longer stored, yet
 * nesting is still followed, so that the top level's format and version can be judged and a later
 * syntax error described. Layer and pad style references may come before their definitions; they
 * wait in pending lists until the defining list ends, or the top object does. Components may also
 * be read by separate builders and joined through TakePiece. Finish then picks the one fault to
 * report or hands the design over.
 */
#include "design/json/json_builder.h"

#include "base/text_helpers.h"
#include "design/json/json_syntax.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tavrel::json {
namespace {

// An item's "layer", whose absence the builder judges by the item's kind.
constexpr int kItemLayerKey = KeyIndex(Object::Item, "layer");
// The index is used as a shift count in EndElement, so a key missing from the table must stop the
// build.
static_assert(kItemLayerKey >= 0, "items have a layer key");

// The first half of a message, to which the callers add ", found ..." with what they met.
std::string_view Expected(Field field)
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

// Integers beyond 64 bits come as floating point: whether raw is one.
bool IsIntegerText(std::string_view raw)
{
    // A long row of digits is an integer that merely does not fit, while "1.5" and "1e3" are none.
    // The size test refuses a lone "-" and empty text.
    const std::size_t digits = !raw.empty() && raw[0] == '-' ? 1 : 0;
    return raw.size() > digits && raw.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

// Needs a vector that is not empty: the callers ask right after an element was added, and size() -
// 1 would wrap round at 0.
template <class T>
std::uint32_t LastIndex(const std::vector<T>& v)
{
    return static_cast<std::uint32_t>(v.size() - 1);
}

} // namespace

// A floating-point number is described from its source text, so an integer too long for 64 bits
// shows its digits and not a rounded value.
std::string Scalar::Describe() const
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "true" : "false";
    case Kind::Signed: return std::to_string(signedValue);
    case Kind::Unsigned: return std::to_string(unsignedValue);
    case Kind::Float: return NumberForMessage(text);
    case Kind::String: return QuotedForMessage(text);
    }
    return {};
}

// Tells two faults apart: breaking out of the switch means an integer out of range, the direct
// returns mean no integer at all. 3000000000 does not fit, 1.5 is not an integer. out is left
// untouched on failure.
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
    case Scalar::Kind::Float:
        if (!IsIntegerText(value.text)) {
            fault = "expected an integer, found " + value.Describe();
            return false;
        }
        break;
    default: fault = "expected an integer, found " + value.Describe(); return false;
    }
    fault = value.Describe() + " does not fit a 32-bit integer";
    return false;
}

// Starts as if the text up to the opening bracket of the top level's "components" had been read,
// so the component objects that follow find the frames they expect. The top frame must lie below
// the list frame, since paths are built from the bottom of the stack upwards.
DesignBuilder::DesignBuilder(ComponentsPiece) : m_piece(true)
{
    constexpr int kComponentsKey = KeyIndex(Object::Top, "components");
    static_assert(kComponentsKey >= 0, "the top level has a components key");
    Frame top;
    top.record = &m_design;
    top.key = static_cast<std::int8_t>(kComponentsKey);
    top.field = Field::List;
    // Marks the key as met, as reading it would have done.
    top.seen = 1u << kComponentsKey;
    m_stack.push_back(top);
    Frame list;
    list.kind = FrameKind::List;
    list.object = Object::Component;
    list.record = &m_design;
    list.list = &KeysOf(Object::Top)[kComponentsKey];
    m_stack.push_back(list);
}

// Appends the components of a piece read on its own, as if they had been read here. False means
// the piece cannot be joined, and no message is made for it. Components have not moved by then,
// though layer references may already have been added to the pending list.
bool DesignBuilder::TakePiece(DesignBuilder& piece, double growth)
{
    if (m_skipping || !piece.m_error.empty() || piece.m_skipping || !piece.m_syntaxError.empty()) {
        return false;
    }
    // A piece counts its components from 0. With 100 components already here, its component 3
    // becomes 103 in the references kept.
    const auto offset = static_cast<std::uint32_t>(m_design.components.size());
    // The references as EndElement would have taken them: checked where the
    // definitions were read before the components, else kept for their end.
    const auto take = [offset](const std::vector<PendingRef>& refs, bool done, IdSet& ids,
                               std::vector<PendingRef>& pending) {
        for (PendingRef ref : refs) {
            // With the definitions already complete, an unknown id is final and there is no reason
            // to keep the reference.
            if (done && !ids.Contains(ref.id)) {
                return false;
            }
            if (!done) {
                ref.component += offset;
                pending.push_back(ref);
            }
        }
        return true;
    };
    if (!take(piece.m_pendingLayers, m_layersDone, m_layerIds, m_pendingLayers)) {
        return false;
    }
    // Pad references are rebuilt from the pads themselves, because EndElement does not record them
    // in a piece. The components must still be in the piece at this point.
    std::vector<DesignComponent>& components = piece.m_design.components;
    for (std::size_t c = 0; c < components.size(); ++c) {
        const std::vector<DesignPad>& pads = components[c].pads;
        for (std::size_t i = 0; i < pads.size(); ++i) {
            if (m_padStylesDone && !m_padStyleIds.Contains(pads[i].padStyle)) {
                return false;
            }
            if (!m_padStylesDone) {
                m_pendingPadStyles.push_back(PendingRef{pads[i].padStyle, offset + static_cast<std::uint32_t>(c),
                                                        static_cast<std::uint32_t>(i)});
            }
        }
    }
    // With 1000 wanted and a growth of 1.5, room for 1500 is reserved. The max keeps a growth
    // below 1 from asking for less than is needed now.
    const std::size_t wanted = m_design.components.size() + components.size();
    if (wanted > m_design.components.capacity()) {
        // Room for as many more as the text still to come suggests: each
        // growth moves every component, and doubling would leave up to half
        // the array unused.
        m_design.components.reserve(std::max(wanted, static_cast<std::size_t>(static_cast<double>(wanted) * growth)));
    }
    m_design.components.insert(m_design.components.end(), std::make_move_iterator(components.begin()),
                               std::make_move_iterator(components.end()));
    // The open frame is the components list. Its count has to include the joined elements, or
    // later messages would name the wrong index.
    m_stack.back().count += components.size();
    piece.m_design = Design{};
    piece.m_pendingLayers = {};
    return true;
}

// Returns false for the caller to pass on. The place is taken from the nesting as it stands at the
// error, which is why nesting is followed even while skipping.
bool DesignBuilder::ParseError(std::size_t position, LexFault what)
{
    if (m_piece) {
        m_syntaxError = "in a piece"; // the reading in one piece words it
        return false;
    }
    const SyntaxPlace place{m_topDone, Nested(), InArray(), KeyPending()};
    m_syntaxError = SyntaxMessage(m_text, m_fileName, position, what, place);
    return false;
}

bool DesignBuilder::Finish(bool parsed, Design& design, std::string& error)
{
    // The order is the rank of the faults: broken syntax, then format, then version, then content.
    // A file with a foreign version and an unknown key is reported for its version alone,
    // whichever comes first. design is touched only on success, and m_design is moved out, so the
    // builder is then used up.
    const std::string* fault = !parsed                   ? &m_syntaxError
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

// ---- faults

std::string DesignBuilder::Place(PathEnd end, std::string_view suffix) const
{
    // Walks the frames from the outside in. Keys "components", "pads" and "padStyle" with list
    // counts of 4 and 2 give "components[3].pads[1].padStyle". PathEnd::Container leaves out the
    // innermost frame and with it the last key; it needs a stack that is not empty.
    std::string path;
    const std::size_t n = m_stack.size() - (end == PathEnd::Container ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Frame& f = m_stack[i];
        if (f.kind != FrameKind::Object) {
            path += '[';
            // BeginValue has already counted the element at hand, so its index is one less. A list
            // still empty shows 0.
            path += std::to_string(f.count == 0 ? 0 : f.count - 1);
            path += ']';
        } else if (f.key >= 0) {
            if (!path.empty()) {
                path += '.';
            }
            path += KeysOf(f.object)[f.key].name;
        }
    }
    if (!suffix.empty()) {
        path += (path.empty() ? "" : ".");
        path += suffix;
    }
    return path;
}

std::string DesignBuilder::Message(const std::string& path, std::string_view fault) const
{
    // Gives "file: path: fault", or "file: fault" when the path is empty.
    std::string message(m_fileName);
    message += ": ";
    if (!path.empty()) {
        message += path + ": ";
    }
    message += fault;
    return message;
}

void DesignBuilder::Fail(const std::string& path, std::string_view fault)
{
    // The first fault stays, since later ones may only follow from it. Skipping then keeps further
    // values out of the design.
    if (m_error.empty()) {
        m_error = Message(path, fault);
    }
    m_skipping = true;
}

std::string DesignBuilder::RefPath(const PendingRef& ref, bool isPad)
{
    // Built from stored indices, as the stack has moved on when a pending reference is judged.
    // kNoComponent marks an item outside the components.
    if (ref.component == kNoComponent) {
        return "items[" + std::to_string(ref.index) + "].layer";
    }
    return "components[" + std::to_string(ref.component) + "]." + (isPad ? "pads[" : "items[") +
           std::to_string(ref.index) + (isPad ? "].padStyle" : "].layer");
}

// ---- nesting, also followed while skipping

// Every value, scalar or container, begins here.
void DesignBuilder::BeginValue()
{
    // Inside a skipped container only the pending key matters. Elsewhere the count rises before
    // the value is looked at, so 1 stands for the first element; OnScalar and Place rely on that.
    // The top-level value finds both stacks empty and changes nothing.
    if (!m_skipStack.empty()) {
        m_skipStack.back() &= static_cast<std::uint8_t>(~kSkipKeyPending);
    } else if (!m_stack.empty()) {
        Frame& f = m_stack.back();
        f.keyPending = false;
        ++f.count;
    }
}

bool DesignBuilder::InArray() const
{
    // The skip stack is asked first, because skipped containers lie inside the innermost frame.
    if (!m_skipStack.empty()) {
        return (m_skipStack.back() & kSkipArray) != 0;
    }
    return !m_stack.empty() && m_stack.back().kind != FrameKind::Object;
}

bool DesignBuilder::KeyPending() const
{
    // BeginValue clears the mark as soon as the key's value begins.
    if (!m_skipStack.empty()) {
        return (m_skipStack.back() & kSkipKeyPending) != 0;
    }
    return !m_stack.empty() && m_stack.back().keyPending;
}

// ---- events

void DesignBuilder::OnScalar(const Scalar& value)
{
    // Must come first: the count it raises tells x from y below and gives the index in messages.
    BeginValue();
    if (!Nested()) {
        m_topDone = true;
        Fail(PathEnd::Value, "expected an object at the top level, found " + value.Describe());
        return;
    }
    // Comes before the format check, so a "version" inside a skipped container is not taken for
    // the file's own.
    if (!m_skipStack.empty()) {
        return;
    }
    Frame& f = m_stack.back();
    if (f.kind == FrameKind::Object && f.key >= 0) {
        const Field field = KeysOf(f.object)[f.key].field;
        // Handled before m_skipping is looked at, so that a foreign version is still found after a
        // fault in the content.
        if (field == Field::Format || field == Field::Version) {
            OnFormatOrVersion(field, value);
            return;
        }
    }
    if (m_skipping) {
        return;
    }
    std::string fault;
    if (f.kind == FrameKind::Point) {
        std::int32_t v = 0;
        if (!ToInt32(value, v, fault)) {
            Fail(PathEnd::Value, fault);
        } else if (f.count == 1) {
            // Written straight into the record. A third value is a fault at once, while too few
            // show only in OnEndArray.
            f.point->x = v;
        } else if (f.count == 2) {
            f.point->y = v;
        } else {
            Fail(PathEnd::Container, "expected a point [x, y], found more than two values");
        }
        return;
    }
    if (f.kind == FrameKind::List) {
        Fail(PathEnd::Value, "expected an object, found " + value.Describe());
        return;
    }
    // f.key is valid here: OnOtherKey sets it to -1 only with m_skipping set, and that case has
    // returned above.
    const Field field = KeysOf(f.object)[f.key].field;
    if (field == Field::Int) {
        std::int32_t v = 0;
        if (ToInt32(value, v, fault)) {
            *f.number = v;
        } else {
            Fail(PathEnd::Value, fault);
        }
    } else if (field == Field::Text && value.kind == Scalar::Kind::String) {
        f.text->assign(value.text);
    } else {
        // Also catches a scalar where the key wants a point or a list.
        Fail(PathEnd::Value, std::string(Expected(field)) + ", found " + value.Describe());
    }
}

void DesignBuilder::OnFormatOrVersion(Field field, const Scalar& value)
{
    if (field == Field::Format) {
        if (value.kind != Scalar::Kind::String || value.text != kFormatName) {
            FormatOrVersionFault(field, "expected \"tavrel-design\", found " + value.Describe());
        }
        m_formatSeen = true;
        return;
    }
    m_versionSeen = true;
    // A number too long for 64 bits still counts as an integer, so it is reported as an
    // unsupported version and not as a wrong type. What passes is an unsigned value equal to
    // kFormatVersion; -1 arriving as Signed is an unsupported version too.
    const bool integer = value.kind == Scalar::Kind::Signed || value.kind == Scalar::Kind::Unsigned ||
                         (value.kind == Scalar::Kind::Float && IsIntegerText(value.text));
    if (!integer) {
        FormatOrVersionFault(field, "expected an integer, found " + value.Describe());
    } else if (value.kind != Scalar::Kind::Unsigned ||
               value.unsignedValue != static_cast<std::uint64_t>(kFormatVersion)) {
        FormatOrVersionFault(field, "version " + value.Describe() + " is not supported (this program reads version 1)");
    }
}

// A file with a foreign format or version is judged by that alone.
void DesignBuilder::FormatOrVersionFault(Field field, std::string_view fault)
{
    // Marks the key as seen here as well, because an array or object given for it arrives from
    // OnStart without passing OnFormatOrVersion.
    if (field == Field::Format) {
        m_formatSeen = true;
        m_formatError = Message("format", fault);
    } else {
        m_versionSeen = true;
        m_versionError = Message("version", fault);
    }
    m_skipping = true;
}

// An opened container leaves its mark either as a frame on m_stack or through Skip, so that its
// end event finds the matching entry to remove.
void DesignBuilder::OnStart(bool isArray)
{
    BeginValue();
    if (!Nested()) {
        if (isArray) {
            Fail(PathEnd::Value, "expected an object at the top level, found an array");
            Skip(isArray);
        } else {
            Frame top;
            top.record = &m_design;
            m_stack.push_back(top);
        }
        return;
    }
    // After a fault new containers are skipped whole, while the frames already open stay until
    // their own ends.
    if (m_skipping) {
        Skip(isArray);
        return;
    }
    // Refers into m_stack and may dangle once a frame is pushed, so the code returns right after a
    // push and copies what it needs beforehand.
    const Frame& f = m_stack.back();
    const std::string_view found = isArray ? "an array" : "an object";
    if (f.kind == FrameKind::Point) {
        Fail(PathEnd::Value, "expected an integer, found " + std::string(found));
    } else if (f.kind == FrameKind::List) {
        if (!isArray) {
            PushElement(f);
            return;
        }
        Fail(PathEnd::Value, "expected an object, found an array");
    } else {
        const KeyDef& key = KeysOf(f.object)[f.key];
        if (isArray && key.field == Field::List) {
            Frame list;
            list.kind = FrameKind::List;
            list.object = key.element;
            // The list carries its owner's record. EndElement compares it with &m_design to tell a
            // free item from one in a component.
            list.record = f.record;
            list.list = &key;
            m_stack.push_back(list);
            return;
        }
        if (isArray && key.field == Field::Point) {
            Frame point;
            point.kind = FrameKind::Point;
            // The two numbers go directly into the point found for this key in the owner's record.
            point.point = PointField(key, f.record);
            m_stack.push_back(point);
            return;
        }
        if (key.field == Field::Format || key.field == Field::Version) {
            FormatOrVersionFault(key.field, std::string(Expected(key.field)) + ", found " + std::string(found));
        } else {
            Fail(PathEnd::Value, std::string(Expected(key.field)) + ", found " + std::string(found));
        }
    }
    Skip(isArray);
}

// A key that is not taken: unknown, given twice, or met after a fault.
void DesignBuilder::OnOtherKey(Frame& f, std::string_view name, int index)
{
    // Without a key the frame adds nothing to a path, so the fault names the object and the
    // message itself quotes the key.
    f.key = -1;
    if (m_skipping) {
        // Only the top level's format and version still count.
        const Field field = index >= 0 ? KeysOf(f.object)[index].field : Field::List;
        if (field == Field::Format || field == Field::Version) {
            f.key = static_cast<std::int8_t>(index);
        }
        return;
    }
    // Setting off skipping here is what guarantees OnScalar and OnStart a valid key whenever they
    // go on to use one.
    Fail(PathEnd::Container, (index < 0 ? "unknown key " : "duplicate key ") + QuotedForMessage(name));
}

void DesignBuilder::OnEndObject()
{
    if (!m_skipStack.empty()) {
        m_skipStack.pop_back();
        m_topDone = !Nested();
        return;
    }
    const Frame& f = m_stack.back();
    // EndTop runs even after a fault, because a missing format or version outranks it. Other
    // objects are left alone then, as their records may be half filled.
    if (f.object == Object::Top) {
        EndTop();
    } else if (!m_skipping) {
        EndElement(f);
    }
    // Popped last: the checks above refer to this frame and build their paths from the stack.
    m_stack.pop_back();
    m_topDone = !Nested();
}

void DesignBuilder::OnEndArray()
{
    if (!m_skipStack.empty()) {
        m_skipStack.pop_back();
        m_topDone = !Nested();
        return;
    }
    const Frame& f = m_stack.back();
    if (!m_skipping) {
        // More than two values have already failed in OnScalar, so only too few remain to be
        // caught.
        if (f.kind == FrameKind::Point && f.count < 2) {
            Fail(PathEnd::Container, f.count == 0 ? "expected a point [x, y], found an empty array"
                                                  : "expected a point [x, y], found only one value");
        } else if (f.kind == FrameKind::List && f.object == Object::Layer) {
            // From here on a reference can be judged the moment its item ends; those that came
            // earlier are judged now.
            m_layersDone = true;
            ResolveLayers();
        } else if (f.kind == FrameKind::List && f.object == Object::PadStyle) {
            m_padStylesDone = true;
            ResolvePadStyles();
        }
    }
    // m_topDone needs no update: an array with a frame lies inside the top object, and an array at
    // the top level goes to the skip stack.
    m_stack.pop_back();
}

// ---- the ends of objects

// Required keys missing from the object on top of the stack.
bool DesignBuilder::RequireKeys(const Frame& f)
{
    const ObjectKeys& keys = KeysOf(f.object);
    // Both are bit masks by key index. With required 1011 and seen 0011 in binary, bit 3 is
    // missing and the loop below names keys[3]. Only the first missing key is reported, in table
    // order.
    if ((f.seen & keys.required) == keys.required) {
        return true;
    }
    for (int i = 0; i < keys.Size(); ++i) {
        if (keys[i].required && (f.seen & (1u << i)) == 0) {
            Fail(PathEnd::Container, "missing " + QuotedForMessage(keys[i].name));
            return false;
        }
    }
    return true;
}

void DesignBuilder::EndTop()
{
    // The error is tested as well, so a fault found in the value is not replaced by "missing".
    if (!m_formatSeen && m_formatError.empty()) {
        m_formatError = Message("", "missing \"format\"");
    }
    if (!m_versionSeen && m_versionError.empty()) {
        m_versionError = Message("", "missing \"version\"");
    }
    if (m_skipping) {
        return;
    }
    // No more definitions can come. A file without a layers or pad styles list has its waiting
    // references judged here, against ids that were never filled in.
    m_layersDone = true;
    m_padStylesDone = true;
    ResolveLayers();
    ResolvePadStyles();
}

// Runs when an object closes, since its keys may come in any order and an id or layer is certain
// only now. The record in question is the last one of its vector.
void DesignBuilder::EndElement(const Frame& f)
{
    if (!RequireKeys(f)) {
        return;
    }
    switch (f.object) {
    case Object::Layer:
        // Insert tells whether the id is new. The path drops the closing object's own last key, so
        // "id" is added by hand.
        if (!m_layerIds.Insert(m_design.layers.back().id)) {
            Fail(Place(PathEnd::Container, "id"), "duplicate layer id " + std::to_string(m_design.layers.back().id));
        }
        break;
    case Object::PadStyle:
        if (!m_padStyleIds.Insert(m_design.padStyles.back().id)) {
            Fail(Place(PathEnd::Container, "id"),
                 "duplicate pad style id " + std::to_string(m_design.padStyles.back().id));
        }
        break;
    case Object::Item: {
        // A free item's list is the top level's.
        const bool free = m_stack[m_stack.size() - 2].record == &m_design;
        const DesignItem& i = free ? m_design.items.back() : m_design.components.back().items.back();
        // Whether a layer is needed depends on the item, so the table of required keys cannot
        // settle it: free items and lines must name one, other items in a component may go without
        // and then leave no reference to check.
        if ((f.seen & (1u << kItemLayerKey)) == 0) {
            if (free) {
                Fail(PathEnd::Container, "missing \"layer\" (an item outside the components names its layer)");
            } else if (i.kind == kItemLine) {
                Fail(PathEnd::Container, "missing \"layer\" (a line names its layer)");
            }
            break;
        }
        const PendingRef ref{i.layer, free ? kNoComponent : LastIndex(m_design.components),
                             free ? LastIndex(m_design.items) : LastIndex(m_design.components.back().items)};
        // Before the layers list has ended an unknown id proves nothing, so the reference waits
        // with the indices needed for its message.
        if (!m_layersDone) {
            m_pendingLayers.push_back(ref);
        } else if (!m_layerIds.Contains(ref.id)) {
            Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
        }
        break;
    }
    case Object::Pad: {
        if (m_piece) {
            break; // every pad names its style: TakePiece finds them in the pads
        }
        const DesignPad& p = m_design.components.back().pads.back();
        const PendingRef ref{p.padStyle, LastIndex(m_design.components), LastIndex(m_design.components.back().pads)};
        // Same choice as for layers, against the pad styles.
        if (!m_padStylesDone) {
            m_pendingPadStyles.push_back(ref);
        } else if (!m_padStyleIds.Contains(ref.id)) {
            Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
        }
        break;
    }
    default: break;
    }
}

void DesignBuilder::ResolveLayers()
{
    // Stops at the first unknown id, as Fail would drop further messages anyway.
    for (const PendingRef& ref : m_pendingLayers) {
        if (!m_layerIds.Contains(ref.id)) {
            Fail(RefPath(ref, false), "layer " + std::to_string(ref.id) + " names no layer");
            break;
        }
    }
    m_pendingLayers.clear();
    // Gives the memory back, since a design whose items come before its layers can gather many
    // references. A second call from EndTop finds the list empty and does nothing.
    m_pendingLayers.shrink_to_fit();
}

void DesignBuilder::ResolvePadStyles()
{
    // Runs in reading order, so the earliest waiting pad with an unknown style is the one named.
    for (const PendingRef& ref : m_pendingPadStyles) {
        if (!m_padStyleIds.Contains(ref.id)) {
            Fail(RefPath(ref, true), "pad style " + std::to_string(ref.id) + " is not defined");
            break;
        }
    }
    m_pendingPadStyles.clear();
    m_pendingPadStyles.shrink_to_fit();
}

} // namespace tavrel::json
