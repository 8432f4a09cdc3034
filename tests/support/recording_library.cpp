/*
 * Every operation of the wrapper goes through Record, which counts the call, throws or picks a
 * scripted status if one matches, and otherwise forwards to the wrapped library. The operations
 * differ only in the two callables they hand over: one that formats the arguments for the log and
 * one that makes the real call. Log entries are added once the status is known, so a call that
 * ends in an exception is counted but not logged. The counts run from construction and are not
 * reset when the log is cleared, which matters when choosing a callIndex.
 */
#include "support/recording_library.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

namespace tavrel::test {
namespace {

// In double quotes, with quotes and backslashes escaped and control bytes as \xHH,
// so that a log line shows exactly which bytes the library was handed.
std::string Quoted(std::string_view text)
{
    // A tab becomes \x09, while the four typed characters \x09 become \\x09, so the two stay
    // distinct in the log.
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass the u < 0x20 test;
        // as unsigned it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // The escape takes four characters and a terminator, so eight bytes are enough.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Number(std::int32_t value) { return std::to_string(value); }

// Argument text for operations that take only the context and a record; they log as
// "TGetDesignInfo()".
std::string None() { return {}; }

} // namespace

std::string_view DbxOpName(DbxOp op)
{
    // Indexed by the enum's value, so the order must be that of DbxOp. A new operation needs its
    // name here and a higher kDbxOpCount; with too few names the array would still compile and end
    // in empty ones.
    static constexpr std::array<std::string_view, kDbxOpCount> kNames{
        "TOpenDesign",     "TCloseDesign",       "TGetDesignInfo",    "TGetFirstComponent", "TGetNextComponent",
        "TGetLayerByName", "TGetFirstLayerItem", "TGetNextLayerItem", "TGetFirstCompItem",  "TGetNextCompItem",
        "TGetLayerById",   "TGetFirstCompPad",   "TGetNextCompPad",   "TGetPadStyle",       "TGetPadShapeByLayer",
    };
    // A negative value turns into a very large index, so the one comparison below catches both
    // ends and answers "T?".
    const auto index = static_cast<std::size_t>(op);
    return index < kNames.size() ? kNames[index] : std::string_view("T?");
}

std::string DbxCall::Text() const
{
    std::string text(DbxOpName(op));
    text += '(';
    text += arguments;
    text += ')';
    return text;
}

// Both callables may capture by reference, since they run before Record returns, if at all. The
// template is defined in this source file because its only callers are the operations below.
template <class Arguments, class Forward>
DbxStatus RecordingLibrary::Record(DbxOp op, Arguments arguments, Forward forward)
{
    // Counted before anything else, so the first call has index 1, and scripted and throwing calls
    // use up an index too.
    const int call = ++m_calls[static_cast<std::size_t>(op)];
    if (m_throwOp == op && (m_throwCall == 0 || m_throwCall == call)) {
        throw std::bad_alloc(); // what a library out of memory does
    }
    std::optional<DbxStatus> scripted;
    // Newest script first. After ScriptStatus(op, A) and ScriptStatus(op, B, 2), call 1 answers A
    // and call 2 answers B; scripted the other way round, A covers both. Scripts are not used up
    // by matching.
    for (auto it = m_scripts.rbegin(); it != m_scripts.rend() && !scripted; ++it) {
        if (it->op == op && (it->callIndex == 0 || it->callIndex == call)) {
            scripted = it->status;
        }
    }
    const DbxStatus status = scripted ? *scripted : forward();
    // arguments() runs after the forwarded call, so the caller's texts must still be readable
    // then.
    m_log.push_back(DbxCall{op, arguments(), status});
    return status;
}

// There is one slot for throwing: a second ScriptThrow replaces the first, even for another
// operation. A throw takes precedence over any status scripted for the same call.
void RecordingLibrary::ScriptThrow(DbxOp op, int callIndex)
{
    m_throwOp = op;
    m_throwCall = callIndex;
}

void RecordingLibrary::ScriptStatus(DbxOp op, DbxStatus status, int callIndex)
{
    m_scripts.push_back(Script{op, status, callIndex});
}

// Statuses are left out of these texts; a test that needs them reads CallLog.
std::vector<std::string> RecordingLibrary::CallLogText() const
{
    std::vector<std::string> texts;
    texts.reserve(m_log.size());
    for (const DbxCall& call : m_log) {
        texts.push_back(call.Text());
    }
    return texts;
}

DbxStatus RecordingLibrary::TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType,
                                        DbxContext& ctx)
{
    return Record(
        DbxOp::TOpenDesign,
        [&] { return Number(mode) + ", " + Number(version) + ", " + Quoted(TextArgumentView(designType)); },
        [&] { return m_inner.TOpenDesign(mode, version, designType, ctx); });
}

DbxStatus RecordingLibrary::TCloseDesign(DbxContext& ctx, const char* text)
{
    return Record(
        DbxOp::TCloseDesign, [&] { return Quoted(TextArgumentView(text)); },
        [&] { return m_inner.TCloseDesign(ctx, text); });
}

DbxStatus RecordingLibrary::TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
{
    return Record(DbxOp::TGetDesignInfo, None, [&] { return m_inner.TGetDesignInfo(ctx, info); });
}

DbxStatus RecordingLibrary::TGetFirstComponent(DbxContext& ctx, ComponentRecord& component)
{
    return Record(DbxOp::TGetFirstComponent, None, [&] { return m_inner.TGetFirstComponent(ctx, component); });
}

DbxStatus RecordingLibrary::TGetNextComponent(DbxContext& ctx, ComponentRecord& component)
{
    return Record(DbxOp::TGetNextComponent, None, [&] { return m_inner.TGetNextComponent(ctx, component); });
}

DbxStatus RecordingLibrary::TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
{
    return Record(
        DbxOp::TGetLayerByName, [&] { return Quoted(TextArgumentView(name)); },
        [&] { return m_inner.TGetLayerByName(ctx, name, layer); });
}

DbxStatus RecordingLibrary::TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
{
    return Record(
        DbxOp::TGetFirstLayerItem, [&] { return Number(layerId); },
        [&] { return m_inner.TGetFirstLayerItem(ctx, layerId, item); });
}

// The log does not say which layer is being walked; that shows only in the TGetFirstLayerItem
// entry before it.
DbxStatus RecordingLibrary::TGetNextLayerItem(DbxContext& ctx, ItemRecord& item)
{
    return Record(DbxOp::TGetNextLayerItem, None, [&] { return m_inner.TGetNextLayerItem(ctx, item); });
}

DbxStatus RecordingLibrary::TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
{
    return Record(
        DbxOp::TGetFirstCompItem, [&] { return Quoted(RefDesArgumentView(refDes)); },
        [&] { return m_inner.TGetFirstCompItem(ctx, refDes, item); });
}

DbxStatus RecordingLibrary::TGetNextCompItem(DbxContext& ctx, ItemRecord& item)
{
    return Record(DbxOp::TGetNextCompItem, None, [&] { return m_inner.TGetNextCompItem(ctx, item); });
}

DbxStatus RecordingLibrary::TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
{
    return Record(
        DbxOp::TGetLayerById, [&] { return Number(layerId); },
        [&] { return m_inner.TGetLayerById(ctx, layerId, layer); });
}

DbxStatus RecordingLibrary::TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
{
    return Record(
        DbxOp::TGetFirstCompPad, [&] { return Quoted(RefDesArgumentView(refDes)); },
        [&] { return m_inner.TGetFirstCompPad(ctx, refDes, pad); });
}

DbxStatus RecordingLibrary::TGetNextCompPad(DbxContext& ctx, PadRecord& pad)
{
    return Record(DbxOp::TGetNextCompPad, None, [&] { return m_inner.TGetNextCompPad(ctx, pad); });
}

DbxStatus RecordingLibrary::TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
{
    return Record(
        DbxOp::TGetPadStyle, [&] { return Number(padStyleId); },
        [&] { return m_inner.TGetPadStyle(ctx, padStyleId, style); });
}

// Style 3 on layer 1 is logged as "TGetPadShapeByLayer(3, 1)".
DbxStatus RecordingLibrary::TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                                PadShapeRecord& shape)
{
    return Record(
        DbxOp::TGetPadShapeByLayer, [&] { return Number(padStyleId) + ", " + Number(layer); },
        [&] { return m_inner.TGetPadShapeByLayer(ctx, padStyleId, layer, shape); });
}

} // namespace tavrel::test
