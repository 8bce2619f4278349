/*
 * Builds the tray icon's menu and shows it. CreateTrayMenu makes the menu with two items whose
 * actions are queued to the event loop rather than run inside the menu's loop. AddTrayToggle and
 * AddTrayStateLine append checkable items and disabled state lines; both hook the menu's
 * aboutToShow signal so that they refresh each time the menu opens. PopUpTrayMenu then runs the
 * menu modally at the cursor.
 */
#include "app/window/tray_menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <utility>

namespace kesmora {
namespace {

// Runs `action` from the event loop once the menu's own loop has ended.
void AddDeferredItem(QMenu* menu, const QString& text, std::function<void()> action) {
    QAction* item = menu->addAction(text);
    QObject::connect(item, &QAction::triggered, menu, [menu, action = std::move(action)] {
        // The queued call runs on the menu's parent, the owner given to CreateTrayMenu, once
        // control returns to the event loop after exec has ended.
        QMetaObject::invokeMethod(menu->parent(), action, Qt::QueuedConnection);
    });
}

} // namespace

QMenu* CreateTrayMenu(QWidget* owner, std::function<void()> open, std::function<void()> close) {
    auto* menu = new QMenu(QString::fromUtf8("托盘菜单"), owner);
    menu->setObjectName(QStringLiteral("TrayMenu"));
    AddDeferredItem(menu, QString::fromUtf8("打开"), std::move(open));
    AddDeferredItem(menu, QString::fromUtf8("关闭"), std::move(close));
    return menu;
}

QAction* AddTrayToggle(QMenu* menu, const QString& text, std::function<bool()> isOn,
                       std::function<bool(bool)> turn) {
    const QList<QAction*> items = menu->actions();
    // A separator goes in only when the last item is not checkable, so toggles added one after
    // another share one group below the plain items.
    if (!items.isEmpty() && !items.last()->isCheckable())
        menu->addSeparator();
    QAction* item = menu->addAction(text);
    item->setCheckable(true);
    item->setChecked(isOn());
    QObject::connect(menu, &QMenu::aboutToShow, item, [item, isOn] { item->setChecked(isOn()); });
    // `triggered` comes with the mark already flipped: that is the state asked for.
    QObject::connect(item, &QAction::triggered, item, [item, turn = std::move(turn)](bool wanted) {
        // The mark is set to whatever `turn` returns, so a refused change puts the flipped mark
        // back.
        item->setChecked(turn(wanted));
    });
    return item;
}

QAction* AddTrayStateLine(QMenu* menu, const QString& text, std::function<void()> refresh) {
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    QAction* line = menu->addAction(text);
    line->setEnabled(false);
    if (refresh)
        QObject::connect(menu, &QMenu::aboutToShow, line, std::move(refresh));
    return line;
}

void PopUpTrayMenu(QMenu* menu, QWidget* owner) {
    if (owner != nullptr)
        owner->activateWindow();
    const QPoint at = QCursor::pos() - QPoint(5, 5);
    // Right-aligned: the menu's right edge at the point.
    menu->exec(QPoint(at.x() - menu->sizeHint().width(), at.y()));
}

} // namespace kesmora
