/*
 * Checks a proxy login before the engine is handed it. SessionProxyFor picks the system proxy that
 * matches the asked host. ProxyCheck sends one HEAD request through that proxy with the pair and
 * maps the reply's error to taken or refused.
 */
#include "app/console/proxy_check.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kesmora {

QNetworkProxy SessionProxyFor(const QUrl& request, const QString& proxyHost) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(request));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy &&
            proxy.hostName().compare(proxyHost, Qt::CaseInsensitive) == 0)
            return proxy;
    }
    // Port 0 marks that no matching proxy was found; Try then reports taken at once.
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, 0);
}

ProxyCheck::ProxyCheck(const QUrl& request, const QNetworkProxy& proxy, QObject* parent)
    : QObject(parent), request_(request), proxy_(proxy), manager_(new QNetworkAccessManager(this)) {
}

void ProxyCheck::Try(const ProxyLogin& login) {
    if (proxy_.port() == 0) {
        emit taken(login);
        return;
    }
    QNetworkProxy proxy = proxy_;
    proxy.setUser(login.user);
    proxy.setPassword(login.password);
    // The manager's proxy is replaced on each Try, so each check uses only its own pair.
    manager_->setProxy(proxy);
    QNetworkRequest request(request_);
    // A timeout ends with an error that is not an authentication error, so it counts as taken.
    request.setTransferTimeout(kTimeoutMs);
    // Always going to the network keeps a cached reply from answering instead of the proxy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_->head(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, login] {
        // Deleted later, because the reply is still in use inside its own finished handler.
        reply->deleteLater();
        // Qt reports a proxy's 407 to a request sent with credentials as the host's own
        // demand for them.
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::ProxyAuthenticationRequiredError ||
            error == QNetworkReply::AuthenticationRequiredError)
            emit refused(login);
        else
            emit taken(login);
    });
}

} // namespace kesmora
