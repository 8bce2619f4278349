// Program entry: the built-in configuration and the OS version word first, then one
// instance per user, the desktop's language, the window, its created handler, and the
// event loop until the window is gone.
#include "app/build_config.h"
#include "app/console/console_language.h"
#include "app/console/console_page.h"
#include "app/console/console_profile.h"
#include "app/console/engine_switches.h"
#include "app/console/single_instance.h"
#include "app/content_worker.h"
#include "app/desk/desk_console.h"
#include "app/main_window.h"
#include "app/shell_services.h"
#include "app/version_check.h"
#include "app/window_search.h"
#include "platform/system/os_version.h"
#include "platform/system/process_age.h"

#include <QApplication>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdlib>

namespace {

// Qt and its web engine read options from the command line (a window title, a style, a
// platform, engine switches such as a remote debugging port on the logged-in
// console). The program takes none: they see its name and nothing else.
int g_qtArgc = 1;
char g_programName[] = "kesmora";
char* g_qtArgv[] = {g_programName, nullptr};

// What a second start asks for: the window back, centred, as a click on the tray icon
// brings it.
void BringBack(kesmora::MainWindow* window) {
    window->TrayEvent(1);
    window->raise();
    window->activateWindow();
}

} // namespace

int main() {
    kesmora::SetBuildConfig(kesmora::BuiltInConfig());
    kesmora::InitOsVersion();

    // The web view shares its OpenGL contexts with the widgets; this must be set before
    // the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kesmora::DropDebuggingSwitches();
    QApplication app(g_qtArgc, g_qtArgv);
    // Wayland desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesmora.Kesmora"));

    kesmora::ConsoleProfile::MakePrivateFolder(kesmora::ConsoleProfile::DataFolder());
    kesmora::SingleInstance instance(kesmora::ConsoleProfile::DataFolder(),
                                     kesmora::UserRuntimeFolder());
    if (!instance.Claim())
        return 0;
    kesmora::InstallTranslators();

    // The window never closes the ordinary way; the loop ends when it is destroyed.
    QApplication::setQuitOnLastWindowClosed(false);
    kesmora::InstallShellServices();
    // The content sandbox helper starts while the window is being built.
    kesmora::ContentWorker& worker = kesmora::ContentWorker::Instance();
    worker.Post([&worker] { worker.Sandbox().Start(); });
    // The status text and the tiles are fetched while the window is built; the window
    // waits for them within the start-up budget counted from the program's launch.
    auto startup = kesmora::MainWindow::FetchStartupContent(std::chrono::steady_clock::now() -
                                                            kesmora::ProcessAge());
    kesmora::InstallTopLevelWindows();

    // Every console page, the main view's and each same-host window's: what it may use
    // without asking, sounds without a click.
    kesmora::OnConsolePageCreated(kesmora::ConfigureConsolePage);

    auto* window = new kesmora::MainWindow;
    // Dialogs without an owner (the close confirmation) carry the program's icon too.
    QApplication::setWindowIcon(window->windowIcon());
    window->SetCheckVersion([window] { kesmora::CheckVersion(window->VersionEdit()); });
    QObject::connect(window, &QObject::destroyed, &app, [&instance] {
        instance.StopListening();
        QCoreApplication::exit(0);
    });
    window->Created(startup);
    window->show();
    const QPointer<kesmora::MainWindow> shown(window);
    QObject::connect(&instance, &kesmora::SingleInstance::activationRequested, window, [shown] {
        if (shown)
            BringBack(shown.data());
    });
    app.exec();
    // An exchange still running on the worker (a server that drips) is not waited for.
    if (!worker.Shutdown())
        std::_Exit(0);
    return 0;
}
