#pragma once
// The fifteen operations of the design library, as the library side provides
// them. Records go by reference and are both input and output: a get-next call
// receives the record exactly as the previous call of its walk left it.
// Texts are NUL-terminated 8-bit texts, in the encoding the library names
// (TextEncoding).

#include "dbx/records.h"
#include "dbx/status.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavrel {

class DbxWalkViews;

class DbxService {
public:
    virtual ~DbxService() = default;

    virtual DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType, DbxContext& ctx) = 0;
    virtual DbxStatus TCloseDesign(DbxContext& ctx, const char* text) = 0;
    virtual DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) = 0;
    virtual DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& component) = 0;
    virtual DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& component) = 0;
    virtual DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer) = 0;
    virtual DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item) = 0;
    virtual DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item) = 0;
    virtual DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item) = 0;
    virtual DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item) = 0;
    virtual DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer) = 0;
    virtual DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad) = 0;
    virtual DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) = 0;
    virtual DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style) = 0;
    virtual DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                          PadShapeRecord& shape) = 0;

    // Not one of the fifteen: why the last failed open failed, in words that name
    // the file, the place and the fault. Empty when there is nothing to add.
    virtual std::string LastFailureDetail() const { return {}; }

    // Not one of the fifteen: a library that can serve several walkers over its
    // open design at once offers them here. Null (the default) offers nothing,
    // and the caller keeps to one call at a time on one thread, as a binding to
    // the editor's library must.
    virtual DbxWalkViews* WalkViews() { return nullptr; }

    // Not one of the fifteen: the encoding of the texts in the records it fills.
    virtual RecordEncoding TextEncoding() const { return RecordEncoding::Utf8; }
};

// Independent walkers over one open design, for threads of their own. A view
// answers the operations like the library it comes from, with its own walk
// cursors, lookups and status, but its component walk serves only the
// components [first, last) of the library's walk order. Views read the design
// and never change it: any number of them may run at the same time, each on
// one thread, while the library itself is left alone (closing the design
// through the library does not reach them). A view is open from its making
// until its own TCloseDesign; its TOpenDesign opens nothing. A view must not
// outlive its library.
class DbxWalkViews {
public:
    virtual ~DbxWalkViews() = default;

    // How many components the library's component walk serves; 0 when ctx is
    // not the open design's context.
    virtual std::size_t ComponentCount(const DbxContext& ctx) = 0;

    // A view of the design that ctx opened, its component walk cut to
    // [first, last) (last is held to the component count). Null when ctx is not
    // the open design's context. Its operations take a copy of ctx.
    virtual std::unique_ptr<DbxService> OpenView(const DbxContext& ctx, std::size_t first, std::size_t last) = 0;
};

// How a library reads a text argument: a null pointer reads as empty.
inline std::string_view TextArgumentView(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// How a library reads a designator argument: the field up to its first NUL,
// never more than the field.
inline std::string_view RefDesArgumentView(const char* text)
{
    if (text == nullptr) {
        return {};
    }
    const char* end = std::find(text, text + kRecordTextSize, '\0');
    return std::string_view(text, static_cast<std::size_t>(end - text));
}

} // namespace tavrel
