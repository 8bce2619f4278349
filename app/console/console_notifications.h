// The console's web notifications: only the service's own reach the desktop, through
// whatever shows them there (the program hands in the desktop's notifier).
#pragma once

#include <QString>

#include <functional>

class QWebEngineProfile;

namespace kesmora {

// What the desktop side does with the service's notifications; every member may be
// empty.
struct NotificationSink {
    // Shows one. A non-empty `tag` replaces the shown notification of that tag;
    // `activated` runs when the operator activates it, `closed` when it goes away
    // without that.
    std::function<void(const QString& tag, const QString& title, const QString& body,
                       std::function<void()> activated, std::function<void()> closed)>
        show;
    // The page closed the notification of `tag`.
    std::function<void(const QString& tag)> close;
    // The operator activated one: runs before the page gets its click event (the
    // program brings its window back here).
    std::function<void()> activated;
};

// Presents the notifications of `profile`'s pages: those from ServiceOrigin() go to
// `sink`, every other origin's are dropped. A click reaches the page as its click event.
void PresentNotifications(QWebEngineProfile* profile, NotificationSink sink);

} // namespace kesmora
