// The event pumps: what each of them dispatches.
#include "app/platform_hooks/event_pump.h"
#include "platform/window/window_services.h"
#include "tests/app/window_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace kesmora {
namespace {

// Counts what a widget gets delivered.
class Recorder : public QWidget {
public:
    // Counters that the tests read back. The paint counter is zeroed by hand after showing,
    // because showing a widget queues paint work of its own.
    int presses = 0, keys = 0, paints = 0, custom = 0;

protected:
    // Counts the event by type and then still hands it to QWidget::event, so painting and the
    // other default handling go on as usual. UpdateRequest and Paint share one counter, so a
    // pending repaint is counted whichever of the two arrives.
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

// Returns a new heap event because QCoreApplication::postEvent takes ownership of what it is
// given. It is a left-button press at (1, 1).
QMouseEvent* Press() {
    return new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
}

TEST(PumpIfInputPending, WithoutInputDispatchesNothing) {
    Recorder widget;
    widget.resize(20, 20);
    widget.show();
    // Lets the events from showing the widget finish before the counter is zeroed, so they are not
    // counted as dispatched by the pump.
    test::Settle();
    widget.paints = 0;

    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    widget.update();

    // Only a zero timer, a posted User event and a repaint are queued, and none of them counts as
    // input. The pump must leave all three alone until ProcessPendingMessages runs the timer and
    // the User event.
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

        // One queued press or key is enough for the pump to run everything queued, including the
        // User event and the timer that were queued before it.
        PumpIfInputPending();
        EXPECT_EQ(widget.presses + widget.keys, 1);
        EXPECT_EQ(widget.custom, 1);
        EXPECT_TRUE(timerFired);
        EXPECT_FALSE(InputPending());
    }
}

TEST(EventPump, AreRegisteredForTheLayersBelow) {
    Recorder widget;
    QCoreApplication::postEvent(&widget, Press());
    // The lower layer's hook does more than report the pending press: it dispatches it. That is
    // why presses is 1 right after the call and the second check finds nothing pending.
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
    // A zero-interval timer queues itself again after each run, so a pump that waited for an empty
    // queue would never return. The test passes simply by returning, and runs > 0 shows that at
    // least one pass happened.
    repeating.start(0);
    ProcessPendingMessages();
    repeating.stop();
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace kesmora
