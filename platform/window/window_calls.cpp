// The window calls of the owner search, on the registered top-level window services.
// Every window they can name belongs to this process and lives on its window thread.
#include "platform/system/system.h"
#include "platform/text/text_convert.h"
#include "platform/window/window_registry.h"
#include "platform/window/window_services.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kesmora::platform {
namespace {

const TopLevelWindows& Windows() {
    return RegisteredTopLevelWindows();
}

// A handle counts only when it is nonzero and the registered exists callback confirms it; with no
// such callback every handle is treated as no window, so the calls below give 0 or false.
bool Exists(WindowHandle window) {
    return window != 0 && Windows().exists != nullptr && Windows().exists(window);
}

} // namespace

// Only plain enumeration is served: any parent, class or title gives 0 rather than a filtered
// search, and an `after` that is no longer a window also gives 0, which ends a walk by handle.
WindowHandle FindWindowExA(WindowHandle parent, WindowHandle after, const char* className,
                           const char* title) {
    if (parent != 0 || className != nullptr || title != nullptr || Windows().next == nullptr)
        return 0;
    if (after != 0 && !Exists(after))
        return 0;
    return Windows().next(after);
}

bool IsWindowVisible(WindowHandle window) {
    return Exists(window) && Windows().visible != nullptr && Windows().visible(window);
}

std::uint32_t GetWindowThreadProcessId(WindowHandle window, std::uint32_t* processId) {
    const bool ours = Exists(window);
    if (processId != nullptr)
        *processId = ours ? GetCurrentProcessId() : 0;
    // Windows live on the main thread, whose thread id is the process id.
    return ours ? GetCurrentProcessId() : 0;
}

WindowHandle GetParent(WindowHandle window) {
    if (!Exists(window) || Windows().parent == nullptr)
        return 0;
    return Windows().parent(window);
}

int GetClassNameA(WindowHandle window, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // The buffer is emptied before the window is checked, so a failed call still leaves an empty
    // string.
    buffer[0] = '\0';
    if (!Exists(window) || Windows().className == nullptr)
        return 0;
    const std::string name = Windows().className(window);
    // Here size is at least 1, so size - 1 leaves room for the zero; a 10-byte name with size 4
    // copies 3 bytes and returns 3.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int GetWindowTextLengthW(WindowHandle window) {
    if (!Exists(window) || Windows().title == nullptr)
        return 0;
    // Clamped so that a title longer than an int can hold does not wrap to a negative length.
    return static_cast<int>(std::min<std::size_t>(Windows().title(window).size(), INT_MAX));
}

int GetWindowTextW(WindowHandle window, char16_t* buffer, int units) {
    if (buffer == nullptr || units <= 0)
        return 0;
    buffer[0] = u'\0';
    if (!Exists(window) || Windows().title == nullptr)
        return 0;
    const std::u16string title = Windows().title(window);
    // Same truncation as GetClassNameA, counted in UTF-16 units.
    const std::size_t n = std::min(title.size(), static_cast<std::size_t>(units - 1));
    std::copy_n(title.data(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<int>(n);
}

int MessageBoxTimeoutA(WindowHandle owner, const char* text, const char* caption, unsigned style,
                       unsigned short /*language*/, std::uint32_t milliseconds) {
    if (Windows().messageBox == nullptr)
        return 0;
    // An owner that is gone leaves the box without one rather than failing it.
    const WindowHandle live = Exists(owner) ? owner : 0;
    // Values of 2^31 or more become 0, which the messageBox callback takes as no limit.
    const std::uint32_t limit =
        milliseconds > static_cast<std::uint32_t>(INT_MAX) ? 0 : milliseconds;
    return Windows().messageBox(live, TextToWide(text), TextToWide(caption), style, limit);
}

} // namespace kesmora::platform
