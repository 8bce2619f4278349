// The console's rules as tables: what it navigates to, where new windows go, which
// failed loads are retried and how long the pauses are.
#include "app/console/console_page.h"
#include "app/console/console_recovery.h"
#include "app/console/origin_bar.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace kesmora {
namespace {

TEST(ConsoleMayNavigate, LetsOnlyWebAddressesThrough) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8765/service/login/index", true},
        {"https://kefu.example/", true},
        {"HTTPS://KEFU.EXAMPLE/", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"data:text/html,<p>x</p>", true},
        {"blob:https://kefu.example/6f1c1b52-1b2b-4b7e-9f2e-000000000000", true},
        {"", false},
        {"http://", false},
        {"about:config", false},
        {"mailto:kefu@example.com", false},
        {"tel:+8610123456", false},
        {"smb://127.0.0.1/share", false},
        {"ssh://demo@127.0.0.1/", false},
        {"ftp://127.0.0.1/pub/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"chrome://settings", false},
        {"view-source:https://kefu.example/", false},
        {"qrc:/images/kesmora.png", false},
        {"kesmora-demo://run?cmd=calc", false},
        {"vscode://file/etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleMayNavigate(QUrl(QString::fromUtf8(c.address))), c.allowed) << c.address;
}

TEST(RouteNewWindow, SameOriginToUsOtherWebOriginsToTheBrowserTheRestNowhere) {
    const QUrl home(QStringLiteral("https://kefu.example/service/login/index"));
    struct Case {
        const char* target;
        NewWindowRoute route;
    };
    const Case cases[] = {
        {"https://kefu.example/service/chat?id=1", NewWindowRoute::OwnWindow},
        {"http://kefu.example:8080/other", NewWindowRoute::Browser}, // same host, other origin
        {"https://kefu.example:8443/", NewWindowRoute::Browser},
        {"http://kefu.example/", NewWindowRoute::Browser},
        {"https://kefu.example:443/x", NewWindowRoute::OwnWindow},
        {"https://KEFU.example/", NewWindowRoute::OwnWindow},
        {"https://www.kefu.example/", NewWindowRoute::Browser},
        {"https://kefu.example.evil.example/", NewWindowRoute::Browser},
        {"http://127.0.0.1/", NewWindowRoute::Browser},
        {"", NewWindowRoute::Drop},
        {"about:blank", NewWindowRoute::Drop},
        {"data:text/html,x", NewWindowRoute::Drop},
        {"blob:https://kefu.example/0000", NewWindowRoute::Drop},
        {"mailto:kefu@kefu.example", NewWindowRoute::Drop},
        {"file:///etc/passwd", NewWindowRoute::Drop},
        {"ftp://kefu.example/", NewWindowRoute::Drop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteNewWindow(QUrl(QString::fromUtf8(c.target)), home), c.route) << c.target;
}

TEST(OnServiceOrigin, IsSchemeHostAndPort) {
    struct Case {
        const char* home;
        const char* url;
        bool same;
    };
    const Case cases[] = {
        {"http://service:8080/a", "http://service:8080/b", true},
        {"http://service:8080/a", "http://SERVICE:8080/", true},
        {"http://service:8080/a", "http://service/", false},
        {"http://service:8080/a", "http://service:8081/", false},
        {"http://service:8080/a", "https://service:8080/", false},
        {"https://service/a", "https://service:443/", true},
        {"http://service/a", "http://service:80/", true},
        {"https://service/a", "http://service/", false},
        {"https://service/a", "https://service.evil.example/", false},
        {"https://service/a", "data:text/html,x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnServiceOrigin(QUrl(QString::fromUtf8(c.url)), QUrl(QString::fromUtf8(c.home))),
                  c.same)
            << c.home << " / " << c.url;
}

TEST(ShownOrigin, IsSchemeHostAndANamedPort) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"https://elsewhere.example/login?next=/", "https://elsewhere.example"},
        {"http://elsewhere.example:8080/x", "http://elsewhere.example:8080"},
        {"https://user:pass@elsewhere.example/", "https://elsewhere.example"},
        {"https://\u0440\u0430ypal.example/", "https://xn--ypal-43d9g.example"},
        {"blob:https://elsewhere.example/0000-1111", "https://elsewhere.example"},
        {"data:text/html,x", ""},
        {"about:blank", ""},
        {"file:///etc/passwd", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownOrigin(QUrl(QString::fromUtf8(c.url))).toStdString(), c.shown) << c.url;
}

TEST(ConsoleRecovery, RetryPausesDoubleFromTwoSecondsUpToAMinute) {
    const int expected[] = {2, 2, 4, 8, 16, 32, 60, 60, 60};
    const int attempts[] = {-1, 0, 1, 2, 3, 4, 5, 6, 1000};
    for (std::size_t i = 0; i < std::size(attempts); ++i)
        EXPECT_EQ(RetryDelaySeconds(attempts[i]), expected[i]) << "attempt " << attempts[i];
}

TEST(ConsoleRecovery, RetriesWhenTheHostOrItsProxyDoesNotAnswerOnly) {
    using Info = QWebEngineLoadingInfo;
    struct Case {
        const char* name;
        Info::ErrorDomain domain;
        int code;
        LoadFailure failure;
    };
    const Case cases[] = {
        {"connection refused", Info::ConnectionErrorDomain, -102, LoadFailure::Retry},
        {"address unreachable", Info::ConnectionErrorDomain, -109, LoadFailure::Retry},
        {"connection timed out", Info::ConnectionErrorDomain, -118, LoadFailure::Retry},
        {"name not resolved", Info::ConnectionErrorDomain, -105, LoadFailure::Retry},
        {"name server failed", Info::DnsErrorDomain, -802, LoadFailure::Retry},
        {"timed out", Info::InternalErrorDomain, -7, LoadFailure::Retry},
        {"authority invalid", Info::CertificateErrorDomain, -202, LoadFailure::Certificate},
        {"date invalid", Info::CertificateErrorDomain, -201, LoadFailure::Certificate},
        {"aborted", Info::InternalErrorDomain, -3, LoadFailure::Other},
        {"connection reset", Info::ConnectionErrorDomain, -101, LoadFailure::Retry},
        {"connection closed", Info::ConnectionErrorDomain, -100, LoadFailure::Retry},
        {"empty response", Info::HttpErrorDomain, -324, LoadFailure::Retry},
        {"HTTP 502", Info::HttpStatusCodeDomain, 502, LoadFailure::Retry},
        {"HTTP 503", Info::HttpStatusCodeDomain, 503, LoadFailure::Retry},
        {"HTTP 504", Info::HttpStatusCodeDomain, 504, LoadFailure::Retry},
        {"invalid response", Info::HttpErrorDomain, -320, LoadFailure::Other},
        {"HTTP 500", Info::HttpStatusCodeDomain, 500, LoadFailure::Other},
        {"HTTP 404", Info::HttpStatusCodeDomain, 404, LoadFailure::Other},
        {"HTTP 501", Info::HttpStatusCodeDomain, 501, LoadFailure::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLoadFailure(c.domain, c.code), c.failure) << c.name;
}

} // namespace
} // namespace kesmora
