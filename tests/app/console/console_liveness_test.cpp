// The console kept alive on the real engine (offscreen) against the demo site: a page
// whose main thread is blocked is ended and reloaded with its session, three times, then
// left with the message page; a wake from suspend and the network's return announced on
// a private system bus reload the console, but never while the operator types and never
// twice in a minute.
#include "app/console/console_liveness.h"
#include "app/console/console_page.h"
#include "app/console/console_recovery.h"
#include "app/desk/wake_signals.h"
#include "tests/app/console/console_view.h"
#include "tests/app/window_support.h"
#include "tests/support/child_process.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace kesmora {
namespace {

using Console = test::ConsoleView;
using test::Count;
using test::kLoginPath;

// The page's answer to `script`; empty when it does not come (a late answer is kept
// by the callback alone).
QString Evaluate(QWebEnginePage* page, const QString& script, int limitMs = 3000) {
    auto answer = std::make_shared<std::pair<bool, QString>>();
    page->runJavaScript(script, [answer](const QVariant& result) {
        answer->second = result.toString();
        answer->first = true;
    });
    if (!QTest::qWaitFor([&] { return answer->first; }, limitMs))
        return QString();
    return answer->second;
}

// The demo site's console in a view of its own, loaded, and its liveness watched.
struct Watched {
    bool Load() {
        console = std::make_unique<Console>(QUrl(QString::fromStdString(site.Url() + kLoginPath)));
        QSignalSpy loaded(console->page, &QWebEnginePage::loadFinished);
        if (!loaded.wait(20000))
            return false;
        liveness = new ConsoleLiveness(console->page);
        return true;
    }
    test::DemoSite site;
    std::unique_ptr<Console> console;
    ConsoleLiveness* liveness = nullptr;
};

TEST(ConsoleLiveness, EndsAHungRendererAndReloadsWithTheSessionThreeTimesThenGivesUp) {
    Watched watched;
    if (!watched.site.ok())
        MISSING_PEER() << "the demo site did not start";
    ASSERT_TRUE(watched.Load());
    test::DemoSite& site = watched.site;
    Console& console = *watched.console;
    ConsoleLiveness* liveness = watched.liveness;
    QSignalSpy loaded(console.page, &QWebEnginePage::loadFinished);
    QSignalSpy ended(liveness, &ConsoleLiveness::hungRendererEnded);
    ASSERT_EQ(Evaluate(console.page, QStringLiteral("localStorage.setItem('kept', 'yes'); "
                                                    "document.cookie = 'kept=yes; Max-Age=600'; "
                                                    "'set'")),
              QStringLiteral("set"));

    for (int hang = 1; hang <= ConsoleLiveness::kHangReloads + 1; ++hang) {
        SCOPED_TRACE(hang);
        const bool last = hang > ConsoleLiveness::kHangReloads;
        const long before = Count(site.RequestTargets(), kLoginPath);
        const qint64 pid = console.page->renderProcessPid();
        loaded.clear();
        ended.clear();
        QElapsedTimer clock;
        clock.start();
        // The page's own script never gives its main thread back.
        console.page->runJavaScript(QStringLiteral("setTimeout(() => { for (;;) {} }, 0)"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 40000))
            << "the hang was not noticed";
        EXPECT_EQ(ended.first().at(0).toBool(), last);
        if (!last) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
            EXPECT_TRUE(loaded.last().at(0).toBool());
            EXPECT_EQ(Evaluate(console.page, QStringLiteral("localStorage.getItem('kept') + "
                                                            "'|' + document.cookie")),
                      QStringLiteral("yes|kept=yes"));
            std::printf("hang %d healed after %lld ms\n", hang,
                        static_cast<long long>(clock.elapsed()));
            EXPECT_NE(console.page->renderProcessPid(), pid);
            EXPECT_EQ(Count(site.RequestTargets(), kLoginPath), before + 1);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Evaluate(console.page, QStringLiteral("document.body.innerHTML"))
                    .contains(u"kesmora-crashed");
            },
            10000));
        EXPECT_EQ(Count(site.RequestTargets(), kLoginPath), before) << "no reload loop";
    }
}

// A private bus standing in for the system bus, as every D-Bus client finds it, for the
// whole program (the toolkit connects to the system bus once): logind's name held by the
// test, NetworkManager's by network_manager_peer.py.
struct SystemBus {
    SystemBus() {
        const std::string socket = dir.File("system_bus");
        daemon = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + socket},
            dir.File("dbus.log"));
        address = "unix:path=" + socket;
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(socket)); },
                             5000))
            return;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        const std::string ready = dir.File("network.ready");
        network = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{
                "env", "DBUS_SESSION_BUS_ADDRESS=" + address, "/usr/bin/python3",
                KESMORA_TEST_SUPPORT_DIR "/network_manager_peer.py", "--ready", ready},
            dir.File("network.log"));
        const bool networkUp = QTest::qWaitFor(
            [&] { return QFileInfo::exists(QString::fromStdString(ready)); }, 20000);
        logind = QDBusConnection::connectToBus(QString::fromStdString(address),
                                               QStringLiteral("logind"));
        up = networkUp && logind.isConnected() &&
             logind.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> daemon;
    std::unique_ptr<test::ChildProcess> network;
    std::string address;
    QDBusConnection logind{QString()};
    bool up = false;
};

SystemBus& TheSystemBus() {
    static SystemBus bus;
    return bus;
}

// The machine comes back from suspend: logind's signal from logind's name.
void Wake() {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << false;
    ASSERT_TRUE(TheSystemBus().logind.send(signal));
}

void SetOnline(bool online) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"),
        QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.kesmora.test.NetworkControl"), QStringLiteral("SetOnline"));
    call << online;
    const QDBusMessage reply = TheSystemBus().logind.call(call, QDBus::Block, 5000);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

TEST(ConsoleLiveness, ReloadsWhenTheNetworkComesBack) {
    if (!TheSystemBus().up)
        MISSING_PEER() << "the private system bus or its peers did not come up";
    Watched watched;
    if (!watched.site.ok())
        MISSING_PEER() << "the demo site did not start";
    ASSERT_TRUE(watched.Load());
    test::DemoSite& site = watched.site;
    ConsoleLiveness* liveness = watched.liveness;
    auto* wake = new WakeSignals(liveness);
    QObject::connect(wake, &WakeSignals::networkBack, liveness, &ConsoleLiveness::Stale);
    QSignalSpy reloaded(liveness, &ConsoleLiveness::staleReloaded);
    const long before = Count(site.RequestTargets(), kLoginPath);

    SetOnline(false);
    QTest::qWait(2000);
    EXPECT_TRUE(reloaded.isEmpty()) << "the network going reloaded the console";
    SetOnline(true);
    ASSERT_TRUE(reloaded.wait(10000)) << "the network's return did not reload the console";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Count(site.RequestTargets(), kLoginPath) == before + 1; }, 10000));
}

TEST(ConsoleLiveness, ReloadsAfterAWakeButNotWhileTheOperatorTypesNorTwiceInAMinute) {
    if (!TheSystemBus().up)
        MISSING_PEER() << "the private system bus or its peers did not come up";
    Watched watched;
    if (!watched.site.ok())
        MISSING_PEER() << "the demo site did not start";
    ASSERT_TRUE(watched.Load());
    test::DemoSite& site = watched.site;
    Console& console = *watched.console;
    ConsoleLiveness* liveness = watched.liveness;
    auto* wake = new WakeSignals(liveness);
    ASSERT_TRUE(wake->WatchesSleep());
    QObject::connect(wake, &WakeSignals::woke, liveness, &ConsoleLiveness::Stale);
    QSignalSpy reloaded(liveness, &ConsoleLiveness::staleReloaded);

    const long before = Count(site.RequestTargets(), kLoginPath);
    // Typing through a wake: nothing while the keys come, the reload once they stop.
    QWidget* input = console.view->focusProxy() ? console.view->focusProxy() : console.view.get();
    QElapsedTimer sinceKey;
    for (int key = 0; key < 15; ++key) {
        QTest::keyClick(input, Qt::Key_A);
        sinceKey.start();
        if (key == 2)
            Wake();
        QTest::qWait(1000);
        ASSERT_TRUE(reloaded.isEmpty()) << "reloaded while the operator typed, key " << key;
    }
    ASSERT_TRUE(reloaded.wait(15000)) << "the wake did not reload the console";
    EXPECT_GE(sinceKey.elapsed(), ConsoleLiveness::kQuietAfterKeyMs - 500);
    QElapsedTimer sinceReload;
    sinceReload.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Count(site.RequestTargets(), kLoginPath) == before + 1; }, 10000));

    // Another wake soon after: the console is reloaded again only a minute after the last.
    QTest::qWait(static_cast<int>(ConsoleLiveness::kSameEventMs) + 2000);
    Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.size() == 2; }, 70000))
        << "the second wake was forgotten";
    EXPECT_GE(sinceReload.elapsed(), ConsoleLiveness::kStaleGapMs - 500);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Count(site.RequestTargets(), kLoginPath) == before + 2; }, 10000));
}

} // namespace
} // namespace kesmora
