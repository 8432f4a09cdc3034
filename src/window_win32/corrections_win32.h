#pragma once
// Windows only: File > Corrections natively. The standard open dialog picks a
// rules file, its file types standing for the kinds of table; the file is
// loaded for the coming run, kept in the user's registry for the next start,
// and the status line names it (after the run: how many parts it corrected).

#include "preview/corrections_choice.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace tavrel {

class AppCore;
class Win32MainWindow;

/// Asks for a rules file over `owner`, starting at the last one; the argument
/// as the command line takes it ("kikit:C:\\t.csv"), or nullopt when cancelled.
using RulesFilePicker = std::function<std::optional<std::string>(HWND owner, const std::string& last)>;
RulesFilePicker SystemRulesFilePicker();

/// HKEY_CURRENT_USER\Software\Tavrel\Tavrel, value CorrectionsFile.
RulesChoiceStore RegistryCorrectionsStore();

/// Loads the remembered file into `corrections` and the core (the status line
/// says what came of it) and makes File > Corrections pick another, until the
/// run starts. A file that cannot be used is shown in a message box and the
/// rules there were stay. The window, the core and `corrections` must outlive
/// the run.
void AddCorrectionsCommand(Win32MainWindow& window, AppCore& core, WindowCorrections& corrections,
                           RulesFilePicker picker = SystemRulesFilePicker());

} // namespace tavrel
