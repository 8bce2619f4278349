// The comparison behind the version check: the program's own version text against the
// one the update site publishes.
#pragma once

#include "common/text.h"

namespace kesmora {

// The message for the user: "有新版本请到官方下载覆盖安装即可" when `local` comes
// before `published` (byte by byte, unsigned, a proper prefix first; not a numeric
// comparison: "1.0" comes before "10.0" and before "1.0\r\n"), otherwise
// "当前为最新版本" (equal, later, or an empty published text after a failed fetch).
Text VersionMessage(const Text& local, const Text& published);

} // namespace kesmora
