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

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // True when the session bus has a StatusNotifier watcher that says a tray (host) is
    // behind it. Asks the bus and waits for the answer (at most a second).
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
    StatusNotifierObject* object_ = nullptr;
    QString service_;
};

} // namespace kesmora
