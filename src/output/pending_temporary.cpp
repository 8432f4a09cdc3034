#include "output/pending_temporary.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tavrel {
namespace {

constexpr std::size_t kPathCapacity = 4096;

// Written only while no temporary is noted, read by the handler only while one
// is: the flag orders the two.
char g_path[kPathCapacity];
std::atomic<bool> g_noted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");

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
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void NotePendingTemporary(const char* path)
{
    g_noted.store(false);
    const std::size_t length = std::strlen(path);
    if (length >= kPathCapacity) {
        return;
    }
    std::memcpy(g_path, path, length + 1);
    g_noted.store(true);
}

void ClearPendingTemporary() { g_noted.store(false); }

void RemovePendingTemporary()
{
    if (g_noted.exchange(false)) {
        ::unlink(g_path);
    }
}

void RemovePendingTemporaryOnSignals()
{
    Install(SIGTERM);
    Install(SIGINT);
}

} // namespace tavrel
