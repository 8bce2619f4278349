#include "app/console/console_notifications.h"

#include "app/console/console_permissions.h"
#include "app/console/heap_return.h"

#include <QWebEngineNotification>
#include <QWebEngineProfile>

#include <memory>
#include <utility>

namespace kesmora {

void PresentNotifications(QWebEngineProfile* profile, NotificationSink sink) {
    auto shared = std::make_shared<const NotificationSink>(std::move(sink));
    profile->setNotificationPresenter([shared](std::unique_ptr<QWebEngineNotification> incoming) {
        // The engine's work for it is done, shown or not.
        ReturnHeapPagesSoon();
        if (!shared->show || !SameOrigin(incoming->origin(), ServiceOrigin()))
            return;
        // The engine's object stays alive as long as either callback may still run.
        std::shared_ptr<QWebEngineNotification> note(std::move(incoming));
        const QString tag = note->tag();
        if (shared->close)
            QObject::connect(note.get(), &QWebEngineNotification::closed, note.get(),
                             [shared, tag] { shared->close(tag); });
        shared->show(
            tag, note->title(), note->message(),
            [shared, note] {
                if (shared->activated)
                    shared->activated();
                note->click();
            },
            [note] { note->close(); });
        note->show();
    });
}

} // namespace kesmora
