#include "base/split_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

// Every piece runs once, each on one of the job's workers, whatever the
// threads; the lead takes them in order as they end, running pieces itself
// while it would wait (one thread: it runs them all).
TEST(SplitWork, EveryPieceRunsOnceAndTheLeadSeesEachInOrder)
{
    for (const unsigned threads : {1u, 2u, 4u, 16u}) {
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::size_t> value(count, 0);
            std::vector<std::size_t> seen;
            std::size_t workers = 0;
            std::atomic<bool> badWorker{false};
            SplitWork(
                threads, count,
                [&](std::size_t piece, std::size_t worker) {
                    ++runs[piece];
                    value[piece] = piece * 3 + 1;
                    badWorker = badWorker || worker >= threads;
                },
                [&](SplitJob& job) {
                    workers = job.Threads();
                    for (std::size_t piece = 0; piece < count; ++piece) {
                        ASSERT_TRUE(job.WaitForPiece(piece));
                        seen.push_back(value[piece]);
                    }
                });
            SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " pieces");
            EXPECT_FALSE(badWorker);
            EXPECT_GE(workers, 1u);
            EXPECT_LE(workers, std::max<std::size_t>(1, std::min<std::size_t>(threads, count + 1)));
            for (std::size_t piece = 0; piece < count; ++piece) {
                EXPECT_EQ(runs[piece], 1);
                EXPECT_EQ(seen[piece], piece * 3 + 1);
            }
        }
    }
}

// A piece that throws stops the job: the lead's wait for a later piece gives
// up instead of hanging, and the exception reaches the calling thread after
// every worker has left.
TEST(SplitWork, APiecesExceptionIsThrownOnTheCallingThread)
{
    for (const unsigned threads : {1u, 3u, 8u}) {
        std::atomic<int> ran{0};
        bool gaveUp = false;
        EXPECT_THROW(SplitWork(
                         threads, 1000,
                         [&](std::size_t piece, std::size_t) {
                             ++ran;
                             if (piece == 5) {
                                 throw std::runtime_error("piece 5");
                             }
                             std::this_thread::sleep_for(std::chrono::microseconds(200));
                         },
                         [&](SplitJob& job) { gaveUp = !job.WaitForPiece(999); }),
                     std::runtime_error);
        EXPECT_TRUE(gaveUp);
        EXPECT_LT(ran.load(), 1000) << "no piece is handed out after the failure";
    }
}

// Stopped by its lead (Exit, an abandoned file), a job hands out no more pieces.
TEST(SplitWork, AStoppedJobHandsOutNoMorePieces)
{
    std::atomic<int> ran{0};
    std::atomic<bool> stopped{false};
    SplitWork(
        4, 10000,
        [&](std::size_t, std::size_t) {
            while (!stopped) {
                std::this_thread::yield(); // each thread holds its first piece until the stop
            }
            ++ran;
        },
        [&](SplitJob& job) {
            job.Stop();
            stopped = true;
            EXPECT_FALSE(job.RunOne());
            EXPECT_TRUE(job.WaitAllFor(std::chrono::seconds(10)));
        });
    EXPECT_LE(ran.load(), 3) << "only the pieces the other threads held when it stopped";
}

TEST(SplitWork, ItemsAreCutIntoContiguousPiecesTheFirstOnesLarger)
{
    struct Case {
        std::size_t items, count;
        std::vector<std::size_t> firsts;
    };
    for (const Case& c : {Case{10, 3, {0, 4, 7, 10}}, Case{3, 3, {0, 1, 2, 3}}, Case{2, 4, {0, 1, 2, 2, 2}},
                          Case{12, 4, {0, 3, 6, 9, 12}}}) {
        for (std::size_t i = 0; i <= c.count; ++i) {
            EXPECT_EQ(PieceFirst(i, c.count, c.items), c.firsts[i]) << c.items << " in " << c.count << ", piece " << i;
        }
    }
}

} // namespace
} // namespace tavrel
