/*
 * Forwards every call to the wrapped service and changes only text on the way. Component and layer
 * names passed as arguments go through Utf8 before the inner call; names and paths in the filled
 * records go through Converted after it. Statuses, ids and the context pass unchanged. The wrapper
 * keeps no state besides the reference to the inner service, so a component walk relies on the
 * caller's record, which has to be turned back before each next step.
 */
#pragma once
// A library whose records carry the system's 8-bit code page, as the editor's
// does: our library behind it, every record text it fills turned from UTF-8
// into the code page (one byte a character, '?' for what the code page lacks)
// and every text argument turned back. The test dbx32.dll serves through it.

#include "base/code_page.h"
#include "dbx/dbx_service.h"
#include "dbx/text.h"
#include "output/file_text.h"

#include <string>

namespace tavrel::test {

class CodePageLibrary final : public DbxService {
public:
    // The wrapped library (UTF-8 records) must outlive the wrapper.
    explicit CodePageLibrary(DbxService& inner) : m_inner(inner) {}

    DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType, DbxContext& ctx) override
    {
        return m_inner.TOpenDesign(mode, version, designType, ctx);
    }
    DbxStatus TCloseDesign(DbxContext& ctx, const char* text) override { return m_inner.TCloseDesign(ctx, text); }
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) override
    {
        // The inner call is an argument, so it has filled the record before Converted's body reads
        // the field through its reference.
        return Converted(m_inner.TGetDesignInfo(ctx, info), info.designPath);
    }
    DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& component) override
    {
        return Component(m_inner.TGetFirstComponent(ctx, component), component);
    }
    DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& component) override
    {
        // The walk hands the record back as the last call left it: ours again.
        Restore(component.refDes);
        Restore(component.compType);
        Restore(component.patternName);
        return Component(m_inner.TGetNextComponent(ctx, component), component);
    }
    DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer) override
    {
        // The temporary string lives until the end of the full expression, so the pointer stays
        // valid throughout the inner call.
        return Converted(m_inner.TGetLayerByName(ctx, Utf8(name).c_str(), layer), layer.layerName);
    }
    DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item) override
    {
        return m_inner.TGetFirstLayerItem(ctx, layerId, item);
    }
    DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item) override
    {
        return m_inner.TGetNextLayerItem(ctx, item);
    }
    DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item) override
    {
        return m_inner.TGetFirstCompItem(ctx, Utf8(refDes).c_str(), item);
    }
    DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item) override
    {
        return m_inner.TGetNextCompItem(ctx, item);
    }
    DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer) override
    {
        return Converted(m_inner.TGetLayerById(ctx, layerId, layer), layer.layerName);
    }
    DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad) override
    {
        return m_inner.TGetFirstCompPad(ctx, Utf8(refDes).c_str(), pad);
    }
    DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) override { return m_inner.TGetNextCompPad(ctx, pad); }
    DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style) override
    {
        return Converted(m_inner.TGetPadStyle(ctx, padStyleId, style), style.padStyleName);
    }
    DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                  PadShapeRecord& shape) override
    {
        return m_inner.TGetPadShapeByLayer(ctx, padStyleId, layer, shape);
    }
    // Passed on as it is: this is a returned string, not a record field, and gets no conversion.
    std::string LastFailureDetail() const override { return m_inner.LastFailureDetail(); }
    // Tells callers how to decode the record texts, which are no longer UTF-8 once Converted has
    // run.
    RecordEncoding TextEncoding() const override { return RecordEncoding::SystemCodePage; }

private:
    // Used for layer names as well as designators.
    static std::string Utf8(const char* text) { return Utf8FromCodePage(RefDesArgumentView(text)); }

    // Rewrites the field in place and hands the status through, so a call can be wrapped in one
    // return. The status is not looked at: the field is converted after a failed call too. The
    // array reference keeps the size N known, which a plain char pointer would lose. With code
    // page 1252, the two UTF-8 bytes C3 A9 become the single byte E9.
    template <std::size_t N>
    static DbxStatus Converted(DbxStatus status, char (&field)[N])
    {
        StoreField(field, ToFileText(TrimAtNul(field)));
        return status;
    }
    // These must be the same three fields that TGetNextComponent restores; one converted here but
    // not restored there would go back to the inner library in the code page.
    static DbxStatus Component(DbxStatus status, ComponentRecord& component)
    {
        Converted(status, component.refDes);
        Converted(status, component.compType);
        return Converted(status, component.patternName);
    }
    // The reverse of Converted: in code page 1252, E9 becomes C3 A9 again, so the text may take
    // more bytes than before.
    template <std::size_t N>
    static void Restore(char (&field)[N])
    {
        StoreField(field, Utf8FromCodePage(TrimAtNul(field)));
    }

    DbxService& m_inner;
};

} // namespace tavrel::test
