/*
 * Counts the CPUs open to the process and spreads new threads over them. The CpuSpread constructor
 * lists the creating thread's CPUs once; Place and CpuFor then only read that list, with the same
 * index formula, so several workers can share one object. Outside Linux the list stays empty,
 * which makes Place do nothing and CpuFor return -1.
 */
#include "base/usable_cpus.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#elif defined(_WIN32)
#include <windows.h>

#include <bit>
#include <cstdint>
#endif

namespace tavrel {

unsigned UsableCpus()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#elif defined(_WIN32)
    // The mask of the process's processor group: at most 64 CPUs are counted.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    }
#endif
    return 0;
}

CpuSpread::CpuSpread()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) {
        return;
    }
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            m_cpus.push_back(cpu);
        }
    }
    // The rotation puts the creator's CPU at index 0: with CPUs 0 to 3 and the creator on 2, the
    // list becomes 2, 3, 0, 1. If sched_getcpu fails, the ascending order stays.
    const int current = sched_getcpu();
    const auto creator = std::find(m_cpus.begin(), m_cpus.end(), static_cast<std::size_t>(current));
    if (current >= 0 && creator != m_cpus.end()) {
        std::rotate(m_cpus.begin(), creator, m_cpus.end());
    }
#endif
}

long CpuSpread::CpuFor(std::size_t worker) const
{
    return m_cpus.size() < 2 ? -1 : static_cast<long>(m_cpus[(worker + 1) % m_cpus.size()]);
}

void CpuSpread::Place([[maybe_unused]] std::size_t worker) const
{
#if defined(__linux__)
    if (m_cpus.size() < 2) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    // Worker 0 takes index 1, so the creator's CPU comes last: of four CPUs, worker 3 gets it.
    CPU_SET(m_cpus[(worker + 1) % m_cpus.size()], &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) {
        return;
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    for (const std::size_t cpu : m_cpus) {
        CPU_SET(cpu, &all);
    }
    // Without this second call the worker would stay pinned to one CPU.
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
#endif
}

} // namespace tavrel
