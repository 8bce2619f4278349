#include "platform/net/proxy_list.h"

#include <algorithm>

namespace kesmora::platform {
namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Decimal 1..65535; false for anything else, the empty text included.
bool ReadPort(std::string_view digits, std::uint16_t* port) {
    // The bound is checked after each digit, so a long digit run fails before it can overflow:
    // "65536" fails at its last digit.
    unsigned long value = 0;
    for (char c : digits)
        if (c < '0' || c > '9' ||
            (value = value * 10 + static_cast<unsigned long>(c - '0')) > 65535)
            return false;
    *port = static_cast<std::uint16_t>(value);
    return value > 0;
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
bool ReadHostPort(std::string_view s, ProxyEntry* entry) {
    std::string_view port;
    bool hasPort = false;
    // Brackets keep an IPv6 address's colons out of the port split: "[::1]:3128" gives host ::1
    // and port 3128.
    if (!s.empty() && s.front() == '[') {
        const std::size_t close = s.find(']');
        if (close == std::string_view::npos)
            return false;
        entry->host = std::string(s.substr(1, close - 1));
        std::string_view rest = s.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
        hasPort = !rest.empty();
        port = hasPort ? rest.substr(1) : rest;
    } else if (std::count(s.begin(), s.end(), ':') == 1) {
        const std::size_t colon = s.find(':');
        entry->host = std::string(s.substr(0, colon));
        port = s.substr(colon + 1);
        hasPort = true;
    } else {
        // No colon, or several (a bare IPv6 address), means no port, so the default set by
        // ReadEntry stays.
        entry->host = std::string(s);
    }
    if (entry->host.empty())
        return false;
    return !hasPort || ReadPort(port, &entry->port);
}

bool ReadEntry(std::string_view item, ProxyEntry* entry) {
    if (const std::size_t equals = item.find('='); equals != std::string_view::npos) {
        // A leading "=" is refused rather than read as an item without a scheme.
        if (equals == 0)
            return false;
        entry->scheme = LowerAscii(item.substr(0, equals));
        item.remove_prefix(equals + 1);
    }
    if (const std::size_t scheme = item.find("://"); scheme != std::string_view::npos)
        item.remove_prefix(scheme + 3);
    // Set before parsing so that an item without a port keeps this default.
    entry->port = entry->scheme == "socks" ? 1080 : 80;
    return ReadHostPort(item, entry);
}

const ProxyEntry* FirstFor(const std::vector<ProxyEntry>& entries, const char* scheme) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ProxyEntry& e) { return e.scheme == scheme; });
    return found == entries.end() ? nullptr : &*found;
}

} // namespace

std::vector<ProxyEntry> ParseProxyList(std::string_view list) {
    std::vector<ProxyEntry> entries;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find_first_of("; \t", at), list.size());
        const std::string_view item = list.substr(at, end - at);
        at = end + 1;
        ProxyEntry entry;
        // Adjacent separators yield empty items, which are skipped.
        if (!item.empty() && ReadEntry(item, &entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

HttpProxy ChooseProxy(const std::vector<ProxyEntry>& entries, bool secure, ProxyRules rules) {
    // Preference runs from the request's scheme, to an item without a scheme, to socks only when
    // the rules allow it; no other scheme is chosen. For "http=a:8080;socks=b", a secure request
    // with socks allowed gets SOCKS5 at b:1080.
    const ProxyEntry* chosen = FirstFor(entries, secure ? "https" : "http");
    if (chosen == nullptr)
        chosen = FirstFor(entries, "");
    if (chosen == nullptr && rules.socks)
        chosen = FirstFor(entries, "socks");
    if (chosen == nullptr)
        return {};
    const ProxyKind kind = chosen->scheme == "socks" ? ProxyKind::Socks5 : ProxyKind::Http;
    // The list carries no credentials, so user and password stay empty.
    return HttpProxy{kind, chosen->host, chosen->port, {}, {}};
}

} // namespace kesmora::platform
