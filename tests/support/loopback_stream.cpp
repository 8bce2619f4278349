/*
 * Wraps one accepted nonblocking socket, optionally with an OpenSSL session, for the server's
 * workers: reads, writes and the TLS handshake loop on EAGAIN or SSL want-read/want-write, and
 * every wait goes through poll on the socket and the shared wake descriptor with a time limit. A
 * readable wake descriptor means the server is stopping, so every wait and Pause fails at once and
 * the caller drops the connection. The object owns the socket and the SSL session and closes them
 * on destruction unless Reset already did.
 */
#include "tests/support/loopback_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kesmora::test {

LoopbackStream::LoopbackStream(int fd, int wakeFd, SSL_CTX* tls) : fd_(fd), wakeFd_(wakeFd) {
    if (tls == nullptr)
        return;
    ssl_ = SSL_new(tls);
    if (ssl_ != nullptr)
        SSL_set_fd(ssl_, fd_);
}

LoopbackStream::~LoopbackStream() {
    if (fd_ < 0)
        return;
    if (ssl_ != nullptr) {
        SSL_shutdown(ssl_); // one close_notify; the answer is not awaited
        SSL_free(ssl_);
    }
    close(fd_);
}

// Yes only when the socket is ready and the wake descriptor is quiet; a poll interrupted by a
// signal counts as a timeout, any other poll error as a stop.
LoopbackStream::Ready LoopbackStream::WaitFor(short events, int limitMs) const {
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    int n = poll(fds, 2, limitMs);
    if (n < 0 && errno == EINTR)
        return Ready::TimedOut;
    if (n <= 0)
        return n == 0 ? Ready::TimedOut : Ready::Stopped;
    if (fds[1].revents != 0)
        return Ready::Stopped;
    return Ready::Yes;
}

// True only when the full time passed with the wake descriptor quiet; false when the server is
// stopping or poll fails.
bool LoopbackStream::Pause(int ms) const {
    pollfd wake{wakeFd_, POLLIN, 0};
    return poll(&wake, 1, ms) == 0;
}

// Only the want-read and want-write cases wait on the socket; any other SSL error, a closed peer
// included, ends the operation.
bool LoopbackStream::Retry(int sslError, int limitMs) const {
    if (sslError == SSL_ERROR_WANT_READ)
        return WaitFor(POLLIN, limitMs) == Ready::Yes;
    if (sslError == SSL_ERROR_WANT_WRITE)
        return WaitFor(POLLOUT, limitMs) == Ready::Yes;
    return false;
}

bool LoopbackStream::Handshake(int limitMs) {
    if (ssl_ == nullptr)
        return false;
    for (;;) {
        int result = SSL_accept(ssl_);
        if (result == 1)
            return true;
        if (!Retry(SSL_get_error(ssl_, result), limitMs)) {
            // Clears the thread's OpenSSL error queue so a stale entry does not change what
            // SSL_get_error reports on a later call.
            ERR_clear_error();
            return false;
        }
    }
}

// Returns after the first successful read, appending up to 16 KiB; callers loop until they have
// what they need.
bool LoopbackStream::ReadSome(std::string& into, int limitMs) {
    char buffer[16384];
    for (;;) {
        if (ssl_ != nullptr) {
            std::size_t got = 0;
            int result = SSL_read_ex(ssl_, buffer, sizeof buffer, &got);
            if (result == 1) {
                into.append(buffer, got);
                return true;
            }
            if (!Retry(SSL_get_error(ssl_, result), limitMs)) {
                ERR_clear_error();
                return false;
            }
            continue;
        }
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        // recv returning 0 means the peer closed; EINTR and EAGAIN fall through to a wait and
        // another try.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        if (WaitFor(POLLIN, limitMs) != Ready::Yes)
            return false;
    }
}

bool LoopbackStream::Write(std::string_view first, std::string_view second, int limitMs) {
    // With TLS the two parts go out as two SSL writes, since the gathered send below works only on
    // the plain socket.
    if (ssl_ != nullptr)
        return Write(first, limitMs) && Write(second, limitMs);
    while (!first.empty()) {
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = second.empty() ? 1 : 2;
        // Example: first 100 bytes, second 1000, sendmsg sends 300; first is done, second drops
        // its first 200 bytes, and the loop ends with the remaining 800 sent by the single-part
        // Write below.
        const ssize_t written = sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (written <= 0) {
            if (WaitFor(POLLOUT, limitMs) != Ready::Yes)
                return false;
            continue;
        }
        const auto n = static_cast<std::size_t>(written);
        // A short write inside first keeps both parts for the next sendmsg.
        if (n < first.size()) {
            first.remove_prefix(n);
            continue;
        }
        second.remove_prefix(n - first.size());
        first = {};
    }
    return Write(second, limitMs);
}

bool LoopbackStream::Write(std::string_view bytes, int limitMs) {
    while (!bytes.empty()) {
        if (ssl_ != nullptr) {
            std::size_t written = 0;
            int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
            if (result == 1) {
                bytes.remove_prefix(written);
                continue;
            }
            if (!Retry(SSL_get_error(ssl_, result), limitMs)) {
                ERR_clear_error();
                return false;
            }
            continue;
        }
        ssize_t written = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (WaitFor(POLLOUT, limitMs) != Ready::Yes)
            return false;
    }
    return true;
}

void LoopbackStream::Reset() {
    if (fd_ < 0)
        return;
    // Linger on with a zero timeout makes close send RST and drop unsent data instead of ending
    // with FIN.
    linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // The session is freed without a shutdown, so no close_notify goes out before the reset.
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    ssl_ = nullptr;
    close(fd_);
    // With fd_ at -1 the destructor does nothing, as the socket is already closed.
    fd_ = -1;
}

} // namespace kesmora::test
