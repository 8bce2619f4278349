// The console's call for attention: when it is raised and cleared, the badge drawn on
// the tray icon and the tray tip.
#include "app/desk/attention.h"
#include "resources/program_resources.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace kesmora {
namespace {

enum class Event { kShowActive, kHide, kNotify };

// An event, or a page title count when `count` is set.
struct Step {
    Event event = Event::kNotify;
    int count = -1;
};
Step Count(int n) {
    return Step{Event::kNotify, n};
}
Step Do(Event event) {
    return Step{event, -1};
}

struct AttentionCase {
    const char* name;
    std::vector<Step> steps;
    bool raised;
};

void Apply(QWidget& window, Attention& attention, const Step& step) {
    if (step.count >= 0) {
        attention.SetCount(step.count);
        return;
    }
    switch (step.event) {
    case Event::kShowActive:
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        break;
    case Event::kHide:
        window.hide();
        break;
    case Event::kNotify:
        attention.Notified();
        break;
    }
}

TEST(AttentionTest, RaisedWhileAwayClearedWhenBroughtUp) {
    const Step show = Do(Event::kShowActive);
    const Step hide = Do(Event::kHide);
    const Step notify = Do(Event::kNotify);
    const AttentionCase cases[] = {
        {"count while hidden", {Count(3)}, true},
        {"count while the operator looks", {show, Count(3)}, false},
        {"count then brought up", {Count(3), show}, false},
        {"count goes away", {Count(3), Count(0)}, false},
        {"notification while hidden", {notify}, true},
        {"notification while the operator looks", {show, notify}, false},
        {"same count after being seen", {Count(3), show, hide, Count(3)}, false},
        {"a larger count after being seen", {Count(3), show, hide, Count(4)}, true},
        {"a smaller count is no news", {Count(3), show, hide, Count(2)}, false},
        {"count seen, then a notification", {show, Count(3), hide, notify}, true},
    };
    for (const AttentionCase& c : cases) {
        QWidget window;
        window.resize(200, 100);
        auto* attention = new Attention(&window, nullptr);
        for (const Step& step : c.steps)
            Apply(window, *attention, step);
        EXPECT_EQ(attention->Raised(), c.raised) << c.name;
    }
}

bool BadgeRed(const QIcon& icon) {
    const QImage image = icon.pixmap(128, 128).toImage();
    // Inside the badge of every size, clear of its digits.
    const QColor colour = image.pixelColor(100, 10);
    return colour.red() > 200 && colour.green() < 100 && colour.blue() < 100;
}

TEST(AttentionTest, BadgeOnTheIcon) {
    LoadProgramResources();
    ASSERT_FALSE(BadgedIcon(0).isNull());
    const struct {
        int count;
        bool badge;
    } cases[] = {{0, false}, {3, true}, {42, true}, {150, true}, {-1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(BadgeRed(BadgedIcon(c.count)), c.badge) << "count " << c.count;
}

// The console's count changes all day: every badge is drawn anew, so nothing of a
// replaced one may stay behind (a pixmap the toolkit's cache still shares is not
// detached). Sizes as the tray asks for them, and one larger than the icon.
TEST(AttentionTest, ReplacedBadgeKeepsNothing) {
    const int counts[] = {0, 5, 150, -1};
    const struct {
        int asked;
        int given;
    } sizes[] = {{22, 22}, {32, 32}, {64, 64}, {128, 128}, {256, 128}};
    for (const int count : counts) {
        for (const auto& size : sizes) {
            QPixmap pixmap;
            {
                const QIcon icon = BadgedIcon(count);
                pixmap = icon.pixmap(size.asked, size.asked);
            }
            EXPECT_EQ(pixmap.width(), size.given) << "count " << count << ", size " << size.asked;
            EXPECT_TRUE(pixmap.isDetached()) << "count " << count << ", size " << size.asked;
        }
    }
}

TEST(AttentionTest, TrayTip) {
    const QString progress = QString::fromUtf8("下载：a.txt 50%");
    EXPECT_EQ(AttentionTip(0, QString()), QStringLiteral("Kesmora"));
    EXPECT_EQ(AttentionTip(3, QString()), QString::fromUtf8("Kesmora - 新消息：3"));
    EXPECT_EQ(AttentionTip(0, progress), QStringLiteral("Kesmora\n") + progress);
    EXPECT_EQ(AttentionTip(2, progress), QString::fromUtf8("Kesmora - 新消息：2\n") + progress);
    const QString open = QString::fromUtf8("麦克风已打开");
    EXPECT_EQ(AttentionTip(0, QString(), open), QStringLiteral("Kesmora\n") + open);
    EXPECT_EQ(AttentionTip(2, progress, open),
              QString::fromUtf8("Kesmora - 新消息：2\n") + open + QLatin1Char('\n') + progress);
}

} // namespace
} // namespace kesmora
