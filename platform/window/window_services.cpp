#include "platform/window/window_services.h"

#include "platform/window/window_registry.h"

namespace kesmora::platform {
namespace {

WindowServices& Registered() {
    static WindowServices services;
    return services;
}

} // namespace

void SetWindowServices(const WindowServices& services) {
    Registered() = services;
}

void ProcessPendingMessages() {
    if (Registered().processPendingMessages != nullptr)
        Registered().processPendingMessages();
}

bool GetInputState() {
    return Registered().inputPending != nullptr && Registered().inputPending();
}

// The window calls reach this table through window_registry.h rather than through a copy of their
// own.
TopLevelWindows& RegisteredTopLevelWindows() {
    static TopLevelWindows windows;
    return windows;
}

void SetTopLevelWindows(const TopLevelWindows& windows) {
    RegisteredTopLevelWindows() = windows;
}

} // namespace kesmora::platform
