// The Win32 side of the pending temporary (built on Windows only). Windows has
// no SIGTERM from outside: a console program is told of Ctrl+C, Ctrl+Break,
// its console closing, logoff and shutdown through its console control
// handler, which runs on a thread of its own, and then ends the process with
// TerminateProcess rather than the system's ExitProcess: the main thread and
// the run's workers go on running meanwhile, and ExitProcess would stop them
// wherever they are and then run the libraries' clean-up, which can wait for
// ever on a lock (the heap's) that a stopped thread held. The CRT's SIGINT and SIGTERM
// (raise, abort paths of the runtime) are caught as on POSIX. The window
// program learns of a session's end from WM_ENDSESSION and calls
// RemovePendingTemporary itself. A process ended with TerminateProcess
// (taskkill /F) runs no code at all; the next run's clean-up removes what it left.
#include "output/pending_temporary.h"

#include "base/win32_text.h"
#include "output/pending_slots.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

namespace tavrel {
namespace {

detail::PendingSlots<wchar_t> g_slots;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        RemovePendingTemporary();
        // The status the system's own handler gives.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default: break;
    }
    return FALSE;
}

extern "C" void RemoveAndEnd(int signal)
{
    RemovePendingTemporary();
    // The CRT has put back the default action before calling the handler.
    std::raise(signal);
}

void Install(int signal)
{
    const auto previous = std::signal(signal, RemoveAndEnd);
    if (previous == SIG_IGN || previous == SIG_ERR) {
        std::signal(signal, previous == SIG_ERR ? SIG_DFL : SIG_IGN); // ignored stays ignored
    }
}

} // namespace

int NotePendingTemporary(const char* path)
{
    const std::wstring wide = WideFromUtf8(path);
    return g_slots.Note(wide.c_str(), wide.size());
}

void ClearPendingTemporary(int slot) { g_slots.Clear(slot); }

void RemovePendingTemporary()
{
    g_slots.RemoveAll([](const wchar_t* path) { DeleteFileW(path); });
}

void RemovePendingTemporaryOnSignals()
{
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    Install(SIGTERM);
    Install(SIGINT);
    Install(SIGABRT);
}

} // namespace tavrel
