/*
 * Binds a 32-bit design library at run time and passes calls on to it. Load opens the module,
 * looks up fifteen exported functions by name and hands back an object only when it has found all
 * of them; otherwise it returns null with a message for the user. The object owns the module
 * handle and the table of addresses until its destructor frees the module. Between calls it keeps
 * nothing else: the context and the records belong to the caller, and each method passes their
 * addresses through and turns the returned integer into a DbxStatus.
 */
#include "dbx/dbx32_library.h"

#include "base/win32_text.h"

#include <windows.h>

#include <vector>

namespace tavrel {

// Every argument of the library is a 32-bit value; pointers are too in the
// 32-bit process that alone can load it.
static_assert(sizeof(void*) == 4, "dbx32.dll is a 32-bit library: build for i686");

namespace {

using Int = std::int32_t;
using Text = const char*;
using OpenFn = Int(__stdcall*)(Int, Int, Text, DbxContext*);
using CloseFn = Int(__stdcall*)(DbxContext*, Text);
using InfoFn = Int(__stdcall*)(DbxContext*, DesignInfoRecord*);
using ComponentFn = Int(__stdcall*)(DbxContext*, ComponentRecord*);
using LayerByNameFn = Int(__stdcall*)(DbxContext*, Text, LayerRecord*);
using FirstLayerItemFn = Int(__stdcall*)(DbxContext*, Int, ItemRecord*);
using NextItemFn = Int(__stdcall*)(DbxContext*, ItemRecord*);
using FirstCompItemFn = Int(__stdcall*)(DbxContext*, Text, ItemRecord*);
using LayerByIdFn = Int(__stdcall*)(DbxContext*, Int, LayerRecord*);
using FirstCompPadFn = Int(__stdcall*)(DbxContext*, Text, PadRecord*);
using NextPadFn = Int(__stdcall*)(DbxContext*, PadRecord*);
using PadStyleFn = Int(__stdcall*)(DbxContext*, Int, PadStyleRecord*);
using PadShapeFn = Int(__stdcall*)(DbxContext*, Int, Int, PadShapeRecord*);

// No range check is needed: DbxStatus has int32 as its fixed underlying type, so a code without a
// name survives the cast. 32163 compares equal to NoMoreItems, while 7 stays 7 and can still be
// reported as a number.
DbxStatus Status(Int code) { return static_cast<DbxStatus>(code); }

} // namespace

// One address per operation. A field is null only while Load is filling the table; an object is
// never built with a null left in it, so the forwarding methods call without a check. A new
// operation needs a field here, a find line in Load and a forwarding method.
struct Dbx32Library::Entries {
    OpenFn openDesign = nullptr;
    CloseFn closeDesign = nullptr;
    InfoFn getDesignInfo = nullptr;
    // First and next share one signature, so swapping their names in Load would still compile.
    ComponentFn getFirstComponent = nullptr;
    ComponentFn getNextComponent = nullptr;
    LayerByNameFn getLayerByName = nullptr;
    FirstLayerItemFn getFirstLayerItem = nullptr;
    NextItemFn getNextLayerItem = nullptr;
    FirstCompItemFn getFirstCompItem = nullptr;
    NextItemFn getNextCompItem = nullptr;
    LayerByIdFn getLayerById = nullptr;
    FirstCompPadFn getFirstCompPad = nullptr;
    NextPadFn getNextCompPad = nullptr;
    PadStyleFn getPadStyle = nullptr;
    PadShapeFn getPadShapeByLayer = nullptr;
};

// On failure returns null and sets error; on success error is left as it was. When absent is given
// it is written in both cases, and is false after a successful load.
std::unique_ptr<Dbx32Library> Dbx32Library::Load(const std::string& library, std::string& error, bool* absent)
{
    const HMODULE module = LoadLibraryW(WideFromUtf8(library).c_str());
    // Read at once, because later system calls, SearchPathW among them, may overwrite the thread's
    // last error.
    const DWORD loadError = module == nullptr ? GetLastError() : ERROR_SUCCESS;
    // The path found is not used, only whether there is one. SearchPathW returns 0 when it finds
    // nothing; for a path too long for the buffer it returns the size needed, which is not 0, so
    // such a library still counts as present.
    if (absent != nullptr) {
        // "Not found" also answers a library whose own dependencies are
        // missing: that one is there, and broken.
        wchar_t found[MAX_PATH];
        *absent = loadError == ERROR_MOD_NOT_FOUND &&
                  SearchPathW(nullptr, WideFromUtf8(library).c_str(), nullptr, MAX_PATH, found, nullptr) == 0;
    }
    if (module == nullptr) {
        error = "Cannot load the design library " + library + ": " + SystemErrorText(loadError, library) +
                ". It comes with the PCB editor; without a design file on the command line it must be found "
                "(the program's folder is searched first).";
        return nullptr;
    }
    auto entries = std::make_unique<Entries>();
    // Gathers the names of all operations not found, so that one message can list them together.
    std::vector<std::string> missing;
    // The plain name first; else the decorated name of __stdcall, whose number
    // is the bytes of the arguments: four for each.
    const auto find = [&](auto& entry, const char* name, int argumentCount) {
        FARPROC address = GetProcAddress(module, name);
        if (address == nullptr) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
            // on a chain of operator+ that starts with a short literal.
            std::string decorated = "_";
            decorated += name;
            decorated += '@';
            // The count 4 of TOpenDesign gives 16, hence "_TOpenDesign@16"; the count 3 of
            // TGetPadStyle gives "_TGetPadStyle@12".
            decorated += std::to_string(4 * argumentCount);
            address = GetProcAddress(module, decorated.c_str());
        }
        // The entry stays null and the search goes on; the list is judged after the last lookup.
        if (address == nullptr) {
            missing.push_back(name);
            return;
        }
        // entry is deduced as a reference, which must be stripped to get the pointer type to cast
        // to. The cast cannot compare that type with the real function: under __stdcall the callee
        // removes the arguments, so an alias with a wrong argument list would unbalance the stack
        // at the call.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(reinterpret_cast<void*>(address));
    };
    // The number must equal the parameter count of the field's alias. It serves only the decorated
    // name, so a wrong one goes unnoticed with a library that exports plain names.
    find(entries->openDesign, "TOpenDesign", 4);
    find(entries->closeDesign, "TCloseDesign", 2);
    find(entries->getDesignInfo, "TGetDesignInfo", 2);
    find(entries->getFirstComponent, "TGetFirstComponent", 2);
    find(entries->getNextComponent, "TGetNextComponent", 2);
    find(entries->getLayerByName, "TGetLayerByName", 3);
    find(entries->getFirstLayerItem, "TGetFirstLayerItem", 3);
    find(entries->getNextLayerItem, "TGetNextLayerItem", 2);
    find(entries->getFirstCompItem, "TGetFirstCompItem", 3);
    find(entries->getNextCompItem, "TGetNextCompItem", 2);
    find(entries->getLayerById, "TGetLayerById", 3);
    find(entries->getFirstCompPad, "TGetFirstCompPad", 3);
    find(entries->getNextCompPad, "TGetNextCompPad", 2);
    find(entries->getPadStyle, "TGetPadStyle", 3);
    find(entries->getPadShapeByLayer, "TGetPadShapeByLayer", 4);
    // One missing operation is enough to refuse the library. The module is freed here because no
    // object owns it yet.
    if (!missing.empty()) {
        FreeLibrary(module);
        error = "The design library " + library + " lacks the operation" + (missing.size() > 1 ? "s " : " ");
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Two missing names read "lacks the operations TGetPadStyle, TGetPadShapeByLayer".
            error += (i == 0 ? "" : ", ") + missing[i];
        }
        error += ": it is not the editor's design library, or not a version that this program can use.";
        return nullptr;
    }
    // From here on the returned object owns the module, and its destructor does the freeing.
    return std::unique_ptr<Dbx32Library>(new Dbx32Library(module, std::move(entries)));
}

// Takes over a module that is already loaded and a table with no null entries; it checks neither.
Dbx32Library::Dbx32Library(void* module, std::unique_ptr<Entries> entries)
    : m_module(module),
      m_entries(std::move(entries))
{
}

// After this the addresses in the table point into an unloaded module, so no call may still be
// running. An open design is not closed here: TCloseDesign has to be called before.
Dbx32Library::~Dbx32Library() { FreeLibrary(static_cast<HMODULE>(m_module)); }

// The context goes by address, so what the library writes there is what the caller passes to the
// later calls. The other arguments pass unchanged, a null designType included.
DbxStatus Dbx32Library::TOpenDesign(std::int32_t mode, std::int32_t version, const char* designType, DbxContext& ctx)
{
    return Status(m_entries->openDesign(mode, version, designType, &ctx));
}
DbxStatus Dbx32Library::TCloseDesign(DbxContext& ctx, const char* text)
{
    return Status(m_entries->closeDesign(&ctx, text));
}
DbxStatus Dbx32Library::TGetDesignInfo(DbxContext& ctx, DesignInfoRecord& info)
{
    return Status(m_entries->getDesignInfo(&ctx, &info));
}
DbxStatus Dbx32Library::TGetFirstComponent(DbxContext& ctx, ComponentRecord& component)
{
    return Status(m_entries->getFirstComponent(&ctx, &component));
}
// The caller's own record is passed, not a copy, so the library sees the bytes that the previous
// call left, unused ones too.
DbxStatus Dbx32Library::TGetNextComponent(DbxContext& ctx, ComponentRecord& component)
{
    return Status(m_entries->getNextComponent(&ctx, &component));
}
DbxStatus Dbx32Library::TGetLayerByName(DbxContext& ctx, const char* name, LayerRecord& layer)
{
    return Status(m_entries->getLayerByName(&ctx, name, &layer));
}
DbxStatus Dbx32Library::TGetFirstLayerItem(DbxContext& ctx, std::int32_t layerId, ItemRecord& item)
{
    return Status(m_entries->getFirstLayerItem(&ctx, layerId, &item));
}
DbxStatus Dbx32Library::TGetNextLayerItem(DbxContext& ctx, ItemRecord& item)
{
    return Status(m_entries->getNextLayerItem(&ctx, &item));
}
DbxStatus Dbx32Library::TGetFirstCompItem(DbxContext& ctx, const char* refDes, ItemRecord& item)
{
    return Status(m_entries->getFirstCompItem(&ctx, refDes, &item));
}
DbxStatus Dbx32Library::TGetNextCompItem(DbxContext& ctx, ItemRecord& item)
{
    return Status(m_entries->getNextCompItem(&ctx, &item));
}
DbxStatus Dbx32Library::TGetLayerById(DbxContext& ctx, std::int32_t layerId, LayerRecord& layer)
{
    return Status(m_entries->getLayerById(&ctx, layerId, &layer));
}
DbxStatus Dbx32Library::TGetFirstCompPad(DbxContext& ctx, const char* refDes, PadRecord& pad)
{
    return Status(m_entries->getFirstCompPad(&ctx, refDes, &pad));
}
DbxStatus Dbx32Library::TGetNextCompPad(DbxContext& ctx, PadRecord& pad)
{
    return Status(m_entries->getNextCompPad(&ctx, &pad));
}
DbxStatus Dbx32Library::TGetPadStyle(DbxContext& ctx, std::int32_t padStyleId, PadStyleRecord& style)
{
    return Status(m_entries->getPadStyle(&ctx, padStyleId, &style));
}
// Both numbers are int32, so the compiler would not notice them swapped: the pad style comes
// first, then the layer.
DbxStatus Dbx32Library::TGetPadShapeByLayer(DbxContext& ctx, std::int32_t padStyleId, std::int32_t layer,
                                            PadShapeRecord& shape)
{
    return Status(m_entries->getPadShapeByLayer(&ctx, padStyleId, layer, &shape));
}

} // namespace tavrel
