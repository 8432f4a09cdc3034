#pragma once
// What the KiCad and JSON readers share when they read a large design in
// pieces: how many pieces, where each is looked for, the threads that read
// them, and the joining thread's wait for the next one.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace tavrel {

/// The threads for reading a design: the machine's, at most kMaxReaderThreads;
/// `requested` when it is not 0.
inline constexpr unsigned kMaxReaderThreads = 16;
unsigned ReaderThreads(unsigned requested);

/// How many pieces a text of `size` bytes is read in: `requested` when it is
/// not 0; else none with one thread, and four to a thread, none smaller than
/// 1 MiB, so that uneven pieces (the header, what follows the parts) even out.
/// Under 2: read in one piece.
std::size_t PieceCount(std::size_t requested, unsigned threads, std::size_t size);

/// Where piece i of count starts in a text of `size` bytes: 0 for the first,
/// size past the last, else startFrom(i * size / count), the reader's first
/// place to cut at or after that share. Both neighbours of a cut ask from the
/// same place and find the same start.
template <typename StartFrom>
std::size_t PieceStart(std::size_t i, std::size_t count, std::size_t size, StartFrom startFrom)
{
    if (i == 0) {
        return 0;
    }
    if (i >= count) {
        return size;
    }
    return startFrom(i * (size / count) + i * (size % count) / count); // without overflow
}

/// Runs task(i) once for every i in [0, count) on up to `threads` threads, the
/// calling thread among them; tasks are handed out one at a time in order of
/// i, so that uneven ones even out. The calling thread runs lead(runOne) first,
/// while the others start: runOne() runs the next task not yet handed out on
/// the calling thread, false when there is none (a lead that waits for a task
/// must call it, or wait only when it gives false). Then the calling thread
/// helps with what is left. Returns when all are done. Neither function may
/// throw. Threads the system refuses to start are done without.
void RunOnThreads(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task,
                  const std::function<void(const std::function<bool()>& runOne)>& lead);

/// The pieces' "done" flags and the joining thread's wait for them. A mutex
/// and condition variable rather than the atomic's own wait: the standard
/// library's wait loses wake-ups on systems without a futex (the MinGW build
/// under Wine hung on it).
class PiecesDone {
public:
    /// Sets a piece's flag, last, when all it holds is final.
    void Set(std::atomic<bool>& done);
    /// Until the flag is set: reads pieces not yet taken by runOne while there
    /// are any, then sleeps.
    void WaitFor(const std::atomic<bool>& done, const std::function<bool()>& runOne);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace tavrel
