/*
 * Lets the user pick a rules file and hands the resulting rules to the core before the run. The
 * picker turns the dialog's answer into a single argument string, WindowCorrections loads and
 * remembers it, and only after that succeeds does the core receive the rules and the status line
 * its text. AddCorrectionsCommand does the same once at the start with the remembered choice.
 */
#include "window_win32/corrections_win32.h"

#include "app/app_core.h"
#include "base/win32_text.h"
#include "window_win32/export_win32.h"
#include "window_win32/main_window_win32.h"

#include <commdlg.h>

namespace tavrel {

RulesFilePicker SystemRulesFilePicker()
{
    return [](HWND owner, const std::string& last) -> std::optional<std::string> {
        const RulesFileChoice lastChoice = SplitRulesChoice(last);
        // "text\0patterns\0" a kind, the list ending in a second NUL.
        std::wstring filters;
        for (const RulesTableKind& kind : RulesTableKinds()) {
            filters += WideFromUtf8(kind.filter) + L'\0' + WideFromUtf8(kRulesFilePatterns) + L'\0';
        }
        wchar_t file[MAX_PATH] = L"";
        const std::wstring lastPath = WideFromUtf8(lastChoice.path);
        // A remembered path too long for the buffer is left out, and the dialog opens with an
        // empty name. copy writes no terminator; the zeroed array supplies it.
        if (lastPath.size() < MAX_PATH) {
            lastPath.copy(file, lastPath.size());
        }
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filters.c_str();
        // Filter indexes count from 1 and kinds from 0, so kind 2 is passed as 3, and an answer of
        // 3 becomes kind 2 again below.
        dialog.nFilterIndex = static_cast<DWORD>(lastChoice.kind + 1);
        dialog.lpstrFile = file;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrTitle = L"Corrections";
        dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
        if (!GetOpenFileNameW(&dialog)) {
            return std::nullopt;
        }
        // A path that UTF-8 cannot carry would name another file, or none:
        // its reading fails and says so.
        const std::optional<std::string> path = Utf8FromWide(file);
        RulesFileChoice choice{dialog.nFilterIndex > 0 ? dialog.nFilterIndex - 1 : 0,
                               path ? *path : Utf8FromWideLossy(file)};
        return RulesChoiceArgument(choice);
    };
}

RulesChoiceStore RegistryCorrectionsStore() { return RegistryChoiceStore(L"CorrectionsFile"); }

void AddCorrectionsCommand(Win32MainWindow& window, AppCore& core, WindowCorrections& corrections,
                           RulesFilePicker picker)
{
    const std::string restored = corrections.Restore();
    // An empty text means there is nothing to report, so the core's rules and the status line stay
    // untouched.
    if (!restored.empty()) {
        core.SetCorrections(corrections.Rules());
        window.SetStatusLine(1, restored);
    }
    const auto beforeRun = [&core] { return core.Phase() == AppPhase::Starting || core.Phase() == AppPhase::Ready; };
    window.AddFileMenuItem(
        "mnuFileCorrections", "&Corrections...", beforeRun, [&window, &core, &corrections, picker = std::move(picker)] {
            const std::optional<std::string> argument = picker(window.Handle(), corrections.Remembered());
            if (!argument) {
                return;
            }
            std::string status;
            std::string error;
            // On failure the handler returns before SetCorrections, so the core keeps the rules it
            // had.
            if (!corrections.Choose(*argument, status, error)) {
                wchar_t title[256] = L"";
                GetWindowTextW(window.Handle(), title, 256);
                window.ShowMessage(Utf8FromWideLossy(title), "The rules file could not be used.", error);
                return;
            }
            // The run has not started: no one holds the old rules any more.
            core.SetCorrections(corrections.Rules());
            window.SetStatusLine(1, status);
        });
}

} // namespace tavrel
