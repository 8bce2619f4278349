// The console's page on the real engine (offscreen), against the demo site and TLS
// loopback servers: renderer deaths, a host that is down, refused certificates and new
// windows.
#include "app/console/console_page.h"
#include "app/console/console_popup.h"
#include "app/console/console_recovery.h"
#include "app/console/origin_bar.h"
#include "tests/app/console/console_view.h"
#include "tests/app/window_support.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_server.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace kesmora {
namespace {

using Console = test::ConsoleView;
using test::Count;
using test::kLoginPath;

// The engine answers late or only as the page goes (a crashed page, a loaded machine):
// the answers go to a state of their own, never to a frame the wait has left.
struct Answer {
    // Set only by the engine's callback. The caller polls it while the event loop runs.
    bool done = false;
    QString text;
};

// Runs the page's toHtml and spins the event loop for up to 5000 ms until the answer comes. The
// callback holds its own shared_ptr to the Answer, so an answer that comes after the wait has
// given up still writes into a live object and not into this returned frame.
QString Html(QWebEnginePage* page) {
    auto answer = std::make_shared<Answer>();
    page->toHtml([answer](const QString& result) {
        answer->text = result;
        answer->done = true;
    });
    // A page that never answers gives an empty text, which no check accepts.
    if (!QTest::qWaitFor([answer] { return answer->done; }, 5000))
        return QString();
    return answer->text;
}

// Kills the renderer with SIGKILL kCrashLimit + 1 times. Each death up to the limit must bring a
// reload from the site. The death after it must give the crashed page and no request. With a limit
// of 3, deaths 1 to 3 reload and death 4 ends on the message page.
TEST(ConsoleRecovery, ReloadsAfterEachRendererDeathUntilTheFourthInAMinute) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Console console(QUrl(QString::fromStdString(site.Url() + kLoginPath)));
    QSignalSpy loaded(console.page, &QWebEnginePage::loadFinished);
    // Made before the first load is awaited, so no emission of crashLimitReached is missed.
    QSignalSpy limit(console.page->Recovery(), &ConsoleRecovery::crashLimitReached);
    ASSERT_TRUE(loaded.wait(20000));

    for (int death = 1; death <= ConsoleRecovery::kCrashLimit + 1; ++death) {
        SCOPED_TRACE(death);
        // The site's request log only grows, so each round compares against its own starting
        // count.
        const long before = Count(site.RequestTargets(), kLoginPath);
        // A fresh renderer comes with each reload, so its pid is read again every round. A pid
        // above zero means a live process to kill.
        const qint64 pid = console.page->renderProcessPid();
        ASSERT_GT(pid, 0);
        // Only a loadFinished after this round's kill may count.
        loaded.clear();
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        if (death <= ConsoleRecovery::kCrashLimit) {
            // The request count rising shows that the reload went to the site. The 2000 ms bound
            // holds that request to soon after the kill.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Count(site.RequestTargets(), kLoginPath) > before; }, 10000));
            EXPECT_LT(clock.elapsed(), 2000) << "the reload asked the site again";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
            EXPECT_TRUE(loaded.last().at(0).toBool());
            continue;
        }
        // Past the limit the recovery gives up, and the page must carry the reload text and the
        // service's address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !limit.isEmpty(); }, 5000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Html(console.page).contains(u"kesmora-crashed"); }, 5000));
        const QString html = Html(console.page);
        EXPECT_TRUE(html.contains(QString::fromUtf8("重新加载"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QString::fromStdString(site.Url() + kLoginPath)));
        // An unchanged count shows that showing the message page itself asks nothing of the site.
        EXPECT_EQ(Count(site.RequestTargets(), kLoginPath), before) << "no reload loop";
    }
}

// The site's down file says how it fails; written whole, so the site never reads half.
void SetDown(const std::string& file, const std::string& mode) {
    // The mode goes to a temporary file that rename then moves over the real one in one step. A
    // reader sees either the old content or the whole new line.
    const std::string temporary = file + ".tmp";
    std::ofstream(temporary) << mode << '\n';
    std::rename(temporary.c_str(), file.c_str());
}

// For each failure mode, a fresh console on a failing host must schedule a retry of the start URL.
// It must show the retry page while the host stays down. Once the down file is gone, it must land
// on the real login form at the start URL with nothing left to retry.
TEST(ConsoleRecovery, RetriesAHostThatIsDownWithGrowingPausesAndShowsTheConsoleOnceBack) {
    test::TempDir dir;
    const std::string down = dir.File("down");
    test::DemoSite site({"--down-file", down});
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    const int port = std::stoi(site.Url().substr(site.Url().rfind(':') + 1));
    const QUrl start(QString::fromStdString(site.Url() + kLoginPath));
    // Every way a host in trouble fails; the first case also checks the growing pauses.
    const char* modes[] = {"refuse", "reset", "close", "502", "503", "504"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        SetDown(down, mode);
        // With "refuse", the console must not start before the site has stopped accepting.
        // WaitUntilListening failing within 50 ms is taken as the port being closed.
        if (std::string(mode) == "refuse") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !test::WaitUntilListening(port, 50); }, 5000));
        }
        const long before = Count(site.RequestTargets(), kLoginPath);
        Console console(start);
        QSignalSpy retries(console.page->Recovery(), &ConsoleRecovery::retryScheduled);
        // Only the refuse case waits for a second retry, to see the pause grow from 2 to 4. The
        // other modes check the first retry alone.
        const int wanted = std::string(mode) == "refuse" ? 2 : 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return retries.size() >= wanted; }, 15000));
        EXPECT_EQ(retries.at(0).at(0).toUrl(), start);
        EXPECT_EQ(retries.at(0).at(1).toInt(), 2);
        if (wanted == 2) {
            EXPECT_EQ(retries.at(1).at(1).toInt(), 4);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Html(console.page).contains(u"kesmora-retry"); }, 5000));
        EXPECT_TRUE(Html(console.page).contains(QString::fromUtf8("无法连接")));

        // Without the down file the site answers normally again, so the pending retry should reach
        // it.
        std::remove(down.c_str());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Count(site.RequestTargets(), kLoginPath) > before; }, 10000))
            << "the retry reached the site once it was back";
        ASSERT_TRUE(QTest::qWaitFor([&] { return Html(console.page).contains(u"<form"); }, 10000));
        // The retry page must not stay as the page's URL; the console is back on the start
        // address.
        EXPECT_EQ(console.page->url(), start);
        EXPECT_TRUE(console.page->Recovery()->RetryTarget().isEmpty());
    }
}

// A 500 is not one of the retried failures. The server's own error page must appear and stay, with
// no retry scheduled over the 2500 ms that follow.
TEST(ConsoleRecovery, OtherHttpErrorsShowTheServersOwnPage) {
    test::TempDir dir;
    const std::string down = dir.File("down");
    test::DemoSite site({"--down-file", down});
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    SetDown(down, "500");
    Console console(QUrl(QString::fromStdString(site.Url() + kLoginPath)));
    QSignalSpy retries(console.page->Recovery(), &ConsoleRecovery::retryScheduled);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Html(console.page).contains(u"DOWN-PAGE 500"); }, 15000));
    QTest::qWait(2500);
    EXPECT_TRUE(retries.isEmpty());
    EXPECT_TRUE(Html(console.page).contains(u"DOWN-PAGE 500"));
}

// Each case serves a certificate that must fail: an unknown issuer, an expired one, a wrong host,
// and a good one signed by a CA the system does not trust. The console must show its certificate
// page, with no link onward. The server must log no request.
TEST(ConsolePage, RefusesCertificatesThatDoNotHoldWithAnExplanationAndNoWayOn) {
    const test::TestCertificates& certs = test::TestCertificates::Get();
    if (!certs.ok())
        MISSING_PEER() << "openssl could not make the certificates";
    struct Case {
        const char* name;
        test::TlsIdentity identity;
    };
    const Case cases[] = {
        {"unknown issuer", certs.UnknownCa()},
        {"expired", certs.Expired()},
        {"wrong host", certs.WrongHost()},
        {"test CA the system does not trust", certs.Good()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server(c.identity);
        ASSERT_TRUE(server.ok());
        const QUrl start(
            QStringLiteral("https://127.0.0.1:%1/service/login/index").arg(server.port()));
        Console console(start);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Html(console.page).contains(u"kesmora-certificate"); }, 15000));
        const QString html = Html(console.page);
        EXPECT_TRUE(html.contains(QString::fromUtf8("证书"))) << html.toStdString();
        EXPECT_FALSE(html.contains(u"<a ")) << "no link leads past the refusal";
        // An empty request log means the handshake was refused before any HTTP request was sent.
        EXPECT_TRUE(server.Requests().empty()) << "nothing was sent over the refused connection";
    }
}

// Every visible or hidden top-level widget that is a ConsolePopup, in the order the application
// lists them.
QList<ConsolePopup*> Popups() {
    QList<ConsolePopup*> popups;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<ConsolePopup*>(w))
            popups << popup;
    return popups;
}

// Runs `script` in the page and waits for it to have run.
bool RunScript(QWebEnginePage* page, const QString& script) {
    // Tells only whether the script ran within 5000 ms; its value is dropped.
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant&) { answer->done = true; });
    return QTest::qWaitFor([answer] { return answer->done; }, 5000);
}

// A real click of the operator's (a user gesture to the page) at `at` in the view.
void Click(QWebEngineView* view, QPoint at) {
    // The view's focus proxy, when it has one, is the widget that takes the engine's input, so the
    // click goes there.
    QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// The next click anywhere on the page opens `target`, by script.
void OpenOnClick(Console& console, const std::string& target) {
    // The listener is added once, guarded by window.openOnClick. Later calls only change
    // window.nextOpen, so each click opens one window, never one per call made.
    EXPECT_TRUE(RunScript(console.page,
                          QStringLiteral("window.nextOpen = '%1';"
                                         "if (!window.openOnClick) { window.openOnClick = true;"
                                         "document.addEventListener('click', function () {"
                                         " window.open(window.nextOpen); }); }")
                              .arg(QString::fromStdString(target))))
        << "the click's script did not run";
    // A real mouse click, so that window.open runs inside a user gesture.
    Click(console.view.get(), QPoint(790, 590));
}

TEST(ConsolePage, SendsNewWindowsToOurWindowTheBrowserOrNowhere) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    test::OpenerLog opener;
    Console console(QUrl(QString::fromStdString(site.Url() + kLoginPath)));
    QSignalSpy loaded(console.page, &QWebEnginePage::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    const std::string port = site.Url().substr(site.Url().rfind(':') + 1);
    // A hand-off target used as a marker after each case.
    const std::string otherHost = "http://localhost:" + port + "/sites/3";

    // Each case opens its window with a click, then a window on another host with a
    // second click as a marker: once the marker reached the opener, whatever the case
    // sent would have been there before it.
    struct Case {
        const char* name;
        std::string target;
        bool ownWindow;
        bool toBrowser;
    };
    const Case cases[] = {
        {"same origin", "/service/console/popup?kind=open", true, false},
        {"other host", "http://localhost:" + port + "/sites/5", false, true},
        {"same host, other port", "http://127.0.0.1:1/sites/6", false, true},
        {"mail address", "mailto:kefu@example.com", false, false},
        {"file", "file:///etc/passwd", false, false},
        {"blank", "about:blank", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.Clear();
        // Popups from earlier cases stay open until the end, so each case counts from its own
        // start.
        const int popupsBefore = static_cast<int>(Popups().size());
        OpenOnClick(console, c.target);
        QTest::qWait(300);
        OpenOnClick(console, otherHost);
        // The expected opener log is the case's target when it goes to the browser, then the
        // marker. For "other host" that is the target and the marker. For "mailto" it is the
        // marker alone, so a logged mailto would appear before it and fail the check.
        std::vector<std::string> expected;
        if (c.toBrowser)
            expected.push_back(c.target);
        expected.push_back(otherHost);
        EXPECT_EQ(opener.WaitForLines(expected.size()), expected);
        // Only the same-origin case may add a program window.
        EXPECT_EQ(static_cast<int>(Popups().size()), popupsBefore + (c.ownWindow ? 1 : 0));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto t = site.RequestTargets();
            // The same-origin popup reports to the site with an empty cookie and its opener's
            // path. Exactly one such report is expected, from the single own-window case.
            return Count(t, "/service/console/"
                            "popup-state?kind=open&cookie=&opener=%2Fservice%2Flogin%2Findex") == 1;
        },
        10000))
        << "the same-origin window sees its opener";
    for (ConsolePopup* popup : Popups()) {
        EXPECT_TRUE(popup->isVisible());
        // A popup must share the console's profile.
        EXPECT_EQ(popup->Page()->profile(), console.page->profile());
        // The QPointer turns null once the popup is deleted, which is how window.close() is seen
        // to close it.
        QPointer<ConsolePopup> alive(popup);
        popup->Page()->runJavaScript(QStringLiteral("window.close()"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000))
            << "window.close() closes it";
    }
}

// Deletes each popup outright, so the next case starts with none.
void CloseAllPopups() {
    for (ConsolePopup* popup : Popups())
        delete popup;
}

// 50 calls of window.open at load, 50 more at each click: nothing without a click, one
// window per click, never more than four windows of the program at once.
TEST(ConsolePage, OpensNoWindowWithoutAClickAndOnePerClick) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    test::OpenerLog opener;
    struct Case {
        const char* to;
        int clicks;
        int windows;  // of the program, after the clicks
        int handOffs; // to the browser, after the clicks
    };
    // The third case clicks six times but may end with only ConsolePopup::kMostOpen windows.
    const Case cases[] = {
        {"own", 1, 1, 0},
        {"other", 1, 0, 1},
        {"own", 6, ConsolePopup::kMostOpen, 0},
        {"other", 3, 0, 3},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.to) + " after " + std::to_string(c.clicks);
        SCOPED_TRACE(name);
        opener.Clear();
        Console console(
            QUrl(QString::fromStdString(site.Url() + "/service/console/flood?to=" + c.to)));
        QSignalSpy loaded(console.page, &QWebEnginePage::loadFinished);
        ASSERT_TRUE(loaded.wait(20000));
        // Any window.open that ran at load would have acted by now.
        QTest::qWait(1000);
        EXPECT_EQ(Popups().size(), 0) << "windows without a click";
        EXPECT_TRUE(opener.Lines().empty()) << "hand-offs without a click";
        for (int n = 0; n < c.clicks; ++n) {
            // Clicks 400 ms apart, so each is its own gesture.
            Click(console.view.get(), QPoint(400, 300));
            QTest::qWait(400);
        }
        QTest::qWait(1000);
        EXPECT_EQ(static_cast<int>(Popups().size()), c.windows);
        EXPECT_EQ(static_cast<int>(opener.Lines().size()), c.handOffs);
        // The next case's window count starts from zero.
        CloseAllPopups();
    }
}

// The origin bar over a view: the origin it shows, empty when hidden.
QString BarOrigin(QWebEngineView* view) {
    // "(no bar)" tells a missing bar apart from a bar with an empty origin.
    auto* bar = view->findChild<OriginBar*>();
    return bar != nullptr ? bar->Origin() : QStringLiteral("(no bar)");
}

// The bar must appear with another origin's address while a page from there is shown. It must hand
// that page to the browser on request, and go away on return. The same holds inside a program
// window.
TEST(OriginBar, ShowsWhereAPageOfAnotherOriginIsFromWhileItIsThere) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    test::OpenerLog opener;
    const std::string port = site.Url().substr(site.Url().rfind(':') + 1);
    const QString elsewhere =
        QStringLiteral("http://localhost:%1").arg(QString::fromStdString(port));
    const QString home = QString::fromStdString(site.Url() + kLoginPath);
    Console console{QUrl(home)};
    QSignalSpy loaded(console.page, &QWebEnginePage::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    // The service's own page shows an empty origin.
    EXPECT_EQ(BarOrigin(console.view.get()), QString()) << "the service's own page";

    // The main view leaves the service and comes back.
    RunScript(console.page, QStringLiteral("location.href = '%1/sites/3';").arg(elsewhere));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarOrigin(console.view.get()) == elsewhere; }, 10000))
        << BarOrigin(console.view.get()).toStdString();
    // The bar sits at the top of the view across its full width. Its label names the origin for
    // assistive tools.
    auto* bar = console.view->findChild<OriginBar*>();
    auto* label = bar->findChild<QLabel*>(QStringLiteral("OriginBarOrigin"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->accessibleName(), elsewhere);
    EXPECT_EQ(bar->y(), 0);
    EXPECT_EQ(bar->width(), console.view->width());
    auto* open = bar->findChild<QPushButton*>(QStringLiteral("OriginBarOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QString::fromUtf8("在浏览器中打开"));
    open->click();
    // The hand-off carries the full page address, path included, not just the origin.
    EXPECT_EQ(opener.WaitForLines(1),
              std::vector<std::string>{elsewhere.toStdString() + "/sites/3"});
    loaded.clear();
    // Going back to the service empties the bar.
    console.page->load(QUrl(home));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarOrigin(console.view.get()).isEmpty(); }, 10000));
    // The click's script goes into the service's page, not into the one it replaces.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));

    // A window of the program that a page sends elsewhere after opening it.
    OpenOnClick(console, "/service/console/popup?kind=open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Popups().size() == 1; }, 10000));
    ConsolePopup* popup = Popups().first();
    // The bar is checked only once the popup has reached its own page.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return popup->Page()->url().path().endsWith(u"popup"); }, 10000));
    EXPECT_EQ(BarOrigin(popup->View()), QString());
    // The popup leaves for the other host, and its bar must show that origin.
    RunScript(popup->Page(), QStringLiteral("location.href = '%1/sites/4';").arg(elsewhere));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarOrigin(popup->View()) == elsewhere; }, 10000))
        << BarOrigin(popup->View()).toStdString();
    CloseAllPopups();
}

} // namespace
} // namespace kesmora
