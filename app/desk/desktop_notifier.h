// Notifications on the desktop: the desktop's notification service
// (org.freedesktop.Notifications on the session bus), and the tray icon's own message
// where no service answers.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kesmora {

class TrayIcon;

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // `tray` shows the message when there is no service; it may be null (then such a
    // notification is only counted by the caller's attention).
    explicit DesktopNotifier(TrayIcon* tray, QObject* parent = nullptr);

    // Shows a notification with the program's icon. A non-empty `tag` replaces the
    // shown notification of the same tag. `activated` runs when the user activates it,
    // `closed` when it goes away without that; both may be empty. Title and body are
    // cut to a sane length; the body is escaped where the service reads markup.
    void Show(const QString& tag, const QString& title, const QString& body,
              std::function<void()> activated, std::function<void()> closed = {});
    // Takes the notification of `tag` away, without running its callbacks.
    void Close(const QString& tag);
    // While `held` says so, Show shows nothing and keeps nothing ("免打扰").
    void HoldWhile(std::function<bool()> held);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    struct Entry {
        uint id = 0; // the service's, 0 until it answers
        std::function<void()> activated;
        std::function<void()> closed;
    };
    void AskCapabilities();
    void Delivered(const QString& key, uint id);
    void ShowInTray(const QString& key, const QString& title, const QString& body);
    void CloseKey(const QString& key);
    void Evict(const QString& key);
    void Drop(const QString& key);

    TrayIcon* tray_ = nullptr;
    bool markup_ = true;            // until the service says otherwise, escape
    QHash<QString, Entry> entries_; // by tag, or a serial key for untagged ones
    QStringList order_;             // keys, oldest first: a bounded number is kept
    QHash<uint, QString> keyOfId_;
    QString trayKey_; // the notification the tray message stands for
    std::uint64_t serial_ = 0;
    std::function<bool()> held_;
};

} // namespace kesmora
