// The POSIX side of the design file's bytes (design_file_bytes_win32.cpp is the
// Windows one).
#include "design/design_file_bytes.h"

#include "base/usable_cpus.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tavrel {
namespace {

// The mappings being read, where the SIGBUS handler finds them. A slot is
// taken by one mapping (taken), filled while not armed, and read by the
// handler only while armed.
struct GuardSlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    std::atomic<bool> cut{false}; // a page past the file's end was read
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
constexpr int kGuardSlots = 16;
GuardSlot g_guards[kGuardSlots];
struct sigaction g_previous {};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

// A read past the end of a file cut short: the page becomes one of zeros (the
// same address, so the reader goes on), and the mapping is marked. A fault
// anywhere else goes where it would have gone.
extern "C" void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : g_guards) {
        if (slot.armed.load() && address >= slot.begin && address < slot.end) {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            void* start = reinterpret_cast<void*>(address - address % page);
            if (::mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                slot.cut.store(true);
                return;
            }
        }
    }
    // Anywhere else the previous action takes it: the faulting access runs
    // again (a signal sent by a process is sent once more) and goes where it
    // would have gone without the guard.
    ::sigaction(SIGBUS, &g_previous, nullptr);
    if (info->si_code <= 0) {
        ::raise(signal);
    }
    (void)context;
}

void InstallGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

int Guard(const void* map, std::size_t size)
{
    InstallGuard();
    for (int i = 0; i < kGuardSlots; ++i) {
        bool free = false;
        if (g_guards[i].taken.compare_exchange_strong(free, true)) {
            g_guards[i].begin = reinterpret_cast<std::uintptr_t>(map);
            g_guards[i].end = g_guards[i].begin + size;
            g_guards[i].cut.store(false);
            g_guards[i].armed.store(true);
            return i;
        }
    }
    return -1; // unguarded: a cut read ends the program, as without the guard
}

// Unmapping a large board takes as long as a tenth of its reading, on the
// thread that would go on to walk the design: with a CPU to spare, a thread of
// its own does it meanwhile. Its pages are let go first by madvise, which
// holds only the mapping's own lock where the kernel has per-mapping locks; a
// munmap of mapped pages holds the process's memory-map lock for all of them,
// and the walk's first mmap or mprotect waited that long for it.
void ReleaseMapping(void* map, std::size_t size)
{
    if (size >= (std::size_t{32} << 20) && UsableCpus() > 1) {
        try {
            std::thread([map, size] {
                ::madvise(map, size, MADV_DONTNEED);
                ::munmap(map, size);
            }).detach();
            return;
        } catch (const std::exception&) {
            // no thread, or no memory for one, to be had: unmapped here (this
            // runs in a destructor, where nothing may escape)
        }
    }
    ::munmap(map, size);
}

std::int64_t ChangeTime(const struct stat& info)
{
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

DesignFileBytes::~DesignFileBytes()
{
    if (m_guard >= 0) {
        g_guards[m_guard].armed.store(false);
        g_guards[m_guard].taken.store(false);
    }
    if (m_view != nullptr) {
        ReleaseMapping(const_cast<void*>(m_view), m_viewSize);
    }
    if (m_file >= 0) {
        ::close(static_cast<int>(m_file));
    }
}

std::string_view DesignFileBytes::Text() const
{
    return m_view != nullptr ? std::string_view(static_cast<const char*>(m_view), m_viewSize)
                             : std::string_view(m_text);
}

bool DesignFileBytes::Read(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": cannot open the file: " + std::strerror(errno);
        return false;
    }
    m_file = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = path + ": cannot read the file: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": cannot read the file: " + std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        error = path + ": cannot read the file: it is not a regular file (a device or a socket), and a design must be";
        return false;
    }
    m_size = static_cast<std::int64_t>(info.st_size);
    m_changeTime = ChangeTime(info);
    if (S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) <= std::numeric_limits<std::size_t>::max()) {
        const auto size = static_cast<std::size_t>(info.st_size);
        // Not populated here: one thread setting up every page took as long
        // as the reader's threads take to fault in their own pieces.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_WILLNEED); // a board not yet cached is read ahead
            m_view = map;
            m_viewSize = size;
            m_guard = Guard(map, size);
            return true;
        }
    }
    // FIFOs, files that report no size, and files the system will not map.
    const std::size_t limit = S_ISFIFO(info.st_mode) ? kMaxStreamedDesignBytes : std::string().max_size();
    m_text.clear();
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        m_text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = path + ": cannot read the file: " + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (static_cast<std::size_t>(got) > limit - m_text.size()) {
            error = path + ": the stream gives more than " + std::to_string(kMaxStreamedDesignBytes >> 20) +
                    " MiB, more than a design may have";
            return false;
        }
        m_text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool DesignFileBytes::Changed() const
{
    if (m_guard >= 0 && g_guards[m_guard].cut.load()) {
        return true;
    }
    struct stat info {};
    if (m_file < 0 || ::fstat(static_cast<int>(m_file), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return static_cast<std::int64_t>(info.st_size) != m_size || ChangeTime(info) != m_changeTime;
}

} // namespace tavrel
