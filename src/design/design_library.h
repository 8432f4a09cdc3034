#pragma once
// Our own stand-in for the editor's design library: it serves a design file (or
// a design in memory) through the fifteen operations, with the library's walk
// semantics. Walk cursors live in the records' unused bytes, so a get-next call
// continues from whatever record it is handed.

#include "dbx/dbx_service.h"
#include "design/design.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// What the operations answer besides 0:
//   - any operation but TOpenDesign while no design is open: 32105 No Connection;
//     with a context that this library's current open did not set up: 32101;
//   - TOpenDesign: 32104 when already open; 32236 Name Too Long for a design file
//     whose name alone is more than the 100 bytes of DesignInfoRecord.designPath
//     (a longer path is served shorter, design/served_path.h), and for a design in
//     memory whose path is; 32239 Unable to open file when the file cannot be read
//     or is refused (LastFailureDetail says why);
//   - walks: 32168 after the last component, 32163 after the last item or pad (also
//     for a get-first with nothing to serve), 32145 GetFirst Not Called for a
//     record that no get-first call of that walk filled;
//   - lookups: 32215 unknown designator, 32216 unknown layer name, 32198 unknown
//     layer id (also for TGetFirstLayerItem), 32178 unknown pad style.
// A call that answers non-zero leaves its record as it was.
class DesignLibrary final : public DbxService {
public:
    // Serves the design file at designPath, read when the design is first opened.
    // That first open may change the working directory (design/served_path.h).
    // An empty path means that no design is open: the open succeeds and the
    // design information's path is empty.
    explicit DesignLibrary(std::string designPath);
    // Serves a design already in memory (tests, benchmarks); design.path is the
    // path the design information reports.
    explicit DesignLibrary(Design design);
    ~DesignLibrary() override;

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
    std::string LastFailureDetail() const override;
    // Offered: views for walkers on threads of their own (DbxWalkViews). The
    // lookup tables are built with the design, before any view exists.
    DbxWalkViews* WalkViews() override;

    // The footprints the design file holds but does not serve as components,
    // once the design has been read (empty before).
    const std::vector<LeftOutPart>& LeftOut() const;

    // Whether a design is open now (scripted statuses and the call log are
    // test support's RecordingLibrary, which wraps any library).
    bool IsOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrel
