#include "base/usable_cpus.h"

#if defined(__linux__)
#include <sched.h>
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
#endif
    return 0;
}

} // namespace tavrel
