#include "app/console/console_page.h"

#include "app/console/console_popup.h"
#include "app/console/console_profile.h"
#include "app/console/console_proxy.h"
#include "app/console/console_recovery.h"
#include "app/console/origin_bar.h"
#include "app/platform_hooks/desktop_opener.h"
#include "platform/automation/qstring_convert.h"

#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <vector>

namespace kesmora {
namespace {

std::vector<std::function<void(QWebEnginePage*)>>& Hooks() {
    static std::vector<std::function<void(QWebEnginePage*)>> hooks;
    return hooks;
}

bool IsWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool ConsoleMayNavigate(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower(); // QUrl keeps schemes in lower case already
    if (IsWebScheme(scheme))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true;
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc");
    return false;
}

bool OnServiceOrigin(const QUrl& url, const QUrl& home) {
    if (!url.isValid() || !IsWebScheme(url.scheme().toLower()) || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == home.scheme().toLower() &&
           url.host().compare(home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == home.port(defaultPort);
}

NewWindowRoute RouteNewWindow(const QUrl& target, const QUrl& home) {
    if (!target.isValid() || !IsWebScheme(target.scheme().toLower()) || target.host().isEmpty())
        return NewWindowRoute::Drop;
    return OnServiceOrigin(target, home) ? NewWindowRoute::OwnWindow : NewWindowRoute::Browser;
}

ConsolePage::ConsolePage(const QUrl& home, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), home_(home) {
    recovery_ = new ConsoleRecovery(this, home_);
    AnswerProxyQuestions(this); // after the recovery: its page for a failed load comes first
    // Windows come only from a user's gesture, and the engine spends the gesture on the
    // first: a page (or any frame in it) cannot open windows in a loop.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEnginePage::newWindowRequested, this, &ConsolePage::OnNewWindow);
    connect(this, &QWebEnginePage::certificateError, this, &ConsolePage::OnCertificateError);
}

ConsolePage::~ConsolePage() = default;

bool ConsolePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Every kind of navigation comes here, redirects and scripts included; a scheme
    // the engine does not show itself would otherwise go on to the desktop's handler.
    if (!ConsoleMayNavigate(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* ConsolePage::createWindow(WebWindowType) {
    return nullptr;
}

void ConsolePage::OnNewWindow(QWebEngineNewWindowRequest& request) {
    if (!request.isUserInitiated())
        return;
    const QUrl target = request.requestedUrl();
    switch (RouteNewWindow(target, home_)) {
    case NewWindowRoute::OwnWindow: {
        if (ConsolePopup::OpenCount() >= ConsolePopup::kMostOpen)
            break;
        auto* popup = new ConsolePopup(home_, request.requestedGeometry());
        request.openIn(popup->Page());
        popup->show();
        break;
    }
    case NewWindowRoute::Browser:
        OpenInBrowser(ToGbk(target.toString(QUrl::FullyEncoded)));
        break;
    case NewWindowRoute::Drop:
        break;
    }
}

void ConsolePage::OnCertificateError(const QWebEngineCertificateError& error) {
    // No way past a certificate that does not hold; the failed load then shows the
    // explanation (ConsoleRecovery).
    QWebEngineCertificateError refused = error;
    refused.rejectCertificate();
}

ConsolePage* MakeConsolePage(const QUrl& home, QObject* parent) {
    auto* page = new ConsolePage(home, ConsoleProfile::profile(), parent);
    for (const auto& hook : Hooks())
        hook(page);
    return page;
}

ConsolePage* OpenConsole(const QUrl& start) {
    ConsolePage* page = MakeConsolePage(start, nullptr);
    page->setUrl(start); // unlike load(), the address is the page's at once
    return page;
}

ConsolePage* AttachConsole(QWebEngineView* view, ConsolePage* page) {
    page->setParent(view);
    view->setPage(page);
    new OriginBar(view, page, page->Home());
    return page;
}

ConsolePage* AttachConsole(QWebEngineView* view, const QUrl& start) {
    return AttachConsole(view, OpenConsole(start));
}

void OnConsolePageCreated(std::function<void(QWebEnginePage*)> hook) {
    if (hook)
        Hooks().push_back(std::move(hook));
}

} // namespace kesmora
