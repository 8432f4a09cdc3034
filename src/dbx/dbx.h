/*
 * Passes each design-library operation on to a DbxService and remembers the status that came back.
 * The caller's context and records go straight through, so the only state kept here is that last
 * status, which the next operation overwrites. RefDesArgument goes with the two calls that take a
 * reference designator, turning a record's fixed-size field into the NUL-terminated text they are
 * given.
 */
#pragma once
// The binding that the rest of the system calls: the fifteen operations with the
// arguments of the library, each storing its status as the last status.

#include "dbx/dbx_service.h"

#include <array>
#include <string>

namespace tavrel {

// Holds the service by reference and does not own it, so the service must outlive this object.
class Dbx {
public:
    explicit Dbx(DbxService& service) : m_service(service) {}

    DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType, DbxContext& ctx)
    {
        return Store(m_service.TOpenDesign(mode, version, designType, ctx));
    }
    DbxStatus TCloseDesign(DbxContext& ctx, const char* text) { return Store(m_service.TCloseDesign(ctx, text)); }
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
    {
        return Store(m_service.TGetDesignInfo(ctx, info));
    }
    DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& component)
    {
        return Store(m_service.TGetFirstComponent(ctx, component));
    }
    // No walk position is kept here: whatever tells the service where the walk stands must come
    // from `ctx` or the service itself.
    DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& component)
    {
        return Store(m_service.TGetNextComponent(ctx, component));
    }
    DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
    {
        return Store(m_service.TGetLayerByName(ctx, name, layer));
    }
    DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
    {
        return Store(m_service.TGetFirstLayerItem(ctx, layerId, item));
    }
    DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item)
    {
        return Store(m_service.TGetNextLayerItem(ctx, item));
    }
    // `refDes` is a C string; a designator taken from a record goes through RefDesArgument first,
    // since the field may have no NUL.
    DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
    {
        return Store(m_service.TGetFirstCompItem(ctx, refDes, item));
    }
    DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item)
    {
        return Store(m_service.TGetNextCompItem(ctx, item));
    }
    DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
    {
        return Store(m_service.TGetLayerById(ctx, layerId, layer));
    }
    DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
    {
        return Store(m_service.TGetFirstCompPad(ctx, refDes, pad));
    }
    DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) { return Store(m_service.TGetNextCompPad(ctx, pad)); }
    DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
    {
        return Store(m_service.TGetPadStyle(ctx, padStyleId, style));
    }
    DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer, PadShapeRecord& shape)
    {
        return Store(m_service.TGetPadShapeByLayer(ctx, padStyleId, layer, shape));
    }

    // The library's walk views, when it offers them (DbxService::WalkViews).
    DbxWalkViews* WalkViews() { return m_service.WalkViews(); }
    // Not an operation: it returns no status and leaves LastStatus as it was.
    RecordEncoding TextEncoding() const { return m_service.TextEncoding(); }

    // Ok until the first operation has run. Read it before making another call, successful or not,
    // as each one replaces it.
    DbxStatus LastStatus() const { return m_lastStatus; }
    // Asked of the service at the time of the call, not saved together with m_lastStatus.
    std::string LastFailureDetail() const { return m_service.LastFailureDetail(); }

private:
    DbxStatus Store(DbxStatus status)
    {
        m_lastStatus = status;
        return status;
    }

    DbxService& m_service;
    DbxStatus m_lastStatus = DbxStatus::Ok;
};

// A reference designator as the library receives it: the whole 100-byte field
// followed by a NUL, so the library sees the text up to the field's first NUL.
struct RefDesArgument {
    // Taking the array by reference fixes its size at compile time, so a plain pointer or a
    // shorter buffer does not compile and the loop cannot read past the field.
    explicit RefDesArgument(const char (&refDes)[kRecordTextSize])
    {
        for (std::size_t i = 0; i < kRecordTextSize; ++i) {
            m_text[i] = refDes[i];
        }
        // Ends a designator that fills all 100 bytes and so has no NUL of its own.
        m_text[kRecordTextSize] = '\0';
    }
    // The pointer is good only while this object lives; a temporary made within the call's
    // argument lasts until that call returns.
    const char* c_str() const { return m_text.data(); }

private:
    std::array<char, kRecordTextSize + 1> m_text{};
};

} // namespace tavrel
