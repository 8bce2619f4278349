/*
 * Shows the page's notifications through the freedesktop Notifications service on the session bus,
 * and falls back to a tray message when the bus is absent or the call fails. Each notification is
 * an entry keyed "@tag", or "#serial" without a tag; it holds the activation and close callbacks
 * and the id the service gave. keyOfId_ maps ids back to keys for the ActionInvoked and
 * NotificationClosed signals, and order_ keeps the entries within kMaxKept. Drop is the only place
 * an entry leaves; callbacks are copied before it and run after it.
 */
#include "app/desk/desktop_notifier.h"
#include "resources/program_resources.h"

#include "app/desk/tray_icon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIcon>
#include <QImage>
#include <QVariantMap>

namespace kesmora {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A service that takes longer than this is taken as absent.
constexpr int kCallTimeoutMs = 5000;
// Title and body are cut to these many UTF-16 units before sending.
constexpr int kMaxTitle = 256;
constexpr int kMaxBody = 1024;
constexpr int kMaxKept = 64;
constexpr int kIconSize = 128;

// The "image-data" hint: the icon's pixels as (iiibiiay), RGBA rows.
struct ImageData {
    QImage image;
};

// The fields follow the signature: width, height, row stride, alpha present, 8 bits per sample, 4
// channels, then the raw rows.
QDBusArgument& operator<<(QDBusArgument& out, const ImageData& data) {
    const QImage& image = data.image;
    out.beginStructure();
    out << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8
        << 4
        << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                      static_cast<int>(image.sizeInBytes()));
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ImageData&) {
    return in; // never read: the program only sends it
}

} // namespace
} // namespace kesmora

// The metatype must be declared at global scope, outside the namespaces, for a QVariant to carry
// ImageData.
Q_DECLARE_METATYPE(kesmora::ImageData)

namespace kesmora {
namespace {

QVariant ProgramIconData() {
    LoadProgramResources();
    // RGBA8888 stores the bytes of each pixel as R, G, B, A, the layout that image-data expects.
    static const QImage image = QIcon(QStringLiteral(":/images/kesmora.png"))
                                    .pixmap(kIconSize, kIconSize)
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGBA8888);
    return QVariant::fromValue(ImageData{image});
}

QDBusMessage NotifyCall(uint replaces, const QString& title, const QString& body) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kesmora"));
    hints.insert(QStringLiteral("image-data"), ProgramIconData());
    // "default" is the action the service reports when the notification itself is clicked.
    const QStringList actions = {QStringLiteral("default"), QStringLiteral("Kesmora")};
    // The arguments follow Notify's order: application name, the id to replace (0 for a new one),
    // icon name, summary, body, actions, hints and expiry; -1 leaves the expiry to the service.
    call << QStringLiteral("Kesmora") << replaces << QStringLiteral("kesmora") << title << body
         << actions << hints << -1;
    return call;
}

} // namespace

DesktopNotifier::DesktopNotifier(TrayIcon* tray, QObject* parent) : QObject(parent), tray_(tray) {
    qDBusRegisterMetaType<ImageData>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Old-style slot signatures must match the signals' arguments exactly; the ids these
        // signals carry are looked up in keyOfId_, so notifications of other programs are ignored.
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(OnActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(OnNotificationClosed(uint, uint)));
        AskCapabilities();
        // A service that comes later, or another one, may read markup differently.
        auto* watcher =
            new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                &DesktopNotifier::AskCapabilities);
    }
    if (tray_ != nullptr) {
        // Only the last tray message is tracked, in trayKey_; a click after its entry was dropped
        // or replaced finds nothing.
        connect(tray_, &TrayIcon::messageClicked, this, [this] {
            const QString key = trayKey_;
            if (!entries_.contains(key))
                return;
            // The callback is copied before Drop erases the entry that holds it.
            const auto activated = entries_.value(key).activated;
            Drop(key);
            if (activated)
                activated();
        });
    }
}

void DesktopNotifier::AskCapabilities() {
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // After an error, markup_ keeps its earlier value.
        if (!reply.isError())
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
    });
}

void DesktopNotifier::Show(const QString& tag, const QString& title, const QString& body,
                           std::function<void()> activated, std::function<void()> closed) {
    // A held notification is not recorded at all, so nothing about it can be closed or clicked
    // later.
    if (held_ && held_())
        return;
    const QString key =
        tag.isEmpty() ? QStringLiteral("#%1").arg(++serial_) : QLatin1Char('@') + tag;
    Entry& entry = entries_[key];
    entry.activated = std::move(activated);
    entry.closed = std::move(closed);
    const uint replaces = entry.id;
    // Moving the key to the end keeps order_ oldest first; the new key is last, so eviction takes
    // older ones.
    order_.removeAll(key);
    order_.append(key);
    while (order_.size() > kMaxKept)
        Evict(order_.first());

    const QString shownTitle = title.left(kMaxTitle);
    const QString cut = body.left(kMaxBody);
    // Escaping happens after the cut, so the sent body may be longer than kMaxBody; the tray gets
    // the unescaped text.
    const QString shownBody = markup_ ? cut.toHtmlEscaped() : cut;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowInTray(key, shownTitle, cut);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(NotifyCall(replaces, shownTitle, shownBody), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, shownTitle, cut](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                // A failed or timed-out call falls back to the tray.
                if (reply.isError())
                    ShowInTray(key, shownTitle, cut);
                else
                    Delivered(key, reply.value());
            });
}

void DesktopNotifier::Delivered(const QString& key, uint id) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        // Closed while the call was under way: take it off the desktop again.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("CloseNotification"));
        call << id;
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
        return;
    }
    // An id that changed on replacement is unmapped, so its signals no longer reach this entry.
    if (found->id != 0 && found->id != id)
        keyOfId_.remove(found->id);
    found->id = id;
    keyOfId_.insert(id, key);
}

void DesktopNotifier::HoldWhile(std::function<bool()> held) {
    held_ = std::move(held);
}

void DesktopNotifier::ShowInTray(const QString& key, const QString& title, const QString& body) {
    // An entry closed while the call was under way is not shown in the tray.
    if (!entries_.contains(key))
        return;
    // trayKey_ is set only when the tray took the message.
    if (tray_ != nullptr && tray_->ShowMessage(title, body))
        trayKey_ = key;
}

void DesktopNotifier::Close(const QString& tag) {
    if (!tag.isEmpty())
        CloseKey(QLatin1Char('@') + tag);
}

void DesktopNotifier::CloseKey(const QString& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    const uint id = found->id;
    // The entry is dropped before the close request, so the NotificationClosed that follows finds
    // no key and the closed callback does not run again.
    Drop(key);
    if (id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

// The oldest leaves the desktop so that the number kept stays bounded. Its `closed`
// runs as when the desktop closes it: the page hears it closed, and the engine lets go of
// what it keeps for a notification on show.
void DesktopNotifier::Evict(const QString& key) {
    const auto closed = entries_.value(key).closed;
    CloseKey(key);
    if (closed)
        closed();
}

void DesktopNotifier::Drop(const QString& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    keyOfId_.remove(found->id);
    entries_.erase(found);
    order_.removeAll(key);
    if (trayKey_ == key)
        trayKey_.clear();
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    const QString key = keyOfId_.value(id);
    // Other actions, and ids not made by this notifier, are ignored.
    if (key.isEmpty() || action != QStringLiteral("default"))
        return;
    const auto activated = entries_.value(key).activated;
    // The entry is dropped before the callback runs, so anything the callback does with the
    // notifier finds the entry gone.
    Drop(key);
    if (activated)
        activated();
}

void DesktopNotifier::OnNotificationClosed(uint id, uint) {
    // The close reason is not used: any close drops the entry and runs its closed callback.
    const QString key = keyOfId_.value(id);
    if (key.isEmpty())
        return;
    const auto closed = entries_.value(key).closed;
    Drop(key);
    if (closed)
        closed();
}

} // namespace kesmora
