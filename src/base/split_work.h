#pragma once
// The one way the program splits work over its CPUs: the reader's pieces, the
// component walk and the insertion file's rows all run here. How many CPUs may
// be used, how a text is cut into pieces, who takes the next piece, and how
// the calling thread waits for them are said once, in this file.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace tavrel {

/// More threads than this only take turns on memory bandwidth.
inline constexpr unsigned kMaxWorkThreads = 16;

/// The threads split work may use: `requested` when it is not 0, else the
/// usable CPUs (the affinity mask) up to kMaxWorkThreads, 1 where the system
/// does not say.
unsigned WorkThreads(unsigned requested = 0);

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

/// The first item of piece i when `items` are cut into `count` contiguous
/// pieces, the first ones one larger; PieceFirst(count, ...) is `items`.
inline std::size_t PieceFirst(std::size_t i, std::size_t count, std::size_t items)
{
    return items / count * i + (i < items % count ? i : items % count);
}

/// What the calling thread holds while a split job runs: it hands out the
/// pieces, lets the calling thread take one, wait for one, or stop the job.
class SplitJob {
public:
    SplitJob(std::size_t count, const std::function<void(std::size_t piece, std::size_t worker)>& task);
    SplitJob(const SplitJob&) = delete;
    SplitJob& operator=(const SplitJob&) = delete;

    /// Runs the next piece not yet handed out on the calling thread (worker
    /// 0); false when there is none or the job is stopped.
    bool RunOne() { return RunNext(0); }

    /// Until `piece` has ended: runs pieces not yet handed out while there
    /// are any, then sleeps. What the piece wrote is then the caller's to read.
    /// False when the job stopped before the piece ran.
    bool WaitForPiece(std::size_t piece);

    /// Sleeps until every piece handed out has ended, or for `most`; true when
    /// all pieces have ended.
    bool WaitAllFor(std::chrono::milliseconds most);

    /// No piece is handed out after this; pieces running go on to their end.
    void Stop() { m_stopped.store(true); }
    bool Stopped() const { return m_stopped.load(); }

    /// The threads working on the job, the calling one included.
    std::size_t Threads() const { return m_threads; }

    // For SplitWork.
    bool RunNext(std::size_t worker);
    void SetThreads(std::size_t threads) { m_threads = threads; }
    void RethrowFailure();

private:
    const std::size_t m_count;
    const std::function<void(std::size_t, std::size_t)>& m_task;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_stopped{false};
    std::size_t m_threads = 1;
    // A mutex and condition variable rather than the atomics' own wait: the
    // standard library's wait loses wake-ups on systems without a futex (the
    // MinGW build under Wine hung on it).
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_pieceEnded; // under m_mutex, as the rest below
    std::size_t m_ended = 0;        // pieces handed out and ended
    std::exception_ptr m_failure;

    bool AllEnded() const;
};

/// Runs task(piece, worker) once for every piece in [0, count) on up to
/// `threads` threads, the calling thread among them (worker 0; the others are
/// 1 to threads - 1); pieces are handed out one at a time in order, so that
/// uneven ones even out. The calling thread runs lead(job) first, while the
/// others start (a lead that waits for a piece must run pieces meanwhile, as
/// WaitForPiece does, since no other thread may be had), then helps with what
/// is left, and returns when all pieces have ended.
///
/// A piece that throws stops the job; the first exception is thrown here,
/// after every thread has left the job. Threads the system refuses (or has no
/// memory for) are done without, down to the calling thread alone.
void SplitWork(unsigned threads, std::size_t count,
               const std::function<void(std::size_t piece, std::size_t worker)>& task,
               const std::function<void(SplitJob& job)>& lead);

} // namespace tavrel
