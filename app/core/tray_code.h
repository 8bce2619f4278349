// What a mouse action on the tray icon means to the window.
#pragma once

namespace kesmora {

// The window's tray event codes. None is no tray event at all (a middle click, say) and
// is never delivered.
enum class TrayCode : int {
    None = 0,
    LeftClick = 1,
    DoubleClick = 2,
    RightClick = 3 // or the tray's request for the context menu
};

} // namespace kesmora
