/*
 * Hands lambdas to PooledThread and checks, after the join, what they wrote to captured locals.
 * The tests go from a plain join and the destructor's join to later work served by a thread that
 * is idle again, works that overlap in time, and moves between handles. Where a local is a plain
 * int, the join alone makes the write visible to the test.
 */
#include "base/pooled_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

TEST(PooledThread, JoinWaitsForTheWorkAndSeesWhatItDid)
{
    // The sleep steps through 0, 100, 200, 300 and 400 microseconds, so that work may end before
    // join is called as well as after.
    for (int round = 0; round < 50; ++round) {
        int result = 0;
        PooledThread thread([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 100));
            result = round + 1;
        });
        EXPECT_TRUE(thread.joinable());
        thread.join();
        EXPECT_FALSE(thread.joinable());
        EXPECT_EQ(result, round + 1);
    }
    int byDestructor = 0;
    {
        PooledThread thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            byDestructor = 1;
        });
    }
    EXPECT_EQ(byDestructor, 1) << "the destructor joins";
}

TEST(PooledThread, AThreadDoneWithItsWorkTakesTheNext)
{
    std::thread::id first;
    PooledThread([&] { first = std::this_thread::get_id(); }).join();
    std::thread::id second;
    PooledThread([&] { second = std::this_thread::get_id(); }).join();
    // The first work is joined before the second is handed over, so one thread is expected to
    // serve both.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
}

// Works that can only finish together (each waits for all to have started):
// each runs on a thread of its own at the same time, idle threads or new ones.
TEST(PooledThread, WorksAtTheSameTimeRunOnThreadsOfTheirOwn)
{
    // The counts rise and fall, so a round can meet fewer idle threads than it needs (12 after 3)
    // or more (5 after 12).
    for (const int count : {3, 12, 5, 16}) {
        std::mutex mutex;
        std::condition_variable started;
        int running = 0;
        std::set<std::thread::id> ids;
        std::vector<PooledThread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&] {
                std::unique_lock lock(mutex);
                ids.insert(std::this_thread::get_id());
                ++running;
                started.notify_all();
                // The wait releases the mutex, which lets the next work in to count itself; with
                // fewer threads than count, none would get past this line.
                started.wait(lock, [&] { return running == count; });
            });
        }
        for (PooledThread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
    }
}

TEST(PooledThread, MovedThreadsJoinOnce)
{
    std::atomic<int> runs{0};
    PooledThread a([&] { ++runs; });
    PooledThread b = std::move(a);
    EXPECT_FALSE(a.joinable());
    EXPECT_TRUE(b.joinable());
    PooledThread c([&] { ++runs; });
    c = std::move(b); // c's own work is joined first
    c.join();
    a.join(); // nothing to join: harmless
    EXPECT_EQ(runs.load(), 2);
}

} // namespace
} // namespace tavrel
