// The exchange engine on libcurl's easy interface. This is the only file that sees
// libcurl: its options are set here and its CURLcode is mapped here, once, to what the
// stand-ins report.
#include "platform/net/http_exchange.h"

#include "platform/net/http_limits.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace kesmora::platform {

namespace {

// --- libcurl set-up and the process-wide cookie store --------------------------------

void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex& ShareMutex(curl_lock_data data) {
    static std::mutex mutexes[CURL_LOCK_DATA_LAST];
    return mutexes[data < CURL_LOCK_DATA_LAST ? data : 0];
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    ShareMutex(data).lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    ShareMutex(data).unlock();
}

// The store lives as long as the process, like the platform's own.
CURLSH* ProcessCookieShare() {
    static CURLSH* share = [] {
        InitLibraryOnce();
        CURLSH* s = curl_share_init();
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return s;
    }();
    return share;
}

// --- what the callbacks gather while the exchange runs -------------------------------

struct Gathered {
    std::size_t maxBody = 0;
    std::size_t maxHeaderBlock = 0;
    std::string block; // header block of the response being received
    bool blockComplete = false;
    int status = 0;
    int finalResponses = 0; // complete header blocks with a status of 200 or more
    std::string body;
    bool tooLarge = false;
};

bool IsStatusLine(const char* data, std::size_t size) {
    return size >= 5 && std::memcmp(data, "HTTP/", 5) == 0;
}

int StatusOf(const std::string& statusLine) {
    std::size_t space = statusLine.find(' ');
    if (space == std::string::npos)
        return 0;
    return std::atoi(statusLine.c_str() + space + 1);
}

std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* context) {
    Gathered& g = *static_cast<Gathered*>(context);
    if (IsStatusLine(data, size)) { // a new response: 1xx, a redirect hop, the last one
        g.block.clear();
        g.body.clear();
        g.blockComplete = false;
    } else if (g.blockComplete) {
        return size; // trailer lines of a chunked body are not part of the block
    }
    std::size_t length = size;
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    if (g.block.size() + length + 2 > g.maxHeaderBlock) {
        g.tooLarge = true;
        return 0;
    }
    g.block.append(data, length).append("\r\n");
    if (length == 0 && g.block.size() > 2) { // the empty line after the status line
        g.blockComplete = true;
        g.status = StatusOf(g.block);
        g.finalResponses += g.status >= 200 ? 1 : 0;
    }
    return size;
}

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* context) {
    Gathered& g = *static_cast<Gathered*>(context);
    if (g.body.size() + size > g.maxBody) {
        g.tooLarge = true;
        return 0;
    }
    g.body.append(data, size);
    return size;
}

// --- the request as libcurl takes it -------------------------------------------------

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Add(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str()))
            list = grown;
    }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsBlank(const std::string& text, std::size_t from) {
    return text.find_first_not_of(" \t", from) == std::string::npos;
}

// A byte that would end or split a header line on the wire, or that no header carries:
// a line holding one is refused, not sent (a bare CR in a value would start a line of
// the peer's choosing).
bool IsControlByte(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// The front end's lines as libcurl sends them verbatim, and the headers libcurl would
// add on its own switched off where the block has none of its own. False when a line
// holds a control byte.
bool BuildHeaders(const ExchangeRequest& request, HeaderList& out) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= request.headers.size()) {
        std::size_t end = request.headers.find('\n', start);
        if (end == std::string::npos)
            end = request.headers.size();
        std::string line = request.headers.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return IsControlByte(c); }))
            return false;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        names.push_back(Lower(line.substr(0, colon)));
        // "Name;" is libcurl's way of sending a header with an empty value.
        out.Add(IsBlank(line, colon + 1) ? line.substr(0, colon) + ";" : line);
    }
    auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const char* own : {"accept", "expect", "content-type"})
        if (!has(own))
            out.Add(std::string(own) + ":");
    if (request.version == HttpVersion::Http10 && !has("connection"))
        out.Add("Connection: Keep-Alive");
    return true;
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// A host that would read as something else inside an address: user information, a
// query, a fragment, a path, or a second word.
bool IsUnusableHost(const std::string& host) {
    return host.empty() || host.find_first_of("@?#/ ") != std::string::npos ||
           HasControlCharacter(host);
}

// The address of one hop, held as libcurl's parsed URL: the parts are set one by one,
// so none of them is ever parsed again as a whole address.
class Url {
public:
    Url() : url_(curl_url()) {}
    ~Url() { curl_url_cleanup(url_); }
    Url(const Url&) = delete;
    Url& operator=(const Url&) = delete;

    CURLU* get() const { return url_; }

    // The first hop: the front end's scheme, host, port and path (query included).
    bool SetParts(const ExchangeRequest& request) {
        if (url_ == nullptr || IsUnusableHost(request.host))
            return false;
        std::string host = request.host;
        if (host.find(':') != std::string::npos && host.front() != '[')
            host = "[" + host + "]";
        std::string path = request.path.substr(0, request.path.find('#'));
        std::string query;
        if (std::size_t mark = path.find('?'); mark != std::string::npos) {
            query = path.substr(mark + 1);
            path.erase(mark);
        }
        return Set(CURLUPART_SCHEME, request.secure ? "https" : "http") &&
               Set(CURLUPART_HOST, host) &&
               (request.port == 0 || Set(CURLUPART_PORT, std::to_string(request.port))) &&
               Set(CURLUPART_PATH,
                   (path.empty() || path.front() != '/' ? "/" : "") + SpacesEscaped(path)) &&
               (query.empty() || Set(CURLUPART_QUERY, SpacesEscaped(query)));
    }
    // A later hop: the absolute address libcurl resolved from a Location header.
    bool SetAddress(const std::string& address) {
        return url_ != nullptr && Set(CURLUPART_URL, address) &&
               (Scheme() == "http" || Scheme() == "https");
    }
    std::string Scheme() const { return Part(CURLUPART_SCHEME); }
    // Scheme, host and port: credentials go only where the first hop went.
    std::string Origin() const {
        return Scheme() + "://" + Part(CURLUPART_HOST) + ":" +
               Part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }

private:
    // Spaces go out as %20; every other byte as written.
    static std::string SpacesEscaped(const std::string& written) {
        std::string out;
        for (char c : written)
            out += c == ' ' ? std::string("%20") : std::string(1, c);
        return out;
    }
    bool Set(CURLUPart part, const std::string& value) {
        return curl_url_set(url_, part, value.c_str(), 0) == CURLUE_OK;
    }
    std::string Part(CURLUPart part, unsigned int flags = 0) const {
        char* value = nullptr;
        if (curl_url_get(url_, part, &value, flags) != CURLUE_OK)
            return std::string();
        std::string text = value;
        curl_free(value);
        return text;
    }

    CURLU* url_;
};

// One hop of an exchange: where it goes and what it sends. A redirect changes the
// address, and for 303 (and 301 or 302 after a POST) the verb to GET without a body.
struct Hop {
    Url url;
    bool secure = false;
    std::string verb;
    std::string body;
    bool sendCredentials = true;
};

void SetVerbAndBody(CURL* curl, const Hop& hop) {
    const std::string& verb = hop.verb;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    if (verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    // POST and PUT announce an empty body with "Content-Length: 0", as the platform does.
    if (hop.body.empty() && verb != "POST" && verb != "PUT") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (verb != "GET")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
        return;
    }
    if (verb != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.c_str());
}

void SetProxy(CURL* curl, const HttpProxy& proxy) {
    // Setting both explicitly keeps the proxy environment variables out of play.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, nullptr);
    if (proxy.kind == ProxyKind::None || proxy.host.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    std::string scheme = proxy.kind == ProxyKind::Socks5 ? "socks5h://" : "http://";
    std::uint16_t port =
        proxy.port != 0 ? proxy.port : (proxy.kind == ProxyKind::Socks5 ? 1080 : 80);
    std::string host =
        proxy.host.find(':') != std::string::npos ? "[" + proxy.host + "]" : proxy.host;
    std::string url = scheme + host + ":" + std::to_string(port);
    curl_easy_setopt(curl, CURLOPT_PROXY, url.c_str());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (proxy.user.empty())
        return;
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

long Milliseconds(std::chrono::milliseconds value) {
    return static_cast<long>(value.count());
}

// The phase limits of the front end, and what is left of the exchange's total bound.
void SetLimits(CURL* curl, const ExchangeLimits& phases, const HttpLimits& limits,
               std::chrono::milliseconds left) {
    auto connect = phases.resolve.count() > 0 || phases.connect.count() > 0
                       ? std::max(phases.resolve, std::chrono::milliseconds(0)) +
                             std::max(phases.connect, std::chrono::milliseconds(0))
                       : limits.connect;
    auto noProgress = phases.send.count() > 0 || phases.receive.count() > 0
                          ? std::max(phases.send, phases.receive)
                          : limits.noProgress;
    long seconds = std::max(1L, static_cast<long>((noProgress.count() + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(connect));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, Milliseconds(left)));
}

void SetTls(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!TrustedCaFile().empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, TrustedCaFile().c_str());
}

void SetCookies(CURL* curl, CookieMode mode) {
    if (mode == CookieMode::Off)
        return;
    if (mode == CookieMode::ProcessStore)
        curl_easy_setopt(curl, CURLOPT_SHARE, ProcessCookieShare());
    // Switches the cookie engine on: over the shared store, or over an empty store of
    // this handle.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
}

std::atomic<bool> g_stopped{false};

// Asked by the library at least once a second, connected or not: non-zero aborts.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_stopped.load(std::memory_order_relaxed) ? 1 : 0;
}

// What stays the same for every hop of one exchange.
void SetExchangeOptions(CURL* curl, const ExchangeRequest& request, const HeaderList& headers,
                        const HttpLimits& limits) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     request.version == HttpVersion::Http10 ? CURL_HTTP_VERSION_1_0
                                                            : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    if (request.agent && !request.agent->empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent->c_str());
    // Redirects are followed here, hop by hop, so that each hop takes the proxy of its
    // own scheme.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    SetTls(curl);
    SetCookies(curl, request.cookies);
    // A declared length past the bound fails at once; a HEAD response declares the
    // length of a body that never comes.
    if (request.verb != "HEAD")
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
}

void SetHop(CURL* curl, const ExchangeRequest& request, const Hop& hop, const HttpLimits& limits,
            std::chrono::milliseconds left) {
    curl_easy_setopt(curl, CURLOPT_CURLU, hop.url.get());
    SetVerbAndBody(curl, hop);
    SetProxy(curl, hop.secure ? request.httpsProxy : request.httpProxy);
    const bool credentials = hop.sendCredentials && !request.user.empty();
    curl_easy_setopt(curl, CURLOPT_USERNAME, credentials ? request.user.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials ? request.password.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    SetLimits(curl, request.limits, limits, left);
}

// --- the result ----------------------------------------------------------------------

ExchangeFailure MapCode(CURLcode code, bool responded) {
    switch (code) {
    case CURLE_OK:
        return ExchangeFailure::None;
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_NOT_BUILT_IN:
        return ExchangeFailure::Invalid;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ExchangeFailure::Resolve;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return ExchangeFailure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return ExchangeFailure::Tls;
    case CURLE_SEND_ERROR:
        return responded ? ExchangeFailure::Read : ExchangeFailure::Send;
    case CURLE_TOO_MANY_REDIRECTS:
        return ExchangeFailure::NoResponse;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
        return ExchangeFailure::Timeout;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_OUT_OF_MEMORY:
        return ExchangeFailure::TooLarge;
    default: // closed early, garbage, a redirect that failed, a reset
        return responded ? ExchangeFailure::Read : ExchangeFailure::NoResponse;
    }
}

ExchangeResult Collect(CURL* curl, CURLcode code, Gathered& g, const char* errorText) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);

    ExchangeResult result;
    result.responded = g.blockComplete && g.status >= 200 && g.finalResponses == 1;
    result.failure = g.tooLarge ? ExchangeFailure::TooLarge : MapCode(code, result.responded);
    result.connected = pretransfer > 0 || g.finalResponses > 0;
    result.answered = g.finalResponses > 0;
    result.detail = errorText;
    if (result.failure == ExchangeFailure::TooLarge)
        result.responded = false; // nothing partial is used
    if (!result.responded)
        return result;
    result.status = g.status;
    result.rawHeaders = std::move(g.block);
    result.body = std::move(g.body);
    return result;
}

ExchangeResult RunHop(CURL* curl, const HttpLimits& limits) {
    Gathered gathered;
    gathered.maxBody = limits.maxBody;
    gathered.maxHeaderBlock = limits.maxHeaderBlock;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &gathered);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &gathered);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    CURLcode code = curl_easy_perform(curl);
    ExchangeResult result = Collect(curl, code, gathered, errorText);
    // The handle must not point at this call's buffers once it returns.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return result;
}

bool IsFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The absolute address a followed redirect leads to; empty when the response is not
// one to follow.
std::string RedirectTarget(CURL* curl, const ExchangeResult& result) {
    if (!result.ok() || !result.responded || !IsFollowedRedirect(result.status))
        return std::string();
    char* target = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    return target != nullptr ? target : std::string();
}

// The hop after a redirect: 303 turns every verb but HEAD into a GET without a body,
// 301 and 302 do so for POST, as browsers and the platform do.
bool FollowRedirect(Hop& hop, int status, const std::string& target, const std::string& origin) {
    if (!hop.url.SetAddress(target))
        return false;
    hop.secure = hop.url.Scheme() == "https";
    hop.sendCredentials = hop.sendCredentials && hop.url.Origin() == origin;
    const bool toGet = (status == 303 && hop.verb != "HEAD") ||
                       ((status == 301 || status == 302) && hop.verb == "POST");
    if (toGet) {
        hop.verb = "GET";
        hop.body.clear();
    }
    return true;
}

// A redirect that cannot be followed (too many, or to another scheme) ends the
// exchange after an answer and before a last response.
ExchangeResult Unfollowed(const char* why) {
    ExchangeResult result;
    result.failure = ExchangeFailure::NoResponse;
    result.connected = true;
    result.answered = true;
    result.detail = why;
    return result;
}

ExchangeResult Failed(ExchangeFailure failure) {
    ExchangeResult result;
    result.failure = failure;
    return result;
}

// The first hop and every redirect followed from it, within the exchange's total bound.
ExchangeResult RunHops(CURL* curl, const ExchangeRequest& request, Hop& hop,
                       const HttpLimits& limits) {
    const std::string origin = hop.url.Origin();
    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    ExchangeResult result;
    bool connected = false;
    for (long redirects = 0;; ++redirects) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        SetHop(curl, request, hop, limits, left);
        result = RunHop(curl, limits);
        connected = connected || result.connected;
        result.connected = connected;
        result.answered = result.answered || redirects > 0;
        const std::string target =
            request.followRedirects ? RedirectTarget(curl, result) : std::string();
        if (target.empty())
            return result;
        if (redirects >= limits.maxRedirects)
            return Unfollowed("too many redirects");
        if (!FollowRedirect(hop, result.status, target, origin))
            return Unfollowed("redirect to an unusable address");
    }
}

} // namespace

bool ExchangeResult::FailedBeforeSending() const {
    if (answered)
        return false; // an earlier hop was sent and answered
    switch (failure) {
    case ExchangeFailure::Invalid:
    case ExchangeFailure::Resolve:
    case ExchangeFailure::Connect:
    case ExchangeFailure::Tls:
    case ExchangeFailure::Send:
        return !responded;
    case ExchangeFailure::Timeout:
        return !connected;
    default:
        return false;
    }
}

std::size_t BodyCursor::Read(void* buffer, std::size_t size) {
    std::size_t count = std::min(size, Remaining());
    if (count > 0)
        std::memcpy(buffer, body_.data() + offset_, count);
    offset_ += count;
    return count;
}

// The easy handle and the cookie mode it was last used with: a handle keeps its cookie
// store across runs, so it is reused only when the store stays the same.
struct HttpExchange::Handle {
    CURL* curl = nullptr;
    std::optional<CookieMode> lastMode;

    ~Handle() { Drop(); }
    void Drop() {
        if (curl != nullptr)
            curl_easy_cleanup(curl);
        curl = nullptr;
    }
    CURL* For(CookieMode mode) {
        if (curl != nullptr && (lastMode != mode || mode == CookieMode::PerExchange))
            Drop();
        lastMode = mode;
        if (curl != nullptr) {
            // The reset forgets the list of cookie files without freeing it; emptying it
            // first only detaches the handle from the shared store.
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, nullptr);
            curl_easy_reset(curl); // keeps the live connections
            return curl;
        }
        InitLibraryOnce();
        curl = curl_easy_init();
        return curl;
    }
};

HttpExchange::HttpExchange() : handle_(std::make_unique<Handle>()) {}
HttpExchange::~HttpExchange() = default;

ExchangeResult HttpExchange::Run(const ExchangeRequest& request) {
    if (ExchangesStopped())
        return Failed(ExchangeFailure::Timeout);
    if (HasControlCharacter(request.path) || HasControlCharacter(request.verb))
        return Failed(ExchangeFailure::Invalid);
    HeaderList headers;
    Hop hop;
    if (!BuildHeaders(request, headers) || !hop.url.SetParts(request))
        return Failed(ExchangeFailure::Invalid);
    hop.secure = request.secure;
    hop.verb = request.verb;
    hop.body = request.body;
    CURL* curl = handle_->For(request.cookies);
    if (curl == nullptr)
        return Failed(ExchangeFailure::Invalid);

    const HttpLimits& limits = CurrentHttpLimits();
    SetExchangeOptions(curl, request, headers, limits);
    ExchangeResult result = RunHops(curl, request, hop, limits);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    return result;
}

void SetExchangesStopped(bool stopped) {
    g_stopped.store(stopped);
}

bool ExchangesStopped() {
    return g_stopped.load();
}

void ClearProcessCookieStore() {
    InitLibraryOnce();
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return;
    curl_easy_setopt(curl, CURLOPT_SHARE, ProcessCookieShare());
    curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(curl);
}

} // namespace kesmora::platform
