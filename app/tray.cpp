/*
 * TrayIcon puts its icon up in one of two ways: as a StatusNotifierItem when a host is present on
 * the bus, or else as a QSystemTrayIcon. Both ways emit mouse actions as trayEvent codes. SetLook
 * stores the icon, tip and attention flag, and ApplyLook fills in defaults and pushes them to
 * whichever object is up. TakeDown deletes both, so the next PutUp chooses between the two again.
 * The two free functions build the tray's pop-up menu and show it at the cursor.
 */
#include "app/tray.h"

#include "app/desk/status_notifier_item.h"
#include "app/shell_services.h"
#include "platform/text/gbk.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPoint>
#include <QWidget>

namespace kesmora {

int TrayEventCode(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return 1;
    case QSystemTrayIcon::DoubleClick:
        return 2;
    case QSystemTrayIcon::Context:
        return 3;
    default:
        return 0;
    }
}

namespace {
// Read by every TrayIcon through Available, so one call to AssumeAvailable affects all instances.
bool g_assumeAvailable = false;
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

bool TrayIcon::Available() {
    return g_assumeAvailable || QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::AssumeAvailable(bool assume) {
    g_assumeAvailable = assume;
}

void TrayIcon::PutUp() {
    // The kind is chosen only while neither object exists, so an icon that is already up keeps its
    // kind until TakeDown.
    if (icon_ == nullptr && item_ == nullptr && StatusNotifierItem::HostPresent()) {
        item_ = new StatusNotifierItem(this);
        connect(item_, &StatusNotifierItem::trayEvent, this, &TrayIcon::trayEvent);
    }
    if (item_ != nullptr) {
        ApplyLook();
        return;
    }
    // A second PutUp reuses the existing icon and only reapplies the look and shows it, so no
    // duplicate icon appears.
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    const int code = TrayEventCode(reason);
                    // Reasons that map to 0, such as a middle click or Unknown, are dropped, so
                    // trayEvent never carries 0.
                    if (code != 0)
                        emit trayEvent(code);
                });
        connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }
    ApplyLook();
    icon_->show();
}

void TrayIcon::SetLook(const QIcon& icon, const QString& tip, bool attention) {
    lookIcon_ = icon;
    lookTip_ = tip;
    lookAttention_ = attention;
    if (IsUp())
        ApplyLook();
}

void TrayIcon::ApplyLook() {
    const QIcon icon =
        lookIcon_.isNull() ? QIcon(QStringLiteral(":/images/kesmora.png")) : lookIcon_;
    const QString tip = lookTip_.isEmpty() ? QStringLiteral("Kesmora") : lookTip_;
    if (item_ != nullptr) {
        item_->SetLook(icon, tip, lookAttention_);
        return;
    }
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
}

bool TrayIcon::ShowMessage(const QString& title, const QString& body) {
    // icon_ stays null while the StatusNotifierItem is in use, so that path always returns false.
    if (icon_ == nullptr || !QSystemTrayIcon::supportsMessages())
        return false;
    icon_->showMessage(title, body, icon_->icon());
    return true;
}

void TrayIcon::TakeDown() {
    // Deleting frees the icon as well as removing it from the tray.
    delete icon_;
    icon_ = nullptr;
    delete item_;
    item_ = nullptr;
}

bool TrayIcon::IsUp() const {
    return icon_ != nullptr || item_ != nullptr;
}

QMenu* CreateTrayMenu(QWidget* owner) {
    auto* menu = new QMenu(QString::fromUtf8("托盘菜单"), owner);
    menu->setObjectName(QStringLiteral("TrayMenu"));
    menu->addAction(QString::fromUtf8("打开"));
    menu->addAction(QString::fromUtf8("关闭"));
    return menu;
}

void PopUpTrayMenu(QMenu* menu, QWidget* owner) {
    if (owner != nullptr)
        owner->activateWindow();
    // For a cursor at (500, 300) and a menu 120 pixels wide, the anchor point is (495, 295) and
    // the menu opens at (375, 295).
    const QPoint at = QCursor::pos() - QPoint(5, 5);
    // Right-aligned: the menu's right edge at the point.
    menu->exec(QPoint(at.x() - menu->sizeHint().width(), at.y()));
}

} // namespace kesmora
