// WinInet-style handles over the exchange engine. An internet handle owns one engine
// object, so that every request made under it (the long-lived session of the file
// fetch) reuses its kept connection; the exchange itself runs in HttpSendRequestA and
// the later calls hand out what it gave.
#include "platform/net/wininet.h"

#include "platform/net/handle_table.h"
#include "platform/net/http_exchange.h"
#include "platform/net/proxy_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace kesmora::platform {

namespace {

// One per internet handle. Connections hold it by shared pointer, so it outlives the closing of
// its own handle while any child still uses it.
struct Session {
    std::string agent;
    std::vector<ProxyEntry> proxies;
    std::mutex running; // requests under one internet handle take turns on its engine
    // Kept across requests so that later sends can reuse its open connection. It is only touched
    // while running is held.
    HttpExchange exchange;
};

// One per connect handle. It only records the server and credentials; nothing is sent until a
// request is sent.
struct Connection {
    std::shared_ptr<Session> session;
    std::string host;
    INTERNET_PORT port = 0;
    std::string user, password;
};

// One per request handle. Its result and body are filled by HttpSendRequestA and then read by
// InternetReadFile and HttpQueryInfoA.
struct Request {
    std::shared_ptr<Connection> connection;
    std::string verb, object;
    HttpVersion version = HttpVersion::Http11;
    std::vector<std::string> ownLines; // agent, referrer and accept lines of the handle
    DWORD flags = 0;
    // Set once any send has run, even one that got no response, so that reading can tell "never
    // sent" apart from "sent".
    bool sent = false;
    // The headers stay here for HttpQueryInfoA. The body is moved out into the cursor below.
    ExchangeResult result;
    BodyCursor body;
};

// Internet handles are session objects, connect handles connections, request handles
// requests.
HandleTable<Session, Connection, Request>& Handles() {
    // A single table for all three handle kinds, created on first use. Find<T> returns null for a
    // handle of another kind.
    static HandleTable<Session, Connection, Request> table(0xC0);
    return table;
}

// Maps a null C string to empty, so each optional argument can be tested with a single empty()
// check.
std::string OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

std::string HeaderName(const std::string& line) {
    std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

bool SameName(const std::string& a, const std::string& b) {
    // An empty name never matches, so a line without a colon never replaces one of the handle's
    // own lines.
    return !a.empty() && a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The handle's own lines, less those the caller's block replaces, then the block.
std::string ComposeHeaders(const Request& request, const std::string& block) {
    std::vector<std::string> blockNames;
    // Splits the caller's block on "\n". A trailing "\r" falls after the colon, so it does not
    // change the name read from the line.
    for (std::size_t start = 0; start < block.size();) {
        std::size_t end = std::min(block.find('\n', start), block.size());
        blockNames.push_back(HeaderName(block.substr(start, end - start)));
        start = end + 1;
    }
    std::string headers;
    for (const std::string& line : request.ownLines) {
        std::string name = HeaderName(line);
        bool replaced = std::any_of(blockNames.begin(), blockNames.end(),
                                    [&](const std::string& n) { return SameName(n, name); });
        if (!replaced)
            headers += line + "\r\n";
    }
    return headers + block;
}

std::string AcceptLine(const char** acceptTypes) {
    std::string types;
    // A null array or a null entry ends the loop. Line breaks are stripped from each type so it
    // cannot start a new header line.
    for (const char** type = acceptTypes; type != nullptr && *type != nullptr; ++type) {
        std::string value = *type;
        value.erase(std::remove_if(value.begin(), value.end(),
                                   [](char c) { return c == '\r' || c == '\n'; }),
                    value.end());
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (!value.empty())
            types += (types.empty() ? "" : ", ") + value;
    }
    return types.empty() ? std::string() : "Accept: " + types;
}

ExchangeRequest BuildExchange(const Request& request, std::string headers, std::string body) {
    const Connection& connection = *request.connection;
    ExchangeRequest exchange;
    exchange.verb = request.verb;
    exchange.secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
    exchange.host = connection.host;
    exchange.port = connection.port;
    exchange.path = request.object;
    exchange.version = request.version;
    exchange.headers = std::move(headers);
    exchange.body = std::move(body);
    // Both proxy fields are filled from the session's list on every request; the exchange side
    // decides which one applies.
    exchange.httpProxy = ChooseProxy(connection.session->proxies, false, ProxyRules{true});
    exchange.httpsProxy = ChooseProxy(connection.session->proxies, true, ProxyRules{true});
    // Credentials go along only when a user name was given. A password without a user name is
    // ignored.
    if (!connection.user.empty()) {
        exchange.user = connection.user;
        exchange.password = connection.password;
    }
    exchange.followRedirects = (request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    exchange.cookies = (request.flags & INTERNET_FLAG_NO_COOKIES) != 0 ? CookieMode::Off
                                                                       : CookieMode::ProcessStore;
    return exchange;
}

// The value of the first header line named `name` in a raw block; false when absent.
bool HeaderValue(const std::string& block, const char* name, std::string& value) {
    // Starts after the first "\r\n", which skips the status line. The loop stops when fewer than
    // three bytes remain, so the closing empty line is never read as a header.
    std::size_t start = block.find("\r\n");
    while (start != std::string::npos && start + 2 < block.size()) {
        start += 2;
        std::size_t end = block.find("\r\n", start);
        std::string line = block.substr(start, end - start);
        if (SameName(HeaderName(line), name)) {
            // The value is searched for from just past the colon and trimmed of spaces and tabs.
            // "Content-Length:  42 " gives "42".
            std::size_t first = line.find_first_not_of(" \t", std::strlen(name) + 1);
            std::size_t last = line.find_last_not_of(" \t");
            value = first == std::string::npos ? "" : line.substr(first, last - first + 1);
            return true;
        }
        start = end;
    }
    return false;
}

} // namespace

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy,
                        const char* /*proxyBypass*/, DWORD /*flags*/) {
    auto session = std::make_shared<Session>();
    session->agent = OrEmpty(agent);
    // A proxy list that yields no usable entry fails the open. Access types other than direct or
    // proxy also fail. The bypass list and flags are not read.
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        session->proxies = ParseProxyList(OrEmpty(proxy));
        if (session->proxies.empty())
            return 0;
    } else if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
        return 0;
    }
    return Handles().Add(std::move(session));
}

HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, INTERNET_PORT serverPort,
                           const char* userName, const char* password, DWORD service,
                           DWORD /*flags*/, DWORD_PTR /*context*/) {
    // Only an HTTP service with a non-empty server name gets a handle. The port is kept as given,
    // with no default filled in.
    std::shared_ptr<Session> session = Handles().Find<Session>(internet);
    if (session == nullptr || service != INTERNET_SERVICE_HTTP || OrEmpty(serverName).empty())
        return 0;
    auto connection = std::make_shared<Connection>();
    connection->session = std::move(session);
    connection->host = serverName;
    connection->port = serverPort;
    connection->user = OrEmpty(userName);
    connection->password = OrEmpty(password);
    return Handles().Add(std::move(connection));
}

HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           DWORD flags, DWORD_PTR /*context*/) {
    std::shared_ptr<Connection> connection = Handles().Find<Connection>(connect);
    if (connection == nullptr)
        return 0;
    auto request = std::make_shared<Request>();
    request->connection = connection;
    // A null or empty verb becomes "GET". The version must equal "HTTP/1.0" exactly to select
    // HTTP/1.0.
    request->verb = OrEmpty(verb).empty() ? "GET" : verb;
    request->object = OrEmpty(objectName).empty() ? "/" : objectName;
    request->version = OrEmpty(version) == "HTTP/1.0" ? HttpVersion::Http10 : HttpVersion::Http11;
    request->flags = flags;
    // Own lines are added in a fixed order: agent, then referrer, then accept. ComposeHeaders
    // keeps this order for the lines it does not replace.
    const std::string& agent = connection->session->agent;
    if (!agent.empty())
        request->ownLines.push_back("User-Agent: " + agent);
    if (!OrEmpty(referrer).empty())
        request->ownLines.push_back("Referer: " + OrEmpty(referrer));
    std::string accept = AcceptLine(acceptTypes);
    if (!accept.empty())
        request->ownLines.push_back(accept);
    return Handles().Add(std::move(request));
}

// Returns true only for the security-flags option with a 4-byte buffer, and records nothing. Every
// other option, or an unknown handle, returns false.
bool InternetSetOptionA(HINTERNET handle, DWORD option, const void* buffer, DWORD bufferLength) {
    if (!Handles().Contains(handle))
        return false;
    // Taken and ignored: certificate errors are never waved through.
    return option == INTERNET_OPTION_SECURITY_FLAGS && buffer != nullptr && bufferLength == 4;
}

bool HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength,
                      const void* optional, DWORD optionalLength) {
    std::shared_ptr<Request> r = Handles().Find<Request>(request);
    if (r == nullptr)
        return false;
    std::string block;
    // A length of (DWORD)-1 means the block is read up to its zero byte; any other value is taken
    // as the exact byte count.
    if (headers != nullptr)
        block = headersLength == static_cast<DWORD>(-1) ? std::string(headers)
                                                        : std::string(headers, headersLength);
    std::string body;
    if (optional != nullptr && optionalLength > 0)
        body.assign(static_cast<const char*>(optional), optionalLength);
    ExchangeRequest exchange = BuildExchange(*r, ComposeHeaders(*r, block), std::move(body));
    Session& session = *r->connection->session;
    {
        // The lock covers only the run itself. Headers and body are built beforehand, so another
        // request on the same session waits only for the exchange.
        std::lock_guard<std::mutex> lock(session.running);
        r->result = session.exchange.Run(exchange);
    }
    // Set even when the server never answered. InternetReadFile still fails afterwards because
    // responded is false.
    r->sent = true;
    // Read before the body is moved out of result, so the cursor knows whether to report a failure
    // once the bytes run out.
    const bool cutShort = r->result.BodyCutShort();
    r->body = BodyCursor(std::move(r->result.body), cutShort); // the cursor owns the body now
    return r->result.responded;
}

bool InternetReadFile(HINTERNET request, void* buffer, DWORD numberOfBytesToRead,
                      DWORD* numberOfBytesRead) {
    if (numberOfBytesRead == nullptr)
        return false;
    *numberOfBytesRead = 0;
    std::shared_ptr<Request> r = Handles().Find<Request>(request);
    // A null buffer is allowed only for a zero-byte read. *numberOfBytesRead was zeroed above, so
    // every failure reports 0.
    if (r == nullptr || !r->sent || !r->result.responded ||
        (buffer == nullptr && numberOfBytesToRead > 0))
        return false;
    *numberOfBytesRead = static_cast<DWORD>(r->body.Read(buffer, numberOfBytesToRead));
    // Zero bytes with true marks the end of the body. Zero bytes with false marks the point where
    // a cut-short body stopped.
    return *numberOfBytesRead > 0 || !r->body.AtFailure();
}

bool HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                    DWORD* /*index*/) {
    std::shared_ptr<Request> r = Handles().Find<Request>(request);
    if (r == nullptr || bufferLength == nullptr || !r->result.responded)
        return false;
    std::string text;
    if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF)
        text = r->result.rawHeaders;
    else if (infoLevel != HTTP_QUERY_CONTENT_LENGTH ||
             !HeaderValue(r->result.rawHeaders, "Content-Length", text))
        return false;
    // The size needed counts the zero byte, but a successful call reports the length without it.
    // For "42", a length of 2 fails and becomes 3; with 3 the call writes "42" and a zero byte and
    // sets the length to 2.
    if (buffer == nullptr || *bufferLength < text.size() + 1) {
        *bufferLength = static_cast<DWORD>(text.size() + 1);
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    static_cast<char*>(buffer)[text.size()] = '\0';
    *bufferLength = static_cast<DWORD>(text.size());
    return true;
}

bool InternetCloseHandle(HINTERNET handle) {
    // Handle 0 is never in the table, so closing it fails without a lookup.
    return handle != 0 && Handles().Close(handle);
}

} // namespace kesmora::platform
