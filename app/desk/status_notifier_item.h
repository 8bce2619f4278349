// The tray icon on desktops whose tray is a StatusNotifier host on the session bus
// (org.kde.StatusNotifierWatcher): an item object on the bus that the tray reads. Unlike
// the toolkit's own item it can say that the program needs attention, which such trays
// show even when they keep quiet items out of sight.
#pragma once

#include "app/core/tray_code.h"

#include <QIcon>
#include <QObject>
#include <QString>

namespace kesmora {

class StatusNotifierObject;

// What the session bus says about a StatusNotifier tray, kept from the watcher's own
// signals and the bus's word on the watcher's name, every question asked without
// waiting: the window thread never blocks on the bus (a watcher that hangs would hold
// it for the bus's default 25 s). Until the first answer the tray counts as absent.
class StatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    // Made on first use (an application must exist), and asks at once.
    static StatusNotifierWatch& Instance();

    bool HostPresent() const { return hostPresent_; }

signals:
    // A watcher came on the bus (a tray that restarted): items register again.
    void watcherArrived();
    // What HostPresent says changed.
    void hostPresenceChanged(bool present);

private Q_SLOTS:
    void Ask();

private:
    StatusNotifierWatch();
    void OnOwner(const QString& newOwner);
    void Set(bool present);

    bool hostPresent_ = false;
};

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // True when the session bus has a StatusNotifier watcher that says a tray (host) is
    // behind it, as last heard from the bus (StatusNotifierWatch); never waits.
    static bool HostPresent();

    // Puts the item on the bus and registers it with the watcher; it leaves the tray
    // when deleted.
    explicit StatusNotifierItem(QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The icon and tip; `attention` marks the item as needing attention.
    void SetLook(const QIcon& icon, const QString& tip, bool attention);

signals:
    // LeftClick when the item is activated, RightClick when its menu is asked for.
    void trayEvent(kesmora::TrayCode code);

private:
    // Asks the watcher to show the item; again whenever a watcher comes (back) on the
    // bus, since a new watcher knows no items.
    void Register();

    StatusNotifierObject* object_ = nullptr;
    QString service_;
};

} // namespace kesmora
