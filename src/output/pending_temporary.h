#pragma once
// The temporary files that the program is writing, if any, kept where a signal
// handler can reach them. A program that ends in the middle of a write (the
// window's Exit ends the process at once, SIGTERM at logout, Ctrl+C, a closed
// terminal) removes them first, so no hidden copy of an output is left beside
// the design. One run may hold several at once: every output of the run is
// written to its temporary before any is put in place (output/output_set.h).

namespace tavrel {

// How many temporaries can be noted at once; a write beyond that is not noted,
// and the next run's clean-up still finds what it leaves.
inline constexpr int kPendingTemporarySlots = 32;

// Notes path as a temporary being written; answers the note's slot, or -1 when
// it is not noted (no slot free, or a path of more than 4095 bytes).
int NotePendingTemporary(const char* path);
// The temporary in slot is renamed or removed: nothing to clean up for it.
// A slot of -1 does nothing.
void ClearPendingTemporary(int slot);
// Removes every noted temporary. Async-signal-safe.
void RemovePendingTemporary();
// Every signal whose default action ends the program removes the noted
// temporaries, then ends the program as it would have (the same signal,
// default action). A signal that the program was started with ignored stays
// ignored, and one that already has a handler (a sanitizer's) keeps it.
// SIGXFSZ is ignored: a write past the file size limit then fails like one to
// a full disk, with a message, rather than ending the program mid-write.
void RemovePendingTemporaryOnSignals();

} // namespace tavrel
