// The proxy-list parser both fronts share, and the choice of an entry per request.
#include "platform/net/proxy_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesmora::platform {
namespace {

std::string Show(const std::vector<ProxyEntry>& entries) {
    std::string out;
    for (const ProxyEntry& e : entries)
        out += (out.empty() ? "" : " | ") + e.scheme + "=" + e.host + ":" + std::to_string(e.port);
    return out;
}

// Each list is parsed on its own. The expected strings also fix the defaults: port 80 when none is
// given, 1080 for a socks entry, and scheme names returned in lower case.
TEST(ProxyList, Parse) {
    struct Case {
        const char* name;
        const char* list;
        const char* entries; // scheme=host:port, " | " between entries
    } const cases[] = {
        {"empty", "", ""},
        {"separators only", " ;\t ", ""},
        {"bare host:port", "127.0.0.1:8080", "=127.0.0.1:8080"},
        {"http= (plain requests of both fronts)", "http=p:3128", "http=p:3128"},
        {"scheme names in any case", "SOCKS=s:1 HTTPS=t:2", "socks=s:1 | https=t:2"},
        {"spaces, tabs and ; separate", "http=a:1;https=b:2\tc:3  d:4",
         "http=a:1 | https=b:2 | =c:3 | =d:4"},
        {"missing port", "h http=g", "=h:80 | http=g:80"},
        {"missing socks port", "socks=s", "socks=s:1080"},
        {"scheme:// dropped", "http://h:81 https=http://g:82", "=h:81 | https=g:82"},
        {"bracketed IPv6", "[::1]:8080 [fe80::2]", "=::1:8080 | =fe80::2:80"},
        {"unbracketed IPv6 has no port", "::1", "=::1:80"},
        {"other scheme names kept", "ftp=f:21", "ftp=f:21"},
        {"duplicates kept in order", "http=a:1 http=b:2", "http=a:1 | http=b:2"},
        {"highest port", "h:65535", "=h:65535"},
        // What does not read is skipped, the rest of the list stays.
        {"port 0", "h:0 ok:1", "=ok:1"},
        {"port too large", "h:65536 ok:1", "=ok:1"},
        {"port with a sign or letters", "h:+80 g:8o ok:1", "=ok:1"},
        {"empty port", "h: ok:1", "=ok:1"},
        {"empty host", ":80 http= ok:1", "=ok:1"},
        {"empty scheme name", "=h:80 ok:1", "=ok:1"},
        {"unclosed bracket", "[::1:80 ok:1", "=ok:1"},
        {"garbage after bracket", "[::1]x ok:1", "=ok:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Show(ParseProxyList(c.list)), c.entries) << c.name << ": " << c.list;
}

TEST(ProxyList, Choose) {
    // The bool is the only difference between the two fronts' rules; the cases show that true lets
    // a socks entry be taken and false passes it over.
    const ProxyRules wininet{true};
    const ProxyRules winhttp{false};
    struct Case {
        const char* name;
        const char* list;
        bool secure;
        ProxyRules rules;
        ProxyKind kind;
        const char* host; // "" for a direct connection
        std::uint16_t port;
    } const cases[] = {
        {"http= for plain", "http=a:1", false, winhttp, ProxyKind::Http, "a", 1},
        {"http= leaves https direct", "http=a:1", true, wininet, ProxyKind::None, "", 0},
        {"https= leaves plain direct", "https=a:1", false, winhttp, ProxyKind::None, "", 0},
        {"bare for https", "a:1", true, winhttp, ProxyKind::Http, "a", 1},
        {"scheme entry before bare", "b:2 https=a:1", true, winhttp, ProxyKind::Http, "a", 1},
        {"bare before socks", "socks=s:9 b:2", false, wininet, ProxyKind::Http, "b", 2},
        {"socks when taken", "socks=s:9", true, wininet, ProxyKind::Socks5, "s", 9},
        {"socks passed over", "socks=s:9", false, winhttp, ProxyKind::None, "", 0},
        {"first of a scheme", "http=a:1 http=b:2", false, winhttp, ProxyKind::Http, "a", 1},
        {"other schemes never", "ftp=f:21", false, wininet, ProxyKind::None, "", 0},
    };
    // secure stands for an https target: "bare for https" takes a bare entry for it, and "scheme
    // entry before bare" shows that an https= entry wins over an earlier bare one.
    for (const auto& c : cases) {
        const HttpProxy proxy = ChooseProxy(ParseProxyList(c.list), c.secure, c.rules);
        EXPECT_EQ(proxy.kind, c.kind) << c.name;
        EXPECT_EQ(proxy.host, c.host) << c.name;
        EXPECT_EQ(proxy.port, c.port) << c.name;
        // No case supplies credentials, so the chosen proxy must come back with an empty user and
        // password.
        EXPECT_TRUE(proxy.user.empty() && proxy.password.empty()) << c.name;
    }
}

} // namespace
} // namespace kesmora::platform
