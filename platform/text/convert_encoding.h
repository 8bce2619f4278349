// Conversion between encodings named as iconv names them. Failures give the empty
// value, never an error.
#pragma once

#include "common/text.h"

namespace kesmora {

// The bytes converted from the encoding named `from` to the one named `to` (iconv
// names: "UTF-8", "GBK"), strictly and all or nothing: empty for empty input, an
// unknown name, an invalid or cut sequence, or a character the target cannot hold.
Bytes ConvertEncoding(const Bytes& bytes, const Text& from, const Text& to);

} // namespace kesmora
