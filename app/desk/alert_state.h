// Whether the operator's alerts reach the operator, in one line for the tray tip and
// the tray menu: "提醒正常", or each thing that holds them back.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusServiceWatcher;

namespace kesmora {

struct AlertFacts {
    bool noService = false;         // no notification service on the session bus
    bool doNotDisturb = false;      // "免打扰" is on
    bool permissionRefused = false; // the console's page may not notify
    bool muted = false;             // the console's sounds are muted (other than by "免打扰")
};

// "提醒正常" when nothing holds alerts back; else "提醒：" and what does, in the order
// of AlertFacts, joined by "，".
QString AlertLine(const AlertFacts& facts);

class AlertState : public QObject {
    Q_OBJECT
public:
    // Watches `bus` for the notification service coming and going. The other facts are
    // read at each Refresh and whenever the service changes.
    AlertState(const QDBusConnection& bus, std::function<bool()> doNotDisturb,
               std::function<bool()> muted, QObject* parent = nullptr);

    // Asks the bus again (without waiting for it) and reads the other facts; `changed`
    // follows when the line is not what it was.
    void Refresh();
    void SetPermissionRefused(bool refused);

    const AlertFacts& Facts() const { return facts_; }
    QString Line() const { return AlertLine(facts_); }

signals:
    void changed(const QString& line);

private:
    void SetNoService(bool none);
    void Publish();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
    std::function<bool()> doNotDisturb_;
    std::function<bool()> muted_;
    AlertFacts facts_;
    QString published_;
};

} // namespace kesmora
