// The window on the screens operators have: it fits the screen it is on (outer frame
// inside the available area, tiles scaled with their click areas, the console's page
// given the rest of the height as the page itself tells), keeps the defined layout on a
// large screen, follows the window to another screen and comes back onto a remaining
// screen when its own is unplugged. Each test gives the offscreen platform the screens
// below, side by side in logical pixels, as a desktop announces screens plugged in.
#include "app/program.h"
#include "app/window/main_window.h"
#include "app/window/picture_box.h"
#include "app/window/screen_fit.h"
#include "tests/app/window_support.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

// The screens of the configuration, left to right; the first is the primary one. The
// last is a 2560x1440 panel at scale 2: 1280x720 logical pixels.
const char* const kScreens = R"({ "screens": [
  { "name": "1024x600", "x": 0, "y": 0, "width": 1024, "height": 600, "dpr": 1 },
  { "name": "1280x720", "x": 1024, "y": 0, "width": 1280, "height": 720, "dpr": 1 },
  { "name": "1366x768", "x": 2304, "y": 0, "width": 1366, "height": 768, "dpr": 1 },
  { "name": "1600x900", "x": 3670, "y": 0, "width": 1600, "height": 900, "dpr": 1 },
  { "name": "1920x1080", "x": 5270, "y": 0, "width": 1920, "height": 1080, "dpr": 1 },
  { "name": "2560x1440@2", "x": 7190, "y": 0, "width": 1280, "height": 720, "dpr": 2 } ] })";

QScreen* ScreenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name))
            return screen;
    return nullptr;
}

// The offscreen platform takes a new configuration of screens at run time, as a desktop
// does when a screen is plugged in or out.
void SetScreens(const QJsonObject& configuration) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    using Setter = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    auto set = reinterpret_cast<Setter>(native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_NE(set, nullptr) << "the offscreen platform takes no configuration";
    set(configuration, native);
}

// The screens of kScreens except the one named (none: all of them).
QJsonObject ScreensWithout(const char* name = "") {
    QJsonObject configuration = QJsonDocument::fromJson(kScreens).object();
    QJsonArray kept;
    for (const QJsonValue& screen : configuration.value(QLatin1String("screens")).toArray())
        if (screen.toObject().value(QLatin1String("name")).toString() != QLatin1String(name))
            kept.append(screen);
    configuration.insert(QLatin1String("screens"), kept);
    return configuration;
}

// The page's own viewport height (CSS pixels), -1 when it does not answer in time.
int InnerHeight(QWebEngineView* view) {
    auto height = std::make_shared<int>(-1);
    view->page()->runJavaScript(QStringLiteral("window.innerHeight"),
                                [height](const QVariant& value) { *height = value.toInt(); });
    if (!QTest::qWaitFor([height] { return *height >= 0; }, 5000))
        return -1;
    return *height;
}

// The console's page as real consoles have it: the reply box along the bottom.
const char* const kConsolePage =
    "<html><body style='margin:0'><div>conversation</div>"
    "<textarea id='reply' style='position:fixed;bottom:0;left:0;width:100%;height:80px'>"
    "</textarea></body></html>";

class Desk {
public:
    Desk() {
        server_.SetHandler([this](const RecordedRequest& r) {
            if (r.target == "/service/login/index")
                return Reply::Ok(kConsolePage, {"Content-Type: text/html"});
            if (r.target.rfind("/api/ad_website.php?id=", 0) == 0)
                return Reply::Ok("{\"picture\":\"\",\"site\":\"" + Site() + "\"}");
            return Reply::Status("404 Not Found", {}, "");
        });
        test::SetSite(server_.Url(""));
    }
    std::string Site() const { return server_.Url("/site"); }

private:
    LoopbackServer server_;
};

struct ScreenCase {
    const char* screen;
    bool definedLayout; // the screen's available area holds the defined window
    int minViewport;    // the least height the page's viewport must have
};

// Waits until the window stands on `screen` and its page's viewport has the view's
// height; the page's own innerHeight is returned (-1 when it never does).
int SettleOn(MainWindow& window, QScreen* screen) {
    const auto settled = [&] {
        return window.screen() == screen &&
               screen->availableGeometry().contains(window.frameGeometry()) &&
               InnerHeight(window.Browser()) == window.Browser()->height();
    };
    if (!QTest::qWaitFor(settled, 20000))
        return -1;
    return InnerHeight(window.Browser());
}

// The layout on the screen: the defined one, or tiles with their aspect and a view that
// reaches the client's bottom.
void ExpectLayout(MainWindow& window, const ScreenCase& c) {
    const QRect available = window.screen()->availableGeometry();
    const QRect outer = window.frameGeometry();
    EXPECT_TRUE(available.contains(outer)) << "outer frame " << outer.x() << "," << outer.y() << " "
                                           << outer.width() << "x" << outer.height();
    EXPECT_EQ(window.Fit().defined, c.definedLayout);
    const PictureBox* tile = window.Tile(8);
    if (c.definedLayout) {
        EXPECT_EQ(outer.topLeft(),
                  available.topLeft() + QPoint(MainWindow::kLeft, MainWindow::kTop));
        EXPECT_EQ(tile->geometry(), QRect(1048, 100, 345, 100));
        EXPECT_EQ(window.Browser()->geometry(), QRect(0, 201, 1408, 728));
        return;
    }
    EXPECT_NEAR(double(tile->width()) / tile->height(), 345.0 / 100.0, 0.05);
    EXPECT_DOUBLE_EQ(tile->scale(), window.Fit().tileScale);
    const QWidget* client = window.Browser()->parentWidget();
    EXPECT_EQ(window.Browser()->geometry().bottomRight(),
              QPoint(client->width() - 1, client->height() - 1))
        << "the view reaches the client's bottom right, no further";
}

// Tile 8, the strip's right end and the first tile to fall off a small screen, is on
// the screen, and a press at its centre through the platform opens its site.
void ExpectTileOpens(MainWindow& window, const std::string& site) {
    PictureBox* tile = window.Tile(8);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size())));
    const QPoint centre = tile->mapTo(&window, tile->rect().center());
    EXPECT_EQ(window.childAt(centre), tile);
    test::OpenerLog opener;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    // The exit pages of a window gone before may still come in: only the site counts.
    const auto opened = [&] {
        const std::vector<std::string> lines = opener.Lines();
        return std::find(lines.begin(), lines.end(), site) != lines.end();
    };
    EXPECT_TRUE(QTest::qWaitFor(opened, 5000)) << site << " not opened";
}

TEST(FitWindow, KeepsTheDefinedWindowWhereItFitsAndTheWholeWindowInsideElsewhere) {
    const QSize defined(MainWindow::kOuterWidth, MainWindow::kOuterHeight);
    const QPoint start(MainWindow::kLeft, MainWindow::kTop);
    struct Case {
        const char* name;
        QRect available;
        QPoint place;
        QRect outer;
        bool defined;
        double scale;
    } const cases[] = {
        {"large screen, panel below", {0, 0, 1920, 1055}, start, {start, defined}, true, 1.0},
        {"defined window just fits", {0, 0, 1450, 1032}, start, {start, defined}, true, 1.0},
        {"panel eats the height", {0, 0, 1600, 975}, start, {50, 0, 1400, 975}, false, 975.0 / 982},
        {"large enough, not at 50,50", {0, 0, 1420, 1100}, start, {20, 50, 1400, 982}, true, 1.0},
        {"1366x768 with a panel", {0, 0, 1366, 743}, start, {0, 0, 1366, 743}, false, 743.0 / 982},
        {"narrow and tall", {0, 0, 1024, 1200}, start, {0, 50, 1024, 982}, false, 1024.0 / 1400},
        {"second screen, panel on top",
         {1920, 30, 1280, 690},
         {3000, 500},
         {1920, 30, 1280, 690},
         false,
         690.0 / 982},
        {"no screen known", {}, start, {start, defined}, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFit fit = FitWindow(c.available, c.place, defined);
        EXPECT_EQ(fit.outer, c.outer);
        EXPECT_EQ(fit.defined, c.defined);
        EXPECT_DOUBLE_EQ(fit.tileScale, c.scale);
    }
    // Neighbouring tiles keep their gap, each its aspect.
    EXPECT_EQ(ScaledBox({1048, 100, 345, 100}, 1.0), QRect(1048, 100, 345, 100));
    EXPECT_EQ(ScaledBox({703, 0, 345, 100}, 0.5), QRect(352, 0, 172, 50));
    EXPECT_EQ(ScaledBox({1048, 100, 345, 100}, 0.5), QRect(524, 50, 173, 50));
}

// kScreens with the named screen at another size.
QJsonObject ScreensWith(const char* name, QSize size) {
    QJsonObject configuration = QJsonDocument::fromJson(kScreens).object();
    QJsonArray screens = configuration.value(QLatin1String("screens")).toArray();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QJsonObject screen = screens[i].toObject();
        if (screen.value(QLatin1String("name")).toString() != QLatin1String(name))
            continue;
        screen.insert(QLatin1String("width"), size.width());
        screen.insert(QLatin1String("height"), size.height());
        screens[i] = screen;
    }
    configuration.insert(QLatin1String("screens"), screens);
    return configuration;
}

class ScreenFit : public ::testing::Test {
protected:
    void SetUp() override { SetScreens(ScreensWithout()); }
};

TEST_F(ScreenFit, TheWindowFitsEveryScreenItIsMovedTo) {
    const ScreenCase cases[] = {
        {"1024x600", false, 0},   {"1280x720", false, 480}, {"1366x768", false, 480},
        {"1600x900", false, 480}, {"1920x1080", true, 480}, {"2560x1440@2", false, 480},
    };
    Desk desk;
    MainWindow window;
    ComposeWindow(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.screen);
        QScreen* screen = ScreenNamed(c.screen);
        ASSERT_NE(screen, nullptr);
        // The first screen is the one the window starts on; then it is moved to the
        // defined place on each of the others.
        if (window.screen() != screen)
            window.move(screen->availableGeometry().topLeft() +
                        QPoint(MainWindow::kLeft, MainWindow::kTop));
        const int innerHeight = SettleOn(window, screen);
        EXPECT_EQ(window.devicePixelRatio(), screen->devicePixelRatio());
        ExpectLayout(window, c);
        EXPECT_EQ(innerHeight, window.Browser()->height()) << "the page's viewport is the view";
        EXPECT_GE(innerHeight, c.minViewport);
        std::printf("[ measured ] %s: outer %dx%d, tile scale %.3f, innerHeight %d\n", c.screen,
                    window.frameGeometry().width(), window.frameGeometry().height(),
                    window.Fit().tileScale, innerHeight);
        ExpectTileOpens(window, desk.Site());

        // Back from the tray: centred, and still inside the available area.
        window.SetWindowPosition(kPlaceCentred);
        test::Settle();
        EXPECT_TRUE(screen->availableGeometry().contains(window.frameGeometry()));
    }
}

// Screens that change under the window: one unplugged (the toolkit hands the window to
// a remaining screen, where it may lie outside) and one whose resolution drops. The
// window comes onto the screen it is left on, fitted, at that screen's scale.
TEST_F(ScreenFit, FollowsScreensChangingUnderIt) {
    struct Case {
        const char* name;
        const char* first; // the screen the window stands on at first
        QJsonObject screensAfter;
        ScreenCase after; // the screen it ends on, and its layout there
    } const cases[] = {
        {"the dense screen unplugged",
         "2560x1440@2",
         ScreensWithout("2560x1440@2"),
         {"1024x600", false, 0}},
        {"the large screen down to 1366x768",
         "1920x1080",
         ScreensWith("1920x1080", QSize(1366, 768)),
         {"1920x1080", false, 480}},
    };
    Desk desk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetScreens(ScreensWithout());
        MainWindow window;
        ComposeWindow(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QScreen* first = ScreenNamed(c.first);
        ASSERT_NE(first, nullptr);
        window.move(first->availableGeometry().topLeft() +
                    QPoint(MainWindow::kLeft, MainWindow::kTop));
        ASSERT_GE(SettleOn(window, first), 0);

        SetScreens(c.screensAfter);
        QScreen* after = ScreenNamed(c.after.screen);
        ASSERT_NE(after, nullptr);
        const int innerHeight = SettleOn(window, after);
        EXPECT_EQ(window.devicePixelRatio(), after->devicePixelRatio());
        ExpectLayout(window, c.after);
        EXPECT_EQ(innerHeight, window.Browser()->height());
        EXPECT_GE(innerHeight, c.after.minViewport);
        ExpectTileOpens(window, desk.Site());
    }
}

} // namespace
} // namespace kesmora
