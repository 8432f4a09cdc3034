#include "base/allocator_tuning.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrel {

void TuneAllocatorForThreads()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 32 << 20);
#endif
}

} // namespace tavrel
