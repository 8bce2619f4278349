/*
 * Tracks what keeps alerts from reaching the operator and publishes it as one line. AlertState
 * keeps AlertFacts from three sources. The notification service's presence comes from a bus
 * service watcher and an asynchronous NameHasOwner query. Do-not-disturb and mute come from the
 * two callbacks at each Refresh, and the page permission comes from SetPermissionRefused. Every
 * change goes through Publish, which emits changed only when AlertLine's text differs from the
 * last one emitted.
 */
#include "app/desk/alert_state.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <utility>

namespace kesmora {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

QString AlertLine(const AlertFacts& facts) {
    QStringList wrong;
    if (facts.noService)
        wrong << QString::fromUtf8("没有桌面通知服务，改用托盘消息");
    if (facts.doNotDisturb)
        wrong << QString::fromUtf8("免打扰已开启");
    if (facts.permissionRefused)
        wrong << QString::fromUtf8("网页通知权限被拒绝");
    if (facts.muted)
        wrong << QString::fromUtf8("声音已静音");
    if (wrong.isEmpty())
        return QString::fromUtf8("提醒正常");
    return QString::fromUtf8("提醒：") + wrong.join(QString::fromUtf8("，"));
}

AlertState::AlertState(const QDBusConnection& bus, std::function<bool()> doNotDisturb,
                       std::function<bool()> muted, QObject* parent)
    : QObject(parent), bus_(bus),
      watcher_(
          new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this)),
      doNotDisturb_(std::move(doNotDisturb)), muted_(std::move(muted)) {
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the service left the bus; any other owner means the
                // name is held again.
                SetNoService(owner.isEmpty());
            });
    facts_.noService = !bus_.isConnected();
    // The first changed is emitted here, during construction, before any slot can be connected, so
    // callers read Line for the starting state.
    Refresh();
}

void AlertState::Refresh() {
    facts_.doNotDisturb = doNotDisturb_ && doNotDisturb_();
    // Mute is recorded only while do-not-disturb is off, so the line never names both; a missing
    // callback counts as off.
    facts_.muted = !facts_.doNotDisturb && muted_ && muted_();
    // The facts read so far are published at once, before the bus answers.
    Publish();
    if (!bus_.isConnected()) {
        SetNoService(true);
        return;
    }
    // The window thread does not wait for the bus: the answer comes back as an event.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<bool> reply = *call;
                call->deleteLater();
                // A failed call, or one that outlasts the 5000 ms limit, counts as no service.
                SetNoService(reply.isError() || !reply.value());
            });
}

void AlertState::SetPermissionRefused(bool refused) {
    facts_.permissionRefused = refused;
    Publish();
}

void AlertState::SetNoService(bool none) {
    facts_.noService = none;
    Publish();
}

void AlertState::Publish() {
    const QString line = Line();
    if (line == published_)
        return;
    published_ = line;
    emit changed(line);
}

} // namespace kesmora
