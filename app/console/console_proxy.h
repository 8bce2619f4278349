// The console's proxies: the ones the session names, and the operator's credentials
// for those that ask. The program's own requests (platform/net) never take these.
#pragma once

class QWebEnginePage;

namespace kesmora {

// Lets the engine take the proxies of the session: http_proxy, https_proxy, all_proxy
// and no_proxy (either case), a PAC address in auto_proxy, or the desktop's own proxy
// settings where it keeps them (KDE). Hosts on the no-proxy list, and loopback
// addresses, are reached directly. Call before the console's profile first loads.
void UseSessionProxies();

// Answers the proxy questions of `page` (its parent). The first question of a proxy
// puts up ProxyLoginDialog (not modal) and waits for it with the event loop running on;
// each pair given is tried on the proxy first (ProxyCheck) and a refused one asks again
// in the dialog. The pair taken is kept for the session (ProxyKeyring) and answers every
// later question of that proxy, on any page. 取消 gives the request up: the page shows
// the service's failure page with a button that loads it again.
void AnswerProxyQuestions(QWebEnginePage* page);

} // namespace kesmora
