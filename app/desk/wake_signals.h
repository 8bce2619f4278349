// What says that the console may have gone stale without anyone touching it: the
// machine waking from suspend (logind's PrepareForSleep(false) on the system bus, found
// through DBUS_SYSTEM_BUS_ADDRESS as every client finds it) and the network coming back
// (the session's network monitor, where Qt has a backend for it).
#pragma once

#include <QObject>

namespace kesmora {

class WakeSignals : public QObject {
    Q_OBJECT
public:
    explicit WakeSignals(QObject* parent = nullptr);

    // True when the system bus was reached and the sleep signal is listened to.
    bool WatchesSleep() const { return watchesSleep_; }

signals:
    void woke();
    void networkBack();

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    void WatchNetwork();

    bool watchesSleep_ = false;
};

} // namespace kesmora
