/*
 * Ties the recorder's last placement to a File menu item and to whatever opens the picture. Both
 * callbacks hold references and read the recorder only when they run, so they see its state at
 * that moment and not at the time the item was added. Choosing the item writes the picture first
 * and calls the opener only if that worked. Either failure leaves its text in one string, which
 * ends in a single message box.
 */
#include "window_win32/show_placement_win32.h"

#include "app/app_core.h"
#include "base/utf8_path.h"
#include "base/win32_text.h"
#include "preview/placement_files.h"
#include "preview/placement_svg.h"
#include "version/version_info.h"
#include "window_win32/main_window_win32.h"

#include <shellapi.h>

namespace tavrel {

Win32PictureOpener ShellPictureOpener()
{
    return [](HWND owner, const std::wstring& path) {
        // The returned handle is really a number: 32 and below are error codes, so 2 (file not
        // found) gives false here.
        const auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32; // the documented success values
    };
}

void AddShowPlacementItem(Win32MainWindow& window, const AppCore& core, const PlacementRecorder& recorder,
                          Win32PictureOpener opener)
{
    const auto ready = [&core, &recorder] {
        return core.Phase() == AppPhase::Done && recorder.Record().finished && recorder.Record().written;
    };
    window.AddFileMenuItem(
        "mnuFileShowPlacement", "Show &Placement", ready, [&window, &recorder, opener = std::move(opener)] {
            const std::string path = PlacementPictureName(recorder.Record().insertionPath);
            const WriteOutcome outcome = WritePlacementPicture(recorder.Record(), path);
            std::string failure;
            if (!outcome.ok) {
                failure = "The placement picture " + path + " could not be written.\n" + outcome.error;
            } else if (!opener(window.Handle(), std::filesystem::absolute(PathFromUtf8(path)).wstring())) {
                failure = "The placement picture " + path + " was written, but no viewer opened it.";
            }
            if (!failure.empty()) {
                MessageBoxW(window.Handle(), WideFromUtf8(failure).c_str(),
                            WideFromUtf8(kVersionInfo.productName).c_str(), MB_OK | MB_ICONWARNING);
            }
        });
}

} // namespace tavrel
