// The main window's handlers against loopback sites: what creation fetches and shows,
// tile presses, the tray, the close confirmation, and hostile answers.
#include "app/core/build_config.h"
#include "app/desk/tray_icon.h"
#include "app/platform_hooks/event_pump.h"
#include "app/program.h"
#include "app/startup/user_folders.h"
#include "app/window/ad_tiles.h"
#include "app/window/main_window.h"
#include "app/window/menus.h"
#include "app/window/picture_box.h"
#include "app/window/title_banner.h"
#include "app/window/version_check.h"
#include "inet/inet.h"
#include "platform/automation/qstring_convert.h"
#include "platform/text/gbk.h"
#include "script/script.h"
#include "tests/app/window_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

// Encodes a solid-colour image of the given size as PNG bytes, so a site can serve a real picture
// and a test can check its decoded size on a tile.
std::string Png(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Builds an advertisement record as JSON with picture and site fields; the values are pasted in
// unescaped, so callers pass plain addresses.
std::string Record(const std::string& picture, const std::string& site) {
    return "{\"picture\":\"" + picture + "\",\"site\":\"" + site + "\"}";
}

// A site whose answers a test sets per request target; anything else is a 404 page.
class Site {
public:
    // The handler answers by exact request target from answers_. The server's base URL goes to
    // test::SetSite, which the tests rely on for the program's requests to land here.
    Site() {
        server_.SetHandler([this](const RecordedRequest& r) {
            auto it = answers_.find(r.target);
            if (it == answers_.end())
                return Reply::Status("404 Not Found", {"Content-Type: text/html"},
                                     "<html><body>not here</body></html>");
            return it->second;
        });
        test::SetSite(server_.Url(""));
    }
    // insert_or_assign lets a test change an answer mid-test, as the tile-press test does when a
    // record changes on the server.
    void Answer(const std::string& target, Reply reply) {
        answers_.insert_or_assign(target, reply);
    }
    // Tile n's record lives at /api/ad_website.php?id=n, e.g. Record(3, body) answers the target
    // ending in id=3.
    void Record(int n, const std::string& body) {
        Answer("/api/ad_website.php?id=" + std::to_string(n), Reply::Ok(body));
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // The browser's login page and favicon requests are left out, so only the start-up and tile
    // fetches remain, in arrival order.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const RecordedRequest& r : server_.Requests())
            if (r.target != "/service/login/index" && r.target != "/favicon.ico")
                targets.push_back(r.target);
        return targets;
    }
    // Counts exact matches among the filtered targets; each comparison adds 0 or 1.
    int Count(const std::string& target) const {
        int n = 0;
        for (const std::string& t : Targets())
            n += t == target;
        return n;
    }

private:
    LoopbackServer server_;
    std::map<std::string, Reply> answers_;
};

// The expected title is the fixed banner with the status text appended, e.g. Title("ready") is the
// banner followed by "ready".
QString Title(const Text& status) {
    return ToQString(TitleBanner() + status);
}

// The created handler as the program runs it: the event loop goes on until the window
// is ready to be shown (everything in, or the budget spent). False when it never is.
bool CreateAndWait(MainWindow& window, std::shared_ptr<MainWindow::StartupContent> content =
                                           MainWindow::FetchStartupContent()) {
    // ready is set only by the callback handed to Created. The wait allows the start-up budget
    // plus five seconds, so only a callback that never comes fails. With the default argument, the
    // content fetch starts as the call is made, just before Created.
    bool ready = false;
    window.Created(std::move(content), [&ready] { ready = true; });
    return QTest::qWaitFor([&ready] { return ready; },
                           static_cast<int>(MainWindow::kStartupBudget.count()) + 5000);
}

TEST(TitleBanner, HasItsFixedSpacing) {
    const std::string banner = ToQString(TitleBanner()).toStdString();
    // Pins the banner byte for byte, including the runs of 14, 3, 4, 8 and 22 spaces between its
    // parts.
    const std::string expected =
        "Kesmora" + std::string(14, ' ') + "订制版请联系QQ：" + "800000000" + std::string(3, ' ') +
        "订制版无广告" + std::string(4, ' ') + "官方主页：" + "https://www.kesmora.example" +
        std::string(8, ' ') + "当前版本：1.0" + std::string(22, ' ');
    EXPECT_EQ(banner, expected);
}

// The contact number and home page come from the build as UTF-8 and become GBK like
// every literal.
TEST(TitleBanner, ConfiguredPartsBecomeGbk) {
    struct Case {
        const char* name;
        const char* contact;
        const char* homePage;
    } const cases[] = {
        {"ascii", "800000000", "https://www.kesmora.example"},
        {"chinese contact", "客服 400-800", "https://www.kesmora.example"},
        {"chinese home page", "800000000", "https://主页.kesmora.example/首页"},
    };
    // The build configuration is global, so it is saved and put back after the loop. EXPECT
    // failures do not leave the loop, so the restore still runs.
    const BuildConfig kept = GetBuildConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildConfig config = kept;
        config.contactNumber = c.contact;
        config.homePage = c.homePage;
        SetBuildConfig(config);
        const QString banner = ToQString(TitleBanner());
        // Both sides are compared as QStrings decoded from UTF-8, so the GBK banner must give back
        // the same characters it was built from.
        EXPECT_TRUE(
            banner.contains(QString::fromUtf8("订制版请联系QQ：") + QString::fromUtf8(c.contact)))
            << banner.toStdString();
        EXPECT_TRUE(
            banner.contains(QString::fromUtf8("官方主页：") + QString::fromUtf8(c.homePage)))
            << banner.toStdString();
    }
    SetBuildConfig(kept);
}

TEST(MainWindowCreated, PutsTheStatusTextIntoLabelAndTitle) {
    struct Case {
        const char* name;
        Reply reply;
        Text status;
    };
    // The cases show the following. The text stops at a zero byte. Bytes that are not UTF-8, or a
    // character GBK cannot hold, empty it. An error status still supplies its body. A closed
    // connection gives nothing. The "[*]" marker stays literal in the title.
    const std::vector<Case> cases = {
        {"plain text", Reply::Ok("abc"), "abc"},
        {"cut at a zero byte", Reply::Ok(std::string("ab\0cd", 5)), "ab"},
        {"UTF-8 becomes GBK", Reply::Ok("在线 3 人"), Gbk("在线 3 人")},
        {"not UTF-8", Reply::Ok("\xff\xfe bad"), ""},
        {"a character GBK lacks", Reply::Ok("ok \xF0\x9F\x98\x80"), ""},
        {"an error page is still a body", Reply::Status("500 Internal Server Error", {}, "oops"),
         "oops"},
        {"no answer at all", Reply::CloseWithoutAnswer(), ""},
        {"Qt's modified marker shown as written", Reply::Ok("a [*] b [*][*]"), "a [*] b [*][*]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.Answer("/tongji.php", c.reply);
        // A fresh Site and window per case, so no answer or state carries from one case to the
        // next.
        MainWindow window;
        ComposeWindow(&window);
        ASSERT_TRUE(CreateAndWait(window));
        EXPECT_EQ(window.StatusBanner(), c.status);
        EXPECT_EQ(window.StatusLabel()->text(), ToQString(c.status));
        window.winId(); // the native window, whose title is the one shown
        ASSERT_NE(window.windowHandle(), nullptr);
        EXPECT_EQ(window.windowHandle()->title(), Title(c.status));
        // Showing is left to the caller once ready fires.
        EXPECT_FALSE(window.isVisible()) << "creation must not show the window";
    }
}

// A huge status text would go whole into the title, which the X server refuses (and the
// program ends); title and label show its first 4 KiB, cut between characters.
TEST(MainWindowCreated, ShownStatusTextIsBounded) {
    // 4095 one-byte characters put the 4 KiB mark inside 中, whether it takes 3 bytes in UTF-8 or 2
    // in GBK. The shown text must stop at exactly the 4095 'a's rather than split the character.
    const std::string head(4095, 'a');
    const std::string status = head + "中" + std::string(1 << 20, 'z');
    Site site;
    site.Answer("/tongji.php", Reply::Ok(status));
    MainWindow window;
    ComposeWindow(&window);
    ASSERT_TRUE(CreateAndWait(window));
    EXPECT_EQ(window.StatusBanner(), Gbk(status)) << "the text itself is kept whole";
    EXPECT_EQ(window.StatusLabel()->text(), QString::fromStdString(head));
    window.winId();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->title(), Title(Text(head)));
    // Showing the window proves the bounded title is taken by the display.
    window.show();
    test::Settle();
    EXPECT_TRUE(window.isVisible());
}

// The eight tiles get distinct picture sizes, 100+n by 20+n, so a picture landing on the wrong
// tile fails its size check.
TEST(MainWindowCreated, FetchesStatusThenRecordAndPictureOfEachTileInOrder) {
    Site site;
    site.Answer("/tongji.php", Reply::Ok("ready"));
    for (int n = 1; n <= 8; ++n) {
        const std::string picture = "/pictures/" + std::to_string(n) + ".png";
        site.Record(n, Record(site.Url(picture), site.Url("/site/" + std::to_string(n))));
        site.Answer(picture, Reply::Ok(Png(100 + n, 20 + n, qRgb(10 * n, 0, 0))));
    }
    MainWindow window;
    ComposeWindow(&window);
    ASSERT_TRUE(CreateAndWait(window));

    // Status first, then for each tile its record followed by the picture that record names. Tiles
    // go from 1 to 8, and no tile's fetch overlaps another's.
    std::vector<std::string> expected = {"/tongji.php"};
    for (int n = 1; n <= 8; ++n) {
        expected.push_back("/api/ad_website.php?id=" + std::to_string(n));
        expected.push_back("/pictures/" + std::to_string(n) + ".png");
    }
    EXPECT_EQ(site.Targets(), expected);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(window.Tile(n)->hasPicture());
        EXPECT_EQ(window.Tile(n)->pictureSize(), QSize(100 + n, 20 + n));
    }
}

// The program begins the start-up fetch before it builds the window: what was
// delivered in the meantime is shown once the window takes it, in the same wire order.
TEST(MainWindowCreated, ShowsWhatArrivedBeforeTheWindowWasBuilt) {
    Site site;
    site.Answer("/tongji.php", Reply::Ok("early"));
    std::vector<std::string> expected = {"/tongji.php"};
    for (int n = 1; n <= 8; ++n) {
        const std::string picture = "/pictures/" + std::to_string(n) + ".png";
        site.Record(n, Record(site.Url(picture), site.Url("/site/" + std::to_string(n))));
        site.Answer(picture, Reply::Ok(Png(30 + n, 10 + n, qRgb(0, 20 * n, 0))));
        expected.push_back("/api/ad_website.php?id=" + std::to_string(n));
        expected.push_back(picture);
    }
    // The content fetch starts with no window at all. The wait polls the server until all 17
    // requests (status plus eight records and eight pictures) are seen.
    const auto content = MainWindow::FetchStartupContent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.Targets().size() == expected.size(); }, 30000));
    QTest::qWait(1000); // the last picture is decoded and its result delivered
    EXPECT_EQ(site.Targets(), expected);

    MainWindow window;
    ComposeWindow(&window);
    // Created is handed the content already under way, so it must take what was delivered rather
    // than fetch again, which the final count confirms.
    ASSERT_TRUE(CreateAndWait(window, content));
    EXPECT_EQ(window.windowTitle(), Title("early"));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(window.Tile(n)->pictureSize(), QSize(30 + n, 10 + n)) << "tile " << n;
    EXPECT_EQ(site.Targets().size(), expected.size()) << "nothing fetched twice";
}

// A slow advertisement host holds start-up only for the budget: the window can be
// shown with what arrived, and the rest is filled in as it arrives.
TEST(MainWindowCreated, WaitsForASlowHostOnlyWithinTheBudget) {
    Site site;
    site.Answer("/tongji.php", Reply::Ok("ready"));
    site.Answer("/p.png", Reply::Ok(Png(10, 10, qRgb(0, 0, 200))));
    // Every tile names the same 10x10 picture, so allShown can test all eight tiles by one size.
    for (int n = 1; n <= 8; ++n)
        site.Record(n, Record(site.Url("/p.png"), site.Url("/s")));
    // Tile 3's record trickles in for about twice the budget.
    const std::string body = Record(site.Url("/p.png"), site.Url("/s"));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // The per-chunk delay is 2 × kStartupBudget / body.size(). With one body byte per delay, the
    // record takes about twice the budget to arrive, well past the point where start-up stops
    // waiting.
    site.Answer("/api/ad_website.php?id=3",
                Reply::Drip(head + body,
                            2 * MainWindow::kStartupBudget / static_cast<int>(body.size()),
                            head.size()));
    MainWindow window;
    ComposeWindow(&window);
    const QSize placeholder(320, 100); // resources/placeholder.png
    ASSERT_TRUE(CreateAndWait(window));
    EXPECT_EQ(window.windowTitle(), Title("ready")) << "the status came within the budget";
    // Tiles 3 to 8 are still on the placeholder when ready fires. Tile 3's record is late, and the
    // tiles after it wait behind it because the tiles are fetched in order.
    for (int n = 3; n <= 8; ++n)
        EXPECT_EQ(window.Tile(n)->pictureSize(), placeholder) << "tile " << n << " waits under it";

    const auto allShown = [&] {
        for (int n = 1; n <= 8; ++n)
            if (window.Tile(n)->pictureSize() != QSize(10, 10))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(allShown, 30000)) << "the late tiles are filled in";
    // The late fill-in continues the one slow request for tile 3 rather than asking again.
    EXPECT_EQ(site.Count("/api/ad_website.php?id=3"), 1);
}

// The window thread never waits for the content: the created handler returns at once,
// queued work (the console's load among it) runs while the content comes, and the
// window is ready once, when all of it is in.
TEST(MainWindowCreated, ReturnsAtOnceAndTheEventLoopRunsWhileContentComes) {
    Site site;
    // The status text trickles in for about a second; the tiles are 404 pages.
    const std::string body = "twenty bytes of text";
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    site.Answer("/tongji.php",
                Reply::Drip(head + body, std::chrono::milliseconds(50), head.size()));
    MainWindow window;
    ComposeWindow(&window);
    // ready counts calls of the callback. queuedRanFirst records whether the single-shot posted
    // after Created had already run when ready fired.
    int ready = 0;
    bool queuedRan = false;
    bool queuedRanFirst = false;
    window.Created(MainWindow::FetchStartupContent(), [&] {
        ++ready;
        queuedRanFirst = queuedRan;
    });
    EXPECT_EQ(ready, 0) << "the status text cannot be in yet";
    // Posted only after Created has returned, so it can run before ready only if Created left the
    // event loop free.
    QTimer::singleShot(0, [&queuedRan] { queuedRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ready] { return ready > 0; },
                                static_cast<int>(MainWindow::kStartupBudget.count()) + 5000));
    EXPECT_TRUE(queuedRanFirst) << "the event loop ran while the window waited";
    EXPECT_EQ(window.windowTitle(), Title("twenty bytes of text"));
    // Waiting past a whole budget more checks that the budget's end does not fire ready a second
    // time.
    QTest::qWait(static_cast<int>(MainWindow::kStartupBudget.count()) + 200);
    EXPECT_EQ(ready, 1) << "once, not again when the budget ends";
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindowCreated, LeavesTilesBlankOnHostileRecordsAndRunsNothing) {
    Site site;
    // Bytes that are not UTF-8, so the status is empty and the title is the bare banner.
    site.Answer("/tongji.php", Reply::Ok("\xc0\xc1"));
    const std::string good = Png(50, 50, qRgb(0, 200, 0));
    site.Answer("/good.png", Reply::Ok(good));
    // 1 is a sound tile between the hostile ones, so a failure cannot spill over.
    site.Record(1, Record(site.Url("/good.png"), site.Url("/one")));
    // Tile 2 gets HTML, 3 script text, 4 a fake PNG and a file address as site, 5 a file picture
    // and a program path as site, 6 a javascript site with no picture, and 7 a body that never
    // ends.
    site.Record(2, "<html><body>Service unavailable</body></html>");
    site.Record(3, "(function(){for(;;){}})()");
    site.Record(4, Record(site.Url("/lies.png"), "file:///etc/passwd"));
    site.Answer("/lies.png", Reply::Ok("\x89PNG\r\n\x1a\n this is not a picture"));
    site.Record(5, Record("file:///etc/hostname", "/usr/bin/xcalc"));
    site.Record(6, "{\"site\":\"javascript:alert(1)\"}");
    site.Answer("/api/ad_website.php?id=7", Reply::EndlessBody());
    // 8 is answered by the 404 page.
    test::OpenerLog opener;

    MainWindow window;
    ComposeWindow(&window);
    ASSERT_TRUE(CreateAndWait(window));
    EXPECT_EQ(window.windowTitle(), Title(""));
    // The hostile tiles may outlast the start-up budget: they are filled in later.
    const auto hostileBlank = [&] {
        for (int n = 2; n <= 8; ++n)
            if (window.Tile(n)->hasPicture())
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(hostileBlank, 30000));
    EXPECT_TRUE(window.Tile(1)->hasPicture());
    for (int n = 2; n <= 8; ++n)
        EXPECT_FALSE(window.Tile(n)->hasPicture()) << "tile " << n;

    // Opening tiles 4 to 6, whose sites are a file address, a program path and a javascript
    // address, must log nothing. The only logged line is tile 1's site, opened after them.
    for (int n = 4; n <= 6; ++n)
        OpenAdTile(n);
    OpenAdTile(1);
    EXPECT_EQ(opener.WaitForLines(1), std::vector<std::string>{site.Url("/one")});
}

// Each left press fetches the tile's record anew and opens the site it names at that moment.
TEST(MainWindowTiles, PressingATileFetchesItsRecordAgainAndOpensItsSite) {
    Site site;
    site.Answer("/pic.png", Reply::Ok(Png(20, 20, qRgb(0, 0, 200))));
    for (int n = 1; n <= 8; ++n)
        site.Record(n, Record(site.Url("/pic.png"), site.Url("/site/" + std::to_string(n))));
    MainWindow window;
    ComposeWindow(&window);
    ASSERT_TRUE(CreateAndWait(window));
    window.show();
    test::OpenerLog opener;

    // The record changed on the server: the press opens the new site.
    site.Record(2, Record(site.Url("/pic.png"), site.Url("/site/changed")));
    QTest::mousePress(window.Tile(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(window.Tile(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(window.Tile(3), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // The presses are served on the worker, one after the other.
    EXPECT_EQ(opener.WaitForLines(2),
              (std::vector<std::string>{site.Url("/site/changed"), site.Url("/site/changed")}));
    // Three fetches: one at start-up and one for each of the two left presses.
    EXPECT_EQ(site.Count("/api/ad_website.php?id=2"), 3);
    EXPECT_EQ(site.Count("/api/ad_website.php?id=3"), 1) << "a right press opens nothing";
    // A press opens the site but leaves the tile's picture as it was.
    EXPECT_EQ(window.Tile(2)->pictureSize(), QSize(20, 20));
}

TEST(MainWindowLayout, MatchesItsDescription) {
    Site site;
    MainWindow window;
    ComposeWindow(&window);
    // Two rows of four 345x100 tiles at x 0, 352, 703 and 1048, with the browser below from y 201
    // at 1408x728.
    const std::vector<QRect> tiles = {
        {0, 0, 345, 100},   {352, 0, 345, 100},   {703, 0, 345, 100},   {1048, 0, 345, 100},
        {0, 100, 345, 100}, {352, 100, 345, 100}, {703, 100, 345, 100}, {1048, 100, 345, 100}};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(window.Tile(n)->geometry(), tiles[static_cast<std::size_t>(n - 1)]) << n;
        EXPECT_EQ(window.Tile(n)->objectName(), QString::fromUtf8("图片框%1").arg(n));
        EXPECT_FALSE(window.Tile(n)->hasPicture()) << "tile " << n << " before the start";
        EXPECT_EQ(window.Tile(n)->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(window.Browser()->objectName(), QStringLiteral("Browser1"));
    EXPECT_EQ(window.Browser()->geometry(), QRect(0, 201, 1408, 728));
    EXPECT_EQ(window.Browser()->url().toString(),
              QString::fromStdString(site.Url("/service/login/index")));
    EXPECT_EQ(window.StatusLabel()->objectName(), QString::fromUtf8("标签1"));
    EXPECT_TRUE(window.StatusLabel()->isHidden());
    EXPECT_EQ(window.VersionEdit()->objectName(), QString::fromUtf8("编辑框1"));
    EXPECT_EQ(window.VersionEdit()->text(), QStringLiteral("1.0"));
    EXPECT_TRUE(window.VersionEdit()->isHidden());

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed frame";
    // ClientSizeFor turns frame margins into a client size; this pins the result for margins left
    // 4, top 30, right 6 and bottom 2.
    EXPECT_EQ(MainWindow::ClientSizeFor(QMargins(4, 30, 6, 2)), QSize(1390, 950));
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    // The title stays empty until creation supplies the status text.
    EXPECT_TRUE(window.windowTitle().isEmpty());
}

TEST(MainWindowMenus, HaveTheirCaptionsAndAddresses) {
    Site site;
    MainWindow window;
    ComposeWindow(&window);
    QList<QMenu*> menus;
    for (QAction* a : window.menuBar()->actions())
        menus << a->menu();
    // Only two menu-bar entries, each with a submenu: the function menu and the recommended
    // services.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->title(), QString::fromUtf8("功能菜单"));
    EXPECT_EQ(menus[1]->title(), QString::fromUtf8("业务推荐"));

    QStringList captions;
    for (QAction* a : menus[0]->actions())
        captions << a->text();
    EXPECT_EQ(captions,
              QString::fromUtf8("注册使用 管理后台 版本下载 官方客服 检测版本").split(u' '));

    // The function menu's first four items are these links. The fifth, the version check, runs
    // whatever handler SetCheckVersion installed.
    const std::vector<LinkItem> links = FunctionMenuLinks();
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].address.str(), site.Url("/service/login/reg"));
    EXPECT_EQ(links[1].address.str(), site.Url("/service/login/index"));
    EXPECT_EQ(links[2].address.str(), site.Url("/download/"));
    EXPECT_EQ(links[3].address.str(),
              site.Url("/index/index/home?visiter_id=&visiter_name=&avatar=&business_id=2&"
                       "groupid=1&special=2"));

    const std::vector<LinkItem> services = RecommendedServices();
    ASSERT_EQ(services.size(), 8u);
    ASSERT_EQ(menus[1]->actions().size(), 8);
    EXPECT_EQ(services[0].address.str(), test::ExitPageOne());
    EXPECT_EQ(services[1].address.str(), test::ExitPageTwo());
    // The first two services are the exit pages. The other six must be bare https addresses, with
    // no path beyond "/" and no query.
    for (std::size_t i = 2; i < services.size(); ++i) {
        const QUrl url(ToQString(services[i].address));
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << i;
        EXPECT_TRUE(url.path().isEmpty() || url.path() == QStringLiteral("/")) << i;
        EXPECT_FALSE(url.hasQuery()) << i;
    }

    test::OpenerLog opener;
    menus[0]->actions()[1]->trigger(); // 管理后台
    menus[1]->actions()[0]->trigger();
    EXPECT_EQ(opener.WaitForLines(2),
              (std::vector<std::string>{site.Url("/service/login/index"), test::ExitPageOne()}));
    // The embedded browser is still on the login page it loaded at creation.
    EXPECT_EQ(window.Browser()->url().toString(),
              QString::fromStdString(site.Url("/service/login/index")));

    int checks = 0;
    menus[0]->actions()[4]->trigger(); // no handler yet: nothing
    window.SetCheckVersion([&] { ++checks; });
    menus[0]->actions()[4]->trigger();
    EXPECT_EQ(checks, 1);
}

// Only left, double and right clicks map to codes; middle and unknown activations give None.
TEST(TrayEventCode, MapsTheMouseActions) {
    EXPECT_EQ(TrayCodeOf(QSystemTrayIcon::Trigger), TrayCode::LeftClick);
    EXPECT_EQ(TrayCodeOf(QSystemTrayIcon::DoubleClick), TrayCode::DoubleClick);
    EXPECT_EQ(TrayCodeOf(QSystemTrayIcon::Context), TrayCode::RightClick);
    EXPECT_EQ(TrayCodeOf(QSystemTrayIcon::MiddleClick), TrayCode::None);
    EXPECT_EQ(TrayCodeOf(QSystemTrayIcon::Unknown), TrayCode::None);
}

// A desktop without a tray, whatever the test machine's desktop has.
TEST(MainWindowTray, WithoutATrayMinimisingKeepsTheWindow) {
    Site site;
    MainWindow window;
    bool putUp = false;
    // The four hooks are one answering false, one setting putUp, one doing nothing and one
    // reporting putUp. With the first answering false, no icon is put up and minimising leaves the
    // window shown.
    window.SetTray(TrayHooks{[] { return false; }, [&putUp] { putUp = true; }, [] {},
                             [&putUp] { return putUp; }});
    window.show();
    test::Settle();
    window.SetWindowPosition(2);
    test::Settle();
    EXPECT_EQ(window.WindowPosition(), 2);
    EXPECT_TRUE(window.isVisible()) << "hidden with no icon to bring it back";
    EXPECT_FALSE(window.TrayIconUp());
}

TEST(MainWindowTray, MinimisingHidesBehindTheIconAndALeftClickBringsItBackCentred) {
    // The assumption is global. The Restore guard turns it off again when the test leaves, even
    // through a failed ASSERT.
    TrayIcon::AssumeAvailable(true);
    struct Restore {
        ~Restore() { TrayIcon::AssumeAvailable(false); }
    } restore;
    Site site;
    MainWindow window;
    ComposeWindow(&window);
    window.show();
    test::Settle();
    EXPECT_EQ(window.WindowPosition(), 0);

    window.SetWindowPosition(2);
    test::Settle();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIconUp());

    window.TrayEvent(TrayCode::DoubleClick); // does nothing
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIconUp());

    // A right click pops the tray menu up (what its items do: operator_tools_test).
    QStringList items;
    // The right click opens the menu inside TrayEvent. The timer fires there, reads the item texts
    // and closes the menu, and the texts are checked once TrayEvent returns.
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                items << a->text();
            menu->close();
        }
    });
    window.TrayEvent(TrayCode::RightClick);
    // Last, the alerts' state line, whose words depend on the desktop around the test.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items.takeLast().startsWith(QString::fromUtf8("提醒")));
    // The empty entries from the split match actions with no text, such as separators; the last
    // one sits just before the alerts' line taken off above.
    EXPECT_EQ(items,
              QString::fromUtf8("打开 关闭  免打扰 开机时启动 允许使用麦克风 允许使用摄像头 ")
                  .split(u' '));
    EXPECT_EQ(window.TrayMenu()->title(), QString::fromUtf8("托盘菜单"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIconUp());

    window.TrayEvent(TrayCode::LeftClick);
    test::Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.WindowPosition(), 0);
    EXPECT_FALSE(window.TrayIconUp());
    const QRect screen = window.screen()->geometry();
    const QRect outer = window.frameGeometry();
    // Centred by its outer frame: a 1920-wide screen and a 1410-wide frame put the left edge at x
    // 255.
    EXPECT_EQ(outer.topLeft(), QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                      screen.y() + (screen.height() - outer.height()) / 2));
}

TEST(MainWindowClose, AsksAndOnlyYesDestroysTheWindowAndOpensTheExitPages) {
    Site site;
    test::OpenerLog opener;
    auto* window = new MainWindow;
    ComposeWindow(window);
    QPointer<MainWindow> alive(window);
    window->show();
    test::Settle();

    struct Request {
        const char* name;
        std::function<void()> send;
    };
    // The close button and Esc lead to the same confirmation.
    const std::vector<Request> requests = {
        {"close button", [&] { window->close(); }},
        {"Esc", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The next box is answered No, so the window must stay alive and shown after each request.
        test::BoxAnswer no(QMessageBox::No);
        r.send();
        test::Settle();
        ASSERT_EQ(no.seen.size(), 1u);
        EXPECT_EQ(no.seen[0].text, QString::fromUtf8("你是否确定关闭"));
        EXPECT_EQ(no.seen[0].caption, QString::fromUtf8("信息："));
        EXPECT_EQ(no.seen[0].buttonsLeftToRight,
                  (QStringList{QString::fromUtf8("是(&Y)"), QString::fromUtf8("否(&N)")}));
        EXPECT_TRUE(no.seen[0].applicationModal);
        // The question has no owner window and blocks the whole application.
        EXPECT_FALSE(no.seen[0].hasOwner);
        ASSERT_TRUE(alive);
        EXPECT_TRUE(window->isVisible());
    }
    // A refused close opens no exit pages.
    EXPECT_TRUE(opener.Lines().empty());

    test::BoxAnswer yes(QMessageBox::Yes);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    test::Settle();
    EXPECT_EQ(yes.seen.size(), 1u);
    EXPECT_FALSE(alive) << "Yes destroys the window";
    EXPECT_EQ(opener.WaitForLines(2),
              (std::vector<std::string>{test::ExitPageOne(), test::ExitPageTwo()}));
}

// The window can go without a Yes: the application quits at the end of the session, or
// the object is deleted. The exit pages open all the same, once.
TEST(MainWindowClose, ExitPagesOpenWhenTheWindowGoesAnyOtherWay) {
    Site site;
    test::OpenerLog opener;
    // No box watcher is set up: deletion goes through without any question.
    auto* window = new MainWindow;
    ComposeWindow(window);
    window->show();
    test::Settle();
    delete window;
    EXPECT_EQ(opener.WaitForLines(2),
              (std::vector<std::string>{test::ExitPageOne(), test::ExitPageTwo()}));
}

// A close request answered Yes while the version check waits on a slow server: the
// check's fetch lets queued events run once per header line, so the confirmation and
// the window's destruction happen inside it, and the check goes on with its window
// gone. Run under the sanitizers in CI, where a use of the gone window would show.
TEST(MainWindowClose, YesWhileASlowVersionCheckIsInFlight) {
    Site site;
    test::OpenerLog opener;
    LoopbackServer slow;
    ASSERT_TRUE(slow.ok());
    // The status line, the length and two padding headers come in 10 ms apart, each a point where
    // queued events may run before the body arrives.
    slow.Enqueue(Reply::Drip("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nX-A: 1\r\nX-B: 2\r\n\r\n1.1",
                             std::chrono::milliseconds(10)));
    const Text address(slow.Url("/bb/1.txt").c_str());
    auto* window = new MainWindow;
    ComposeWindow(window);
    QPointer<MainWindow> alive(window);
    // The check is pointed at the slow server and writes into this window's version edit.
    window->SetCheckVersion([window, address] { CheckVersionAt(address, window->VersionEdit()); });
    window->show();
    test::Settle();
    QAction* check = window->menuBar()->actions()[0]->menu()->actions()[4];
    ASSERT_EQ(check->text(), QString::fromUtf8("检测版本"));

    test::BoxAnswer yes(QMessageBox::Yes);
    // Queued with the window as context, the close runs from the first event processing inside the
    // check's fetch, so Yes destroys the window mid-check.
    QTimer::singleShot(0, window, [window] { window->close(); });
    check->trigger();
    test::Settle();
    ASSERT_GE(yes.seen.size(), 1u);
    EXPECT_EQ(yes.seen[0].text, QString::fromUtf8("你是否确定关闭"));
    EXPECT_FALSE(alive) << "Yes destroys the window";
    EXPECT_EQ(opener.WaitForLines(2),
              (std::vector<std::string>{test::ExitPageOne(), test::ExitPageTwo()}));
    // The check's fetch runs on the worker, which a loaded machine may reach only now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slow.Requests().empty(); }, 5000));
    // After the request arrives, a short settle, then exactly one request: the check neither
    // repeated nor ran twice.
    test::Settle(200);
    EXPECT_EQ(slow.Requests().size(), 1u);
}

// Names a temporary download folder in the user's folders file (as the desktop does)
// for as long as it lives, then puts back what the file held.
struct OwnDownloadFolder {
    OwnDownloadFolder() {
        // The file's current content is kept first. An empty read is treated as no file, and the
        // destructor then removes the file instead of writing it back.
        kept = test::ReadFile(file);
        test::WriteFile(file, "XDG_DOWNLOAD_DIR=\"" + dir.path() + "\"\n");
    }
    ~OwnDownloadFolder() {
        if (kept.empty())
            std::remove(file.c_str());
        else
            test::WriteFile(file, kept);
    }
    test::TempDir dir;
    const std::string file =
        qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/user-dirs.dirs";
    std::string kept;
};

// While a download runs, the close question says so (closing cuts it off); once it has
// ended, the question is the usual one again.
TEST(MainWindowClose, TheQuestionNamesTheDownloadsStillRunning) {
    test::DemoSite demo;
    if (!demo.ok())
        MISSING_PEER() << "the demo site did not start";
    test::SetSite(demo.Url());
    MainWindow window;
    ComposeWindow(&window);
    window.show();
    QWebEnginePage* page = window.Browser()->page();
    // The first page must finish loading before the download is started from it.
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->url().isValid() && !page->isLoading(); }, 20000));
    // A download folder of the test's own: nothing of an earlier run turns this file
    // into "closing (1).bin".
    const OwnDownloadFolder folder;
    const QString file = QDir(DownloadFolder()).filePath(QStringLiteral("closing.bin"));
    ASSERT_EQ(QDir(DownloadFolder()).absolutePath().toStdString(), folder.dir.path());
    // The demo serves 100000 bytes over six seconds, long enough for the close question to be
    // asked while the download runs.
    page->download(QUrl(
        QString::fromStdString(demo.Url() + "/desk/file?name=closing.bin&size=100000&seconds=6")));
    // The file appearing on disk shows the download is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 10000));
    {
        test::BoxAnswer no(QMessageBox::No);
        window.close();
        test::Settle();
        ASSERT_EQ(no.seen.size(), 1u);
        EXPECT_EQ(no.seen[0].text, QString::fromUtf8("有 1 个下载尚未完成，仍然关闭吗？"));
    }
    // Once the full size is on disk, a further second lets the download be counted as ended before
    // the question is asked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file).size() == 100000; }, 20000));
    QTest::qWait(1000);
    test::BoxAnswer no(QMessageBox::No);
    window.close();
    test::Settle();
    ASSERT_EQ(no.seen.size(), 1u);
    EXPECT_EQ(no.seen[0].text, QString::fromUtf8("你是否确定关闭"));
}

TEST(DemoSite, StartUpMakesItsSeventeenRequestsInOrder) {
    test::DemoSite demo;
    if (!demo.ok())
        MISSING_PEER() << "the demo site did not start";
    test::SetSite(demo.Url());
    MainWindow window;
    ComposeWindow(&window);
    ASSERT_TRUE(CreateAndWait(window));

    std::vector<std::string> targets;
    for (const std::string& t : demo.RequestTargets())
        if (t != "/service/login/index" && t != "/favicon.ico")
            targets.push_back(t);
    // 17 = the status text plus a record and a picture for each of eight tiles.
    ASSERT_EQ(targets.size(), 17u);
    EXPECT_EQ(targets[0], "/tongji.php");
    for (int n = 1; n <= 8; ++n) {
        // Tile n's record is at index 2n−1 and its picture at 2n, e.g. tile 3 at 5 and 6.
        const auto i = static_cast<std::size_t>(2 * n - 1);
        EXPECT_EQ(targets[i], "/api/ad_website.php?id=" + std::to_string(n));
        // The picture request is the one the record names.
        JsonObject record;
        // Fetching the record again gives the picture address the demo names for tile n; only its
        // path is compared with what start-up requested.
        record.Parse(ToText(InetFetch(AdRecordAddress(n))));
        const QUrl picture(ToQString(record.GetText("picture")));
        EXPECT_EQ(targets[i + 1], picture.path().toStdString()) << n;
        EXPECT_TRUE(window.Tile(n)->hasPicture()) << n;
    }
    EXPECT_FALSE(window.StatusBanner().empty());
    // The title is the banner followed by whatever status text the demo gave.
    EXPECT_EQ(window.windowTitle(), Title(window.StatusBanner()));
}

} // namespace
} // namespace kesmora
