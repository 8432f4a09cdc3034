#include "base/allocator_tuning.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <array>
#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tavrel {

// Called once, first thing in main (src/cli/main.cpp, src/window/main.cpp),
// before any thread starts.
void TuneAllocator()
{
#if defined(__GLIBC__)
    // glibc only: other C libraries (the Windows build's among them) have no
    // such setting, and the program runs on their defaults. Besides the step,
    // setting M_TOP_PAD freezes glibc's mapping threshold for the whole
    // process: blocks of 128 KiB and more keep mappings of their own however
    // often they are freed, and the heaps keep up to 32 MiB free at their top.
    constexpr std::size_t kStep = std::size_t{32} << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kStep));

    // Blocks under the allocator's threshold for mappings of their own come
    // from the main heap; the first that does not fit its top grows the heap
    // by a step. The blocks go through a volatile array so that the compiler
    // cannot drop the calls as unused.
    const auto heapEnd = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
    const std::uintptr_t before = heapEnd();
    static std::array<void* volatile, 16> probes;
    std::size_t taken = 0;
    while (taken < probes.size() && heapEnd() == before) {
        probes[taken++] = std::malloc(std::size_t{96} << 10);
    }
    const std::uintptr_t after = heapEnd();

    // Only whole huge pages inside the new room can be huge; where the heap
    // did not grow there are none.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = after & ~(kHugePage - 1);
    if (after > before && to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // advice: a refusal changes nothing
    }
    for (std::size_t i = 0; i < taken; ++i) {
        std::free(probes[i]);
        probes[i] = nullptr;
    }
#endif
}

} // namespace tavrel
