// Where an exchange goes and what it carries along: certificates, proxies, redirects and
// the cookie stores.
#include "platform/net/http_exchange.h"
#include "tests/platform/net/exchange_test_support.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_server.h"
#include "tests/support/missing_peer.h"
#include "tests/support/proxy_peers.h"

#include <cstdlib>

namespace kesmora::test {
namespace {

using platform::CookieMode;
using platform::ExchangeFailure;
using platform::ExchangeRequest;
using platform::HttpExchange;
using platform::ProxyKind;

class ExchangeRoute : public ExchangeTest {};

// Only the good certificate with the test CA trusted passes. Every other case must fail as Tls
// before sending, with no request recorded by the server and no body.
TEST_F(ExchangeRoute, CertificatesAreAlwaysVerified) {
    const TestCertificates& certs = TestCertificates::Get();
    ASSERT_TRUE(certs.ok());
    struct Case {
        const char* name;
        TlsIdentity identity;
        std::string trusted;
        bool accepted;
    } const cases[] = {
        {"good", certs.Good(), certs.CaFile(), true},
        {"expired", certs.Expired(), certs.CaFile(), false},
        {"wrong host", certs.WrongHost(), certs.CaFile(), false},
        {"unknown CA", certs.UnknownCa(), certs.CaFile(), false},
        {"test CA unknown to the system store", certs.Good(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case passes an empty path, so the test CA is not trusted and even the good
        // certificate is refused.
        platform::SetTrustedCaFileForTesting(c.trusted);
        LoopbackServer server(c.identity);
        ASSERT_TRUE(server.ok());
        server.Enqueue(Reply::Ok("secret"));
        platform::ExchangeResult result = HttpExchange().Run(RequestTo(server));
        EXPECT_EQ(result.ok(), c.accepted) << result.detail;
        // A refused handshake means the server never reads the request that would have fetched
        // "secret".
        EXPECT_EQ(server.Requests().size(), c.accepted ? 1u : 0u);
        if (!c.accepted) {
            EXPECT_EQ(result.failure, ExchangeFailure::Tls);
            EXPECT_TRUE(result.FailedBeforeSending());
            EXPECT_EQ(result.body, "");
        }
    }
}

TEST_F(ExchangeRoute, ThroughTinyproxy) {
    // A proxy that requires the credentials "pu"/"pp".
    Tinyproxy proxy(ProxyCredentials{"pu", "pp"});
    // Without tinyproxy the test is reported through MISSING_PEER instead of failing.
    if (!proxy.ok())
        MISSING_PEER() << "tinyproxy did not start";
    LoopbackServer plain;
    LoopbackServer secure(TestCertificates::Get().Good());
    plain.SetHandler([](const RecordedRequest&) { return Reply::Ok("plain"); });
    secure.SetHandler([](const RecordedRequest&) { return Reply::Ok("secure"); });

    ExchangeRequest request = RequestTo(plain, "/via");
    // Plain http goes through httpProxy, so the proxy sees an absolute-URI GET and adds its Via
    // header.
    request.httpProxy = {ProxyKind::Http, "127.0.0.1", static_cast<std::uint16_t>(proxy.port()),
                         "pu", "pp"};
    platform::ExchangeResult result = HttpExchange().Run(request);
    EXPECT_EQ(result.body, "plain") << result.detail;
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_TRUE(plain.Requests()[0].HasHeader("Via")); // tinyproxy marks what it forwards

    // With the user cleared, the proxy answers 407. That reply comes back as a status, and the
    // origin server still has its single earlier request.
    request.httpProxy.user.clear();
    result = HttpExchange().Run(request);
    EXPECT_EQ(result.status, 407);
    EXPECT_EQ(plain.Requests().size(), 1u);

    // An https target uses httpsProxy, copied here with the user restored, and is reached by a
    // CONNECT tunnel.
    ExchangeRequest tunnelled = RequestTo(secure, "/tunnel");
    tunnelled.httpsProxy = request.httpProxy;
    tunnelled.httpsProxy.user = "pu";
    result = HttpExchange().Run(tunnelled);
    EXPECT_EQ(result.body, "secure") << result.detail;
    EXPECT_EQ(result.rawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u); // not the CONNECT reply

    // The refused attempt still reached the proxy, so two GET lines are logged. The tunnelled GET
    // is encrypted inside the CONNECT and never appears.
    std::vector<std::string> expected = {
        "GET " + plain.Url("/via") + " HTTP/1.1",
        "GET " + plain.Url("/via") + " HTTP/1.1",
        "CONNECT " + secure.HostPort() + " HTTP/1.1",
    };
    EXPECT_EQ(proxy.Requests(), expected);
}

// Every proxy variable, in both cases, points at tinyproxy, and no_proxy lists the target. Neither
// may change where a request goes.
TEST_F(ExchangeRoute, ProxyEnvironmentIsNeverRead) {
    Tinyproxy proxy;
    if (!proxy.ok())
        MISSING_PEER() << "tinyproxy did not start";
    LoopbackServer server;
    const std::string url = "http://" + proxy.HostPort();
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        setenv(name, url.c_str(), 1);
    setenv("no_proxy", "127.0.0.1", 1);
    ExchangeRequest direct = RequestTo(server, "/direct");
    // With no proxy in the request, the exchange goes direct despite http_proxy and ALL_PROXY.
    EXPECT_TRUE(HttpExchange().Run(direct).ok());
    ExchangeRequest proxied = RequestTo(server, "/proxied");
    proxied.httpProxy = {
        ProxyKind::Http, "127.0.0.1", static_cast<std::uint16_t>(proxy.port()), {}, {}};
    // With a proxy in the request, the exchange goes through it despite no_proxy naming 127.0.0.1.
    EXPECT_TRUE(HttpExchange().Run(proxied).ok());
    // Unset before checking, so the variables do not reach later tests.
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy"})
        unsetenv(name);
    // Only the explicitly proxied request appears in the proxy's log.
    EXPECT_EQ(proxy.Requests(),
              std::vector<std::string>{"GET " + server.Url("/proxied") + " HTTP/1.1"});
}

TEST_F(ExchangeRoute, ThroughMicrosocksWhichResolvesTheName) {
    Microsocks socks;
    if (!socks.ok())
        MISSING_PEER() << "microsocks did not start";
    LoopbackServer server;
    server.Enqueue(Reply::Ok("socks"));
    ExchangeRequest request = RequestTo(server);
    // The name "localhost" rather than an address: the SOCKS proxy's log of "localhost:port" shows
    // the name was passed on unresolved.
    request.host = "localhost";
    request.httpProxy = {
        ProxyKind::Socks5, "127.0.0.1", static_cast<std::uint16_t>(socks.port()), {}, {}};
    platform::ExchangeResult result = HttpExchange().Run(request);
    EXPECT_EQ(result.body, "socks") << result.detail;
    EXPECT_EQ(socks.Connections(),
              std::vector<std::string>{"localhost:" + std::to_string(server.port())});
}

TEST_F(ExchangeRoute, RedirectsFollowedOrReturned) {
    LoopbackServer server;
    // Queues a 302 and its landing reply; called again before the second run so both runs meet the
    // same script.
    auto script = [&] {
        server.Enqueue(Reply::Redirect(302, "/second", {"X-Hop: first"}));
        server.Enqueue(Reply::Ok("landed", {"X-Hop: last"}));
    };
    script();
    ExchangeRequest request = RequestTo(server, "/first");
    request.verb = "POST";
    request.body = "a=1";
    platform::ExchangeResult followed = HttpExchange().Run(request);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "landed");
    // Only the final hop's headers are kept, so "X-Hop: first" from the 302 is absent.
    EXPECT_EQ(followed.rawHeaders.find("first"), std::string::npos);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].method, "GET"); // a 302 turns the POST into a GET
    // The POST body "a=1" is dropped together with the method.
    EXPECT_EQ(server.Requests()[1].body, "");

    script();
    // Not following, the 302 itself is the result, with its Location line and the "moved" body
    // expected from Reply::Redirect.
    request.followRedirects = false;
    platform::ExchangeResult returned = HttpExchange().Run(request);
    EXPECT_EQ(returned.status, 302);
    EXPECT_NE(returned.rawHeaders.find("\r\nLocation: /second\r\n"), std::string::npos);
    EXPECT_EQ(returned.body, "moved");
}

TEST_F(ExchangeRoute, RedirectsThatAreRefused) {
    platform::SetHttpLimitsForTesting(LowLimits()); // three redirects at most
    LoopbackServer server;
    server.SetHandler([](const RecordedRequest&) { return Reply::Redirect(302, "/again"); });
    platform::ExchangeResult loop = HttpExchange().Run(RequestTo(server));
    EXPECT_EQ(loop.failure, ExchangeFailure::NoResponse) << loop.detail;
    // The first request plus three followed redirects make four. The fourth 302 exceeds
    // maxRedirects and ends as NoResponse.
    EXPECT_EQ(server.Requests().size(), 4u);

    LoopbackServer other;
    // An ftp redirect is not followed. The result is NoResponse with responded false, although the
    // 301 itself arrived.
    other.Enqueue(Reply::Redirect(301, "ftp://127.0.0.1/file"));
    platform::ExchangeResult ftp = HttpExchange().Run(RequestTo(other));
    EXPECT_EQ(ftp.failure, ExchangeFailure::NoResponse) << ftp.detail;
    EXPECT_FALSE(ftp.responded);
}

// The host is handed to libcurl as a host: never parsed again as part of an address,
// where "@" would make what precedes it credentials and "?", "#" or "/" would end it.
TEST_F(ExchangeRoute, UnusableHostsFailBeforeAnyConnection) {
    LoopbackServer server;
    server.SetHandler([](const RecordedRequest&) { return Reply::Ok("reached"); });
    // Each host holds a character that would change a URL's meaning, a space, or a bare CR.
    for (const char* host : {"user@127.0.0.1", "127.0.0.1?x=1", "127.0.0.1#f", "127.0.0.1/p",
                             "127.0.0.1 x", "127.0.0.1\r"}) {
        SCOPED_TRACE(host);
        ExchangeRequest request = RequestTo(server, "/x");
        request.host = host;
        platform::ExchangeResult result = HttpExchange().Run(request);
        EXPECT_EQ(result.failure, ExchangeFailure::Invalid) << result.detail;
        EXPECT_TRUE(result.FailedBeforeSending());
    }
    // None of the six hosts reached the server.
    EXPECT_TRUE(server.Requests().empty());
    // A valid host: the path keeps its query and loses only its fragment.
    platform::ExchangeResult ok = HttpExchange().Run(RequestTo(server, "/p q?a=1 2#frag"));
    EXPECT_EQ(ok.body, "reached") << ok.detail;
    ASSERT_EQ(server.Requests().size(), 1u);
    // Both spaces, in the path and in the query, become %20. "#frag" is gone and "?a=1" stays.
    EXPECT_EQ(server.Requests()[0].target, "/p%20q?a=1%202");
}

// Each hop takes the proxy of its own scheme: an http-only proxy does not carry the
// https hop a redirect leads to, and the other way round.
TEST_F(ExchangeRoute, ProxyChosenPerHop) {
    Tinyproxy proxy;
    if (!proxy.ok())
        MISSING_PEER() << "tinyproxy did not start";
    LoopbackServer plain;
    LoopbackServer secure(TestCertificates::Get().Good());
    const std::string secureTarget = secure.Url("/landed");
    const std::string plainTarget = plain.Url("/landed");
    // Each server redirects to the other unless the target is "/landed", so every run makes
    // exactly one cross-scheme hop.
    plain.SetHandler([&](const RecordedRequest& r) {
        return r.target == "/landed" ? Reply::Ok("plain") : Reply::Redirect(302, secureTarget);
    });
    secure.SetHandler([&](const RecordedRequest& r) {
        return r.target == "/landed" ? Reply::Ok("secure") : Reply::Redirect(302, plainTarget);
    });
    const platform::HttpProxy viaProxy{
        ProxyKind::Http, "127.0.0.1", static_cast<std::uint16_t>(proxy.port()), {}, {}};

    ExchangeRequest toSecure = RequestTo(plain, "/start");
    toSecure.httpProxy = viaProxy;
    // Only httpProxy is set: the first, plain hop goes through the proxy and the https hop goes
    // direct. The proxy logs just the start GET.
    platform::ExchangeResult result = HttpExchange().Run(toSecure);
    EXPECT_EQ(result.body, "secure") << result.detail;
    EXPECT_EQ(proxy.Requests(),
              std::vector<std::string>{"GET " + plain.Url("/start") + " HTTP/1.1"});

    // Only httpsProxy is set: the first hop is tunnelled and the plain hop goes direct.
    ExchangeRequest toPlain = RequestTo(secure, "/start");
    toPlain.httpsProxy = viaProxy;
    result = HttpExchange().Run(toPlain);
    EXPECT_EQ(result.body, "plain") << result.detail;
    // The same proxy instance is used, so the count includes the earlier GET. The CONNECT is the
    // only addition.
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests().back(), "CONNECT " + secure.HostPort() + " HTTP/1.1");
}

// A redirect whose target cannot be reached was still sent and answered.
TEST_F(ExchangeRoute, FailedRedirectTargetCountsAsAnswered) {
    const TestCertificates& certs = TestCertificates::Get();
    // A server with an expired certificate, whose handshake fails before any request is read.
    LoopbackServer expired(certs.Expired());
    // A free port that nothing listens on, so the redirect there is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    const std::string forged = expired.Url("/");
    LoopbackServer server;
    server.SetHandler([&](const RecordedRequest& r) {
        return Reply::Redirect(302, r.target == "/refused" ? refused : forged);
    });
    for (const char* path : {"/refused", "/forged"}) {
        SCOPED_TRACE(path);
        platform::ExchangeResult result = HttpExchange().Run(RequestTo(server, path));
        // The first hop was sent and answered, so neither target may count as failing before
        // sending, yet no response is reported.
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.responded);
        EXPECT_FALSE(result.FailedBeforeSending()) << result.detail;
    }
    // The failed handshake kept any request from reaching the expired server.
    EXPECT_TRUE(expired.Requests().empty());
}

// Returns the Cookie header of each recorded request in order, "" for a request that sent none.
std::vector<std::string> CookiesSeen(const LoopbackServer& server) {
    std::vector<std::string> seen;
    for (const RecordedRequest& r : server.Requests())
        seen.push_back(r.Header("Cookie"));
    return seen;
}

// The first run gets a 302 setting hop=1 and follows it to /next, which sets last=2; the second
// run starts a new exchange. ProcessStore sends both cookies on the second run, PerExchange sends
// hop=1 only on the hop, and Off sends none.
TEST_F(ExchangeRoute, CookieStores) {
    struct Case {
        const char* name;
        CookieMode mode;
        std::vector<std::string> seen; // Cookie line of: redirect hop, next exchange
    } const cases[] = {
        {"process store keeps them", CookieMode::ProcessStore, {"hop=1", "last=2; hop=1"}},
        {"per exchange forgets them", CookieMode::PerExchange, {"hop=1", ""}},
        {"off", CookieMode::Off, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so ProcessStore never inherits cookies from an earlier case.
        platform::ClearProcessCookieStore();
        LoopbackServer server;
        server.Enqueue(Reply::Redirect(302, "/next", {"Set-Cookie: hop=1"}));
        server.Enqueue(Reply::Ok("", {"Set-Cookie: last=2"}));
        ExchangeRequest request = RequestTo(server, "/start");
        request.cookies = c.mode;
        HttpExchange().Run(request);
        HttpExchange().Run(request);
        std::vector<std::string> seen = CookiesSeen(server);
        // Three requests: /start, the redirect hop /next, and the second run's /start.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], "");
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), c.seen);
    }
}

// All 10000 pairs "cN=v" joined with "; " would take 68890 + 2*9999 = 88888 bytes. Requiring a
// non-empty Cookie line under 10000 bytes shows the store keeps only a bounded part.
TEST_F(ExchangeRoute, FloodOfCookiesStaysBounded) {
    std::string flood = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
    for (int i = 0; i < 10000; ++i)
        flood += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
    LoopbackServer server;
    server.Enqueue(Reply::Raw(flood + "\r\n"));
    ExchangeRequest request = RequestTo(server);
    request.cookies = CookieMode::ProcessStore;
    EXPECT_TRUE(HttpExchange().Run(request).ok());
    // Only what the server receives matters here, so this result is not checked.
    HttpExchange().Run(request);
    ASSERT_EQ(server.Requests().size(), 2u);
    std::string sent = server.Requests()[1].Header("Cookie");
    EXPECT_FALSE(sent.empty());
    EXPECT_LT(sent.size(), 10000u);
}

} // namespace
} // namespace kesmora::test
