#include "app/console/console_proxy.h"

#include "app/console/console_page.h"
#include "app/console/console_recovery.h"
#include "app/console/proxy_check.h"
#include "app/console/proxy_keyring.h"
#include "app/console/proxy_login_dialog.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

namespace kesmora {
namespace {

constexpr int kMostGivenUp = 64; // questions about requests that never end a page load

bool IsWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A page's requests given up for want of credentials: the page load among them that
// fails ends on the service's failure page.
class ProxyPageWatch : public QObject {
public:
    explicit ProxyPageWatch(QWebEnginePage* page) : QObject(page), page_(page) {
        connect(page, &QWebEnginePage::loadingChanged, this, &ProxyPageWatch::OnLoading);
    }

    void GaveUp(const QUrl& request, const QString& proxyHost) {
        if (givenUp_.size() >= kMostGivenUp)
            givenUp_.clear();
        givenUp_.insert(request, proxyHost);
    }

private:
    void OnLoading(const QWebEngineLoadingInfo& info) {
        if (!IsWeb(info.url()) || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return; // our own page is a data: address
        const auto given = givenUp_.constFind(info.url());
        if (given == givenUp_.constEnd())
            return;
        const QUrl target = info.url();
        const QString proxyHost = *given;
        givenUp_.erase(given);
        // After the engine's error page, as ConsoleRecovery's pages come, and in place of
        // its retry: without credentials another attempt cannot pass the proxy.
        QTimer::singleShot(0, this, [this, target, proxyHost] {
            page_->setHtml(ProxyLoginPage(target, proxyHost));
            if (auto* console = qobject_cast<ConsolePage*>(page_))
                console->Recovery()->CancelRetry();
        });
    }

    QWebEnginePage* page_;
    QHash<QUrl, QString> givenUp_; // request -> the proxy that asked
};

// The session's answers, for every console page.
//
// The engine takes the answer when the question's signal returns, and asks about a
// proxy once in a process: after any answer that does not pass (none, a refused pair,
// a question dropped with its page), every later request through that proxy fails
// without a question. So the question waits for the operator inside the signal, in an
// event loop of its own that runs everything else on (tiles, tray, notifications, the
// pages), and the pair is tried on the proxy before the engine gets it: a refused one
// asks again in the same dialog.
class ProxyDesk : public QObject {
public:
    static ProxyDesk& Instance() {
        static QPointer<ProxyDesk> desk;
        if (desk.isNull())
            desk = new ProxyDesk(QCoreApplication::instance());
        return *desk;
    }

    void Question(QWebEnginePage* page, ProxyPageWatch* watch, const QUrl& request,
                  QAuthenticator* answer, const QString& proxyHost) {
        const QPointer<ProxyPageWatch> watching(watch); // the page may go while asking
        std::optional<ProxyLogin> login = keyring_.Answer(proxyHost, request);
        if (!login)
            login = AskOperator(page, request, proxyHost);
        if (!login) {
            if (watching)
                watching->GaveUp(request, proxyHost);
            return; // an empty answer gives the request up
        }
        answer->setUser(login->user);
        answer->setPassword(login->password);
    }

private:
    explicit ProxyDesk(QObject* parent) : QObject(parent) {}

    std::optional<ProxyLogin> AskOperator(QWebEnginePage* page, const QUrl& request,
                                          const QString& proxyHost) {
        QWebEngineView* view = QWebEngineView::forPage(page);
        const QPointer<ProxyLoginDialog> dialog =
            new ProxyLoginDialog(proxyHost, view != nullptr ? view->window() : nullptr);
        ProxyCheck check(request, SessionProxyFor(request, proxyHost), nullptr);
        QEventLoop wait;
        std::optional<ProxyLogin> taken;
        connect(dialog, &ProxyLoginDialog::loginGiven, &check, &ProxyCheck::Try);
        connect(&check, &ProxyCheck::refused, dialog,
                [dialog](const ProxyLogin& login) { dialog->ShowRefused(login.user); });
        connect(&check, &ProxyCheck::taken, &wait, [&](const ProxyLogin& login) {
            taken = login;
            wait.quit();
        });
        connect(dialog, &QDialog::rejected, &wait, &QEventLoop::quit);
        connect(dialog, &QObject::destroyed, &wait, &QEventLoop::quit);
        connect(page, &QObject::destroyed, &wait, &QEventLoop::quit);
        dialog->Present();
        wait.exec();
        if (dialog)
            dialog->close();
        if (taken) {
            keyring_.Keep(proxyHost, *taken);
            keyring_.Answer(proxyHost, request); // this request is answered with it now
        }
        return taken;
    }

    ProxyKeyring keyring_;
};

} // namespace

void UseSessionProxies() {
    // The engine then reads the session's settings itself (its own reading of the
    // environment and of the desktop's files); otherwise it connects directly.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void AnswerProxyQuestions(QWebEnginePage* page) {
    auto* watch = new ProxyPageWatch(page);
    QObject::connect(
        page, &QWebEnginePage::proxyAuthenticationRequired, watch,
        [page, watch](const QUrl& request, QAuthenticator* answer, const QString& proxyHost) {
            ProxyDesk::Instance().Question(page, watch, request, answer, proxyHost);
        });
}

} // namespace kesmora
