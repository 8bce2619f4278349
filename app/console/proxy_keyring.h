// The proxy credentials the operator gave in this session, one pair per proxy host,
// held in memory only: nothing reaches the disk and a new start asks again.
//
// The engine keeps credentials it saw accepted and sends them with every later request
// through that proxy; it asks again only for a request it has no credentials for yet,
// or after the proxy refused the ones it sent. A second question for the same request
// with the same pair is therefore the proxy's refusal, and the pair is dropped.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace kesmora {

struct ProxyLogin {
    QString user;
    QString password;
};

class ProxyKeyring {
public:
    // The pair to answer `proxyHost`'s question about `request` with. None when the
    // operator gave none for that proxy, or when the proxy asks again about a request it
    // was answered for with the pair now held (that pair is then forgotten).
    std::optional<ProxyLogin> Answer(const QString& proxyHost, const QUrl& request);

    // Holds `login` for `proxyHost` in place of any earlier pair.
    void Keep(const QString& proxyHost, const ProxyLogin& login);

    bool Holds(const QString& proxyHost) const { return logins_.contains(proxyHost); }

private:
    struct Held {
        ProxyLogin login;
        QSet<QUrl> answered; // requests answered with this pair
    };
    QHash<QString, Held> logins_;
};

} // namespace kesmora
