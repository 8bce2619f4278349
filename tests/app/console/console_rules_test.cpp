// The console's rules as tables: what it navigates to, where new windows go, which
// failed loads are retried and how long the pauses are.
#include "app/console/console_page.h"
#include "app/console/console_recovery.h"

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

TEST(RouteNewWindow, SameHostToUsOtherWebHostsToTheBrowserTheRestNowhere) {
    const QUrl home(QStringLiteral("https://kefu.example/service/login/index"));
    struct Case {
        const char* target;
        NewWindowRoute route;
    };
    const Case cases[] = {
        {"https://kefu.example/service/chat?id=1", NewWindowRoute::OwnWindow},
        {"http://kefu.example:8080/other", NewWindowRoute::OwnWindow}, // host, not origin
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

TEST(ConsoleRecovery, RetryPausesDoubleFromTwoSecondsUpToAMinute) {
    const int expected[] = {2, 2, 4, 8, 16, 32, 60, 60, 60};
    const int attempts[] = {-1, 0, 1, 2, 3, 4, 5, 6, 1000};
    for (std::size_t i = 0; i < std::size(attempts); ++i)
        EXPECT_EQ(RetryDelaySeconds(attempts[i]), expected[i]) << "attempt " << attempts[i];
}

TEST(ConsoleRecovery, RetriesWhenTheHostDoesNotAnswerOnly) {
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
        {"empty response", Info::HttpErrorDomain, -324, LoadFailure::Other},
        {"HTTP 500", Info::HttpStatusCodeDomain, 500, LoadFailure::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLoadFailure(c.domain, c.code), c.failure) << c.name;
}

} // namespace
} // namespace kesmora
