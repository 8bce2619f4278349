// The program put together: the pieces of window/, console/ and desk/ know nothing of
// each other and are wired here. main.cpp runs the start-up around it; the window tests
// build the same window through it.
#pragma once

class QWebEngineView;

namespace kesmora {

class ConsolePage;
class MainWindow;

// The console's page, opening its start address (BrowserStartAddress()) before the
// window exists, so that the engine loads it while the window is built.
ConsolePage* StartConsole();

// Puts the console (from StartConsole) on the window's view, the tray icon behind the
// window, and the desk around the console: its notifications on the desktop, the
// attention badge and urgency, downloads and zoom. Everything made here is a child of
// the window and goes with it. Console pages get ConfigureConsolePage
// only where the caller installed that hook first (main.cpp does). The operator's keys
// (find, reload, print) go on the window and on every console window opened later;
// the tray menu gets "免打扰" (notifications held back, console pages muted),
// "开机时启动" (the autostart entry) and the service's microphone and camera switches,
// whose answers ConfigureConsolePage's pages get (ConsoleMedia); a mark beside the menus
// and the tray tip say when a page holds either open. The console is kept alive
// (ConsoleLiveness: a hung page healed, a stale one reloaded after a wake or the
// network's return), and waiting customers are recalled to an operator who is elsewhere
// (Reminder).
void ComposeWindow(MainWindow* window, ConsolePage* console);
// The same with a console page started here.
void ComposeWindow(MainWindow* window);

// Logs the console's first load event as a start-up phase (app/startup/startup_trace.h).
void TraceConsoleLoad(QWebEngineView* view);

} // namespace kesmora
