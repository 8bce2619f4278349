// The name a downloaded file is saved under: the server's suggestion reduced to a safe
// base name, never the name of a file that is already there. Plain C++ on UTF-8 bytes.
#pragma once

#include <functional>
#include <string>

namespace kesmora {

// The file names' limit of the common Linux file systems, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The suggested name reduced to a base name that is safe to create in a folder:
// - only what follows the last '/' or '\' is kept ("../../x.sh" gives "x.sh");
// - control characters (C0, DEL, C1) are dropped, bytes that are not UTF-8 become '_';
// - leading dots and spaces, trailing spaces are dropped (no hidden file, no "..");
// - at most 255 bytes, cut on a character boundary, the extension kept when it is short;
// - nothing left gives "download".
std::string SafeDownloadName(const std::string& suggested);

// `name` (already safe) numbered for its `n`th clash: "report (1).pdf", "notes (2)",
// still at most 255 bytes. n of 0 or less gives `name` unchanged.
std::string NumberedName(const std::string& name, int n);

// The safe name for `suggested` that `taken` says is free: the safe name itself, else
// "name (1).ext", "name (2).ext" and so on. After 9999 taken numbers it gives the empty
// name: the caller refuses the file rather than writing over one.
std::string FreeDownloadName(const std::string& suggested,
                             const std::function<bool(const std::string&)>& taken);

} // namespace kesmora
