// The desktop's opener: which addresses reach it, and in what order. The test's opener
// (tests/app/CMakeLists.txt) records each address; under /opener-slow/ it takes 0.4 s
// first and under /opener-hang/ 3 s, as one waiting on a starting browser does.
#include "app/platform_hooks/desktop_opener.h"
#include "platform/text/gbk.h"
#include "tests/app/window_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using Lines = std::vector<std::string>;

TEST(OpenInBrowser, HandsOnlyWebAddressesToTheOpener) {
    struct Case {
        const char* name;
        std::string address;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"http", "http://127.0.0.1/page?a=1&b=2", true},
        {"https", "https://example.test/", true},
        {"scheme in upper case", "HTTPS://EXAMPLE.TEST/", true},
        {"mixed case", "hTtP://example.test", true},
        {"empty", "", false},
        {"local file", "file:///etc/passwd", false},
        {"plain path of a program", "/usr/bin/xcalc", false},
        {"relative program", "xterm", false},
        {"script scheme", "javascript:alert(1)", false},
        {"option lookalike", "--help", false},
        {"leading blank", " http://example.test/", false},
        {"scheme without slashes", "http:example.test", false},
        {"other scheme", "ftp://example.test/", false},
    };
    test::OpenerLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        OpenInBrowser(Text(c.address.c_str()));
        // A dropped address is told by a sure marker handed over after it.
        OpenInBrowser("http://marker.test/");
        Lines expected;
        if (c.opened)
            expected.push_back(c.address);
        expected.push_back("http://marker.test/");
        EXPECT_EQ(log.WaitForLines(expected.size()), expected);
    }
}

TEST(OpenInBrowser, PassesGbkAddressesAsUtf8) {
    test::OpenerLog log;
    OpenInBrowser(Gbk("http://example.test/中文"));
    EXPECT_EQ(log.WaitForLines(1), Lines{"http://example.test/中文"});
}

// Each opener starts once the one before it has returned: a slow opener is not
// overtaken by a quick one handed over after it.
TEST(OpenInBrowser, HandOffsReachTheDesktopInTheOrderMade) {
    test::OpenerLog log;
    const Lines made = {"http://a.test/opener-slow/1", "http://a.test/2",
                        "http://a.test/opener-slow/3", "http://a.test/4"};
    for (const std::string& address : made)
        OpenInBrowser(Text(address.c_str()));
    EXPECT_EQ(log.WaitForLines(made.size()), made);
}

// An opener that keeps waiting holds the next one for its turn (a second), not longer;
// until then the next one counts as not started.
TEST(OpenInBrowser, AnOpenerThatDoesNotReturnHoldsTheNextForItsTurnOnly) {
    test::OpenerLog log;
    OpenInBrowser("http://a.test/opener-hang/1");
    OpenInBrowser("http://a.test/2");
    EXPECT_FALSE(StartQueuedHandOffs(std::chrono::milliseconds(0)));
    EXPECT_TRUE(StartQueuedHandOffs(std::chrono::milliseconds(5000)));
    EXPECT_EQ(log.WaitForLines(1, 2500), Lines{"http://a.test/2"})
        << "the second opener started before the first returned";
    EXPECT_EQ(log.WaitForLines(2), (Lines{"http://a.test/2", "http://a.test/opener-hang/1"}));
}

} // namespace
} // namespace kesmora
