// The console at work: notifications, attention, sounds, downloads and zoom, attached
// to the console's profile, its view and the main window in one call.
#pragma once

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace kesmora {

class MainWindow;
class TrayIcon;

// Attaches everything to `profile` (notification presenter, downloads), `view` (its
// page's title count, zoom) and `window` with its `tray`. The objects live as long as
// the window. The pages themselves get ConfigureConsolePage when they are made.
void InstallConsoleDesk(QWebEngineProfile* profile, QWebEngineView* view, MainWindow* window,
                        TrayIcon* tray);

// What every console page gets: notifications from the service without a prompt, every
// other permission refused, sounds without a click, no clipboard reading.
void ConfigureConsolePage(QWebEnginePage* page);

// Brings the window up as a click on the tray icon does (shown, centred, icon taken
// down) when it hides in the tray; else raises and activates it.
void BringWindowBack(MainWindow* window);

} // namespace kesmora
