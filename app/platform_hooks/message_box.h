// The process's message box with a time limit, on Qt, for the platform layer's
// MessageBoxTimeoutA: the buttons, icon, default button and owner of a style word, the
// labels the desktop's language gives them.
#pragma once

#include "platform/window/window_services.h"

#include <cstdint>
#include <string>

namespace kesmora {

// Shows a modal box owned by `owner` (0: none) and gives the id of the button chosen,
// the Esc answer when the box is closed, or kMessageBoxTimedOut when `milliseconds` (0:
// no limit) ran out first.
int ShowMessageBox(platform::WindowHandle owner, const std::u16string& text,
                   const std::u16string& caption, unsigned style, std::uint32_t milliseconds);

} // namespace kesmora
