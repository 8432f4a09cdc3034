#pragma once
// How many CPUs this process may run on: its affinity mask (taskset, cgroups),
// not the machine's count, since more threads than that only take turns on the
// same cores.

#include <cstddef>
#include <vector>

namespace tavrel {

// The number of CPUs in the process's affinity mask, or 0 where the system
// does not say (callers then choose their own default).
unsigned UsableCpus();

// A new thread starts on the CPU of the thread that made it, and some systems
// leave it there for tens of milliseconds, or the whole run, while the other
// usable CPUs idle: the workers of a split job then take turns on one core.
// Made on the creating thread; each worker calls Place with its number first,
// which moves it at once to a CPU of its own (the ones after the creator's, in
// turn) and then lets the system move it again as it sees fit. Does nothing
// where the system offers no affinity or the process has one CPU.
class CpuSpread {
public:
    CpuSpread();

    void Place(std::size_t worker) const;

    // The CPU Place moves that worker to, or -1 where it moves none.
    long CpuFor(std::size_t worker) const;

private:
    std::vector<std::size_t> m_cpus; // the usable CPUs, from the creator's on
};

} // namespace tavrel
