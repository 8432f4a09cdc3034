// tavrel.exe [DESIGN]: the Windows window program. A design on the command line
// is served by our own library; without one the editor's open design is read
// through its dbx32.dll, and where that library cannot be loaded the user picks
// a design file (Cancel ends the program quietly). The exit status is non-zero
// after a failed open or write.
#include "app/app_core.h"
#include "base/win32_text.h"
#include "dbx/dbx32_library.h"
#include "design/design_library.h"
#include "output/pending_temporary.h"
#include "output/regional.h"
#include "preview/export_after_run.h"
#include "version/version_info.h"
#include "window_win32/corrections_win32.h"
#include "window_win32/export_win32.h"
#include "window_win32/editor_library_win32.h"
#include "window_win32/main_window_win32.h"
#include "window_win32/show_placement_win32.h"
#include "window_win32/win32_form.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

// The standard open-file dialog, both kinds of design first; empty when cancelled.
std::wstring AskForDesign()
{
    // Room for a long path (the program is long-path aware).
    static wchar_t file[32768];
    file[0] = L'\0';
    static constexpr wchar_t kFilters[] = L"Designs (*.kicad_pcb *.xml *.cvg *.json)\0*.kicad_pcb;*.xml;*.cvg;*.json\0"
                                          L"KiCad boards (*.kicad_pcb)\0*.kicad_pcb\0"
                                          L"IPC-2581 designs (*.xml *.cvg)\0*.xml;*.cvg\0"
                                          L"Tavrel JSON designs (*.json)\0*.json\0"
                                          L"All files (*.*)\0*.*\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.lpstrTitle = L"Open a design";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    return GetOpenFileNameW(&dialog) ? std::wstring(file) : std::wstring();
}

void ShowPlain(const std::string& text)
{
    MessageBoxW(nullptr, tavrel::WideFromUtf8(text).c_str(),
                tavrel::WideFromUtf8(tavrel::kVersionInfo.productName).c_str(), MB_OK);
}

int RunWindow(tavrel::Win32MainWindow& window, tavrel::DbxService& library, HINSTANCE instance,
              const std::string& designPath = {})
{
    tavrel::AppCoreSettings settings;
    settings.regional = tavrel::SystemRegionalSettings();
    // What the run measures, kept for File > Export, whose formats are written
    // after the run, and for File > Show Placement.
    tavrel::PlacementRecorder placements;
    tavrel::ExportAfterRun exports(placements);
    exports.SetDesignPath(designPath);
    settings.observer = &exports;
    // File > Corrections: the rules of the coming run, their file kept between starts.
    tavrel::WindowCorrections corrections(tavrel::RegistryCorrectionsStore());
    tavrel::AppCore core(window, library, std::move(settings));
    window.AttachCore(core);
    tavrel::AddExportCommand(window, instance, exports, tavrel::RegistryExportChoiceStore());
    tavrel::AddShowPlacementItem(window, core, placements);
    tavrel::AddCorrectionsCommand(window, core, corrections);
    if (core.StartUp() != tavrel::StartUpResult::Ready) {
        return 1; // not reached: a failed start-up ends the program
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!tavrel::win32::RouteDialogMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The loop ended without Exit (the session ending): the design is closed
    // as on every way out.
    core.ShutDown();
    return static_cast<int>(msg.wParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring designArgument = argc > 1 ? argv[1] : L"";
    LocalFree(argv);
    // Ended while writing, the program leaves no temporary behind.
    tavrel::RemovePendingTemporaryOnSignals();

    tavrel::Win32MainWindow window(instance);
    if (designArgument.empty()) {
        std::unique_ptr<tavrel::Dbx32Library> editor = tavrel::LoadEditorLibrary(tavrel::kDbxLibraryName);
        if (editor != nullptr) {
            return RunWindow(window, *editor, instance);
        }
        designArgument = AskForDesign();
        if (designArgument.empty()) {
            return 0; // the open dialog was cancelled: the user chose to stop
        }
    }
    std::string designPath;
    if (!designArgument.empty()) {
        const std::optional<std::string> path = tavrel::Utf8FromWide(designArgument);
        if (!path) {
            ShowPlain("The design path " + tavrel::Utf8FromWideLossy(designArgument) +
                      " is not a valid Windows text (it holds a lone UTF-16 surrogate), so it cannot be read. "
                      "Move or rename the design and try again.");
            return 1;
        }
        designPath = *path;
    }
    tavrel::DesignLibrary library(designPath);
    return RunWindow(window, library, instance, designPath);
}
