#pragma once
// A design library for tests that wraps any other (our DesignLibrary, or a
// binding to the editor's): it logs every call with its arguments and answer,
// and answers scripted statuses in place of the library it wraps, so that the
// failures the editor can give are reproduced against every binding.

#include "dbx/dbx_service.h"

#include <array>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace tavrel::test {

enum class DbxOp {
    TOpenDesign,
    TCloseDesign,
    TGetDesignInfo,
    TGetFirstComponent,
    TGetNextComponent,
    TGetLayerByName,
    TGetFirstLayerItem,
    TGetNextLayerItem,
    TGetFirstCompItem,
    TGetNextCompItem,
    TGetLayerById,
    TGetFirstCompPad,
    TGetNextCompPad,
    TGetPadStyle,
    TGetPadShapeByLayer,
};
inline constexpr int kDbxOpCount = 15;

std::string_view DbxOpName(DbxOp op);

// One logged call: the operation, its arguments other than the context and the
// records (texts in double quotes, numbers in decimal), and what it answered.
struct DbxCall {
    DbxOp op;
    std::string arguments;
    DbxStatus status;
    // "TGetLayerByName(\"BOARD\")", the form tests compare against.
    std::string Text() const;
};

class RecordingLibrary final : public DbxService {
public:
    // The wrapped library must outlive the wrapper.
    explicit RecordingLibrary(DbxService& inner) : m_inner(inner) {}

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
    std::string LastFailureDetail() const override { return m_inner.LastFailureDetail(); }

    // The callIndex-th call (from 1) of op answers status without reaching the
    // wrapped library, so its record stays as it was; callIndex 0 scripts every
    // call of op. A later script of the same call wins.
    void ScriptStatus(DbxOp op, DbxStatus status, int callIndex = 0);
    // The callIndex-th call of op (0: every one) throws std::bad_alloc.
    void ScriptThrow(DbxOp op, int callIndex = 0);

    // Every call since construction or the last ClearCallLog, scripted ones too.
    const std::vector<DbxCall>& CallLog() const { return m_log; }
    std::vector<std::string> CallLogText() const;
    void ClearCallLog() { m_log.clear(); }

private:
    struct Script {
        DbxOp op;
        DbxStatus status;
        int callIndex;
    };

    template <class Arguments, class Forward>
    DbxStatus Record(DbxOp op, Arguments arguments, Forward forward);

    DbxService& m_inner;
    std::array<int, kDbxOpCount> m_calls{};
    std::vector<Script> m_scripts;
    std::optional<DbxOp> m_throwOp;
    int m_throwCall = 0;
    std::vector<DbxCall> m_log;
};

} // namespace tavrel::test
