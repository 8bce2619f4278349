// The version check end to end in the process: the published text from a loopback
// server, the comparison with the edit box, and the box that tells the user.
#include "app/platform_hooks/event_pump.h"
#include "app/platform_hooks/top_level_windows.h"
#include "app/window/version_check.h"
#include "platform/automation/qstring_convert.h"
#include "platform/text/gbk.h"
#include "tests/app/version_support.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using test::BoxWatcher;
using test::LoopbackServer;
using test::Reply;

// Round-trips the UTF-8 literal through GBK, so the expected strings take the same encoding path
// as the messages the check produces.
QString Q(const char* utf8) {
    return ToQString(Gbk(utf8));
}
QString Newer() {
    return Q("有新版本请到官方下载覆盖安装即可");
}
QString Latest() {
    return Q("当前为最新版本");
}

// The path the published version is served at on the loopback server; every reachable case and
// both later tests fetch it.
std::string Address(const LoopbackServer& server) {
    return server.Url("/bb/1.txt");
}

// Each test gets a fresh loopback server, a shown window titled main and a hidden edit box inside
// it holding the local version; that window is the owner every message box must have.
class CheckVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        main.setWindowTitle(QStringLiteral("main"));
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        versionBox = new QLineEdit(&main);
        versionBox->setText(QStringLiteral("1.0"));
        versionBox->hide();
    }

    LoopbackServer server;
    QWidget main;
    QLineEdit* versionBox = nullptr;
};

// The expectations follow an unsigned byte-by-byte comparison in which the published text is newer
// only when it sorts after the local one: "10.0" beats "1.0" because '0' sorts after '.', against
// a local "9.0" it does not because '1' sorts before '9', a longer text with the same start is
// newer, and 0xB0 ranks above any ASCII byte.
TEST(VersionMessageTest, ComparesBytesNotNumbers) {
    struct Case {
        const char* local;
        const char* published;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"1.0", "1.1", true},     {"1.0", "1.0", false},     {"1.0", "0.9", false},
        {"1.0", "10.0", true},    {"1.0", "9.0", true},      {"9.0", "10.0", false},
        {"1.0", "1.0\r\n", true}, {"1.0", "", false},        {"", "", false},
        {"1.0", "1 1", false},    {"1.0", "\xB0\xE6", true}, // a GBK character: bytes above 0x7F
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " / " + c.published);
        EXPECT_EQ(VersionMessage(c.local, c.published),
                  c.newer ? Gbk("有新版本请到官方下载覆盖安装即可") : Gbk("当前为最新版本"));
    }
}

TEST_F(CheckVersionTest, PublishedTextDecidesTheMessage) {
    struct Case {
        const char* name;
        const char* local;
        std::string body;
        bool unreachable;
        bool newer;
    };
    // The published body is percent-decoded before the comparison: "1%2E1" counts as "1.1" and is
    // newer, "1+1" becomes "1 1" and is not, and "%E7%89%88" starts with byte 0xE7, above any
    // digit; an unreachable host still yields exactly one box, with the latest-version message.
    const std::vector<Case> cases = {
        {"1.1", "1.0", "1.1", false, true},
        {"1.0", "1.0", "1.0", false, false},
        {"0.9", "1.0", "0.9", false, false},
        {"10.0 is not numeric", "1.0", "10.0", false, true},
        {"10.0 against a local 9.0", "9.0", "10.0", false, false},
        {"percent-encoded 1%2E1", "1.0", "1%2E1", false, true},
        {"1.0 with a line break", "1.0", "1.0\r\n", false, true},
        {"1+1 is 1 space 1", "1.0", "1+1", false, false},
        {"UTF-8 text", "1.0", "%E7%89%88", false, true},
        {"unreachable host", "1.0", "", true, false},
    };
    // The unreachable case builds its address on this port and queues no reply, so its fetch has
    // to fail.
    const int closedPort = test::FreeLoopbackPort();
    ASSERT_NE(closedPort, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        versionBox->setText(QString::fromLatin1(c.local));
        if (!c.unreachable)
            server.Enqueue(Reply::Ok(c.body, {"Content-Type: text/plain"}));
        const std::string address =
            c.unreachable ? "http://127.0.0.1:" + std::to_string(closedPort) + "/bb/1.txt"
                          : Address(server);
        BoxWatcher watcher;
        CheckVersionAt(Text(address.c_str()), versionBox);
        // CheckVersionAt returns before its answer, so the test waits on VersionCheckInFlight
        // instead of on the call itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !VersionCheckInFlight(); }, 30000));
        ASSERT_EQ(watcher.seen.size(), 1u);
        const test::SeenBox& box = watcher.seen[0];
        EXPECT_EQ(box.text.toStdString(), (c.newer ? Newer() : Latest()).toStdString());
        EXPECT_EQ(box.caption.toStdString(), Q("友情提醒").toStdString());
        EXPECT_EQ(box.buttons, QStringList{Q("确定")});
        EXPECT_EQ(box.owner, &main);
    }
    // Only the first request is inspected; every reachable case asks for the same path with GET.
    const std::vector<test::RecordedRequest> seen = server.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/bb/1.txt");
}

TEST_F(CheckVersionTest, SecondCheckDuringASlowOneIsIgnored) {
    // The first answer trickles in on the worker while the window stays free; a second
    // check meanwhile makes no request and shows no second box.
    server.Enqueue(Reply::Drip("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n1.1",
                               std::chrono::milliseconds(100)));
    // This reply would answer a request from the second check; one request in all and the newer
    // message from "1.1" show it was never fetched.
    server.Enqueue(Reply::Ok("0.9"));
    const Text address(Address(server).c_str());
    BoxWatcher watcher;
    CheckVersionAt(address, versionBox);
    EXPECT_TRUE(VersionCheckInFlight()) << "the check returns before its answer";
    int timersRun = 0;
    // The zero-delay timer fires on the next event pass while the dripping answer is still
    // arriving, so the second CheckVersionAt meets a check in flight.
    QTimer::singleShot(0, [&] {
        ++timersRun;
        CheckVersionAt(address, versionBox);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !VersionCheckInFlight(); }, 30000));
    EXPECT_EQ(timersRun, 1) << "the window thread ran events during the fetch";
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].text.toStdString(), Newer().toStdString());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CheckVersionTest, EditBoxGoneDuringTheFetchShowsNothing) {
    server.Enqueue(Reply::Ok("1.1"));
    // The deletion is queued, not done at once, so it happens after CheckVersionAt has been handed
    // the box and while the fetch runs; the check must then show nothing.
    QTimer::singleShot(0, [this] {
        delete versionBox;
        versionBox = nullptr;
    });
    BoxWatcher watcher;
    CheckVersionAt(Text(Address(server).c_str()), versionBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !VersionCheckInFlight(); }, 30000));
    EXPECT_EQ(versionBox, nullptr); // the deletion ran during the fetch
    EXPECT_TRUE(watcher.seen.empty());
}

} // namespace
} // namespace kesmora
