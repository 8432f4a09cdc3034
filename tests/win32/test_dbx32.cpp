// A dbx32.dll of our own for the Windows tests (never shipped): our replacement
// library behind the fifteen operations, exported with the editor's names and
// calling convention, so that the program runs through a real DLL boundary.
// Its record texts are in the system code page, as the editor's are.
//
// TAVREL_TEST_DBX_DESIGN names the design file it serves (empty or unset: no
// design is open). TAVREL_TEST_DBX_SCRIPT scripts answers: "TOpenDesign=32102@1"
// makes the first TOpenDesign answer 32102 (several separated by ","; without
// "@n" every call). TAVREL_TEST_DBX_LOG names a file that gets one line per call.
#include "base/win32_text.h"
#include "design/design_library.h"
#include "support/code_page_library.h"
#include "support/recording_library.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using tavrel::test::DbxOp;

// UTF-8, as our library takes paths.
std::string Environment(const wchar_t* name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? tavrel::Utf8FromWideLossy(std::wstring_view(buffer, length)) : std::string();
}

// Our library behind the recording wrapper, which answers the scripted statuses.
struct Served {
    tavrel::DesignLibrary design;
    tavrel::test::CodePageLibrary codePage;
    tavrel::test::RecordingLibrary recording;
    std::string logPath;

    explicit Served(const std::string& path) : design(path), codePage(design), recording(codePage) {}
};

Served& Library()
{
    static const std::unique_ptr<Served> served = [] {
        auto made = std::make_unique<Served>(Environment(L"TAVREL_TEST_DBX_DESIGN"));
        made->logPath = Environment(L"TAVREL_TEST_DBX_LOG");
        const std::string script = Environment(L"TAVREL_TEST_DBX_SCRIPT");
        std::size_t start = 0;
        while (start < script.size()) {
            const std::size_t end = std::min(script.find(',', start), script.size());
            const std::string entry = script.substr(start, end - start);
            const std::size_t equals = entry.find('=');
            const std::size_t at = entry.find('@');
            for (int op = 0; op < tavrel::test::kDbxOpCount && equals != std::string::npos; ++op) {
                if (tavrel::test::DbxOpName(static_cast<DbxOp>(op)) == entry.substr(0, equals)) {
                    const int status = std::atoi(entry.c_str() + equals + 1);
                    const int index = at == std::string::npos ? 0 : std::atoi(entry.c_str() + at + 1);
                    made->recording.ScriptStatus(static_cast<DbxOp>(op), static_cast<tavrel::DbxStatus>(status), index);
                }
            }
            start = end + 1;
        }
        return made;
    }();
    return *served;
}

tavrel::test::RecordingLibrary& Recording() { return Library().recording; }

// Appends the call just made to the log file, if one was asked for, as
// "TOpenDesign 32102"; the wrapper's own log is emptied so that a large design
// does not grow it.
std::int32_t Logged(tavrel::DbxStatus status)
{
    Served& served = Library();
    const auto& calls = served.recording.CallLog();
    if (!served.logPath.empty() && !calls.empty()) {
        if (std::FILE* log = _wfopen(tavrel::WideFromUtf8(served.logPath).c_str(), L"ab")) {
            std::fprintf(log, "%s %d\n", std::string(tavrel::test::DbxOpName(calls.back().op)).c_str(),
                         static_cast<int>(status));
            std::fclose(log);
        }
    }
    served.recording.ClearCallLog();
    return static_cast<std::int32_t>(status);
}

} // namespace

// Exported under the names that the .def file of each build gives them.
#define TAVREL_EXPORT extern "C" std::int32_t __stdcall

using namespace tavrel;

TAVREL_EXPORT TOpenDesign(std::int32_t mode, std::int32_t version, const char* type, DbxContext* ctx)
{
    return Logged(Recording().TOpenDesign(mode, version, type, *ctx));
}
TAVREL_EXPORT TCloseDesign(DbxContext* ctx, const char* text) { return Logged(Recording().TCloseDesign(*ctx, text)); }
TAVREL_EXPORT TGetDesignInfo(DbxContext* ctx, DesignInfoRecord* info)
{
    return Logged(Recording().TGetDesignInfo(*ctx, *info));
}
TAVREL_EXPORT TGetFirstComponent(DbxContext* ctx, ComponentRecord* component)
{
    return Logged(Recording().TGetFirstComponent(*ctx, *component));
}
TAVREL_EXPORT TGetNextComponent(DbxContext* ctx, ComponentRecord* component)
{
    return Logged(Recording().TGetNextComponent(*ctx, *component));
}
TAVREL_EXPORT TGetLayerByName(DbxContext* ctx, const char* name, LayerRecord* layer)
{
    return Logged(Recording().TGetLayerByName(*ctx, name, *layer));
}
TAVREL_EXPORT TGetFirstLayerItem(DbxContext* ctx, std::int32_t layerId, ItemRecord* item)
{
    return Logged(Recording().TGetFirstLayerItem(*ctx, layerId, *item));
}
TAVREL_EXPORT TGetNextLayerItem(DbxContext* ctx, ItemRecord* item)
{
    return Logged(Recording().TGetNextLayerItem(*ctx, *item));
}
TAVREL_EXPORT TGetFirstCompItem(DbxContext* ctx, const char* refDes, ItemRecord* item)
{
    return Logged(Recording().TGetFirstCompItem(*ctx, refDes, *item));
}
TAVREL_EXPORT TGetNextCompItem(DbxContext* ctx, ItemRecord* item)
{
    return Logged(Recording().TGetNextCompItem(*ctx, *item));
}
TAVREL_EXPORT TGetLayerById(DbxContext* ctx, std::int32_t layerId, LayerRecord* layer)
{
    return Logged(Recording().TGetLayerById(*ctx, layerId, *layer));
}
TAVREL_EXPORT TGetFirstCompPad(DbxContext* ctx, const char* refDes, PadRecord* pad)
{
    return Logged(Recording().TGetFirstCompPad(*ctx, refDes, *pad));
}
TAVREL_EXPORT TGetNextCompPad(DbxContext* ctx, PadRecord* pad)
{
    return Logged(Recording().TGetNextCompPad(*ctx, *pad));
}
TAVREL_EXPORT TGetPadStyle(DbxContext* ctx, std::int32_t padStyleId, PadStyleRecord* style)
{
    return Logged(Recording().TGetPadStyle(*ctx, padStyleId, *style));
}
TAVREL_EXPORT TGetPadShapeByLayer(DbxContext* ctx, std::int32_t padStyleId, std::int32_t layer, PadShapeRecord* shape)
{
    return Logged(Recording().TGetPadShapeByLayer(*ctx, padStyleId, layer, *shape));
}
