#pragma once
// How many CPUs this process may run on: its affinity mask (taskset, cgroups),
// not the machine's count, since more threads than that only take turns on the
// same cores.

namespace tavrel {

// The number of CPUs in the process's affinity mask, or 0 where the system
// does not say (callers then choose their own default).
unsigned UsableCpus();

} // namespace tavrel
