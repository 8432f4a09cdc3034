#pragma once
// Windows only: File > Export natively, frmExport from the shared form
// description. A modal dialog with a check box a built-in format; the checked
// ones are written beside the insertion file after the run, at once when the
// run is already done. The choice is kept in the user's registry.

#include "preview/export_after_run.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

class Win32MainWindow;

/// Shows the dialog over `owner` with `chosen` checked; the names checked when
/// OK is pressed, nullopt for Cancel.
std::optional<std::vector<std::string>> ShowExportDialog(HINSTANCE instance, HWND owner,
                                                         const std::vector<std::string>& chosen);

/// Called with the dialog once it is shown, before its message loop (tests
/// press its buttons from here).
void SetExportDialogHook(std::function<void(HWND dialog)> hook);

/// The dialog's controls by form name ("cmdOK"; "chkFormat" + index for the boxes).
HWND ExportDialogControl(HWND dialog, std::string_view name);

/// A text the window keeps between starts: HKEY_CURRENT_USER\Software\Tavrel\Tavrel,
/// that value (the system code page's text as a string value).
ExportChoiceStore RegistryChoiceStore(const wchar_t* value);
/// The value ExportFormats.
ExportChoiceStore RegistryExportChoiceStore();

/// Makes the window's File > Export item open the dialog, loads the kept choice
/// into `exports`, and shows what each run's exports wrote.
void AddExportCommand(Win32MainWindow& window, HINSTANCE instance, ExportAfterRun& exports, ExportChoiceStore store);

} // namespace tavrel
