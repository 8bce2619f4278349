// URL decoding of GBK texts. Failures give the empty value, never an error.
#pragma once

#include "common/text.h"

namespace kesmora {

// "%" and up to two following bytes, read as C's sscanf "%x" reads them, become the low
// byte of the number (the escape consumes both bytes even when only the first was a
// digit); a "%" without a number stays "%"; "+" becomes a space; every other byte is
// copied. Works on bytes: an escape counts also inside a double-byte character. With
// `toGbk` the decoded bytes are read as UTF-8 and turned into GBK (bad UTF-8 and
// characters GBK lacks become "?"). A decoded zero byte ends the result.
Text UrlDecode(const Text& text, bool toGbk = false);

} // namespace kesmora
