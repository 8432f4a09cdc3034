#pragma once
// Windows only: frmAbout natively, from the shared form description. Modeless
// and single-instance; its texts come from the program's version resource.

#include <windows.h>

#include <functional>
#include <string>

namespace tavrel {

class Win32AboutDialog {
public:
    // Shows the About dialog: creates it when none is open, else shows and
    // raises the open one. It destroys itself when closed.
    static HWND ShowSingle(HINSTANCE instance, HWND owner);
    // The open dialog, or nullptr.
    static HWND Current();

    // How the mail link is opened; by default ShellExecuteW "open" with show
    // mode 10. Tests replace it to see the address.
    using UrlOpener = std::function<void(HWND owner, const std::wstring& url)>;
    static void SetUrlOpener(UrlOpener opener);
};

// The mailto address of the link, percent-encoded, for the shell.
std::wstring MailLinkAddress();

} // namespace tavrel
