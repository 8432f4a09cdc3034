#include "output/pending_temporary.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tavrel {
namespace {

constexpr std::size_t kPathCapacity = 4096;

// A slot is taken by one writer (taken), which fills the path while it is not
// noted; the handler reads the path only while it is: the flag orders the two.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> noted{false};
    char path[kPathCapacity];
};
Slot g_slots[kPendingTemporarySlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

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

int NotePendingTemporary(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= kPathCapacity) {
        return -1;
    }
    for (int slot = 0; slot < kPendingTemporarySlots; ++slot) {
        bool free = false;
        if (g_slots[slot].taken.compare_exchange_strong(free, true)) {
            std::memcpy(g_slots[slot].path, path, length + 1);
            g_slots[slot].noted.store(true);
            return slot;
        }
    }
    return -1;
}

void ClearPendingTemporary(int slot)
{
    if (slot < 0 || slot >= kPendingTemporarySlots) {
        return;
    }
    g_slots[slot].noted.store(false);
    g_slots[slot].taken.store(false);
}

void RemovePendingTemporary()
{
    for (Slot& slot : g_slots) {
        if (slot.noted.exchange(false)) {
            ::unlink(slot.path);
        }
    }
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
