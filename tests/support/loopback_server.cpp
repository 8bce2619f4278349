/*
 * Runs an HTTP/1.x test server on a loopback ephemeral port: Start opens a wake pipe and a
 * listening socket and spawns an acceptor thread, which hands each accepted nonblocking connection
 * to its own worker thread running Serve. Serve reads requests through LoopbackStream, records
 * each in the shared State under its mutex, asks NextReply for the answer (queued replies first,
 * then the handler, else a 404) and plays it with Play, looping while the reply leaves the
 * connection open. The destructor writes one byte to the wake pipe, which every poll in the
 * acceptor and the streams watches, then joins all threads and frees the sockets and TLS context.
 */
#include "tests/support/loopback_server.h"

#include "tests/support/loopback_stream.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace kesmora::test {

namespace {

// Each stream wait (read, write, handshake) gets this limit, so a client silent for 15 s loses its
// connection.
constexpr int kIdleMs = 15000;                         // a client that says nothing is dropped
// Caps on what one request may buffer; past them ReadRequest fails and the worker drops the
// connection.
constexpr std::size_t kMaxHead = 1 << 20;              // request line and headers
constexpr std::size_t kMaxBody = 16u << 20;            // request body
constexpr int kHoldMs = 120000;                        // silent replies, held connections
constexpr auto kEndlessFor = std::chrono::seconds(60); // endless bodies

} // namespace

// Shared by the acceptor, every worker and the public methods; the fields from mutex down to
// connections are read and written only while holding mutex.
struct LoopbackServer::State {
    int listenFd = -1;
    // The wake pipe: the destructor writes one byte that nothing reads, so wakeRead stays readable
    // and every later poll on it returns at once.
    int wakeRead = -1;
    int wakeWrite = -1;
    int port = 0;
    SSL_CTX* tls = nullptr;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<Reply> queue;
    std::function<Reply(const RecordedRequest&)> handler;
    bool holdAtAccept = false;
    std::vector<RecordedRequest> requests;
    int connections = 0;

    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> workers; // touched by the acceptor, then by the destructor
};

namespace {

using State = LoopbackServer::State;

bool HeaderNameIs(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           strncasecmp(line.data(), name.data(), name.size()) == 0;
}

bool HasHeaderLine(const std::vector<std::string>& headers, std::string_view name) {
    for (const std::string& line : headers)
        if (HeaderNameIs(line, name))
            return true;
    return false;
}

// Splits on the first and last space, so "GET /a b HTTP/1.1" gives target "/a b"; a line with one
// space or none is rejected.
bool ParseRequestLine(RecordedRequest& request) {
    std::string line = request.head.substr(0, request.head.find("\r\n"));
    std::size_t first = line.find(' ');
    std::size_t last = line.rfind(' ');
    if (first == std::string::npos || last == first)
        return false;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, last - first - 1);
    request.version = line.substr(last + 1);
    return true;
}

// Makes `pending` hold at least `size` bytes.
bool Fill(LoopbackStream& stream, std::string& pending, std::size_t size) {
    while (pending.size() < size)
        if (!stream.ReadSome(pending, kIdleMs))
            return false;
    return true;
}

// Makes `pending` hold `marker` at or after `from`; its position, or npos.
std::size_t FillUntil(LoopbackStream& stream, std::string& pending, std::string_view marker,
                      std::size_t from, std::size_t limit) {
    for (;;) {
        std::size_t at = pending.find(marker, from);
        if (at != std::string::npos)
            return at;
        // The limit is checked only after a failed search, so pending can pass it by up to one
        // read before the request is refused.
        if (pending.size() > limit || !stream.ReadSome(pending, kIdleMs))
            return std::string::npos;
    }
}

// Length of a chunked body at the start of `pending`, framing included; 0 on failure.
std::size_t ReadChunked(LoopbackStream& stream, std::string& pending) {
    // Walks the size lines from `at`: for "5\r\nhello\r\n0\r\n\r\n" the first line ends at 1 and
    // size 5 moves at to 3, then past data and CRLF to 10; the zero line moves at to 13 and the
    // empty trailer line gives 15, the whole framed length.
    std::size_t at = 0;
    for (;;) {
        std::size_t lineEnd = FillUntil(stream, pending, "\r\n", at, kMaxBody);
        if (lineEnd == std::string::npos)
            return 0;
        // Only the leading hex digits are parsed, so anything after the size on that line is
        // passed over.
        unsigned long size = std::strtoul(pending.c_str() + at, nullptr, 16);
        if (size > kMaxBody)
            return 0;
        at = lineEnd + 2;
        if (size == 0)
            break;
        // Waits until the chunk data and the two bytes after it are buffered.
        if (!Fill(stream, pending, at + size + 2))
            return 0;
        at += size + 2;
    }
    // Trailer lines, then the empty line.
    for (;;) {
        std::size_t lineEnd = FillUntil(stream, pending, "\r\n", at, kMaxBody);
        if (lineEnd == std::string::npos)
            return 0;
        bool empty = lineEnd == at;
        at = lineEnd + 2;
        if (empty)
            return at;
    }
}

bool ReadRequest(LoopbackStream& stream, std::string& pending, RecordedRequest& request) {
    // pending may already hold bytes of a later pipelined request left by the previous call;
    // whatever follows this request stays there for the next one.
    std::size_t end = FillUntil(stream, pending, "\r\n\r\n", 0, kMaxHead);
    if (end == std::string::npos)
        return false;
    request.head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    if (!ParseRequestLine(request))
        return false;
    std::size_t bodySize = 0;
    // A chunked body keeps its framing, as bodySize counts the size lines and the trailer.
    if (strcasecmp(request.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
        bodySize = ReadChunked(stream, pending);
        if (bodySize == 0)
            return false;
    } else {
        std::string length = request.Header("Content-Length");
        // Without Content-Length the body is empty; strtoull reads only the leading digits.
        bodySize = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
        if (bodySize > kMaxBody || !Fill(stream, pending, bodySize))
            return false;
    }
    request.body = pending.substr(0, bodySize);
    pending.erase(0, bodySize);
    // raw is rebuilt from head and body, which together are exactly the bytes this request took
    // from the stream.
    request.raw = request.head + request.body;
    return true;
}

// HTTP/1.1 keeps the connection unless Connection says close; HTTP/1.0 closes unless Connection
// says keep-alive, ASCII case ignored in both.
bool WantsClose(const RecordedRequest& request) {
    std::string connection = request.Header("Connection");
    if (strcasecmp(connection.c_str(), "close") == 0)
        return true;
    return request.version == "HTTP/1.0" && strcasecmp(connection.c_str(), "keep-alive") != 0;
}

std::string Head(const Reply::Parts& parts, const std::vector<std::string>& extra) {
    // Always answers as HTTP/1.1 whatever the request version; caller headers come before the
    // added lines.
    std::string head = "HTTP/1.1 " + parts.status + "\r\n";
    for (const std::string& line : parts.headers)
        head += line + "\r\n";
    for (const std::string& line : extra)
        head += line + "\r\n";
    return head + "\r\n";
}

std::string HexSize(std::size_t n) {
    char text[32];
    // Lower-case hex without leading zeros, so a 255-byte chunk gets the size line "ff".
    snprintf(text, sizeof text, "%zx", n);
    return text;
}

// Plays a length-framed or chunked reply; true when the connection stays for another
// request.
bool PlayFramed(LoopbackStream& stream, const Reply::Parts& parts, const RecordedRequest& request) {
    bool close = WantsClose(request);
    // A HEAD answer still carries the Content-Length of the full body but sends no body bytes.
    bool head = request.method == "HEAD";
    std::vector<std::string> extra;
    std::string chunked;
    std::string_view body;
    if (parts.framing == Reply::Framing::Length) {
        body = parts.sharedBody ? std::string_view(*parts.sharedBody) : parts.body;
        // A caller's own Content-Length line is kept and none is added, so a test can send a
        // length that differs from the body.
        if (!HasHeaderLine(parts.headers, "Content-Length"))
            extra.push_back("Content-Length: " + std::to_string(body.size()));
    } else {
        extra.push_back("Transfer-Encoding: chunked");
        for (const std::string& chunk : parts.chunks)
            chunked += HexSize(chunk.size()) + "\r\n" + chunk + "\r\n";
        chunked += "0\r\n\r\n";
        body = chunked;
    }
    // A caller's Connection line wins; otherwise one is added only when it tells the client
    // something: close when closing, keep-alive for a kept HTTP/1.0 connection.
    if (!HasHeaderLine(parts.headers, "Connection")) {
        if (close)
            extra.push_back("Connection: close");
        else if (request.version == "HTTP/1.0")
            extra.push_back("Connection: keep-alive");
    }
    // Head and body leave in one gathered write: the body is never copied.
    return stream.Write(Head(parts, extra), head ? std::string_view() : body, kIdleMs) && !close;
}

bool PlayEndless(LoopbackStream& stream, const Reply::Parts& parts) {
    if (!stream.Write(Head(parts, {"Connection: close"}), kIdleMs))
        return false;
    // Sends 16 KiB pieces of 'x'; each write gets one second, so a client that stops reading ends
    // the body early, and the connection always ends afterwards.
    std::string piece(16384, 'x');
    auto until = std::chrono::steady_clock::now() + kEndlessFor;
    while (std::chrono::steady_clock::now() < until)
        if (!stream.Write(piece, 1000))
            break;
    return false;
}

bool PlayDrip(LoopbackStream& stream, const Reply::Parts& parts) {
    std::string_view bytes = parts.body;
    // With body "abcdef" and atOnce 2, "ab" leaves at once, then c, d, e and f follow one by one
    // with interval between them.
    std::size_t atOnce = std::min(parts.atOnce, bytes.size());
    if (!stream.Write(bytes.substr(0, atOnce), kIdleMs))
        return false;
    for (char byte : bytes.substr(atOnce)) {
        if (!stream.Write(std::string_view(&byte, 1), kIdleMs))
            return false;
        // Pause fails when the server stops, which ends the drip.
        if (!stream.Pause(static_cast<int>(parts.interval.count())))
            return false;
    }
    // Every path returns false, so the connection closes after the last byte.
    return false;
}

// Plays one reply; true when the connection stays for another request.
bool Play(LoopbackStream& stream, const Reply& reply, const RecordedRequest& request) {
    const Reply::Parts& parts = reply.parts();
    switch (parts.framing) {
    case Reply::Framing::Length:
    case Reply::Framing::Chunked:
        return PlayFramed(stream, parts, request);
    case Reply::Framing::Close:
        // The write result is ignored: the connection closes either way, and that close is what
        // ends the body.
        stream.Write(Head(parts, {"Connection: close"}) + parts.body, kIdleMs);
        return false;
    case Reply::Framing::Raw:
        // On success the connection stays and Serve reads another request from it.
        return stream.Write(parts.body, kIdleMs);
    case Reply::Framing::RawThenClose:
        stream.Write(parts.body, kIdleMs);
        return false;
    case Reply::Framing::Silent:
        stream.Pause(kHoldMs);
        return false;
    case Reply::Framing::Reset:
        // The 300 ms pause gives the client time to read the bytes before the reset; a stop during
        // the pause skips the reset.
        if (stream.Write(parts.body, kIdleMs) && stream.Pause(300))
            stream.Reset();
        return false;
    case Reply::Framing::Drip:
        return PlayDrip(stream, parts);
    case Reply::Framing::Endless:
        return PlayEndless(stream, parts);
    }
    return false;
}

// The queue is served first, one reply per request in Enqueue order; only an empty queue falls
// through to the handler.
Reply NextReply(State& state, const RecordedRequest& request) {
    std::function<Reply(const RecordedRequest&)> handler;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.queue.empty()) {
            Reply reply = std::move(state.queue.front());
            state.queue.pop_front();
            return reply;
        }
        // The handler is copied under the lock and called outside it, so a handler may call
        // Enqueue or other locking methods without deadlock.
        handler = state.handler;
    }
    if (handler)
        return handler(request);
    return Reply::Status("404 Not Found", {}, "no reply scripted");
}

// peer arrives by value because the acceptor's address buffer is gone by the time this thread
// runs.
void Serve(State& state, int fd, int number, std::string peer) {
    LoopbackStream stream(fd, state.wakeRead, state.tls);
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Read once when the worker starts, so changing it later does not release a connection
        // already held.
        hold = state.holdAtAccept;
    }
    if (hold) {
        // The held connection sees no read and no handshake; it closes when the hold ends or the
        // server stops.
        stream.Pause(kHoldMs);
        return;
    }
    if (state.tls != nullptr && !stream.Handshake(kIdleMs))
        return;
    std::string pending;
    for (;;) {
        RecordedRequest request;
        if (!ReadRequest(stream, pending, request))
            return;
        request.connection = number;
        request.peerAddress = peer;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // The request is recorded and waiters woken before its reply plays, so WaitForRequests
            // sees it even when the reply never finishes.
            state.requests.push_back(request);
        }
        state.changed.notify_all();
        if (!Play(stream, NextReply(state, request), request))
            return;
    }
}

void Accept(State& state) {
    while (!state.stopping) {
        pollfd fds[2] = {{state.listenFd, POLLIN, 0}, {state.wakeRead, POLLIN, 0}};
        // The one-second timeout lets the loop recheck stopping; once the wake pipe is readable,
        // the loop only spins until it sees stopping, which the destructor sets first.
        if (poll(fds, 2, 1000) <= 0 || fds[1].revents != 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // Nonblocking sockets are needed because LoopbackStream waits in poll after EAGAIN rather
        // than blocking in recv or send.
        int fd = accept4(state.listenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                         SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        int number = 0;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // Connection numbers start at 1 and follow accept order.
            number = ++state.connections;
        }
        // Only this thread adds workers, and the destructor joins them after joining this thread,
        // so the vector needs no lock.
        state.workers.emplace_back(Serve, std::ref(state), fd, number, std::string(address));
    }
}

bool Listen(State& state) {
    state.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state.listenFd < 0)
        return false;
    int on = 1;
    setsockopt(state.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from value-initialisation, so the kernel picks a free one, which
    // getsockname then reads back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(state.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(state.listenFd, 64) != 0 ||
        getsockname(state.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    state.port = ntohs(address.sin_port);
    return true;
}

SSL_CTX* MakeTlsContext(const TlsIdentity& identity) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr)
        return nullptr;
    // Partial writes let SSL_write_ex report how much it sent so Write can advance its view; the
    // moving-buffer mode allows a retry from a different address.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context, identity.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

void Start(State& state) {
    // Ignored for the whole process so a write to a closed connection cannot end the test; the TLS
    // path writes through OpenSSL rather than the sends that pass MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    int wake[2];
    // If the pipe fails, port stays 0 and ok() reports failure.
    if (pipe2(wake, O_CLOEXEC) != 0)
        return;
    state.wakeRead = wake[0];
    state.wakeWrite = wake[1];
    if (!Listen(state)) {
        state.port = 0;
        return;
    }
    state.acceptor = std::thread(Accept, std::ref(state));
}

} // namespace

LoopbackServer::LoopbackServer() : state_(std::make_shared<State>()) {
    Start(*state_);
}

LoopbackServer::LoopbackServer(const TlsIdentity& tls) : state_(std::make_shared<State>()) {
    state_->tls = MakeTlsContext(tls);
    // A context that fails to load leaves the server unstarted with port 0.
    if (state_->tls != nullptr)
        Start(*state_);
}

LoopbackServer::~LoopbackServer() {
    State& state = *state_;
    // stopping is set before the wake byte so the acceptor, once woken, sees it and leaves its
    // loop.
    state.stopping = true;
    if (state.wakeWrite >= 0) {
        char byte = 1;
        ssize_t ignored = write(state.wakeWrite, &byte, 1);
        (void)ignored;
    }
    if (state.acceptor.joinable())
        state.acceptor.join();
    // Each worker ends once its stream sees the wake pipe; held or silent connections return from
    // their pause at once.
    for (std::thread& worker : state.workers)
        worker.join();
    // Descriptors never opened by a failed start are -1 and skipped.
    for (int fd : {state.listenFd, state.wakeRead, state.wakeWrite})
        if (fd >= 0)
            close(fd);
    if (state.tls != nullptr)
        SSL_CTX_free(state.tls);
}

bool LoopbackServer::ok() const {
    return state_->port != 0;
}
int LoopbackServer::port() const {
    return state_->port;
}

std::string LoopbackServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(state_->port);
}

std::string LoopbackServer::Url(std::string_view path) const {
    return std::string(state_->tls != nullptr ? "https://" : "http://") + HostPort() +
           std::string(path);
}

void LoopbackServer::Enqueue(Reply reply) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.push_back(std::move(reply));
}

void LoopbackServer::SetHandler(std::function<Reply(const RecordedRequest&)> handler) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->handler = std::move(handler);
}

void LoopbackServer::HoldAtAccept(bool hold) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->holdAtAccept = hold;
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate is checked under the mutex before any wait and on each notify from Serve, so
    // requests recorded before the call already count.
    return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

int LoopbackServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connections;
}

} // namespace kesmora::test
