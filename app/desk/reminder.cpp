/*
 * Reads the reminder delays from the settings file and times the reminders. Reminder watches its
 * window's show, hide, activation and state events and, on the next turn of the event loop, works
 * out whether the count is above zero while the window is away. It then starts or ends a wait in
 * ReminderPace. A single-shot timer is armed for the pace's due time. On firing, the pace moves on
 * before the held check, so a reminder held back still counts and the next one is due a full
 * repeat later.
 */
#include "app/desk/reminder.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kesmora {
namespace {

constexpr qint64 kLongestSeconds = 24 * 60 * 60;

// The stored value is in seconds and is returned in milliseconds, but the fallback is returned
// unchanged because it is already in milliseconds. With least 1, "90" gives 90000, while "abc",
// "0" or "90000" gives the fallback.
qint64 StoredSeconds(const QSettings& settings, const char* key, qint64 least, qint64 fallback) {
    bool ok = false;
    const qint64 seconds = settings.value(QLatin1String(key)).toString().trimmed().toLongLong(&ok);
    if (!ok || seconds < least || seconds > kLongestSeconds)
        return fallback;
    return seconds * 1000;
}

} // namespace

ReminderDelays StoredReminderDelays(const QString& settingsFile) {
    ReminderDelays delays;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return delays;
    delays.firstMs =
        StoredSeconds(settings, "console/reminderFirstSeconds", 1, ReminderDelays::kFirstMs);
    delays.repeatMs = StoredSeconds(settings, "console/reminderRepeatSeconds",
                                    ReminderPace::kFloorMs / 1000, ReminderDelays::kRepeatMs);
    return delays;
}

void ReminderPace::Begin(qint64 now) {
    running_ = true;
    due_ = now + delays_.firstMs;
    // The floor also holds across separate waits. If the last reminder fired at 100000 and a new
    // wait begins at 110000 with firstMs 2000, the reminder would be due at 112000; it is raised
    // to 160000.
    if (firedOnce_)
        due_ = std::max(due_, lastFired_ + kFloorMs);
}

void ReminderPace::Fired(qint64 now) {
    firedOnce_ = true;
    lastFired_ = now;
    due_ = now + std::max(delays_.repeatMs, kFloorMs);
}

QString ReminderText(int count) {
    return QString::fromUtf8("有 %1 位客户在等待").arg(count);
}

Reminder::Reminder(QWidget* window, ReminderDelays delays, std::function<bool()> held,
                   std::function<void(int)> remind)
    : QObject(window), window_(window), held_(std::move(held)), remind_(std::move(remind)),
      pace_(delays) {
    clock_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Reminder::Fire);
    window_->installEventFilter(this);
}

bool Reminder::Away() const {
    return !window_->isVisible() || window_->isMinimized() || !window_->isActiveWindow();
}

void Reminder::SetCount(int count) {
    count_ = count;
    Update();
}

bool Reminder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
            // After the change has taken effect.
            QTimer::singleShot(0, this, &Reminder::Update);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Only the beginning and the end of a wait move the timer: a title that changes all the
// time costs a comparison each.
void Reminder::Update() {
    const bool waiting = count_ > 0 && Away();
    if (waiting == pace_.Running())
        return;
    if (!waiting) {
        pace_.End();
        timer_.stop();
        return;
    }
    pace_.Begin(clock_.elapsed());
    Arm();
}

void Reminder::Arm() {
    // A due time already passed gives 0, which fires at once. The upper bound, 86400000, keeps the
    // value within int for the cast below.
    const qint64 wait =
        std::clamp<qint64>(pace_.Due() - clock_.elapsed(), 0, kLongestSeconds * 1000);
    timer_.start(static_cast<int>(wait));
}

void Reminder::Fire() {
    if (!pace_.Running())
        return;
    const qint64 now = clock_.elapsed();
    // If the timer ran out before the elapsed clock reaches the due time, it is armed for the rest
    // of the wait instead of reminding early.
    if (now < pace_.Due()) {
        Arm();
        return;
    }
    pace_.Fired(now);
    Arm();
    if (held_ && held_())
        return;
    if (remind_)
        remind_(count_);
}

} // namespace kesmora
