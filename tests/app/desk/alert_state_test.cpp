// The alerts' state line: its wording over every combination that matters, and the
// notification service seen coming and going on the private session bus.
#include "app/desk/alert_state.h"
#include "tests/support/missing_peer.h"
#include "tests/support/notification_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace kesmora {
namespace {

// AlertFacts' four flags in order: no service, do not disturb, permission refused, muted. The line
// joins the phrase of each set flag in that order after one prefix; with none set, it is the
// all-well wording.
TEST(AlertLine, SaysAllIsWellOrEachThingThatHoldsAlertsBack) {
    struct Case {
        const char* name;
        AlertFacts facts;
        const char* line;
    };
    const Case cases[] = {
        {"all well", {}, "提醒正常"},
        {"no service", {true, false, false, false}, "提醒：没有桌面通知服务，改用托盘消息"},
        {"do not disturb", {false, true, false, false}, "提醒：免打扰已开启"},
        {"permission refused", {false, false, true, false}, "提醒：网页通知权限被拒绝"},
        {"muted", {false, false, false, true}, "提醒：声音已静音"},
        {"everything",
         {true, true, true, true},
         "提醒：没有桌面通知服务，改用托盘消息，免打扰已开启，网页通知权限被拒绝，声音已静音"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlertLine(c.facts).toStdString(), std::string(c.line)) << c.name;
}

// Polls for up to ten seconds, because the state learns of the bus and of Refresh results through
// the event loop, not at once.
bool LineIs(const AlertState& state, const char* line) {
    return QTest::qWaitFor([&] { return state.Line() == QString::fromUtf8(line); }, 10000);
}

// It needs a session bus of the test's own, with no notification service at the start. Otherwise
// the first expected line, and the service's coming and going, could not be observed.
TEST(AlertState, FollowsTheNotificationServiceAndDoNotDisturb) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        MISSING_PEER() << "no session bus";
    ASSERT_FALSE(
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
    bool quiet = false;
    // The first callable reads `quiet` by reference, so the test switches do not disturb by
    // changing it and then calling Refresh.
    AlertState state(
        bus, [&] { return quiet; }, [] { return false; });
    int changes = 0;
    QObject::connect(&state, &AlertState::changed, [&] { ++changes; });
    EXPECT_TRUE(LineIs(state, "提醒：没有桌面通知服务，改用托盘消息"))
        << "a bus without the service";

    test::TempDir dir;
    test::NotificationPeer service(dir.path(), false);
    if (!service.ready())
        MISSING_PEER() << "the notification service did not start";
    EXPECT_TRUE(LineIs(state, "提醒正常")) << "the service came";

    quiet = true;
    state.Refresh();
    EXPECT_TRUE(LineIs(state, "提醒：免打扰已开启"));
    quiet = false;
    state.Refresh();
    EXPECT_TRUE(LineIs(state, "提醒正常"));

    // Five Refreshes over an unchanged state must emit no `changed`; the 300 ms wait lets any
    // queued emissions arrive before counting.
    const int before = changes;
    for (int i = 0; i < 5; ++i)
        state.Refresh();
    QTest::qWait(300);
    EXPECT_EQ(changes, before) << "a state that did not change is not announced again";

    // The service leaves the bus, and the state must notice without a Refresh.
    service.Stop();
    EXPECT_TRUE(LineIs(state, "提醒：没有桌面通知服务，改用托盘消息")) << "the service went";
}

} // namespace
} // namespace kesmora
