#include "app/program.h"

#include "app/console/console_downloads.h"
#include "app/console/console_notifications.h"
#include "app/console/console_page.h"
#include "app/console/console_zoom.h"
#include "app/core/title_count.h"
#include "app/desk/attention.h"
#include "app/desk/desktop_notifier.h"
#include "app/desk/tray_icon.h"
#include "app/startup/startup_trace.h"
#include "app/startup/user_folders.h"
#include "app/window/main_window.h"
#include "platform/automation/qstring_convert.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace kesmora {
namespace {

void ComposeTray(MainWindow* window, TrayIcon* tray) {
    window->SetTray(TrayHooks{&TrayIcon::Available, [tray] { tray->PutUp(); },
                              [tray] { tray->TakeDown(); }, [tray] { return tray->IsUp(); }});
    QObject::connect(tray, &TrayIcon::trayEvent, window, &MainWindow::TrayEvent);
}

// The service's notifications on the desktop; a click brings the window back first.
void ComposeNotifications(QWebEngineProfile* profile, MainWindow* window, DesktopNotifier* notifier,
                          Attention* attention) {
    const QPointer<MainWindow> shownWindow(window);
    const QPointer<DesktopNotifier> desk(notifier);
    const QPointer<Attention> watch(attention);
    NotificationSink sink;
    sink.show = [desk, watch](const QString& tag, const QString& title, const QString& body,
                              std::function<void()> activated, std::function<void()> closed) {
        if (desk)
            desk->Show(tag, title, body, std::move(activated), std::move(closed));
        if (watch)
            watch->Notified();
    };
    sink.close = [desk](const QString& tag) {
        if (desk)
            desk->Close(tag);
    };
    sink.activated = [shownWindow] {
        if (shownWindow)
            shownWindow->BringBack();
    };
    PresentNotifications(profile, std::move(sink));
}

// Download progress in the tray tip, their ends as notifications.
DownloadReports DownloadReportsTo(DesktopNotifier* notifier, Attention* attention) {
    const QPointer<DesktopNotifier> desk(notifier);
    const QPointer<Attention> watch(attention);
    DownloadReports reports;
    reports.progress = [watch](const QString& lines) {
        if (watch)
            watch->SetProgress(lines);
    };
    reports.ended = [desk](const QString& title, const QString& body,
                           std::function<void()> activated) {
        if (desk)
            desk->Show(QString(), title, body, std::move(activated));
    };
    return reports;
}

void ComposeDesk(MainWindow* window, TrayIcon* tray) {
    QWebEngineView* view = window->Browser();
    QWebEngineProfile* profile = view->page()->profile();
    auto* notifier = new DesktopNotifier(tray, window);
    auto* attention = new Attention(window, tray);
    QObject::connect(view->page(), &QWebEnginePage::titleChanged, attention,
                     [attention](const QString& title) {
                         attention->SetCount(TitleCount(title.toStdString()));
                     });
    ComposeNotifications(profile, window, notifier, attention);
    new ConsoleDownloads(profile, DownloadReportsTo(notifier, attention), window);
    new ConsoleZoom(view, window, ConsoleSettingsFile());
}

} // namespace

void TraceConsoleLoad(QWebEngineView* view) {
    auto* once = new QObject(view);
    QObject::connect(view, &QWebEngineView::loadFinished, once, [once](bool ok) {
        StartupPhase(ok ? "console loaded" : "console load failed");
        once->deleteLater();
    });
}

void ComposeWindow(MainWindow* window) {
    AttachConsole(window->Browser(), QUrl(ToQString(BrowserStartAddress())));
    StartupPhase("console attached");
    auto* tray = new TrayIcon(window);
    ComposeTray(window, tray);
    ComposeDesk(window, tray);
}

} // namespace kesmora
