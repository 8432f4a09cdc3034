#include "base/pooled_thread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel {

struct PooledThread::Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

namespace {

// The idle threads. Never destroyed: its threads wait on it until the process
// ends, so it must outlive every static destructor.
class Pool {
public:
    static Pool& Instance()
    {
        static Pool* const pool = new Pool;
        return *pool;
    }

    void Run(std::shared_ptr<PooledThread::Job> job)
    {
        Worker* idle = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                idle = m_idle.back();
                m_idle.pop_back();
                idle->job = std::move(job);
            }
        }
        if (idle != nullptr) {
            idle->wake.notify_one(); // after the unlock: woken, it takes the mutex at once
            return;
        }
        // Kept before its thread starts: a list that cannot grow (no memory)
        // then fails the start, not a thread already running.
        auto worker = std::make_unique<Worker>();
        Worker* const raw = worker.get();
        {
            const std::lock_guard lock(m_mutex);
            m_workers.push_back(std::move(worker));
            // Room for every worker to be idle at once: a worker done with its
            // work must never need memory to say so (it would end the program).
            m_idle.reserve(m_workers.size());
        }
        raw->job = std::move(job);
        try {
            std::thread thread([this, raw] { Serve(*raw); }); // throws std::system_error when none can be had
            thread.detach();
        } catch (...) {
            job = std::move(raw->job); // the caller's work is not started
            const std::lock_guard lock(m_mutex);
            std::erase_if(m_workers, [raw](const std::unique_ptr<Worker>& w) { return w.get() == raw; });
            throw;
        }
    }

private:
    struct Worker {
        std::condition_variable wake;
        std::shared_ptr<PooledThread::Job> job; // under the pool's mutex once the worker is idle
    };

    [[noreturn]] void Serve(Worker& worker)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            worker.wake.wait(lock, [&] { return worker.job != nullptr; });
            const std::shared_ptr<PooledThread::Job> job = std::move(worker.job);
            lock.unlock();
            try {
                job->work();
            } catch (...) {
                std::terminate(); // as an exception leaving a std::thread's function
            }
            job->work = nullptr; // what it holds goes now, not with the next work
            // Idle before the join returns, so that work started right after
            // the join finds this thread.
            lock.lock();
            m_idle.push_back(&worker);
            lock.unlock();
            {
                const std::lock_guard done(job->mutex);
                job->done = true;
            }
            job->finished.notify_all();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::vector<Worker*> m_idle;
    std::vector<std::unique_ptr<Worker>> m_workers; // every worker made, idle or not
};

} // namespace

PooledThread::PooledThread(std::function<void()> work) : m_job(std::make_shared<Job>())
{
    m_job->work = std::move(work);
    Pool::Instance().Run(m_job);
}

PooledThread& PooledThread::operator=(PooledThread&& other) noexcept
{
    if (this != &other) {
        if (joinable()) {
            join();
        }
        m_job = std::move(other.m_job);
    }
    return *this;
}

PooledThread::~PooledThread()
{
    if (joinable()) {
        join();
    }
}

void PooledThread::join()
{
    if (m_job == nullptr) {
        return;
    }
    std::unique_lock lock(m_job->mutex);
    m_job->finished.wait(lock, [&] { return m_job->done; });
    lock.unlock();
    m_job.reset();
}

} // namespace tavrel
