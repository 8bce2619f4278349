// The tray icon that stands for the hidden window.
#pragma once

#include "app/core/tray_code.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

namespace kesmora {

class StatusNotifierItem;

// The window's code for a mouse action on the tray icon; None for anything but a left
// click, a double click and a right click (or the context-menu request).
TrayCode TrayCodeOf(QSystemTrayIcon::ActivationReason reason);

// One icon, put up while the window hides in the tray. Putting it up while it is shown
// replaces its icon and tip instead of adding a second one. Where the tray is a
// StatusNotifier host on the session bus the icon is our own item there (it can ask for
// attention); elsewhere the toolkit's icon (an XEmbed tray).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    void PutUp();
    void TakeDown();
    bool IsUp() const;

    // The icon and tip while it is up (the program icon and "Kesmora" until set), and
    // whether it asks for attention (only a StatusNotifier tray shows that); applied at
    // once when it is up, else at the next PutUp.
    void SetLook(const QIcon& icon, const QString& tip, bool attention = false);
    // The icon's own message balloon; false when the icon is not up or the tray shows
    // no messages (a StatusNotifier tray leaves messages to the notification service).
    bool ShowMessage(const QString& title, const QString& body);

    // True when the desktop has a tray to put the icon into. Without one, hiding the
    // window behind an icon would leave the user no way back to it.
    static bool Available();
    // Lets tests on a platform without a tray (offscreen) take the tray's path.
    static void AssumeAvailable(bool assume);

signals:
    // A mouse action on the icon (never None).
    void trayEvent(kesmora::TrayCode code);
    // The user clicked the message of ShowMessage.
    void messageClicked();

private:
    void ApplyLook();

    QSystemTrayIcon* icon_ = nullptr;
    StatusNotifierItem* item_ = nullptr;
    QIcon lookIcon_;
    QString lookTip_;
    bool lookAttention_ = false;
};

} // namespace kesmora
