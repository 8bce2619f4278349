/*
 * Answer hands out a held pair once per request. A repeat question for that request drops the
 * pair, and Keep starts a new, empty answered set.
 */
#include "app/console/proxy_keyring.h"

namespace kesmora {

std::optional<ProxyLogin> ProxyKeyring::Answer(const QString& proxyHost, const QUrl& request) {
    const auto held = logins_.find(proxyHost);
    if (held == logins_.end())
        return std::nullopt;
    if (held->answered.contains(request)) {
        logins_.erase(held);
        return std::nullopt;
    }
    held->answered.insert(request);
    return held->login;
}

void ProxyKeyring::Keep(const QString& proxyHost, const ProxyLogin& login) {
    logins_.insert(proxyHost, Held{login, {}});
}

} // namespace kesmora
