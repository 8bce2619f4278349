// The console's page: what it may navigate to, where new windows go (only after a user
// gesture, one per gesture: the engine may not open windows by itself), certificate
// errors, and (through ConsoleRecovery) reloading after a renderer crash and retrying a
// service host that does not answer. Every console page lives on the one persistent
// profile (ConsoleProfile).
#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineCertificateError;
class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace kesmora {

class ConsoleRecovery;

// True for what the console shows: http and https addresses, about:blank (and
// about:srcdoc, the inline document of a frame), data: and blob:. Schemes compare
// without regard to case. Everything else, the empty address included, is false.
bool ConsoleMayNavigate(const QUrl& url);

// Where a window that a console page asks for goes.
enum class NewWindowRoute {
    OwnWindow, // http/https on the service's origin: our own window on the same profile
    Browser,   // another http/https address: the desktop's browser
    Drop       // anything else (no address, about:blank, other schemes): nowhere
};
// `home` is the console's start address; "the service" is its origin.
NewWindowRoute RouteNewWindow(const QUrl& target, const QUrl& home);

// True when `url` is http/https on the origin of `home`: the same scheme, host (without
// regard to case) and port (the scheme's own when none is named). A host name alone
// would let another port of the same machine, or plain http, pass for the service.
bool OnServiceOrigin(const QUrl& url, const QUrl& home);

class ConsolePage : public QWebEnginePage {
    Q_OBJECT
public:
    // Use MakeConsolePage, which also runs the hooks.
    ConsolePage(const QUrl& home, QWebEngineProfile* profile, QObject* parent);
    ~ConsolePage() override;

    const QUrl& Home() const { return home_; }
    ConsoleRecovery* Recovery() const { return recovery_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // New windows are settled in OnNewWindow; one that reaches here is dropped.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void OnNewWindow(QWebEngineNewWindowRequest& request);
    void OnCertificateError(const QWebEngineCertificateError& error);

    QUrl home_;
    ConsoleRecovery* recovery_ = nullptr;
};

// A console page on ConsoleProfile::profile(), with the hooks below run on it before it
// loads anything. `home` is the console's start address (it names the service host).
ConsolePage* MakeConsolePage(const QUrl& home, QObject* parent);

// A console page that starts opening `start` before any view shows it (the engine
// starts its processes and the page loads while the window is being built). Nobody
// owns it until AttachConsole.
ConsolePage* OpenConsole(const QUrl& start);

// The one place where the main window's view gets its page: `page` (from OpenConsole)
// owned by the view and set into it.
ConsolePage* AttachConsole(QWebEngineView* view, ConsolePage* page);
// Both at once: a console page opening `start` in `view`.
ConsolePage* AttachConsole(QWebEngineView* view, const QUrl& start);

// Adds a hook run for every console page made from now on (the main view's and each
// same-host window's), right after it is set up and before it loads anything.
void OnConsolePageCreated(std::function<void(QWebEnginePage*)> hook);

} // namespace kesmora
