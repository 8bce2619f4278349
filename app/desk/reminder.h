// Customers who keep waiting while the operator is elsewhere are not forgotten: while
// the console's count stays above zero and the window is not active, the operator is
// reminded again after a delay, then at a steady pace. Never more often than once a
// minute, whatever the settings say or the count does.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace kesmora {

struct ReminderDelays {
    static constexpr qint64 kFirstMs = 2 * 60 * 1000;
    static constexpr qint64 kRepeatMs = 5 * 60 * 1000;
    qint64 firstMs = kFirstMs;   // from the start of the wait to the first reminder
    qint64 repeatMs = kRepeatMs; // between reminders
};

// The delays of the console settings file: console/reminderFirstSeconds (1 to 86400)
// and console/reminderRepeatSeconds (60 to 86400), whole seconds. A key that is
// missing, not a whole number or out of its range gives its default (120 and 300).
ReminderDelays StoredReminderDelays(const QString& settingsFile);

// When reminders are due, on a clock given by the caller (milliseconds, only ever
// growing). Two reminders are at least kFloorMs apart, also across separate waits.
class ReminderPace {
public:
    static constexpr qint64 kFloorMs = 60 * 1000;

    explicit ReminderPace(ReminderDelays delays) : delays_(delays) {}

    // A wait begins at `now`; the first reminder falls due.
    void Begin(qint64 now);
    // The wait is over: nothing is due.
    void End() { running_ = false; }
    bool Running() const { return running_; }
    // When the next reminder is due (meaningful while running).
    qint64 Due() const { return due_; }
    // A reminder was due and handled at `now` (also one held back); the next one falls due.
    void Fired(qint64 now);

private:
    ReminderDelays delays_;
    bool running_ = false;
    bool firedOnce_ = false;
    qint64 lastFired_ = 0;
    qint64 due_ = 0;
};

class Reminder : public QObject {
    Q_OBJECT
public:
    // Watches `window` (its parent) for being active. `held` says when reminders are
    // held back ("免打扰"): they then count as given, so none piles up. `remind` gets
    // the count each time the operator is to be reminded.
    Reminder(QWidget* window, ReminderDelays delays, std::function<bool()> held,
             std::function<void(int)> remind);

    // The count of the console's page title (0 for none).
    void SetCount(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Away() const;
    void Update();
    void Arm();
    void Fire();

    QWidget* window_;
    std::function<bool()> held_;
    std::function<void(int)> remind_;
    ReminderPace pace_;
    QTimer timer_;
    QElapsedTimer clock_;
    int count_ = 0;
};

// The text of a reminder: "有 N 位客户在等待".
QString ReminderText(int count);

} // namespace kesmora
