#pragma once
// Windows only: the editor's design library, dbx32.dll, behind DbxService.
// The fifteen operations are called with the standard 32-bit Windows calling
// convention; every argument is a 32-bit value, records go by address and
// texts as NUL-terminated 8-bit texts. The library is released with the object.

#include "dbx/dbx_service.h"

#include <memory>
#include <string>

namespace tavrel {

// The name by which the program finds the editor's library: the standard DLL
// search order, the program's own folder first.
inline constexpr const char* kDbxLibraryName = "dbx32.dll";

class Dbx32Library final : public DbxService {
public:
    // Loads `library` (a name or a path, UTF-8) and
    // finds all fifteen operations, each by its plain name and else by its
    // decorated name (_TOpenDesign@16). Null, with `error` naming the library
    // and what is missing, when it cannot be loaded or lacks an operation;
    // `absent`, when given, tells whether no such library was found at all
    // (rather than one that is broken).
    static std::unique_ptr<Dbx32Library> Load(const std::string& library, std::string& error, bool* absent = nullptr);
    ~Dbx32Library() override;

    Dbx32Library(const Dbx32Library&) = delete;
    Dbx32Library& operator=(const Dbx32Library&) = delete;

    DbxStatus TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType, DbxContext& ctx) override;
    DbxStatus TCloseDesign(DbxContext& ctx, const char* text) override;
    DbxStatus TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info) override;
    DbxStatus TGetFirstComponent(DbxContext& ctx, ComponentRecord& component) override;
    DbxStatus TGetNextComponent(DbxContext& ctx, ComponentRecord& component) override;
    DbxStatus TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer) override;
    DbxStatus TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item) override;
    DbxStatus TGetNextLayerItem(DbxContext& ctx, ItemRecord& item) override;
    DbxStatus TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item) override;
    DbxStatus TGetNextCompItem(DbxContext& ctx, ItemRecord& item) override;
    DbxStatus TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer) override;
    DbxStatus TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad) override;
    DbxStatus TGetNextCompPad(DbxContext& ctx, PadRecord& pad) override;
    DbxStatus TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style) override;
    DbxStatus TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                  PadShapeRecord& shape) override;
    RecordEncoding TextEncoding() const override { return RecordEncoding::SystemCodePage; }

    struct Entries;

private:
    Dbx32Library(void* module, std::unique_ptr<Entries> entries);

    void* m_module;
    std::unique_ptr<Entries> m_entries;
};

} // namespace tavrel
