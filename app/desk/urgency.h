// The window manager's attention request for a window.
#pragma once

class QWidget;

namespace kesmora {

// Sets or clears the urgency of `window`: on X11 the ICCCM urgency hint (kept while the
// window is hidden, so the task bar shows it again when it comes back) and, while the
// window is mapped, the demands-attention state; elsewhere the toolkit's alert, which
// the platform clears when the window becomes active.
void SetUrgent(QWidget* window, bool urgent);

} // namespace kesmora
