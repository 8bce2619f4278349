// The desktop notifier against the test notification service on a private session bus,
// and against no service at all (the tray icon's balloon), on a desktop of its own
// (tests/support/run_on_desktop.sh).
#include "app/desk/desktop_notifier.h"
#include "app/desk/status_notifier_item.h"
#include "app/desk/tray_icon.h"
#include "tests/app/test_application.h"
#include "tests/support/child_process.h"
#include "tests/support/missing_peer.h"
#include "tests/support/notification_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace kesmora {
namespace {

// Registered at static initialisation, so the application object exists before any test here
// creates widgets, a tray icon or a bus connection.
[[maybe_unused]] ::testing::Environment* const kApplication =
    test::AddTestApplication("desk_notifier_test");

// One generous timeout for every wait on the separate service process.
constexpr int kWaitMs = 10000;

const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

// The peer records one JSON object per line. This keeps, in recorded order, those whose "call"
// field equals `call`, so indexes like [0] and [1] follow the order of the calls.
std::vector<QJsonObject> Calls(const test::NotificationPeer& peer, const char* call) {
    std::vector<QJsonObject> found;
    for (const std::string& line : peer.Calls()) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (object.value(QStringLiteral("call")).toString() == QLatin1String(call))
            found.push_back(object);
    }
    return found;
}

// At least `count`, not exactly: later calls may already be recorded when the wait ends.
bool WaitForCalls(const test::NotificationPeer& peer, const char* call, std::size_t count) {
    return QTest::qWaitFor([&] { return Calls(peer, call).size() >= count; }, kWaitMs);
}

bool ServiceOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName);
}

// What the operator's click on the desktop does: the service's control call.
void Invoke(uint id) {
    // Goes through a control interface of the test service rather than the standard one. The
    // synchronous call means the service has handled the invocation before this returns.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kServiceName, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.kesmora.test.NotificationControl"), QStringLiteral("Invoke"));
    call << id << QStringLiteral("default");
    QDBusConnection::sessionBus().call(call);
}

// `dir` is declared before `service`, so it is built first and its path is valid when the service
// starts; destruction runs in reverse, stopping the service before the folder goes.
struct Fixture {
    explicit Fixture(bool markup) : service(dir.path(), markup) {}
    test::TempDir dir;
    test::NotificationPeer service;
};

// Two notifications with the tag "chat" and one untagged. The second must reuse the first's id,
// and the untagged one must ask for a new id (0).
TEST(DesktopNotifier, ShowsWithTheProgramsIconAndReplacesByTag) {
    Fixture f(false);
    if (!f.service.ready())
        MISSING_PEER() << "the notification service did not start";
    DesktopNotifier notifier(nullptr);
    notifier.Show(QStringLiteral("chat"), QString::fromUtf8("新消息"), QStringLiteral("one"), {});
    ASSERT_TRUE(WaitForCalls(f.service, "Notify", 1));
    // Without this pause, the second Show could go out before the notifier knows the id the
    // service gave the first, and it would have nothing to replace.
    QTest::qWait(100); // the answer (the service's id) back with the notifier
    notifier.Show(QStringLiteral("chat"), QString::fromUtf8("新消息"), QStringLiteral("two"), {});
    notifier.Show(QString(), QStringLiteral("other"), QStringLiteral("three"), {});
    ASSERT_TRUE(WaitForCalls(f.service, "Notify", 3));

    const auto notes = Calls(f.service, "Notify");
    EXPECT_EQ(notes[0].value(QStringLiteral("summary")).toString(), QString::fromUtf8("新消息"));
    EXPECT_EQ(notes[0].value(QStringLiteral("app_icon")).toString(), QStringLiteral("kesmora"));
    const QJsonObject hints = notes[0].value(QStringLiteral("hints")).toObject();
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kesmora"));
    EXPECT_GT(hints.value(QStringLiteral("image-data"))
                  .toObject()
                  .value(QStringLiteral("opaque_pixels"))
                  .toInt(),
              0);
    EXPECT_EQ(notes[1].value(QStringLiteral("replaces_id")).toInt(),
              notes[0].value(QStringLiteral("id")).toInt())
        << "the same tag replaces the shown notification";
    EXPECT_EQ(notes[2].value(QStringLiteral("replaces_id")).toInt(), 0) << "an untagged one is new";
}

// Whether the body is escaped depends on the capabilities the service reports, so each case starts
// its own service with markup on or off.
TEST(DesktopNotifier, BodyIsEscapedOnlyWhereTheServiceReadsMarkup) {
    const QString body = QStringLiteral("<b>a & b</b>");
    const struct {
        const char* name;
        bool markup;
        QString shown;
    } cases[] = {
        {"markup", true, QStringLiteral("&lt;b&gt;a &amp; b&lt;/b&gt;")},
        {"plain", false, body},
    };
    for (const auto& c : cases) {
        Fixture f(c.markup);
        if (!f.service.ready())
            MISSING_PEER() << "the notification service did not start";
        DesktopNotifier notifier(nullptr);
        // The service's capabilities arrive on their own time: show again (same tag)
        // until a notification carries the body as this service should get it.
        const bool shown = QTest::qWaitFor(
            [&] {
                // Shows with the same tag each round, so retries replace rather than pile up; the
                // 100 ms pause lets the call reach the record.
                notifier.Show(QStringLiteral("t"), QStringLiteral("title"), body, {});
                QTest::qWait(100);
                const auto notes = Calls(f.service, "Notify");
                return !notes.empty() &&
                       notes.back().value(QStringLiteral("body")).toString() == c.shown;
            },
            kWaitMs);
        EXPECT_TRUE(shown) << c.name;
    }
}

// Invoking a notification runs its callback and removes it from the notifier, so a second invoke
// of the same id must not run it again.
TEST(DesktopNotifier, ActivationRunsOnceAndTheOldestGoesPastTheLimit) {
    Fixture f(false);
    if (!f.service.ready())
        MISSING_PEER() << "the notification service did not start";
    DesktopNotifier notifier(nullptr);
    int activated = 0;
    notifier.Show(QString(), QStringLiteral("first"), QString(), [&activated] { ++activated; });
    ASSERT_TRUE(WaitForCalls(f.service, "Notify", 1));
    const uint first =
        static_cast<uint>(Calls(f.service, "Notify")[0].value(QStringLiteral("id")).toInt());
    // Gives the notifier time to receive the id before the click names it.
    QTest::qWait(100);
    Invoke(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, kWaitMs));
    Invoke(first); // gone: a second click does nothing
    QTest::qWait(200);
    EXPECT_EQ(activated, 1);

    // 64 are kept; the 65th takes the oldest off the desktop.
    notifier.Show(QString(), QStringLiteral("oldest"), QString(), {});
    ASSERT_TRUE(WaitForCalls(f.service, "Notify", 2));
    QTest::qWait(100);
    const int oldest = Calls(f.service, "Notify")[1].value(QStringLiteral("id")).toInt();
    // The invoked "first" is already gone, so "oldest" plus these 64 make 65 kept, one over the
    // limit. The first CloseNotification must name "oldest".
    for (int n = 0; n < 64; ++n)
        notifier.Show(QString(), QStringLiteral("n%1").arg(n), QString(), {});
    ASSERT_TRUE(WaitForCalls(f.service, "CloseNotification", 1));
    EXPECT_EQ(Calls(f.service, "CloseNotification")[0].value(QStringLiteral("id")).toInt(), oldest);
}

// The tray's message balloon is found by its class name among the visible top-level widgets, as
// the first such widget.
QWidget* Balloon() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() &&
            QLatin1String(widget->metaObject()->className()) == QLatin1String("QBalloonTip"))
            return widget;
    return nullptr;
}

TEST(DesktopNotifier, WithoutAServiceTheTrayIconTellsAndItsClickActivates) {
    // A fixture-free test: the private bus of this test has no notification service, so the
    // notifier must fall back to the tray icon it was given.
    ASSERT_FALSE(ServiceOnBus()) << "the bus of this test is private";
    TrayIcon tray;
    tray.PutUp();
    DesktopNotifier notifier(&tray);
    int activated = 0;
    notifier.Show(QString(), QString::fromUtf8("下载完成：a.pdf"), QStringLiteral("folder"),
                  [&activated] { ++activated; });
    QWidget* balloon = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (balloon = Balloon()) != nullptr; }, kWaitMs))
        << "no balloon from the tray icon";
    QStringList texts;
    for (const QLabel* label : balloon->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.join(u'|').contains(QString::fromUtf8("下载完成：a.pdf")))
        << texts.join(u'|').toStdString();
    // A click inside the balloon stands for the operator's click on the tray message; it must run
    // the callback given to Show.
    QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, kWaitMs));
    tray.TakeDown();
}

// The test tray (status_notifier_host.py) on the test's bus; each start records into a
// file of its own.
class TestTray {
public:
    // `folder` holds every run's files; each Start gets new names from run_.
    explicit TestTray(std::string folder) : folder_(std::move(folder)) {}
    // run_ goes up first, so this start's ready, record and log files are new and an earlier run's
    // ready file cannot end the wait early.
    bool Start() {
        ++run_;
        const std::string ready = Path("ready");
        process_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     KESMORA_TEST_SUPPORT_DIR "/status_notifier_host.py",
                                     "--record", Path("jsonl"), "--ready", ready},
            Path("log"));
        // Ready when the host has written its ready file; up to 20 seconds for the interpreter to
        // start.
        return QTest::qWaitFor([&] { return !test::ReadFile(ready).empty(); }, 20000);
    }
    void Stop() { process_.reset(); }
    // Items that registered with this start of the tray.
    int Registrations() const {
        const std::string record = test::ReadFile(Path("jsonl"));
        int count = 0;
        // Counts occurrences of the quoted word in the raw record. Searching again from at + 1
        // finds each occurrence once, without parsing the JSON lines.
        for (std::size_t at = record.find("\"registered\""); at != std::string::npos;
             at = record.find("\"registered\"", at + 1))
            ++count;
        return count;
    }

private:
    // e.g. folder + "/tray2.jsonl" on the second start.
    std::string Path(const char* kind) const {
        return folder_ + "/tray" + std::to_string(run_) + "." + kind;
    }
    std::string folder_;
    int run_ = 0;
    std::unique_ptr<test::ChildProcess> process_;
};

// StatusNotifierWatch is one shared instance, so its view of the host must follow the bus both
// ways within a single test.
TEST(StatusNotifierItem, TheTrayIsKnownFromTheBusAndTheItemRegistersAgainWhenItComesBack) {
    test::TempDir dir;
    TestTray tray(dir.path());
    if (!tray.Start())
        MISSING_PEER() << "the test tray did not start";
    StatusNotifierWatch& watch = StatusNotifierWatch::Instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.HostPresent(); }, kWaitMs));
    StatusNotifierItem item;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.Registrations() == 1; }, kWaitMs));

    // Stopping drops the child process; the watch has to learn from the bus that the host is gone.
    tray.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.HostPresent(); }, kWaitMs))
        << "the tray's leaving is heard from the bus";
    if (!tray.Start())
        MISSING_PEER() << "the test tray did not start again";
    // Registrations reads only the new run's record, so exactly one means the item registered
    // again with the host that came back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray.Registrations() == 1; }, kWaitMs))
        << "the item registers with the tray that came back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.HostPresent(); }, kWaitMs));
}

} // namespace
} // namespace kesmora
