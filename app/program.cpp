#include "app/program.h"

#include "app/console/capture_indicator.h"
#include "app/console/console_downloads.h"
#include "app/console/console_liveness.h"
#include "app/console/console_media.h"
#include "app/console/console_notifications.h"
#include "app/console/console_page.h"
#include "app/console/console_permissions.h"
#include "app/console/console_tools.h"
#include "app/console/console_zoom.h"
#include "app/core/title_count.h"
#include "app/desk/alert_state.h"
#include "app/desk/attention.h"
#include "app/desk/desktop_notifier.h"
#include "app/desk/do_not_disturb.h"
#include "app/desk/reminder.h"
#include "app/desk/tray_icon.h"
#include "app/desk/wake_signals.h"
#include "app/startup/autostart.h"
#include "app/startup/startup_trace.h"
#include "app/startup/user_folders.h"
#include "app/window/main_window.h"
#include "app/window/tray_menu.h"
#include "platform/automation/qstring_convert.h"

#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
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

// The "免打扰" of the window composed last: console windows opened later follow it.
DoNotDisturb*& CurrentQuiet() {
    static DoNotDisturb* quiet = nullptr;
    return quiet;
}

void FollowQuiet(QWebEnginePage* page, DoNotDisturb* quiet) {
    page->setAudioMuted(quiet->On());
    QObject::connect(quiet, &DoNotDisturb::changed, page,
                     [page](bool on) { page->setAudioMuted(on); });
}

// A console page of a window of the console's own: the operator's keys on that window,
// its sounds muted with "免打扰". The page is set into its view right after the hooks
// run, so the view is looked up from the event loop.
void EquipConsolePage(QWebEnginePage* page) {
    QTimer::singleShot(0, page, [page] {
        QWebEngineView* view = QWebEngineView::forPage(page);
        if (view == nullptr)
            return;
        AttachConsoleTools(view, view->window(), DownloadFolder());
        if (DoNotDisturb* quiet = CurrentQuiet())
            FollowQuiet(page, quiet);
    });
}

bool TurnStartWithSession(MainWindow* window, bool on) {
    QString why;
    if (SetStartWithSession(on, &why))
        return StartsWithSession();
    QMessageBox::warning(window, QString::fromUtf8("开机时启动"), why);
    return StartsWithSession();
}

void ComposeOperatorTools(MainWindow* window, DoNotDisturb* quiet) {
    AttachConsoleTools(window->Browser(), window, DownloadFolder());
    FollowQuiet(window->Browser()->page(), quiet);
    CurrentQuiet() = quiet;
    QObject::connect(quiet, &QObject::destroyed, [quiet] {
        if (CurrentQuiet() == quiet)
            CurrentQuiet() = nullptr;
    });
    static const bool hooked = [] {
        OnConsolePageCreated(EquipConsolePage);
        return true;
    }();
    static_cast<void>(hooked);
    AddTrayToggle(
        window->TrayMenu(), QString::fromUtf8("免打扰"), [quiet] { return quiet->On(); },
        [quiet](bool on) { return quiet->Set(on); });
    AddTrayToggle(window->TrayMenu(), QString::fromUtf8("开机时启动"), &StartsWithSession,
                  [window](bool on) { return TurnStartWithSession(window, on); });
}

// The service's microphone and camera: asked about, remembered, switched in the tray,
// and shown beside the menus and in the tray tip while open.
void ComposeVoice(MainWindow* window, Attention* attention) {
    auto* media = new ConsoleMedia(ConsoleSettingsFile(), ServiceOrigin(), window);
    new CaptureIndicator(media->capture(), window->menuBar());
    QObject::connect(media->capture(), &MediaCapture::changed, attention,
                     [attention](int kinds) { attention->SetCapture(CaptureText(kinds)); });
    for (const MediaKind kind : {kMicrophone, kCamera})
        AddTrayToggle(
            window->TrayMenu(), QString::fromUtf8("允许使用") + MediaKindsText(kind),
            [media, kind] { return media->Allowed(kind); },
            [media, kind](bool on) { return media->SetAllowed(kind, on); });
}

// Customers still waiting while the operator is elsewhere: urgency, the tray's attention
// and one notification whose click brings the window back. "免打扰" holds it all back.
Reminder* ComposeReminder(MainWindow* window, DesktopNotifier* notifier, Attention* attention,
                          DoNotDisturb* quiet) {
    const QPointer<MainWindow> shownWindow(window);
    auto remind = [shownWindow, notifier, attention](int count) {
        attention->Remind();
        notifier->Show(QStringLiteral("kesmora-reminder"), ReminderText(count), QString(),
                       [shownWindow] {
                           if (shownWindow)
                               shownWindow->BringBack();
                       });
    };
    return new Reminder(
        window, StoredReminderDelays(ConsoleSettingsFile()),
        [hushed = quiet->State()] { return *hushed; }, std::move(remind));
}

// Whether the page may notify, asked in a world of our own: the page cannot answer for it.
void AskNotificationPermission(QWebEnginePage* page, AlertState* alerts) {
    const QPointer<AlertState> state(alerts);
    page->runJavaScript(
        QStringLiteral("typeof Notification === 'undefined' ? '' : Notification.permission"),
        QWebEngineScript::ApplicationWorld, [state](const QVariant& answer) {
            if (state)
                state->SetPermissionRefused(answer.toString() == QLatin1String("denied"));
        });
}

// One line of the alerts' state in the tray tip and at the top of the tray menu, checked
// when the menu opens, when "免打扰" turns and when the notification service comes or goes.
void ComposeAlertState(MainWindow* window, Attention* attention, DoNotDisturb* quiet) {
    QWebEnginePage* page = window->Browser()->page();
    auto* alerts = new AlertState(
        QDBusConnection::sessionBus(), [quiet] { return quiet->On(); },
        [page] { return page->isAudioMuted(); }, window);
    QAction* line = AddTrayStateLine(window->TrayMenu(), alerts->Line(), [alerts, page] {
        alerts->Refresh();
        AskNotificationPermission(page, alerts);
    });
    attention->SetAlertLine(alerts->Line());
    QObject::connect(alerts, &AlertState::changed, line, [line, attention](const QString& text) {
        line->setText(text);
        attention->SetAlertLine(text);
    });
    // After "免打扰" has muted the page or given its sound back.
    QObject::connect(quiet, &DoNotDisturb::changed, alerts,
                     [alerts] { QTimer::singleShot(0, alerts, &AlertState::Refresh); });
    QObject::connect(page, &QWebEnginePage::loadFinished, alerts,
                     [page, alerts] { AskNotificationPermission(page, alerts); });
}

void ComposeDesk(MainWindow* window, TrayIcon* tray) {
    QWebEngineView* view = window->Browser();
    QWebEngineProfile* profile = view->page()->profile();
    auto* notifier = new DesktopNotifier(tray, window);
    auto* attention = new Attention(window, tray);
    ComposeNotifications(profile, window, notifier, attention);
    auto* downloads = new ConsoleDownloads(profile, DownloadReportsTo(notifier, attention), window);
    window->SetRunningDownloads([downloads] { return downloads->RunningCount(); });
    // "免打扰" holds back what the desk shows; the attention still counts it.
    auto* quiet = new DoNotDisturb(ConsoleSettingsFile(), window);
    notifier->HoldWhile([hushed = quiet->State()] { return *hushed; });
    Reminder* reminder = ComposeReminder(window, notifier, attention, quiet);
    QObject::connect(view->page(), &QWebEnginePage::titleChanged, attention,
                     [attention, reminder](const QString& title) {
                         const int count = TitleCount(title.toStdString());
                         attention->SetCount(count);
                         reminder->SetCount(count);
                     });
    new ConsoleZoom(view, window, ConsoleSettingsFile());
    ComposeOperatorTools(window, quiet);
    ComposeVoice(window, attention);
    ComposeAlertState(window, attention, quiet);
}

// The console healed when it hangs, reloaded when it may have gone stale.
void ComposeLiveness(MainWindow* window, ConsolePage* console) {
    auto* liveness = new ConsoleLiveness(console);
    auto* wake = new WakeSignals(window);
    QObject::connect(wake, &WakeSignals::woke, liveness, &ConsoleLiveness::Stale);
    QObject::connect(wake, &WakeSignals::networkBack, liveness, &ConsoleLiveness::Stale);
}

} // namespace

void TraceConsoleLoad(QWebEngineView* view) {
    QObject::connect(
        view, &QWebEngineView::loadFinished, view,
        [](bool ok) { StartupPhase(ok ? "console loaded" : "console load failed"); },
        Qt::SingleShotConnection);
}

ConsolePage* StartConsole() {
    return OpenConsole(QUrl(ToQString(BrowserStartAddress())));
}

void ComposeWindow(MainWindow* window) {
    ComposeWindow(window, StartConsole());
}

void ComposeWindow(MainWindow* window, ConsolePage* console) {
    AttachConsole(window->Browser(), console);
    StartupPhase("console attached");
    auto* tray = new TrayIcon(window);
    ComposeTray(window, tray);
    ComposeDesk(window, tray);
    ComposeLiveness(window, console);
}

} // namespace kesmora
