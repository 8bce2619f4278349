// The process age against a clock read while this process was already running: it can
// only be older, and no test process is an hour old (a wrong field or unit shows here).
#include "platform/system/process_age.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kesmora {
namespace {

const auto g_readAtStart = std::chrono::steady_clock::now();

TEST(ProcessAge, AtLeastTheTimeSinceStaticInitialisationAndUnderAnHour) {
    const auto age = ProcessAge();
    const auto sinceInitialisation = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - g_readAtStart);
    // The system counts in clock ticks (usually 10 ms), hence one tick of slack.
    EXPECT_GE(age + std::chrono::milliseconds{10}, sinceInitialisation);
    EXPECT_GT(age.count(), 0);
    EXPECT_LT(age, std::chrono::hours{1});
}

} // namespace
} // namespace kesmora
