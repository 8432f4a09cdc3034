#include "base/split_work.h"

#include "base/pooled_thread.h"
#include "base/usable_cpus.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrel {

namespace {

constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kPiecesPerThread = 4;

} // namespace

unsigned ReaderThreads(unsigned requested)
{
    if (requested != 0) {
        return requested;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return std::clamp(machine, 1u, kMaxReaderThreads);
}

void RunOnThreads(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task,
                  const std::function<void(const std::function<bool()>& runOne)>& lead)
{
    std::atomic<std::size_t> next{0};
    const std::function<bool()> runOne = [&] {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) {
            return false;
        }
        task(i);
        return true;
    };
    auto work = [&] {
        while (runOne()) {
        }
    };
    const CpuSpread spread;
    std::vector<PooledThread> others;
    const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    others.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            others.emplace_back([&work, &spread, i] {
                spread.Place(i);
                work();
            });
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do the work
        }
    }
    lead(runOne);
    work();
    // The others are joined here, before next and the functions go.
}

std::size_t PieceCount(std::size_t requested, unsigned threads, std::size_t size)
{
    if (requested != 0 || threads < 2) {
        return requested;
    }
    return std::min(std::size_t{threads} * kPiecesPerThread, size / kMinPieceBytes);
}

void PiecesDone::Set(std::atomic<bool>& done)
{
    {
        const std::lock_guard lock(m_mutex);
        done.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

void PiecesDone::WaitFor(const std::atomic<bool>& done, const std::function<bool()>& runOne)
{
    while (!done.load(std::memory_order_acquire)) {
        if (!runOne()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return done.load(std::memory_order_acquire); });
        }
    }
}

} // namespace tavrel
