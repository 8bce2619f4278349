/*
 * Connects the console's web engine to the desktop. InstallConsoleDesk creates the notifier and
 * the attention object, feeds page title counts to Attention, installs the notification presenter,
 * and adds the download and zoom objects. ConfigureConsolePage sets the permission policy for the
 * service's origin, and BringWindowBack restores the window.
 */
#include "app/desk/desk_console.h"

#include "app/build_config.h"
#include "app/desk/desk_attention.h"
#include "app/desk/desk_downloads.h"
#include "app/desk/desk_notifications.h"
#include "app/desk/desk_permissions.h"
#include "app/desk/desk_title_count.h"
#include "app/desk/desk_zoom.h"
#include "app/main_window.h"
#include "app/shell_services.h"
#include "platform/automation/qstring_convert.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace kesmora {
namespace {

QUrl ServiceOrigin() {
    // The origin comes from the build's configured host, so the notification filter and the
    // permission policy compare against the same origin.
    return QUrl(ToQString(GetBuildConfig().serviceHost));
}

// Web notifications: only the service's own reach the desktop; a click on one brings
// the window back and is passed to the page.
void PresentNotifications(QWebEngineProfile* profile, MainWindow* window, DesktopNotifier* notifier,
                          Attention* attention) {
    // The QPointers let the presenter, which the profile keeps, skip objects that were already
    // deleted.
    QPointer<MainWindow> guard(window);
    QPointer<DesktopNotifier> desk(notifier);
    QPointer<Attention> watch(attention);
    profile->setNotificationPresenter(
        [guard, desk, watch](std::unique_ptr<QWebEngineNotification> incoming) {
            // Notifications from any other origin are dropped without being shown.
            if (!desk || !SameOrigin(incoming->origin(), ServiceOrigin()))
                return;
            // The pointer is shared so that the closed connection and both callbacks hold the same
            // notification.
            std::shared_ptr<QWebEngineNotification> note(std::move(incoming));
            const QString tag = note->tag();
            // When the page closes a notification, its desktop entry goes too; Close ignores an
            // empty tag, so an untagged notification stays until the desktop or eviction removes
            // it.
            QObject::connect(note.get(), &QWebEngineNotification::closed, desk, [desk, tag] {
                if (desk)
                    desk->Close(tag);
            });
            desk->Show(
                tag, note->title(), note->message(),
                [guard, note] {
                    if (guard)
                        BringWindowBack(guard);
                    note->click();
                },
                [note] { note->close(); });
            // show tells the page that the notification was displayed.
            note->show();
            if (watch)
                watch->Notified();
        });
}

} // namespace

void BringWindowBack(MainWindow* window) {
    if (!window->isVisible()) {
        // 1 is TrayCode::LeftClick, the same path a click on the tray icon takes.
        window->TrayEvent(1);
    } else if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

void ConfigureConsolePage(QWebEnginePage* page) {
    InstallPermissionPolicy(page, ServiceOrigin());
}

void InstallConsoleDesk(QWebEngineProfile* profile, QWebEngineView* view, MainWindow* window,
                        TrayIcon* tray) {
    QWebEnginePage* page = view->page();

    auto* notifier = new DesktopNotifier(tray, window);
    auto* attention = new Attention(window, tray);
    QObject::connect(page, &QWebEnginePage::titleChanged, attention,
                     [attention](const QString& title) {
                         // toStdString gives UTF-8, the encoding TitleCount reads.
                         attention->SetCount(TitleCount(title.toStdString()));
                     });
    PresentNotifications(profile, window, notifier, attention);
    new ConsoleDownloads(profile, notifier, attention, window);
    new ConsoleZoom(view, window, ConsoleSettingsFile());
}

} // namespace kesmora
