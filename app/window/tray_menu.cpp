#include "app/window/tray_menu.h"

#include <QCursor>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace kesmora {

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
    const QPoint at = QCursor::pos() - QPoint(5, 5);
    // Right-aligned: the menu's right edge at the point.
    menu->exec(QPoint(at.x() - menu->sizeHint().width(), at.y()));
}

} // namespace kesmora
