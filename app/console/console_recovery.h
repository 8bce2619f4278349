// Self-healing of a console page: a renderer that died (or was ended because it hung,
// ConsoleLiveness) is followed by a reload; more than three deaths within a minute show
// a short message with a reload button instead.
// A page on the service that cannot be reached (refused, reset, closed without an
// answer, unreachable, name not found, time-out) or whose reverse proxy answers 502, 503
// or 504 (a host in maintenance) is replaced by a page that retries by itself with
// growing pauses (2, 4, 8 ... 60 s) and gives way to the console once the host answers. So is
// a page load on the service that gets no answer at all within kSilentMs (a host or
// proxy that takes the connection and never answers: the engine would wait without
// end). A refused certificate leaves an explanation and no way on.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <deque>

namespace kesmora {

// What a failed main-frame load calls for.
enum class LoadFailure {
    Retry,       // the host did not answer: connection refused, reset or closed
                 // without an answer, unreachable, no name, timed out; or its proxy
                 // answered 502, 503 or 504
    Certificate, // the certificate was refused
    Other        // anything else: the engine's error page or the server's own page stays
};
// `errorCode` is the engine's (negative) error number, or the HTTP status in the HTTP
// domain.
LoadFailure ClassifyLoadFailure(QWebEngineLoadingInfo::ErrorDomain domain, int errorCode);

// The pause before retry number `attempt` (0 for the first): 2, 4, 8, 16, 32, then 60
// seconds for every later one. A negative attempt counts as 0.
int RetryDelaySeconds(int attempt);

// The service's failure page for a proxy that asked for credentials the operator did
// not give: it names the proxy and has a button that loads `target` again.
QString ProxyLoginPage(const QUrl& target, const QString& proxyHost);

class ConsoleRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kCrashLimit = 3;           // more within the window: no reload
    static constexpr qint64 kCrashWindowMs = 60000; // the window crashes are counted in
    static constexpr int kSilentMs = 20000;         // a service load without any answer gives up

    // Watches `page` (its parent). `home` names the service host.
    ConsoleRecovery(QWebEnginePage* page, const QUrl& home);

    // The address being retried, empty when no retry is pending.
    QUrl RetryTarget() const { return retryTimer_.isActive() ? retryTarget_ : QUrl(); }
    // The pause of the retry now pending, in seconds (0 when none).
    int PendingRetrySeconds() const { return retryTimer_.isActive() ? pendingSeconds_ : 0; }
    // Drops the retry now pending: another page took the retry page's place.
    void CancelRetry() { retryTimer_.stop(); }

    // Ends the page's renderer, which no longer answers; its death is then handled as a
    // crash (a reload), or with `giveUp` by the message page with its reload button.
    // False when the page has no renderer to end.
    bool EndHungRenderer(bool giveUp);

signals:
    // The message page after too many renderer deaths is shown.
    void crashLimitReached();
    // The retry page for `target` is shown; the next attempt comes in `seconds`.
    void retryScheduled(const QUrl& target, int seconds);

private:
    void OnLoading(const QWebEngineLoadingInfo& info);
    void OnSilent();
    void OnRendererGone(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void ShowRetryPage(const QUrl& target);
    void ShowCertificatePage(const QUrl& target);
    void ShowCrashPage();
    void Retry();
    QUrl ReloadTarget() const;

    QWebEnginePage* page_;
    QUrl home_;
    QUrl lastWebUrl_;
    QUrl retryTarget_;
    QTimer retryTimer_;
    QTimer silentTimer_; // runs from a service load's start to its first answer
    QUrl loading_;       // that load's address
    int retryAttempt_ = 0;
    int pendingSeconds_ = 0;
    QElapsedTimer clock_;
    std::deque<qint64> crashes_; // clock_ milliseconds
    bool giveUpOnDeath_ = false;
};

} // namespace kesmora
