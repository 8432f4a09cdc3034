// A dbx32.dll of our own for the Windows tests (never shipped): our replacement
// library behind the fifteen operations, exported with the editor's names and
// calling convention, so that the program runs through a real DLL boundary.
//
// TAVREL_TEST_DBX_DESIGN names the design file it serves (empty or unset: no
// design is open). TAVREL_TEST_DBX_SCRIPT scripts answers: "TOpenDesign=32102@1"
// makes the first TOpenDesign answer 32102 (several separated by ","; without
// "@n" every call). TAVREL_TEST_DBX_LOG names a file that gets one line per call.
#include "design/design_library.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using tavrel::DbxOp;

std::string Environment(const char* name)
{
    char buffer[4096];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string& LogPath()
{
    static std::string path;
    return path;
}

tavrel::DesignLibrary& Library()
{
    static const std::unique_ptr<tavrel::DesignLibrary> library = [] {
        auto made = std::make_unique<tavrel::DesignLibrary>(Environment("TAVREL_TEST_DBX_DESIGN"));
        LogPath() = Environment("TAVREL_TEST_DBX_LOG");
        const std::string script = Environment("TAVREL_TEST_DBX_SCRIPT");
        std::size_t start = 0;
        while (start < script.size()) {
            const std::size_t end = std::min(script.find(',', start), script.size());
            const std::string entry = script.substr(start, end - start);
            const std::size_t equals = entry.find('=');
            const std::size_t at = entry.find('@');
            for (int op = 0; op < tavrel::kDbxOpCount && equals != std::string::npos; ++op) {
                if (tavrel::DbxOpName(static_cast<DbxOp>(op)) == entry.substr(0, equals)) {
                    const int status = std::atoi(entry.c_str() + equals + 1);
                    const int index = at == std::string::npos ? 0 : std::atoi(entry.c_str() + at + 1);
                    made->ScriptStatus(static_cast<DbxOp>(op), static_cast<tavrel::DbxStatus>(status), index);
                }
            }
            start = end + 1;
        }
        return made;
    }();
    return *library;
}

std::int32_t Logged(DbxOp op, tavrel::DbxStatus status)
{
    if (!LogPath().empty()) {
        if (std::FILE* log = std::fopen(LogPath().c_str(), "ab")) {
            std::fprintf(log, "%s %d\n", std::string(tavrel::DbxOpName(op)).c_str(), static_cast<int>(status));
            std::fclose(log);
        }
    }
    return static_cast<std::int32_t>(status);
}

} // namespace

// Exported under the names that the .def file of each build gives them.
#define TAVREL_EXPORT extern "C" std::int32_t __stdcall

using namespace tavrel;

TAVREL_EXPORT TOpenDesign(std::int32_t mode, std::int32_t version, const char* type, DbxContext* ctx)
{
    return Logged(DbxOp::TOpenDesign, Library().TOpenDesign(mode, version, type, *ctx));
}
TAVREL_EXPORT TCloseDesign(DbxContext* ctx, const char* text)
{
    return Logged(DbxOp::TCloseDesign, Library().TCloseDesign(*ctx, text));
}
TAVREL_EXPORT TGetDesignInfo(DbxContext* ctx, DesignInfoRecord* info)
{
    return Logged(DbxOp::TGetDesignInfo, Library().TGetDesignInfo(*ctx, *info));
}
TAVREL_EXPORT TGetFirstComponent(DbxContext* ctx, ComponentRecord* component)
{
    return Logged(DbxOp::TGetFirstComponent, Library().TGetFirstComponent(*ctx, *component));
}
TAVREL_EXPORT TGetNextComponent(DbxContext* ctx, ComponentRecord* component)
{
    return Logged(DbxOp::TGetNextComponent, Library().TGetNextComponent(*ctx, *component));
}
TAVREL_EXPORT TGetLayerByName(DbxContext* ctx, const char* name, LayerRecord* layer)
{
    return Logged(DbxOp::TGetLayerByName, Library().TGetLayerByName(*ctx, name, *layer));
}
TAVREL_EXPORT TGetFirstLayerItem(DbxContext* ctx, std::int32_t layerId, ItemRecord* item)
{
    return Logged(DbxOp::TGetFirstLayerItem, Library().TGetFirstLayerItem(*ctx, layerId, *item));
}
TAVREL_EXPORT TGetNextLayerItem(DbxContext* ctx, ItemRecord* item)
{
    return Logged(DbxOp::TGetNextLayerItem, Library().TGetNextLayerItem(*ctx, *item));
}
TAVREL_EXPORT TGetFirstCompItem(DbxContext* ctx, const char* refDes, ItemRecord* item)
{
    return Logged(DbxOp::TGetFirstCompItem, Library().TGetFirstCompItem(*ctx, refDes, *item));
}
TAVREL_EXPORT TGetNextCompItem(DbxContext* ctx, ItemRecord* item)
{
    return Logged(DbxOp::TGetNextCompItem, Library().TGetNextCompItem(*ctx, *item));
}
TAVREL_EXPORT TGetLayerById(DbxContext* ctx, std::int32_t layerId, LayerRecord* layer)
{
    return Logged(DbxOp::TGetLayerById, Library().TGetLayerById(*ctx, layerId, *layer));
}
TAVREL_EXPORT TGetFirstCompPad(DbxContext* ctx, const char* refDes, PadRecord* pad)
{
    return Logged(DbxOp::TGetFirstCompPad, Library().TGetFirstCompPad(*ctx, refDes, *pad));
}
TAVREL_EXPORT TGetNextCompPad(DbxContext* ctx, PadRecord* pad)
{
    return Logged(DbxOp::TGetNextCompPad, Library().TGetNextCompPad(*ctx, *pad));
}
TAVREL_EXPORT TGetPadStyle(DbxContext* ctx, std::int32_t padStyleId, PadStyleRecord* style)
{
    return Logged(DbxOp::TGetPadStyle, Library().TGetPadStyle(*ctx, padStyleId, *style));
}
TAVREL_EXPORT TGetPadShapeByLayer(DbxContext* ctx, std::int32_t padStyleId, std::int32_t layer, PadShapeRecord* shape)
{
    return Logged(DbxOp::TGetPadShapeByLayer, Library().TGetPadShapeByLayer(*ctx, padStyleId, layer, *shape));
}
