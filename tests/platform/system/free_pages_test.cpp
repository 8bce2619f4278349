// A burst of blocks freed behind small ones still in use: the allocator keeps their pages
// until ReturnFreePages hands them back.
#include "platform/system/free_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kesmora {
namespace {

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
    return false;
#endif
}

// Resident anonymous memory of this process, in KiB.
long ResidentAnonymousKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = -1;
    while (status >> key) {
        if (key == "RssAnon:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return kib;
}

TEST(FreePages, ABurstFreedBehindLiveBlocksIsReturned) {
    // 64 KiB blocks are under the allocator's threshold for separate mappings, so they
    // come from the heap; each small block after one keeps it from merging with the rest.
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr int kBlocks = 800; // 50 MiB
    std::vector<std::unique_ptr<char[]>> burst;
    std::vector<std::unique_ptr<char[]>> kept;
    for (int i = 0; i < kBlocks; ++i) {
        burst.emplace_back(new char[kBlock]);
        std::memset(burst.back().get(), 1, kBlock);
        kept.emplace_back(new char[32]);
    }
    burst.clear();
    const long before = ResidentAnonymousKiB();
    ASSERT_GT(before, 0);

    const bool returned = ReturnFreePages();
    const long after = ResidentAnonymousKiB();
    // The build that operators run: its heaps are the C library's.
    if (!UnderSanitizer()) {
        ASSERT_TRUE(CanReturnFreePages());
    }
    if (!CanReturnFreePages()) {
        EXPECT_FALSE(returned) << "no allocator of the C library's here to trim";
        return;
    }
    EXPECT_TRUE(returned);
    EXPECT_LT(after, before - 40 * 1024)
        << "resident " << before << " KiB before, " << after << " KiB after";
}

} // namespace
} // namespace kesmora
