/*
 * Puts up one tray icon for the hidden window. When PutUp finds no icon of either kind, it picks a
 * StatusNotifierItem on the session bus if a host is known to be present, and the toolkit's
 * QSystemTrayIcon otherwise. Both kinds forward mouse actions as trayEvent. SetLook stores the
 * look (icon, tip, attention), and ApplyLook pushes it to whichever kind is up, falling back to
 * the program icon and "Kesmora". TakeDown deletes both, so the next PutUp chooses afresh.
 */
#include "app/desk/tray_icon.h"

#include "app/desk/status_notifier_item.h"
#include "resources/program_resources.h"

#include <QIcon>

namespace kesmora {

// Any reason not listed, such as a middle click, falls to None, which the toolkit icon's handler
// drops.
TrayCode TrayCodeOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayCode::LeftClick;
    case QSystemTrayIcon::DoubleClick:
        return TrayCode::DoubleClick;
    case QSystemTrayIcon::Context:
        return TrayCode::RightClick;
    default:
        return TrayCode::None;
    }
}

namespace {
// Set only through AssumeAvailable. It is checked first, so a test that sets it skips both the bus
// state and the toolkit's own query.
bool g_assumeAvailable = false;
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    LoadProgramResources();
    // The bus is asked now, so that the answer is in by the first minimise.
    StatusNotifierWatch::Instance();
}

bool TrayIcon::Available() {
    // A StatusNotifier tray known from the bus first: the toolkit's own check asks the
    // bus and waits for it.
    return g_assumeAvailable || StatusNotifierItem::HostPresent() ||
           QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::AssumeAvailable(bool assume) {
    g_assumeAvailable = assume;
}

void TrayIcon::PutUp() {
    // The kind is chosen only while neither exists. If the host was absent at the first PutUp,
    // icon_ is made, and later calls keep using it even after a host appears, until TakeDown.
    if (icon_ == nullptr && item_ == nullptr && StatusNotifierItem::HostPresent()) {
        item_ = new StatusNotifierItem(this);
        connect(item_, &StatusNotifierItem::trayEvent, this, &TrayIcon::trayEvent);
    }
    if (item_ != nullptr) {
        ApplyLook();
        return;
    }
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    const TrayCode code = TrayCodeOf(reason);
                    if (code != TrayCode::None)
                        emit trayEvent(code);
                });
        connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }
    // A repeated PutUp with the toolkit icon already up only reapplies the look and shows it
    // again.
    ApplyLook();
    icon_->show();
}

void TrayIcon::SetLook(const QIcon& icon, const QString& tip, bool attention) {
    lookIcon_ = icon;
    lookTip_ = tip;
    lookAttention_ = attention;
    // While nothing is up, the look waits in the fields until the next PutUp applies it.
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
    // With a StatusNotifierItem up, icon_ is null, so messages are refused there.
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

} // namespace kesmora
