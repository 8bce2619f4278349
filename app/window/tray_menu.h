// "托盘菜单": the menu that a right click on the tray icon pops up.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace kesmora {

// "托盘菜单": "打开" runs `open`, "关闭" runs `close`. Both run once the menu has
// closed, from the event loop: "关闭" may destroy the owner, and the menu with it.
QMenu* CreateTrayMenu(QWidget* owner, std::function<void()> open, std::function<void()> close);

// Adds a checkable item after a separator that parts the toggles from the items above.
// Its check mark is read from `isOn` whenever the menu opens, so it follows a state
// that changes elsewhere; choosing it calls `turn` with the state asked for, which
// gives the state it reached (a refused change leaves the mark as it was).
QAction* AddTrayToggle(QMenu* menu, const QString& text, std::function<bool()> isOn,
                       std::function<bool(bool)> turn);

// Puts a line of state that cannot be chosen at the end of the menu, parted from the
// items by a separator (the items keep their places for the keyboard). `refresh` runs whenever the
// menu is about to open (the line's text is then set by whoever calls SetText on the returned
// item).
QAction* AddTrayStateLine(QMenu* menu, const QString& text, std::function<void()> refresh);

// Brings the owner forward and shows the menu right-aligned at the cursor less five
// pixels in both directions; returns when the menu closes.
void PopUpTrayMenu(QMenu* menu, QWidget* owner);

} // namespace kesmora
