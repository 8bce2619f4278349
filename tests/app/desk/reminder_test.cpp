// Reminders of waiting customers: the pace on a clock of the test's own (the once-a-
// minute floor included), the delays of the settings file, and the reminder on a real
// window (offscreen) with its delays shortened through the settings file.
#include "app/desk/reminder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <fstream>
#include <string>
#include <vector>

namespace kesmora {
namespace {

// Milliseconds per second; every time and delay in these tests is in milliseconds.
constexpr qint64 kS = 1000;

// One step on the pace: begin, end or fire at `at`; then the due time expected.
enum class Act { kBegin, kEnd, kFire };
// Steps run in order on one pace; `due` is checked after every step.
struct PaceStep {
    Act act;
    qint64 at;
    qint64 due; // -1: not running
};
struct PaceCase {
    const char* name;
    ReminderDelays delays;
    std::vector<PaceStep> steps;
};

// A Begin at t falls due at t + first, and Fired at t sets t + repeat. Both are held to at least a
// minute after the last reminder: e.g. fired at 1 s, a wait begun at 3 s is due at 61 s. A wait
// begun at 100 s is due at 101 s, its own one-second delay.
TEST(ReminderPace, FallsDueAfterTheDelaysAndNeverTwiceInAMinute) {
    const ReminderDelays standard;
    const ReminderDelays quick{1 * kS, 1 * kS};
    const PaceCase cases[] = {
        {"defaults: two minutes, then every five",
         standard,
         {{Act::kBegin, 0, 120 * kS},
          {Act::kFire, 120 * kS, 420 * kS},
          {Act::kFire, 420 * kS, 720 * kS}}},
        {"a repeat under a minute is held to the minute",
         quick,
         {{Act::kBegin, 0, 1 * kS},
          {Act::kFire, 1 * kS, 61 * kS},
          {Act::kFire, 61 * kS, 121 * kS}}},
        {"a new wait right after a reminder waits for the minute",
         quick,
         {{Act::kBegin, 0, 1 * kS},
          {Act::kFire, 1 * kS, 61 * kS},
          {Act::kEnd, 2 * kS, -1},
          {Act::kBegin, 3 * kS, 61 * kS},
          {Act::kEnd, 4 * kS, -1},
          {Act::kBegin, 100 * kS, 101 * kS}}},
        {"a wait that ends before its delay leaves no trace",
         standard,
         {{Act::kBegin, 0, 120 * kS}, {Act::kEnd, 60 * kS, -1}, {Act::kBegin, 61 * kS, 181 * kS}}},
    };
    for (const PaceCase& c : cases) {
        ReminderPace pace(c.delays);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const PaceStep& step = c.steps[i];
            if (step.act == Act::kBegin)
                pace.Begin(step.at);
            else if (step.act == Act::kEnd)
                pace.End();
            else
                pace.Fired(step.at);
            // -1 stands for "not running" on both sides of the comparison.
            EXPECT_EQ(pace.Running() ? pace.Due() : -1, step.due) << c.name << ", step " << i;
        }
    }
}

// Truncates, so the file holds only `text`; the path is returned for StoredReminderDelays.
std::string WriteSettings(const test::TempDir& dir, const std::string& text) {
    const std::string file = dir.File("console.conf");
    std::ofstream(file, std::ios::trunc) << text;
    return file;
}

// Values are whole seconds. Anything the cases show as rejected (zero, negative, words, fractions,
// too large, a repeat of 5 or of 86401) falls back to the defaults of 120 s and 300 s.
TEST(ReminderDelays, ReadFromTheSettingsFileWithDefaultsForNonsense) {
    struct Case {
        const char* name;
        const char* text;
        qint64 first;
        qint64 repeat;
    };
    const Case cases[] = {
        {"no file content", "", 120 * kS, 300 * kS},
        {"both set", "[console]\nreminderFirstSeconds=30\nreminderRepeatSeconds=90\n", 30 * kS,
         90 * kS},
        {"repeat under the floor", "[console]\nreminderRepeatSeconds=5\n", 120 * kS, 300 * kS},
        {"zero and negative", "[console]\nreminderFirstSeconds=0\nreminderRepeatSeconds=-60\n",
         120 * kS, 300 * kS},
        {"words and fractions",
         "[console]\nreminderFirstSeconds=soon\nreminderRepeatSeconds=61.5\n", 120 * kS, 300 * kS},
        {"huge",
         "[console]\nreminderFirstSeconds=99999999999999999999\nreminderRepeatSeconds=86401\n",
         120 * kS, 300 * kS},
        {"not a settings file", "\x01\x02[[[=\n\xff\xfe", 120 * kS, 300 * kS},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const ReminderDelays delays =
            StoredReminderDelays(QString::fromStdString(WriteSettings(dir, c.text)));
        EXPECT_EQ(delays.firstMs, c.first) << c.name;
        EXPECT_EQ(delays.repeatMs, c.repeat) << c.name;
    }
}

void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A count held while the window is hidden, active, or hushed, with the delays of a
// settings file that asks for a reminder after one second and repeats as fast as it may.
TEST(Reminder, RemindsOnceOfAHeldCountWhileAwayNotWhileActiveNorHushed) {
    test::TempDir dir;
    // Repeat 60 s is the smallest accepted, so in the five seconds a case runs at most one
    // reminder can come.
    const QString settings = QString::fromStdString(
        WriteSettings(dir, "[console]\nreminderFirstSeconds=1\nreminderRepeatSeconds=60\n"));
    enum class Window { kHidden, kActive, kOtherActive };
    struct Case {
        const char* name;
        Window window;
        bool hushed;
        bool storm; // the title changes a hundred times a second, counts up to 100000
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"hidden in the tray", Window::kHidden, false, false, {3}},
        {"behind another window", Window::kOtherActive, false, false, {3}},
        {"active", Window::kActive, false, false, {}},
        {"do not disturb", Window::kHidden, true, false, {}},
        {"a title storm", Window::kHidden, false, true, {100000}},
    };
    for (const Case& c : cases) {
        QWidget window;
        QWidget other;
        if (c.window == Window::kActive)
            ShowActive(window);
        // Both shown and `other` activated last, so `window` is visible but not active.
        if (c.window == Window::kOtherActive) {
            ShowActive(window);
            ShowActive(other);
        }
        std::vector<int> reminded;
        // Parented to the window, so it is deleted with the window at the end of each iteration.
        auto* reminder = new Reminder(
            &window, StoredReminderDelays(settings), [&] { return c.hushed; },
            [&](int count) { reminded.push_back(count); });
        reminder->SetCount(3);
        // 350 ticks of 10 ms plus 1.5 s make about five seconds. In the storm, the count drops to
        // zero every other tick, and the single expected reminder carries the count of the last
        // tick, 100000.
        for (int tick = 0; tick < 350; ++tick) {
            if (c.storm)
                reminder->SetCount(tick % 2 == 0 ? 0 : (tick == 349 ? 100000 : tick));
            QTest::qWait(10);
        }
        QTest::qWait(1500);
        EXPECT_EQ(reminded, c.expected) << c.name;
    }
}

// The first delay is two seconds. The change comes at 0.5 s and the wait runs to 3.5 s, past the
// due time, so no reminder at all shows the wait was cancelled.
TEST(Reminder, StopsWhenTheWindowIsBroughtUpOrTheCountGoes) {
    test::TempDir dir;
    const QString settings =
        QString::fromStdString(WriteSettings(dir, "[console]\nreminderFirstSeconds=2\n"));
    struct Case {
        const char* name;
        bool bringUp;
    };
    const Case cases[] = {{"brought up", true}, {"count gone", false}};
    for (const Case& c : cases) {
        QWidget window;
        int reminders = 0;
        auto* reminder = new Reminder(
            &window, StoredReminderDelays(settings), [] { return false; },
            [&](int) { ++reminders; });
        reminder->SetCount(3);
        QTest::qWait(500);
        if (c.bringUp)
            ShowActive(window);
        else
            reminder->SetCount(0);
        QTest::qWait(3000);
        EXPECT_EQ(reminders, 0) << c.name;
    }
}

} // namespace
} // namespace kesmora
