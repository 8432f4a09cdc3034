#pragma once
// The one temporary file that the program is writing, if any, kept where a
// signal handler can reach it. A program that ends in the middle of a write (the
// window's Exit ends the process at once, SIGTERM at logout, Ctrl+C) removes it
// first, so no hidden copy of the insertion file is left beside the design.

namespace tavrel {

// Notes path as the temporary being written. A path too long to keep (more than
// 4095 bytes) is not noted; the next run's clean-up still finds it.
void NotePendingTemporary(const char* path);
// The temporary is renamed or removed: nothing to clean up any more.
void ClearPendingTemporary();
// Removes the noted temporary, if any. Async-signal-safe.
void RemovePendingTemporary();
// SIGTERM and SIGINT remove the noted temporary, then end the program as they
// would have (the same signal, default action). A signal that the program was
// started with ignored stays ignored.
void RemovePendingTemporaryOnSignals();

} // namespace tavrel
