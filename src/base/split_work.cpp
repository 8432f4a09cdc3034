/*
 * Shares numbered pieces of work among threads, which take them in order from one atomic counter.
 * SplitWork starts the other threads, runs lead on the calling thread, lets that thread help as
 * worker 0, then joins and rethrows the first recorded failure. The ended marks, their count and
 * the failure are kept under the mutex, and the condition variable wakes waiters after each piece.
 */
#include "base/split_work.h"

#include "base/pooled_thread.h"
#include "base/usable_cpus.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <vector>

namespace tavrel {

namespace {

constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kPiecesPerThread = 4;

} // namespace

unsigned WorkThreads(unsigned requested)
{
    // A requested number is taken as it stands; only the CPU count is clamped.
    if (requested != 0) {
        return requested;
    }
    return std::clamp(UsableCpus(), 1u, kMaxWorkThreads);
}

std::size_t PieceCount(std::size_t requested, unsigned threads, std::size_t size)
{
    if (requested != 0 || threads < 2) {
        return requested;
    }
    // With 8 threads, 10 MiB gives min(32, 10) = 10 pieces; less than 1 MiB gives 0.
    return std::min(std::size_t{threads} * kPiecesPerThread, size / kMinPieceBytes);
}

SplitJob::SplitJob(std::size_t count, const std::function<void(std::size_t, std::size_t)>& task)
    : m_count(count),
      m_task(task),
      m_pieceEnded(count, false)
{
}

bool SplitJob::RunNext(std::size_t worker)
{
    if (m_stopped.load(std::memory_order_relaxed)) {
        return false;
    }
    const std::size_t piece = m_next.fetch_add(1, std::memory_order_relaxed);
    if (piece >= m_count) {
        return false;
    }
    std::exception_ptr failure;
    try {
        m_task(piece, worker);
    } catch (...) {
        failure = std::current_exception();
        m_stopped.store(true); // the job fails: the others need not go on
    }
    {
        const std::lock_guard lock(m_mutex);
        if (failure && !m_failure) {
            m_failure = failure;
        }
        // A piece that threw counts as ended too, or its waiters would sleep on.
        m_pieceEnded[piece] = true;
        ++m_ended;
    }
    m_changed.notify_all();
    return true;
}

bool SplitJob::AllEnded() const
{
    // Callers hold m_mutex. After a stop only the pieces taken count, capped at m_count because
    // workers finding no piece still advance m_next.
    return m_ended == m_count ||
           (m_stopped.load() && m_ended == std::min(m_next.load(std::memory_order_relaxed), m_count));
}

bool SplitJob::WaitForPiece(std::size_t piece)
{
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_pieceEnded[piece]) {
                return true;
            }
            if (m_stopped.load() && AllEnded()) {
                return false;
            }
        }
        if (!RunOne()) {
            std::unique_lock lock(m_mutex);
            // The condition is tested again under the lock, so a piece that ended since the check
            // above is not missed.
            m_changed.wait(lock, [&] { return m_pieceEnded[piece] || (m_stopped.load() && AllEnded()); });
        }
    }
}

bool SplitJob::WaitAllFor(std::chrono::milliseconds most)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, most, [&] { return AllEnded(); });
}

void SplitJob::RethrowFailure()
{
    // Read without the mutex: SplitWork calls this after joining the other threads.
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void SplitWork(unsigned threads, std::size_t count, const std::function<void(std::size_t, std::size_t)>& task,
               const std::function<void(SplitJob& job)>& lead)
{
    SplitJob job(count, task);
    const auto work = [&job](std::size_t worker) {
        while (job.RunNext(worker)) {
        }
    };
    const CpuSpread spread;
    // Declared after the job: on every way out the others are joined before it goes.
    std::vector<PooledThread> others;
    // The calling thread works too, so 8 threads start 7 others, but with 3 pieces only 3.
    const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            others.emplace_back([&work, &spread, i] {
                spread.Place(i);
                work(i + 1);
            });
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do the work
        } catch (const std::bad_alloc&) {
            break; // nor memory for one
        }
    }
    job.SetThreads(others.size() + 1);
    try {
        lead(job);
        work(0);
    } catch (...) {
        // Unwinding joins the others, which should not first work through the remaining pieces.
        job.Stop();
        throw;
    }
    for (PooledThread& other : others) {
        other.join();
    }
    job.RethrowFailure();
}

} // namespace tavrel
