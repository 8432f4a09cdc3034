/*
 * Checks that CpuSpread gives workers distinct CPUs other than its creator's, leaves a placed
 * thread as free as before and places nothing when a single CPU is usable, with the CPU numbers
 * themselves checked on Linux.
 */
#include "base/usable_cpus.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tavrel {
namespace {

TEST(CpuSpread, GivesEachWorkerACpuOfItsOwnAwayFromTheCreator)
{
    const unsigned cpus = UsableCpus();
    if (cpus < 2) {
        GTEST_SKIP() << "one usable CPU: nothing to spread";
    }
#if defined(__linux__)
    const CpuSpread spread;
    const int creator = sched_getcpu();
    std::set<long> seen;
    // With 4 usable CPUs this asks for workers 0, 1 and 2: one CPU is the creator's, which leaves
    // three to give out without sharing.
    for (std::size_t worker = 0; worker + 1 < cpus; ++worker) {
        const long cpu = spread.CpuFor(worker);
        ASSERT_GE(cpu, 0);
        EXPECT_NE(cpu, creator) << "worker " << worker;
        EXPECT_TRUE(seen.insert(cpu).second) << "worker " << worker << " shares CPU " << cpu;
    }
    // More workers than CPUs take them in turn again.
    EXPECT_EQ(spread.CpuFor(cpus), spread.CpuFor(0));
#endif
}

TEST(CpuSpread, LeavesThePlacedThreadFreeToMove)
{
    if (UsableCpus() < 2) {
        GTEST_SKIP() << "one usable CPU: nothing to spread";
    }
    const CpuSpread spread;
    unsigned after = 0;
    std::thread worker([&] {
        spread.Place(0);
        after = UsableCpus();
    });
    worker.join();
    EXPECT_EQ(after, UsableCpus()); // not pinned to the one CPU it was moved to
}

TEST(CpuSpread, MovesNothingOnOneCpu)
{
#if defined(__linux__)
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(sched_getcpu()), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Built while the thread is held to one CPU; the old mask is back before the checks, so the -1
    // comes from what the spread saw at construction.
    const CpuSpread spread;
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(spread.CpuFor(0), -1);
    spread.Place(0); // harmless
    EXPECT_EQ(static_cast<unsigned>(CPU_COUNT(&saved)), UsableCpus());
#endif
}

} // namespace
} // namespace tavrel
