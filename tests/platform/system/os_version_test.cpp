// The OS version word.
#include "platform/system/os_version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/utsname.h>

namespace kesmora {
namespace {

// The expected words are (major << 8) | minor cut to 16 bits and read as signed: 256.3 loses its
// major and gives 0x0003, 0x1FF.0x102 gives 0xFF02, which is -0x00FE, and 0x80.0 gives -0x8000.
TEST(OsVersion, Packing) {
    struct Case {
        std::uint32_t major;
        std::uint32_t minor;
        int expected;
        bool belowWindows8;
    };
    const Case cases[] = {
        {6, 1, 0x0601, true},   {6, 2, 0x0602, false},       {10, 0, 0x0A00, false},
        {5, 255, 0x05FF, true}, {256, 3, 0x0003, true},      {0x1FF, 0x102, -0x00FE, true},
        {0, 0, 0, true},        {0x7F, 0xFF, 0x7FFF, false}, {0x80, 0, -0x8000, true},
    };
    for (const Case& c : cases) {
        const std::int16_t word = PackOsVersion(c.major, c.minor);
        EXPECT_EQ(word, c.expected) << c.major << "." << c.minor;
        // The comparison is signed, so every negative word counts as below 0x0602.
        EXPECT_EQ(word < 0x0602, c.belowWindows8) << c.major << "." << c.minor;
    }
}

TEST(OsVersion, ProbeReadsTheKernelReleaseAndInitPacksIt) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(names.release, "%u.%u", &major, &minor), 2) << names.release;

    const OsVersionInfo info = ProbeOsVersion();
    EXPECT_TRUE(info.succeeded);
    EXPECT_EQ(info.major, major);
    EXPECT_EQ(info.minor, minor);

    // Holds only if nothing earlier in this process has called InitOsVersion.
    EXPECT_EQ(OsVersion, 0) << "0 until start-up sets it";
    InitOsVersion();
    EXPECT_EQ(OsVersion, PackOsVersion(major, minor));
}

} // namespace
} // namespace kesmora
