#include "base/allocator_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The tuning's allocator: glibc's own, not a sanitizer's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TAVREL_GLIBC_ALLOCATOR 1
#endif

namespace tavrel {
namespace {

#if defined(TAVREL_GLIBC_ALLOCATOR)
// The mappings of this process advised as huge pages, as the system lists them.
int HugePageAdvisedMappings()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    int count = 0;
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) {
                count += flag == "hg" ? 1 : 0;
            }
        }
    }
    return count;
}
#endif

// The tuning grows the heap by blocks the compiler could drop as unused; if it
// did, nothing would be advised.
TEST(AllocatorTuning, AdvisesTheMainHeapsFirstStepAsHugePages)
{
#if defined(TAVREL_GLIBC_ALLOCATOR)
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "the system has no huge pages to advise";
    }
    const int before = HugePageAdvisedMappings();
    TuneAllocator();
    EXPECT_GT(HugePageAdvisedMappings(), before);

    // The heap still serves blocks as before, in and beyond the advised room.
    for (const std::size_t size : {std::size_t{16}, std::size_t{100} << 10, std::size_t{40} << 20}) {
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr) << size;
        static_cast<char*>(block)[size - 1] = 1;
        std::free(block);
    }
#else
    GTEST_SKIP() << "the sanitizers' allocator or another C library";
#endif
}

} // namespace
} // namespace tavrel
