// Scripted replies and the header lookups of a recorded request.
#include "tests/support/loopback_server.h"

#include <strings.h>

namespace kesmora::test {

namespace {

// True only when the name is followed directly by a colon, ASCII case ignored: for "host" it
// matches "Host: a" but not "Hostname: a" or "Host : a".
bool NameIs(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           strncasecmp(line.data(), name.data(), name.size()) == 0;
}

} // namespace

// Skips the request line by starting after the first CRLF, then cuts one line at each following
// CRLF; the empty line (end equal to start) or a missing CRLF ends the scan. For "GET /
// HTTP/1.1\r\nHost: a\r\nX: 1\r\n\r\n" it gives "Host: a" and "X: 1".
std::vector<std::string> RecordedRequest::HeaderLines() const {
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string RecordedRequest::Header(std::string_view name) const {
    for (const std::string& line : HeaderLines()) {
        if (!NameIs(line, name))
            continue;
        // The value begins at the first non-blank after the colon, so "Host:  a " gives "a "
        // (trailing blanks stay); a line with only blanks after the colon gives an empty string.
        std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return CountHeader(name) > 0;
}

// Every matching line counts, so a header repeated on three lines gives 3.
int RecordedRequest::CountHeader(std::string_view name) const {
    int count = 0;
    for (const std::string& line : HeaderLines())
        count += NameIs(line, name) ? 1 : 0;
    return count;
}

Reply Reply::Ok(std::string body, std::vector<std::string> headers) {
    return Status("200 OK", std::move(headers), std::move(body));
}

// Only the pointer goes into the reply and PlayFramed writes straight from the shared string, so
// many queued replies can point at one body.
Reply Reply::Ok(std::shared_ptr<const std::string> body) {
    Parts parts;
    parts.framing = Framing::Length;
    parts.status = "200 OK";
    parts.sharedBody = std::move(body);
    return Reply(std::move(parts));
}

Reply Reply::Status(std::string status, std::vector<std::string> headers, std::string body) {
    Parts parts;
    parts.framing = Framing::Length;
    parts.status = std::move(status);
    parts.headers = std::move(headers);
    parts.body = std::move(body);
    return Reply(std::move(parts));
}

// The Location line goes before any caller headers; the status tail is "Moved" whatever the code,
// so 301 gives "301 Moved" with the body "moved".
Reply Reply::Redirect(int code, std::string location, std::vector<std::string> headers) {
    headers.insert(headers.begin(), "Location: " + location);
    return Status(std::to_string(code) + " Moved", std::move(headers), "moved");
}

Reply Reply::Chunked(std::vector<std::string> chunks, std::vector<std::string> headers) {
    Parts parts;
    parts.framing = Framing::Chunked;
    parts.status = "200 OK";
    parts.headers = std::move(headers);
    parts.chunks = std::move(chunks);
    return Reply(std::move(parts));
}

Reply Reply::CloseDelimited(std::string body, std::vector<std::string> headers) {
    Parts parts;
    parts.framing = Framing::Close;
    parts.status = "200 OK";
    parts.headers = std::move(headers);
    parts.body = std::move(body);
    return Reply(std::move(parts));
}

Reply Reply::Raw(std::string bytes) {
    Parts parts;
    parts.framing = Framing::Raw;
    parts.body = std::move(bytes);
    return Reply(std::move(parts));
}

// Carries no bytes; when played it only waits on the connection until the hold time passes or the
// server stops.
Reply Reply::Silent() {
    Parts parts;
    parts.framing = Framing::Silent;
    return Reply(std::move(parts));
}

// An empty RawThenClose: writing no bytes succeeds at once, and the play then reports the
// connection as finished, so it closes.
Reply Reply::CloseWithoutAnswer() {
    return RawThenClose({});
}

Reply Reply::ResetAfter(std::string bytes) {
    Parts parts;
    parts.framing = Framing::Reset;
    parts.body = std::move(bytes);
    return Reply(std::move(parts));
}

// An atOnce larger than the body is clamped to the body's size when the reply plays.
Reply Reply::Drip(std::string bytes, std::chrono::milliseconds interval, std::size_t atOnce) {
    Parts parts;
    parts.atOnce = atOnce;
    parts.framing = Framing::Drip;
    parts.body = std::move(bytes);
    parts.interval = interval;
    return Reply(std::move(parts));
}

Reply Reply::EndlessBody(std::vector<std::string> headers) {
    Parts parts;
    parts.framing = Framing::Endless;
    parts.status = "200 OK";
    parts.headers = std::move(headers);
    return Reply(std::move(parts));
}

Reply Reply::RawThenClose(std::string bytes) {
    Parts parts;
    parts.framing = Framing::RawThenClose;
    parts.body = std::move(bytes);
    return Reply(std::move(parts));
}

} // namespace kesmora::test
