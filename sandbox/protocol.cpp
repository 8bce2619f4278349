/*
 * Implements the framing and reply encodings declared in protocol.h. SendMessage and
 * ReceiveMessage go through WriteAll and ReadAll, which poll before each non-blocking send or
 * recv, so the one deadline bounds every step. The decoders parse through Reader, which fails
 * rather than read past the end. They fill a local result that replaces the caller's only when the
 * whole reply has checked out.
 */
#include "sandbox/protocol.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

// Waits until `fd` is ready for `events`; false when the deadline passed or the
// channel broke.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // Retries after a poll interrupted by a signal. A poll that times out (n == 0) also loops, and
    // the deadline check then returns false.
    for (;;) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            // duration_cast truncates, so 2.7 ms left becomes 2; adding one lets poll wait 3 ms
            // and not wake just short of the deadline. The cap keeps the value within int.
            timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, timeout);
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool WriteAll(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Readiness does not guarantee room, so EAGAIN goes back to waiting.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // recv returning 0 means the peer closed the channel before the bytes arrived.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PutU32(std::string* out, std::uint32_t value) {
    // Host byte order, as the header states for both ends.
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads from the front of a reply, never past its end.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool U32(std::uint32_t* value) {
        if (data_.size() < sizeof *value)
            return false;
        std::memcpy(value, data_.data(), sizeof *value);
        data_.remove_prefix(sizeof *value);
        return true;
    }
    bool Take(std::size_t n, std::string_view* out) {
        if (data_.size() < n)
            return false;
        *out = data_.substr(0, n);
        data_.remove_prefix(n);
        return true;
    }
    bool AtEnd() const { return data_.empty(); }

private:
    std::string_view data_;
};

bool ReadValue(Reader* in, Text* value) {
    std::uint32_t n = 0;
    std::string_view bytes;
    // The length is checked against kMaxRecordValue before any bytes are taken.
    if (!in->U32(&n) || n > kMaxRecordValue || !in->Take(n, &bytes))
        return false;
    // A value is a text: one with a zero byte in it was not made by the helper.
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    *value = Text(bytes);
    return true;
}

bool ReadFrame(Reader* in, TileFrame* frame) {
    std::uint32_t width = 0, height = 0, delay = 0;
    if (!in->U32(&width) || !in->U32(&height) || !in->U32(&delay))
        return false;
    // Checked before the pixel size is computed, so the largest request is 345 * 100 * 4 = 138000
    // bytes.
    if (width < 1 || width > kTileWidth || height < 1 || height > kTileHeight ||
        delay > kMaxFrameDelayMs)
        return false;
    std::string_view pixels;
    if (!in->Take(std::size_t{width} * height * 4, &pixels))
        return false;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    frame->delayMs = static_cast<int>(delay);
    frame->pixels.resize(std::size_t{width} * height);
    // Bytes are copied straight into 32-bit pixels, in host order, as EncodePictureReply wrote
    // them.
    std::memcpy(frame->pixels.data(), pixels.data(), pixels.size());
    return true;
}

} // namespace

bool SendMessage(int fd, std::string_view payload, Clock::time_point deadline) {
    // The length must fit the 32-bit prefix.
    if (payload.size() > 0xFFFFFFFFu)
        return false;
    const auto length = static_cast<std::uint32_t>(payload.size());
    return WriteAll(fd, reinterpret_cast<const char*>(&length), sizeof length, deadline) &&
           WriteAll(fd, payload.data(), payload.size(), deadline);
}

bool ReceiveMessage(int fd, std::string* payload, std::size_t maxSize, Clock::time_point deadline) {
    std::uint32_t length = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length, deadline))
        return false;
    // The bound is checked before resize, so a hostile length cannot force a large allocation.
    if (length > maxSize)
        return false;
    payload->resize(length);
    return ReadAll(fd, payload->data(), length, deadline);
}

std::string EncodeRecordReply(const AdRecordValues& values) {
    std::string out;
    for (const Text* value : {&values.picture, &values.site}) {
        // A value over kMaxRecordValue is sent as length 0 and reads back as empty text.
        const bool fits = value->size() <= kMaxRecordValue;
        PutU32(&out, fits ? static_cast<std::uint32_t>(value->size()) : 0);
        if (fits)
            out += value->str();
    }
    return out;
}

bool DecodeRecordReply(std::string_view reply, AdRecordValues* values) {
    Reader in(reply);
    AdRecordValues read;
    if (!ReadValue(&in, &read.picture) || !ReadValue(&in, &read.site) || !in.AtEnd())
        return false;
    *values = std::move(read);
    return true;
}

std::string EncodePictureReply(const TilePicture& picture) {
    std::string out;
    // A loopCount of -1 is sent as 0xFFFFFFFF and becomes -1 again in DecodePictureReply's cast to
    // int32.
    PutU32(&out, static_cast<std::uint32_t>(picture.loopCount));
    PutU32(&out, static_cast<std::uint32_t>(picture.frames.size()));
    for (const TileFrame& frame : picture.frames) {
        PutU32(&out, static_cast<std::uint32_t>(frame.width));
        PutU32(&out, static_cast<std::uint32_t>(frame.height));
        PutU32(&out, static_cast<std::uint32_t>(frame.delayMs));
        out.append(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size() * 4);
    }
    return out;
}

bool DecodePictureReply(std::string_view reply, TilePicture* picture) {
    Reader in(reply);
    std::uint32_t loops = 0, count = 0;
    // The frame count is bounded before resize allocates the frames.
    if (!in.U32(&loops) || !in.U32(&count) || count > kMaxTileFrames)
        return false;
    TilePicture read;
    read.loopCount = static_cast<std::int32_t>(loops);
    if (read.loopCount < -1 || read.loopCount > 0xFFFF)
        return false;
    read.frames.resize(count);
    for (TileFrame& frame : read.frames)
        if (!ReadFrame(&in, &frame))
            return false;
    // Bytes left over after the last frame fail the whole reply.
    if (!in.AtEnd())
        return false;
    *picture = std::move(read);
    return true;
}

} // namespace kesmora::sandbox
