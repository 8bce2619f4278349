// "托盘菜单": the menu that a right click on the tray icon pops up.
#pragma once

class QMenu;
class QWidget;

namespace kesmora {

// "托盘菜单": "打开" and "关闭", neither with an action.
QMenu* CreateTrayMenu(QWidget* owner);

// Brings the owner forward and shows the menu right-aligned at the cursor less five
// pixels in both directions; returns when the menu closes.
void PopUpTrayMenu(QMenu* menu, QWidget* owner);

} // namespace kesmora
