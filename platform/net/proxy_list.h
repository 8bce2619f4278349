// The proxy lists that both fronts take (InternetOpenA, WinHttpOpen) and the choice of
// an entry for one request. Shared by the fronts' own files only.
//
// A list holds entries separated by spaces, tabs or ";". An entry is
// "[scheme=][scheme://]host[:port]":
//   - "http=" proxies plain HTTP only, "https=" HTTPS only, "socks=" names a SOCKS5
//     proxy that resolves host names itself; without "scheme=" the entry proxies every
//     scheme. Scheme names are read in any case; any other name is kept and never
//     chosen. A "scheme://" before the host is dropped.
//   - host: a name, an IPv4 address, or an IPv6 address in brackets; a host with more
//     than one colon and no brackets is an IPv6 address without a port.
//   - port: decimal, 1 to 65535; a missing port is 80 (1080 for "socks=").
// An entry that does not read (empty host or scheme name, unclosed bracket, a port
// that is empty, not decimal or out of range) is skipped; an empty result means the
// list named no proxy at all.
#pragma once

#include "platform/net/http_exchange.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesmora::platform {

struct ProxyEntry {
    std::string scheme; // lower case; "" for every scheme
    std::string host;   // an IPv6 address without its brackets
    std::uint16_t port = 0;
};

std::vector<ProxyEntry> ParseProxyList(std::string_view list);

// Where the fronts differ: the WinInet-style front takes SOCKS entries, the
// WinHTTP-style one has no SOCKS support and passes over them.
struct ProxyRules {
    bool socks = false;
};

// The first entry for the request's scheme, else the first entry for every scheme,
// else (when the rules take them) the first "socks=" entry, else a direct connection
// (kind None). No credentials are filled in.
HttpProxy ChooseProxy(const std::vector<ProxyEntry>& entries, bool secure, ProxyRules rules);

} // namespace kesmora::platform
