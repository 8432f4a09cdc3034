// WriteJsonDesign: walks the keys of the schema, object by object, so that what
// is written is what the reader takes back.

#include "base/text_helpers.h"
#include "design/json/json_reader.h"
#include "design/json/json_schema.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace tavrel {
namespace {

using json::Field;
using json::KeyDef;
using json::KeysOf;
using json::Object;
using json::WriteWhen;

void AppendString(std::string& out, std::string_view text)
{
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Unsigned, because where char is signed a byte of 0x80 or more would be negative and pass
        // the test for control characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 0xF];
            ++i;
        } else if (const std::size_t n = Utf8SequenceLength(text, i); n != 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
        }
    }
    out += '"';
}

// One line per element of the top level's lists, the rest of an object on its line.
class DesignWriter {
public:
    // Collects the layer ids up front, since Written needs them while the items are being written.
    explicit DesignWriter(const Design& design)
    {
        for (const DesignLayer& layer : design.layers) {
            m_layerIds.insert(layer.id);
        }
    }

    std::string Write(const Design& design)
    {
        WriteObject(Object::Top, &design, false);
        // Moves the text out, so a writer serves for one call.
        return std::move(m_out);
    }

private:
    // The record pointer is untyped: it must point to the kind of record that the keys of this
    // object expect. freeItem goes unchanged to Written for each key; it is true for elements of
    // the top level's lists and false for those of nested lists.
    void WriteObject(Object object, const void* record, bool freeItem)
    {
        const bool top = object == Object::Top;
        m_out += top ? "{\n  " : "{";
        bool first = true;
        for (const KeyDef& key : KeysOf(object).keys) {
            if (!Written(key, record, freeItem)) {
                continue;
            }
            if (key.field == Field::List && top) {
                // The comma does not depend on first, so the schema must have a key that is
                // written ahead of the top level's first list.
                m_out += ",\n  \"";
                m_out += key.name;
                m_out += "\": [";
                const std::size_t count = key.count(record);
                for (std::size_t i = 0; i < count; ++i) {
                    m_out += i == 0 ? "\n    " : ",\n    ";
                    WriteObject(key.element, key.elementIn(record, i), true);
                }
                // An empty list closes on the line it opened on, as [].
                m_out += count == 0 ? "]" : "\n  ]";
                first = false;
                continue;
            }
            if (!first) {
                m_out += ", ";
            }
            first = false;
            m_out += '"';
            m_out += key.name;
            m_out += "\": ";
            WriteValue(key, record);
        }
        m_out += top ? "\n}\n" : "}";
    }

    void WriteValue(const KeyDef& key, const void* record)
    {
        switch (key.field) {
        case Field::Format: AppendString(m_out, json::kFormatName); break;
        case Field::Version: m_out += std::to_string(json::kFormatVersion); break;
        case Field::Int: m_out += std::to_string(json::IntValue(key, record)); break;
        case Field::Text: AppendString(m_out, json::TextValue(key, record)); break;
        case Field::Point: {
            const DbPoint p = json::PointValue(key, record);
            m_out += '[';
            m_out += std::to_string(p.x);
            m_out += ", ";
            m_out += std::to_string(p.y);
            m_out += ']';
            break;
        }
        // A nested list stays on its object's line and recurses through WriteObject.
        case Field::List: {
            m_out += '[';
            const std::size_t count = key.count(record);
            for (std::size_t i = 0; i < count; ++i) {
                if (i != 0) {
                    m_out += ", ";
                }
                WriteObject(key.element, key.elementIn(record, i), false);
            }
            m_out += ']';
            break;
        }
        }
    }

    // The keys that an item may leave out are left out where the reader would
    // read back the same without them (see WriteWhen).
    bool Written(const KeyDef& key, const void* record, bool freeItem) const
    {
        // Must come before the cast: records other than items, such as the Design itself, pass
        // through here too.
        if (key.write == WriteWhen::Always) {
            return true;
        }
        const auto& item = *static_cast<const DesignItem*>(record); // only items have such keys
        const std::int32_t value = json::IntValue(key, record);
        switch (key.write) {
        case WriteWhen::LineArcOrNonZero: return item.kind == kItemLine || item.kind == kItemArc || value != 0;
        case WriteWhen::RectOrNonZero: return item.kind == kItemRect || value != 0;
        case WriteWhen::NamedLayer:
            // With layers 1 and 2 in the design, a nested rectangle on layer 2 keeps the key,
            // while one on layer 7 or 0 loses it.
            return freeItem || item.kind == kItemLine || (value != 0 && m_layerIds.count(value) != 0);
        case WriteWhen::Always: break;
        }
        return true;
    }

    std::unordered_set<std::int32_t> m_layerIds;
    std::string m_out;
};

} // namespace

// Both uses must get the same design, as the ids collected from it decide which layer keys are
// written.
std::string WriteJsonDesign(const Design& design) { return DesignWriter(design).Write(design); }

} // namespace tavrel
