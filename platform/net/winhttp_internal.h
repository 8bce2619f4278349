// Shared by the WinHTTP-style stand-in's own files only.
#pragma once

#include <string>

namespace kesmora::platform::winhttp_detail {

// Reports a call to the test seam's observer; false when the seam makes it fail.
bool SeamAllows(const char* call, const std::string& values);

// A header name character (an HTTP token character).
bool IsTokenChar(char c);
// Appends the "\r\n"-separated lines of `block` to `headers`, each ended by "\r\n",
// skipping empty lines; false, and nothing appended, when a line has no colon, a bad
// name, or a CR, LF or zero byte inside it.
bool AppendHeaderLines(const std::string& block, std::string* headers);

} // namespace kesmora::platform::winhttp_detail
