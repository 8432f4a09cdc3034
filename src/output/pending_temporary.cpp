#include "output/pending_temporary.h"

#include "output/pending_slots.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tavrel {
namespace {

detail::PendingSlots<char> g_slots;

extern "C" void RemoveAndEnd(int signal)
{
    // The interrupted code finds errno as it left it, should it run again before
    // the signal ends the program.
    const int savedErrno = errno;
    RemovePendingTemporary();
    // SA_RESETHAND has put back the default action; the signal is blocked until
    // the handler returns, and then ends the program as it would have.
    std::raise(signal);
    errno = savedErrno;
}

void Install(int signal)
{
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(signal, &action, nullptr);
}

// The signals whose default action ends the program, but for SIGXFSZ (ignored,
// see the header) and SIGKILL, which no program can catch.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

} // namespace

int NotePendingTemporary(const char* path) { return g_slots.Note(path, std::strlen(path)); }

void ClearPendingTemporary(int slot) { g_slots.Clear(slot); }

void RemovePendingTemporary()
{
    g_slots.RemoveAll([](const char* path) { ::unlink(path); });
}

void RemovePendingTemporaryOnSignals()
{
    for (const int signal : kEndingSignals) {
        Install(signal);
    }
    // Real-time signals end the program by default too.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        Install(signal);
    }
    struct sigaction previous {};
    if (::sigaction(SIGXFSZ, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
        previous.sa_handler == SIG_DFL) {
        ::signal(SIGXFSZ, SIG_IGN);
    }
}

} // namespace tavrel
