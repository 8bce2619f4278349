// The engine's debugging switches are taken out of what the environment hands it.
#include "app/startup/engine_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kesmora {
namespace {

// Each case runs one switch string through WithoutDebuggingSwitches and compares the whole result.
// A switch is dropped only when its name after one or two dashes is a remote-debugging one, so the
// "---" and "--x-" look-alikes stay. The switches left over are rejoined with single spaces, e.g.
// "  --a   --remote-debugging-port=1  --b " becomes "--a --b".
TEST(EngineSwitchesTest, DebuggingSwitchesAreTakenOut) {
    struct Case {
        const char* name;
        const char* switches;
        const char* expected;
    } const cases[] = {
        {"empty", "", ""},
        {"only others", "--disable-gpu --no-sandbox", "--disable-gpu --no-sandbox"},
        {"port", "--disable-gpu --remote-debugging-port=9222", "--disable-gpu"},
        {"pipe first", "--remote-debugging-pipe --no-sandbox", "--no-sandbox"},
        {"single dash", "-remote-debugging-port=1 --x", "--x"},
        {"address and port", "--remote-debugging-address=0.0.0.0 --remote-debugging-port=1", ""},
        {"extra spaces", "  --a   --remote-debugging-port=1  --b ", "--a --b"},
        {"look-alike kept", "--x-remote-debugging-port=1", "--x-remote-debugging-port=1"},
        {"three dashes kept", "---remote-debugging-port=1", "---remote-debugging-port=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutDebuggingSwitches(c.switches), c.expected) << c.name;
}

TEST(EngineSwitchesTest, EnvironmentLosesTheDebuggingWays) {
    // Both variables are set with overwrite on, so what the machine's environment held is replaced
    // before the drop runs.
    setenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --remote-debugging-port=9223", 1);
    DropDebuggingSwitches();
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    // The flags variable must survive with its other switches; the string comparison below would
    // read a null pointer otherwise.
    ASSERT_NE(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"), nullptr);
    EXPECT_STREQ(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu");
}

} // namespace
} // namespace kesmora
