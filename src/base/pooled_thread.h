#pragma once
// Threads for the run's split work, kept for the next piece of work once they
// are done: the reader's pieces, the walk and the file's rows each start a
// thread per CPU, and making a thread costs up to a few tenths of a
// millisecond on a busy machine, every one of them on the thread that waits.

#include <functional>
#include <memory>

namespace tavrel {

// Like std::jthread without its stop token: runs `work` on a thread of its own
// (an idle pooled thread, or a new one when none is idle) and joins it on
// join() or destruction. The thread is not ended by the join: it waits, idle,
// for the next PooledThread's work, until the process ends. An exception that
// leaves `work` ends the program, as on std::thread. Throws std::system_error
// when no thread can be had. Not for a child made by fork(), which has none of
// the pool's threads.
class PooledThread {
public:
    PooledThread() = default;
    explicit PooledThread(std::function<void()> work);
    PooledThread(PooledThread&& other) noexcept = default;
    PooledThread& operator=(PooledThread&& other) noexcept;
    ~PooledThread();

    bool joinable() const { return m_job != nullptr; }
    // Waits until the work has returned.
    void join();

    struct Job;

private:
    std::shared_ptr<Job> m_job;
};

} // namespace tavrel
