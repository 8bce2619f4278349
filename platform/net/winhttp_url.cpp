/*
 * Splits an HTTP or HTTPS URL into the parts a URL_COMPONENTS structure reports, each given as a
 * pointer into the caller's own text plus a length, so no part is copied. Split finds the scheme
 * and cuts out the authority, which ends at the first "/", "?" or "#". SplitAuthority takes any
 * user information off the authority, and SplitHostPort reads the host and port from the rest. The
 * text after the authority becomes the path and the extra information. Report then writes each
 * part only into the fields whose length the caller set to nonzero.
 */
#include "platform/net/winhttp_api.h"
#include "platform/net/winhttp_internal.h"

#include <string_view>

namespace kesmora::platform {
namespace {

// A piece of the URL as an offset and length from the URL's start. When present is false the part
// is absent, and Report turns that into a null pointer and a zero length.
struct Span {
    std::size_t at = 0;
    std::size_t length = 0;
    bool present = false;
};

// Lowers ASCII letters only and passes every other character unchanged, so scheme matching ignores
// case for ASCII alone.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool SameAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsBlankOrControl(char16_t c) {
    return c <= u' ' || c == 0x7F;
}

// "1".."65535", digits only.
bool ParsePort(std::u16string_view digits, INTERNET_PORT* port) {
    // More than five digits fails before the loop, so value stays at or below 99999 and cannot
    // overflow. "0" and "70000" pass the digit test but fail the range check.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned long value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value < 1 || value > 65535)
        return false;
    *port = static_cast<INTERNET_PORT>(value);
    return true;
}

void Report(const char16_t* url, const Span& span, const char16_t** pointer, DWORD* length) {
    // A zero length means the caller does not want that part, so both of its fields are left as
    // they were.
    if (*length == 0)
        return; // not asked for
    *pointer = span.present ? url + span.at : nullptr;
    *length = span.present ? static_cast<DWORD>(span.length) : 0;
}

struct Parts {
    int scheme = 0;
    Span schemeName, user, password, host, path, extra;
    INTERNET_PORT port = 0;
};

// The host and port of the authority (after any user information).
bool SplitHostPort(std::u16string_view s, std::size_t base, Parts* p) {
    std::size_t hostEnd = s.size();
    if (!s.empty() && s.front() == u'[') {
        // A bracketed host keeps its brackets in the host span and must be followed directly by
        // ":" or the end. "[::1]:8080" gives host "[::1]" and port 8080, while "[::1]x" fails.
        const auto close = s.find(u']');
        if (close == std::u16string_view::npos)
            return false;
        hostEnd = close + 1;
    } else {
        // An unbracketed host runs up to the first colon. "example.com:" fails because ParsePort
        // rejects an empty port.
        hostEnd = std::min(s.find(u':'), s.size());
    }
    if (hostEnd == 0)
        return false;
    p->host = {base, hostEnd, true};
    if (hostEnd == s.size())
        return true;
    if (s[hostEnd] != u':')
        return false;
    return ParsePort(s.substr(hostEnd + 1), &p->port);
}

bool SplitAuthority(std::u16string_view s, std::size_t base, Parts* p) {
    for (char16_t c : s)
        if (IsBlankOrControl(c))
            return false;
    // The last "@" ends the user information. A colon in it splits user from password, and with no
    // colon there is no password span. base moves forward so the host offset still counts from the
    // start of the URL.
    const auto at = s.rfind(u'@');
    if (at != std::u16string_view::npos) {
        const auto info = s.substr(0, at);
        const auto colon = info.find(u':');
        p->user = {base, std::min(colon, info.size()), true};
        if (colon != std::u16string_view::npos)
            p->password = {base + colon + 1, info.size() - colon - 1, true};
        base += at + 1;
        s = s.substr(at + 1);
    }
    return SplitHostPort(s, base, p);
}

bool Split(std::u16string_view url, Parts* p) {
    const auto mark = url.find(u"://");
    if (mark == std::u16string_view::npos)
        return false;
    const auto scheme = url.substr(0, mark);
    if (SameAscii(scheme, u"http"))
        p->scheme = INTERNET_SCHEME_HTTP;
    else if (SameAscii(scheme, u"https"))
        p->scheme = INTERNET_SCHEME_HTTPS;
    else
        return false;
    p->schemeName = {0, mark, true};
    // These defaults hold unless the authority names a port, which SplitHostPort then writes over
    // them.
    p->port = p->scheme == INTERNET_SCHEME_HTTPS ? 443 : 80;
    const std::size_t start = mark + 3;
    const std::size_t end = std::min(url.find_first_of(u"/?#", start), url.size());
    if (!SplitAuthority(url.substr(start, end - start), start, p))
        return false;
    // After the authority, control characters and DEL are refused but a space is accepted, unlike
    // in the authority, where blanks fail too.
    for (char16_t c : url.substr(end))
        if (c < u' ' || c == 0x7F)
            return false;
    const std::size_t extra = std::min(url.find_first_of(u"?#", end), url.size());
    if (extra > end)
        p->path = {end, extra - end, true};
    if (extra < url.size())
        p->extra = {extra, url.size() - extra, true};
    return true;
}

} // namespace

bool WinHttpCrackUrl(const char16_t* url, DWORD urlLength, DWORD, URL_COMPONENTS* components) {
    // SeamAllows receives the call name and the length as text. When it refuses, the call fails
    // before any argument is examined.
    if (!winhttp_detail::SeamAllows("WinHttpCrackUrl", std::to_string(urlLength)))
        return false;
    if (url == nullptr || components == nullptr ||
        components->dwStructSize != sizeof(URL_COMPONENTS))
        return false;
    // A urlLength of 0 reads the URL up to its zero terminator.
    const std::u16string_view whole =
        urlLength == 0 ? std::u16string_view(url) : std::u16string_view(url, urlLength);
    Parts parts;
    if (!Split(whole, &parts))
        return false;
    URL_COMPONENTS& c = *components;
    c.nScheme = parts.scheme;
    c.nPort = parts.port;
    // Span offsets count from whole, which begins at url, so each reported pointer points into the
    // caller's buffer.
    Report(url, parts.schemeName, &c.lpszScheme, &c.dwSchemeLength);
    Report(url, parts.host, &c.lpszHostName, &c.dwHostNameLength);
    Report(url, parts.user, &c.lpszUserName, &c.dwUserNameLength);
    Report(url, parts.password, &c.lpszPassword, &c.dwPasswordLength);
    Report(url, parts.path, &c.lpszUrlPath, &c.dwUrlPathLength);
    Report(url, parts.extra, &c.lpszExtraInfo, &c.dwExtraInfoLength);
    return true;
}

} // namespace kesmora::platform
