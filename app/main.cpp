// The program's composition root, in start-up order: the built-in configuration and the
// OS version word, the application object, one instance per user, the desktop's
// language, the platform hooks, the content worker, the console's page (loading from
// here on), the window with the console and the desk around it (program.h), its created
// handler, and the event loop until the window is gone.
#include "app/console/console_page.h"
#include "app/console/console_permissions.h"
#include "app/console/console_profile.h"
#include "app/console/scene_backend.h"
#include "app/core/build_config.h"
#include "app/platform_hooks/desktop_opener.h"
#include "app/platform_hooks/event_pump.h"
#include "app/platform_hooks/top_level_windows.h"
#include "app/program.h"
#include "app/startup/display_loss.h"
#include "app/startup/engine_switches.h"
#include "app/startup/exit_signals.h"
#include "app/startup/single_instance.h"
#include "app/startup/startup_trace.h"
#include "app/startup/translations.h"
#include "app/startup/user_folders.h"
#include "app/window/content_worker.h"
#include "app/window/main_window.h"
#include "app/window/version_check.h"
#include "platform/system/os_version.h"
#include "platform/system/process_age.h"

#include <QApplication>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Qt and its web engine read options from the command line (a window title, a style, a
// platform, engine switches such as a remote debugging port on the logged-in
// console). The program takes none: they see its name and nothing else.
int g_qtArgc = 1;
char g_programName[] = "kesmora";
char* g_qtArgv[] = {g_programName, nullptr};

// The application's life: from its object to the window gone. False when the content
// worker was still in a job at the end (see main).
bool RunUntilWindowGone() {
    // The content sandbox helper warms up on the other core while the application
    // object connects to the desktop and the engine starts; the first record waits for
    // what is left of its start. A second start spawns one too, which ends with it.
    kesmora::ContentWorker& worker = kesmora::ContentWorker::Instance();
    worker.Post([&worker] { worker.Sandbox().Spawn(); });
    QApplication app(g_qtArgc, g_qtArgv);
    kesmora::StartupPhase("application");
    // Wayland desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesmora.Kesmora"));

    kesmora::MakePrivateFolder(kesmora::ConsoleDataFolder());
    kesmora::SingleInstance instance(kesmora::ConsoleDataFolder(), kesmora::UserRuntimeFolder());
    if (!instance.Claim())
        return true;
    kesmora::StartupPhase("one instance");
    kesmora::InstallTranslators();
    kesmora::StartupPhase("translators");

    // The window never closes the ordinary way; the loop ends when it is destroyed.
    QApplication::setQuitOnLastWindowClosed(false);
    kesmora::InstallEventPump();
    // The status text and the tiles are fetched while the window is built; the window
    // waits for them within the start-up budget counted from the program's launch.
    auto startup = kesmora::MainWindow::FetchStartupContent(std::chrono::steady_clock::now() -
                                                            kesmora::ProcessAge());
    kesmora::InstallTopLevelWindows();
    kesmora::StartupPhase("content fetch posted");

    // Every console page, the main view's and each same-host window's: what it may use
    // without asking, sounds without a click.
    kesmora::OnConsolePageCreated(kesmora::ConfigureConsolePage);

    // The engine starts and the console's page loads while the window is being built.
    kesmora::ConsolePage* console = kesmora::StartConsole();
    kesmora::StartupPhase("console started");
    // The engine's start put the system's requests to end back at their defaults.
    kesmora::CatchExitSignals();
    kesmora::ExitSignals exitSignals;
    auto* window = new kesmora::MainWindow;
    kesmora::StartupPhase("window built");
    kesmora::ComposeWindow(window, console);
    kesmora::StartupPhase("desk composed");
    // Dialogs without an owner (the close confirmation) carry the program's icon too.
    QApplication::setWindowIcon(window->windowIcon());
    window->SetCheckVersion([window] { kesmora::CheckVersion(window->VersionEdit()); });
    QObject::connect(window, &QObject::destroyed, &app, [&instance] {
        instance.StopListening();
        QCoreApplication::exit(0);
    });
    const QPointer<kesmora::MainWindow> shown(window);
    // The window thread goes on to the event loop at once: the console loads while the
    // status text and the tiles come in, and the window shows when they are in or the
    // budget is spent.
    window->Created(
        startup,
        [shown] {
            kesmora::StartupPhase("content in or budget spent");
            if (shown)
                shown->show();
            kesmora::StartupPhase("window shown");
        },
        [](int piece) {
            if (piece == 0)
                kesmora::StartupPhase("status text in");
            else
                kesmora::StartupPhase(("tile " + std::to_string(piece) + " in").c_str());
        });
    kesmora::TraceConsoleLoad(window->Browser());
    QObject::connect(&instance, &kesmora::SingleInstance::activationRequested, window, [shown] {
        if (shown)
            shown->BringBack();
    });
    // The system asks the program to end: the exit of a Yes, without the question and
    // the exit pages. Every loop is left, a question's own included.
    QObject::connect(&exitSignals, &kesmora::ExitSignals::received, &app, [shown] {
        if (shown)
            shown->DestroyWithoutExitPages();
        QCoreApplication::exit(0);
    });
    // The display went away under the program (the session ended): the same end, here
    // and now, since the toolkit ends the process as soon as this returns.
    kesmora::OnDisplayLost([shown, &worker] {
        if (shown) {
            shown->DestroyWithoutExitPages();
            delete shown.data();
        }
        worker.Shutdown();
        kesmora::ConsoleProfile::Release();
        kesmora::RunToolkitEndRoutines();
        std::_Exit(0);
    });
    app.exec();
    // The ordered end takes over from here.
    kesmora::OnDisplayLost({});
    // A request to end leaves the window's deletion posted; its page must be gone
    // before the profile.
    delete shown.data();
    // The worker's exchanges are stopped and it gets a second to leave them. The window
    // and its page are gone, the other windows went at the quit; the profile goes next
    // and hands its cookies and local storage to the engine's writer threads, which the
    // engine waits for when it goes with the application, on return.
    const bool workerStopped = worker.Shutdown();
    if (!workerStopped)
        std::fputs("kesmora: the content worker was still in a job at exit\n", stderr);
    kesmora::ConsoleProfile::Release();
    return workerStopped;
}

} // namespace

int main() {
    // What the system's loader and the libraries' initialisers took.
    kesmora::StartupPhase("main");
    // A request to end from here on waits until the window can take it.
    kesmora::CatchExitSignals();
    kesmora::SetBuildConfig(kesmora::BuiltInConfig());
    kesmora::InitOsVersion();

    // The web view draws the engine's frames without OpenGL unless the desktop asks for
    // a scene backend (scene_backend.h); before the application object exists.
    kesmora::ChooseSceneBackend();
    // The menu bar stays in the window on desktops that offer a global menu: the tiles
    // and the console sit at fixed places below it. Nor does the start wait on the bus
    // to ask whether such a menu exists (some 20 ms with a session bus, three times that
    // where none runs and the bus library tries to start one).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    kesmora::DropDebuggingSwitches();
    const bool workerStopped = RunUntilWindowGone();
    // The exit pages were handed over as the window went; each waits for the opener
    // before it (at most a second each), and the process must not end before the last
    // one has started.
    kesmora::StartQueuedHandOffs(3 * kesmora::kOpenerTurn);
    // A job still running (not in an exchange: those ended) is not waited for, and the
    // process does not run its static destructors under it. The engine has written the
    // session by now: ending before the application object is gone loses what the last
    // half minute changed in the cookie database.
    if (!workerStopped)
        std::_Exit(0);
    return 0;
}
