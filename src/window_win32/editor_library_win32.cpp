/*
 * Loads the design library and explains a failed load in a warning box before returning null.
 */
#include "window_win32/editor_library_win32.h"

#include "base/win32_text.h"
#include "version/version_info.h"

#include <windows.h>

namespace tavrel {

std::unique_ptr<Dbx32Library> LoadEditorLibrary(const std::string& library)
{
    std::string error;
    bool absent = false;
    std::unique_ptr<Dbx32Library> loaded = Dbx32Library::Load(library, error, &absent);
    // Both failures give null; absent tells them apart, and only a library that was found gets the
    // message.
    if (loaded == nullptr && !absent) {
        const std::string text = error + "\n\nChoose a design file to read instead.";
        MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kVersionInfo.productName).c_str(),
                    MB_OK | MB_ICONWARNING);
    }
    return loaded;
}

} // namespace tavrel
