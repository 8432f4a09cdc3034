#pragma once
// The allocator's settings for a program whose runs touch tens of megabytes
// of fresh memory and split their work over threads.

namespace tavrel {

// Each thread of a split reading or walk takes its memory from an allocator
// arena of its own, and by default an arena grows in steps of 128 KiB: every
// step changes the process's memory map, which holds up the page faults of
// every other thread meanwhile (a 20,000-part board took about a thousand
// steps). Asks for steps of 32 MiB instead: address space only, as pages are
// still taken when first touched.
//
// The main heap's first step is then taken at once and advised as huge pages
// where the system leaves that to the program: the one-thread run of a large
// board fills it with its design and table, and a fault per 2 MiB rather than
// per 4 KiB saved about a tenth of that run. A few megabytes more are
// resident at most (the last huge page touched is whole).
//
// What else it changes, for the whole process: with glibc, setting M_TOP_PAD
// also stops the allocator from moving its mapping threshold (blocks of 128
// KiB and more keep their own mappings, however often they are freed), and
// every arena and the main heap keep up to 32 MiB of freed room at their top
// instead of giving it back. Measured with glibc 2.36 (docs/performance.md);
// another C library or version gets none of it.
//
// Called once, first thing in main (src/cli/main.cpp, src/window/main.cpp);
// does nothing where the allocator or the system has no such setting.
void TuneAllocator();

} // namespace tavrel
