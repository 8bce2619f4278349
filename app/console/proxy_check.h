// Whether a proxy takes a user name and password, asked with one HEAD request of the
// address the engine wanted, through that proxy, from the window thread's event loop
// (never waited for), bounded in time.
#pragma once

#include "app/console/proxy_keyring.h"

#include <QNetworkProxy>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace kesmora {

// The session's proxy for `request` as Qt reads the session (host and port), when its
// host is `proxyHost`; a proxy without a port otherwise (then nothing can be checked).
QNetworkProxy SessionProxyFor(const QUrl& request, const QString& proxyHost);

class ProxyCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    ProxyCheck(const QUrl& request, const QNetworkProxy& proxy, QObject* parent);

    // Tries `login`; answers with taken() or refused(). Without a proxy port, or when the
    // proxy gives any other answer than a demand for credentials (no answer included), the pair
    // counts as taken: the engine's own attempt then decides.
    void Try(const ProxyLogin& login);

signals:
    void taken(const ProxyLogin& login);
    void refused(const ProxyLogin& login);

private:
    QUrl request_;
    QNetworkProxy proxy_;
    QNetworkAccessManager* manager_;
};

} // namespace kesmora
