// The shell services: which addresses reach the desktop's opener, and what the two
// message pumps dispatch.
#include "app/platform_hooks/shell_services.h"
#include "platform/text/gbk.h"
#include "platform/window/window_services.h"
#include "tests/app/window_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kesmora {
namespace {

// Only http and https followed by "://" reach the opener, with the scheme in any letter case. A
// leading blank, a missing "//", files, bare programs, options and other schemes are all dropped.
TEST(OpenInBrowser, HandsOnlyWebAddressesToTheOpener) {
    struct Case {
        const char* name;
        std::string address;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"http", "http://127.0.0.1/page?a=1&b=2", true},
        {"https", "https://example.test/", true},
        {"scheme in upper case", "HTTPS://EXAMPLE.TEST/", true},
        {"mixed case", "hTtP://example.test", true},
        {"empty", "", false},
        {"local file", "file:///etc/passwd", false},
        {"plain path of a program", "/usr/bin/xcalc", false},
        {"relative program", "xterm", false},
        {"script scheme", "javascript:alert(1)", false},
        {"option lookalike", "--help", false},
        {"leading blank", " http://example.test/", false},
        {"scheme without slashes", "http:example.test", false},
        {"other scheme", "ftp://example.test/", false},
    };
    test::OpenerLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared so that it holds only the lines from this case.
        log.Clear();
        OpenInBrowser(Text(c.address.c_str()));
        // The opener runs detached; a dropped address is checked after a sure marker.
        OpenInBrowser("http://marker.test/");
        // Waits for 2 lines when the address should open and 1 otherwise. Because the marker is
        // always handed over, a dropped address shows up as the marker alone rather than as a wait
        // with nothing to see.
        const std::vector<std::string> lines = log.WaitForLines(c.opened ? 2 : 1);
        std::vector<std::string> expected;
        if (c.opened)
            expected.push_back(c.address);
        expected.push_back("http://marker.test/");
        // Both lists are sorted, since detached openers may finish, and so log, in either order.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> got = lines;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(OpenInBrowser, PassesGbkAddressesAsUtf8) {
    test::OpenerLog log;
    OpenInBrowser(Gbk("http://example.test/中文"));
    // An address given in GBK arrives at the opener as its UTF-8 bytes.
    EXPECT_EQ(log.WaitForLines(1), std::vector<std::string>{"http://example.test/中文"});
}

// Counts what a widget gets delivered.
class Recorder : public QWidget {
public:
    // Counters for the pump tests. paints is reset by hand once the widget has been shown.
    int presses = 0, keys = 0, paints = 0, custom = 0;

protected:
    // Tallies the event by type and then passes it on to QWidget::event unchanged. A repaint
    // counts as one paint, whether it arrives as UpdateRequest or as Paint.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            ++presses;
            break;
        case QEvent::KeyPress:
            ++keys;
            break;
        case QEvent::UpdateRequest:
        case QEvent::Paint:
            ++paints;
            break;
        case QEvent::User:
            ++custom;
            break;
        default:
            break;
        }
        return QWidget::event(e);
    }
};

// Heap-allocated, because postEvent takes ownership of the event.
QMouseEvent* Press() {
    return new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
}

TEST(PumpIfInputPending, WithoutInputDispatchesNothing) {
    Recorder widget;
    widget.resize(20, 20);
    widget.show();
    // Waits out the events from showing the widget before paints is zeroed.
    test::Settle();
    widget.paints = 0;

    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    widget.update();

    // A timer, a User event and a repaint are queued, but none of them is input. The pump
    // therefore dispatches none of them, and only ProcessPendingMessages runs the timer and the
    // User event.
    EXPECT_FALSE(InputPending());
    PumpIfInputPending();
    EXPECT_FALSE(timerFired);
    EXPECT_EQ(widget.custom, 0);
    EXPECT_EQ(widget.paints, 0);

    ProcessPendingMessages();
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(widget.custom, 1);
}

TEST(PumpIfInputPending, WithQueuedInputDispatchesEverything) {
    struct Case {
        const char* name;
        std::function<QEvent*()> input;
    };
    const std::vector<Case> cases = {
        {"mouse press", [] { return Press(); }},
        {"key press", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder widget;
        bool timerFired = false;
        QTimer::singleShot(0, [&] { timerFired = true; });
        QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&widget, c.input());

        // With input queued, the pump runs the whole queue: the input itself, the earlier User
        // event and the zero timer. Afterwards nothing is pending.
        PumpIfInputPending();
        EXPECT_EQ(widget.presses + widget.keys, 1);
        EXPECT_EQ(widget.custom, 1);
        EXPECT_TRUE(timerFired);
        EXPECT_FALSE(InputPending());
    }
}

TEST(ShellServices, AreRegisteredForTheLayersBelow) {
    Recorder widget;
    QCoreApplication::postEvent(&widget, Press());
    // Calling the lower layer's GetInputState dispatches the pending press, which is why its
    // second call reports false.
    EXPECT_TRUE(platform::GetInputState());
    EXPECT_EQ(widget.presses, 1);
    EXPECT_FALSE(platform::GetInputState());

    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    platform::ProcessPendingMessages();
    EXPECT_EQ(widget.custom, 1);
}

TEST(ProcessPendingMessages, ReturnsAlthoughAnEventKeepsReposting) {
    int runs = 0;
    QTimer repeating;
    QObject::connect(&repeating, &QTimer::timeout, [&] { ++runs; });
    // The zero-interval timer requeues itself without end. ProcessPendingMessages must still
    // return, and runs > 0 shows that it made at least one pass.
    repeating.start(0);
    ProcessPendingMessages();
    repeating.stop();
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace kesmora
