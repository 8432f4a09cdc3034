#pragma once
// The allocator's settings for a program whose runs split work over threads.

namespace tavrel {

// Each thread of a split reading or walk takes its memory from an allocator
// arena of its own, and by default an arena grows in steps of 128 KiB: every
// step changes the process's memory map, which holds up the page faults of
// every other thread meanwhile (a 20,000-part board took about a thousand
// steps). Asks for steps of 32 MiB instead: address space only, as pages are
// still taken when first touched. Called once, first thing in main; does
// nothing where the allocator has no such setting.
void TuneAllocatorForThreads();

} // namespace tavrel
