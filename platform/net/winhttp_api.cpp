/*
 * Implements the WinHTTP-style calls on one handle table and the shared exchange engine. A session
 * holds the parsed proxy list, the agent, the limits and one HttpExchange. A connection holds a
 * shared pointer to its session plus the server, and a request holds a shared pointer to its
 * connection plus the ExchangeRequest being built. Calls go Open, Connect, OpenRequest, then
 * optional credentials, options and headers, then SendRequest, which runs the whole exchange;
 * ReceiveResponse, QueryHeaders, QueryDataAvailable and ReadData only report the stored result.
 * Every public call reports itself to the test seam first, which can fail it before any handle is
 * looked up.
 */
#include "platform/net/winhttp_api.h"

#include "platform/net/handle_table.h"
#include "platform/net/http_exchange.h"
#include "platform/net/proxy_list.h"
#include "platform/net/winhttp_internal.h"
#include "platform/text/code_page.h"
#include "platform/text/text_convert.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace kesmora::platform {
namespace {

using winhttp_detail::AppendHeaderLines;
using winhttp_detail::IsTokenChar;

// Connections share ownership of the session, so it outlives its own handle; every request of the
// session runs on its one exchange member.
struct Session {
    std::vector<ProxyEntry> proxies;
    std::optional<std::string> agent;
    ExchangeLimits limits;
    HttpExchange exchange;
};

// The host is stored without IPv6 brackets; the port is kept as given, 0 included.
struct Connection {
    std::shared_ptr<Session> session;
    std::string host;
    std::uint16_t port = 0;
};

// Once sent is set, the configuration calls refuse the request; received gates the header and body
// calls; readFailed makes a failed read stay failed.
struct Request {
    std::shared_ptr<Connection> connection;
    ExchangeRequest exchange;
    std::string proxyUser, proxyPassword;
    bool sent = false;
    bool received = false;
    bool readFailed = false;
    ExchangeResult result;
    BodyCursor body;
};

// Session, connect and request handles.
HandleTable<Session, Connection, Request>& Handles() {
    // One table holds all three handle kinds; callers ask for the kind they need through Find<T>.
    static HandleTable<Session, Connection, Request> table(0x1000);
    return table;
}

// Callers treat an empty pointer as a failed call.
template <typename T> std::shared_ptr<T> Find(HINTERNET handle) {
    return Handles().Find<T>(handle);
}

// What the test seam holds; apart from the handles, so that an observer may call back.
struct Seam {
    // The mutex guards only the copy in and out of the seam, never the observer call.
    std::mutex mutex;
    WinHttpSeam seam;
};

Seam& TheSeam() {
    static Seam seam;
    return seam;
}

// --- strings -----------------------------------------------------------------------

std::u16string_view View(const char16_t* s) {
    // A null pointer reads as an empty string, so absent arguments convert to empty text.
    return s != nullptr ? std::u16string_view(s) : std::u16string_view();
}

// Bytes past ASCII go out percent-encoded, as the platform escapes an object name.
std::string EscapePath(const std::string& utf8) {
    // Each byte of 0x80 or more becomes three characters; "é", UTF-8 bytes C3 A9, becomes
    // "%C3%A9". ASCII passes unchanged, spaces and "%" included.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out.push_back(byte);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

// SOCKS entries are passed over here; credentials are attached only when a proxy was chosen, so a
// direct connection carries none.
HttpProxy ProxyFor(const Session& session, bool secure, const Request& request) {
    HttpProxy proxy = ChooseProxy(session.proxies, secure, ProxyRules{false});
    if (proxy.kind != ProxyKind::None) {
        proxy.user = request.proxyUser;
        proxy.password = request.proxyPassword;
    }
    return proxy;
}

// --- seam ------------------------------------------------------------------------------

std::string Join(std::initializer_list<std::string> values) {
    // A space goes between values only once the output is non-empty: Join({"3", ""}) gives "3 ",
    // Join({"", "x"}) gives "x".
    std::string out;
    for (const auto& v : values)
        out += (out.empty() ? "" : " ") + v;
    return out;
}

// Upper-case hex with a "0x" prefix; 16 bytes hold "0x" with eight digits and the terminator.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

namespace winhttp_detail {

// The seam is copied under the lock and the observer runs after it is released, so an observer may
// itself call SetWinHttpSeam or another call. A failCall of the bare name fails every such call;
// one with values fails only the call whose values match exactly.
bool SeamAllows(const char* call, const std::string& values) {
    WinHttpSeam seam;
    {
        std::lock_guard<std::mutex> lock(TheSeam().mutex);
        seam = TheSeam().seam;
    }
    if (seam.observe)
        seam.observe(call, values);
    return seam.failCall != call && seam.failCall != std::string(call) + " " + values;
}

} // namespace winhttp_detail

using winhttp_detail::SeamAllows;

void SetWinHttpSeam(WinHttpSeam seam) {
    std::lock_guard<std::mutex> lock(TheSeam().mutex);
    TheSeam().seam = std::move(seam);
}

bool WinHttpCheckPlatform() {
    return SeamAllows("WinHttpCheckPlatform", "");
}

// The proxy list is read as UTF-8 and the agent as code page 936. The seam sees the list even for
// a direct session. An access type other than 1 or 3, or 3 with no entry that reads, gives 0. An
// empty agent leaves the session without one.
HINTERNET WinHttpOpen(const char16_t* agent, DWORD accessType, const char16_t* proxyName,
                      const char16_t*, DWORD) {
    const std::string proxies = BytesFromWide(View(proxyName), kCpUtf8);
    if (!SeamAllows("WinHttpOpen", Join({std::to_string(accessType), proxies})))
        return 0;
    auto session = std::make_shared<Session>();
    if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        session->proxies = ParseProxyList(proxies);
        if (session->proxies.empty())
            return 0;
    } else if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY) {
        return 0;
    }
    if (agent != nullptr && agent[0] != 0)
        session->agent = BytesFromWide(View(agent), kCpGbk);
    return Handles().Add(std::move(session));
}

// All four values are checked before any is stored, so a refused call changes no limit.
bool WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
    if (!SeamAllows("WinHttpSetTimeouts", Join({std::to_string(resolve), std::to_string(connect),
                                                std::to_string(send), std::to_string(receive)})))
        return false;
    const auto session = Find<Session>(handle);
    if (!session || resolve < 0 || connect < 0 || send < 0 || receive < 0)
        return false;
    // Requests copy the limits only when sent, so a request already open picks up new values.
    session->limits.resolve = std::chrono::milliseconds(resolve);
    session->limits.connect = std::chrono::milliseconds(connect);
    session->limits.send = std::chrono::milliseconds(send);
    session->limits.receive = std::chrono::milliseconds(receive);
    return true;
}

// Brackets are stripped only from a host longer than two characters: "[::1]" becomes "::1", "[]"
// stays as it is.
HINTERNET WinHttpConnect(HINTERNET handle, const char16_t* serverName, INTERNET_PORT serverPort,
                         DWORD) {
    std::string host = BytesFromWide(View(serverName), kCpUtf8);
    if (!SeamAllows("WinHttpConnect", Join({host, std::to_string(serverPort)})))
        return 0;
    const auto session = Find<Session>(handle);
    if (!session || host.empty())
        return 0;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return Handles().Add(std::make_shared<Connection>(Connection{session, host, serverPort}));
}

// The verb and object are converted before the seam so the observer sees them. The connection's
// host and port and the session's agent are copied now, so later changes to those objects leave
// this request alone.
HINTERNET WinHttpOpenRequest(HINTERNET handle, const char16_t* verb, const char16_t* objectName,
                             const char16_t* version, const char16_t*, const char16_t**,
                             DWORD flags) {
    std::string method = verb != nullptr ? BytesFromWide(View(verb), kCpUtf8) : "GET";
    std::string object = EscapePath(BytesFromWide(View(objectName), kCpUtf8));
    if (!SeamAllows("WinHttpOpenRequest", Join({method, object, Hex(flags)})))
        return 0;
    const auto connection = Find<Connection>(handle);
    // A version, when given, must be exactly "HTTP/1.1"; each verb character must be a token
    // character, so "GET " is refused.
    if (!connection || method.empty() || (version != nullptr && View(version) != u"HTTP/1.1"))
        return 0;
    for (char c : method)
        if (!IsTokenChar(c))
            return 0;
    auto request = std::make_shared<Request>();
    request->connection = connection;
    ExchangeRequest& x = request->exchange;
    x.verb = std::move(method);
    x.secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    x.host = connection->host;
    x.port = connection->port;
    x.path = object.empty() ? "/" : std::move(object);
    x.agent = connection->session->agent;
    // Cookies default to living within this one exchange; WinHttpSetOption may turn them off.
    x.cookies = CookieMode::PerExchange;
    return Handles().Add(std::move(request));
}

// The password is converted only after the seam, so the observer never sees it. A null user is
// refused, while a null password gives an empty secret.
bool WinHttpSetCredentials(HINTERNET handle, DWORD target, DWORD scheme, const char16_t* user,
                           const char16_t* password, void*) {
    const std::string name = BytesFromWide(View(user), kCpGbk);
    if (!SeamAllows("WinHttpSetCredentials",
                    Join({std::to_string(target), std::to_string(scheme), name})))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || request->sent || scheme != WINHTTP_AUTH_SCHEME_BASIC || user == nullptr)
        return false;
    const std::string secret = BytesFromWide(View(password), kCpGbk);
    if (target == WINHTTP_AUTH_TARGET_SERVER) {
        request->exchange.user = name;
        request->exchange.password = secret;
    } else if (target == WINHTTP_AUTH_TARGET_PROXY) {
        request->proxyUser = name;
        request->proxyPassword = secret;
    } else {
        return false;
    }
    return true;
}

// The value is read only when the buffer is exactly four bytes; otherwise the seam sees 0x0. Only
// request handles take options, so a session handle is refused.
bool WinHttpSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD bufferLength) {
    DWORD value = 0;
    if (buffer != nullptr && bufferLength == sizeof value)
        std::memcpy(&value, buffer, sizeof value);
    if (!SeamAllows("WinHttpSetOption", Join({std::to_string(option), Hex(value)})))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || request->sent || buffer == nullptr || bufferLength != sizeof value)
        return false;
    switch (option) {
    case WINHTTP_OPTION_SECURITY_FLAGS: // certificates are verified whatever is asked
        return true;
    case WINHTTP_OPTION_DISABLE_FEATURE:
        // Only the two known bits are taken: 0x3 disables both features, while 0 or 0x4 is
        // refused.
        if (value == 0 || (value & ~(WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS)) != 0)
            return false;
        if (value & WINHTTP_DISABLE_COOKIES)
            request->exchange.cookies = CookieMode::Off;
        if (value & WINHTTP_DISABLE_REDIRECTS)
            request->exchange.followRedirects = false;
        return true;
    case WINHTTP_OPTION_ENABLE_FEATURE: // revocation data is never fetched
        return value == WINHTTP_ENABLE_SSL_REVOCATION;
    default:
        return false;
    }
}

// An explicit length is also cut at the first zero unit, so the block is the shorter of the two.
// The whole block is converted to code page 936 and then appended all or nothing.
bool WinHttpAddRequestHeaders(HINTERNET handle, const char16_t* headers, DWORD headersLength,
                              DWORD modifiers) {
    std::u16string_view w = View(headers);
    if (headers != nullptr && headersLength != static_cast<DWORD>(-1))
        w = std::u16string_view(headers, headersLength).substr(0, w.size());
    const std::string block = BytesFromWide(w, kCpGbk);
    if (!SeamAllows("WinHttpAddRequestHeaders",
                    Join({std::to_string(static_cast<int>(headersLength)), Hex(modifiers), block})))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || request->sent || headers == nullptr || modifiers != WINHTTP_ADDREQ_FLAG_ADD)
        return false;
    return AppendHeaderLines(block, &request->exchange.headers);
}

// Every check and the extra headers come before sent is set, so a call refused here leaves the
// request open to changes. After it is set, a later send is refused even if the exchange failed.
bool WinHttpSendRequest(HINTERNET handle, const char16_t* headers, DWORD headersLength,
                        const void* optional, DWORD optionalLength, DWORD totalLength, DWORD_PTR) {
    if (!SeamAllows("WinHttpSendRequest",
                    Join({std::to_string(optionalLength), std::to_string(totalLength)})))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || request->sent || totalLength != optionalLength ||
        (optional == nullptr && optionalLength > 0))
        return false;
    if (headers != nullptr && headersLength > 0 &&
        !WinHttpAddRequestHeaders(handle, headers, headersLength, WINHTTP_ADDREQ_FLAG_ADD))
        return false;
    request->sent = true;
    ExchangeRequest& x = request->exchange;
    const Session& session = *request->connection->session;
    x.body.assign(static_cast<const char*>(optional), optionalLength);
    // Both proxies are resolved now so the engine has one for either scheme the exchange may use.
    x.httpProxy = ProxyFor(session, false, *request);
    x.httpsProxy = ProxyFor(session, true, *request);
    x.limits = session.limits;
    request->result = request->connection->session->exchange.Run(x);
    // The cursor takes the body together with whether it was cut short, which later drives the
    // single failing read.
    request->body = BodyCursor(std::move(request->result.body), request->result.BodyCutShort());
    // Failures after the request went out still return true; they show up in
    // WinHttpReceiveResponse and the body calls.
    return !request->result.FailedBeforeSending();
}

bool WinHttpReceiveResponse(HINTERNET handle, void*) {
    if (!SeamAllows("WinHttpReceiveResponse", ""))
        return false;
    const auto request = Find<Request>(handle);
    // True only when the engine recorded a response; repeated calls keep returning true.
    if (!request || !request->sent || !request->result.responded)
        return false;
    request->received = true;
    return true;
}

bool WinHttpQueryDataAvailable(HINTERNET handle, DWORD* available) {
    if (!SeamAllows("WinHttpQueryDataAvailable", ""))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || !request->received || available == nullptr || request->readFailed)
        return false;
    // Everything that arrived is available at once; a cut body owes one more read, which
    // fails.
    const std::size_t pending = request->body.AtFailure() ? 1 : request->body.Remaining();
    *available = static_cast<DWORD>(std::min<std::size_t>(pending, 0xFFFFFFFFu));
    return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read) {
    if (!SeamAllows("WinHttpReadData", std::to_string(toRead)))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || !request->received || read == nullptr || (buffer == nullptr && toRead > 0))
        return false;
    *read = 0;
    if (request->readFailed || request->body.AtFailure()) {
        // Set so that this read and every later read and availability query fail.
        request->readFailed = true;
        return false;
    }
    *read = static_cast<DWORD>(request->body.Read(buffer, toRead));
    return true;
}

bool WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, const char16_t* name, void* buffer,
                         DWORD* bufferLength, DWORD*) {
    if (!SeamAllows("WinHttpQueryHeaders",
                    Join({std::to_string(infoLevel),
                          bufferLength ? std::to_string(*bufferLength) : std::string("-")})))
        return false;
    const auto request = Find<Request>(handle);
    if (!request || !request->received || infoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF ||
        name != nullptr || bufferLength == nullptr)
        return false;
    // The bytes read in the system's code page, so that GBK values come back intact.
    const std::u16string text = WideFromBytes(request->result.rawHeaders, kCpGbk);
    // A size in bytes with a terminator: 100 units need 202 bytes, and after a successful copy
    // *bufferLength is 200.
    const std::size_t needed = (text.size() + 1) * 2;
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = static_cast<DWORD>(needed);
        return false;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = static_cast<DWORD>(text.size() * 2);
    return true;
}

bool WinHttpCloseHandle(HINTERNET handle) {
    if (!SeamAllows("WinHttpCloseHandle", std::to_string(handle)))
        return false;
    // The seam reports the handle as a decimal number; children already hold their parents, so
    // closing in any order leaves them usable.
    return Handles().Close(handle);
}

} // namespace kesmora::platform
