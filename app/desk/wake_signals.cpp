/*
 * Turns two outside events into signals. Logind's PrepareForSleep on the system bus becomes woke()
 * when its argument is false, and QNetworkInformation's reachability changes become networkBack()
 * on a return to Online. Both are set up once in the constructor. Either can be unavailable, and
 * then its signal never fires.
 */
#include "app/desk/wake_signals.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace kesmora {

WakeSignals::WakeSignals(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Only logind's own name may say so: anyone on the bus can send a signal.
    watchesSleep_ =
        bus.isConnected() &&
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
    WatchNetwork();
}

// PrepareForSleep(true) arrives before the suspend and is ignored.
void WakeSignals::OnPrepareForSleep(bool sleeping) {
    if (!sleeping)
        emit woke();
}

void WakeSignals::WatchNetwork() {
    // With no backend offering reachability, networkBack is never emitted.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this, last = info->reachability()](QNetworkInformation::Reachability now) mutable {
                // last starts at the reachability seen when connecting and is kept in the mutable
                // lambda. Disconnected to Online or Local to Online emits. Unknown to Online, the
                // first real report, does not, and neither does Online to Online.
                const bool back = now == QNetworkInformation::Reachability::Online &&
                                  last != QNetworkInformation::Reachability::Online &&
                                  last != QNetworkInformation::Reachability::Unknown;
                last = now;
                if (back)
                    emit networkBack();
            });
}

} // namespace kesmora
