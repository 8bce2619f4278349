// The name a downloaded file is saved under: the server's suggestion reduced to a safe
// base name, never the name of a file that is already there. Plain C++ on UTF-8 bytes.
#pragma once

#include <functional>
#include <string>

namespace kesmora {

// The file names' limit of the common Linux file systems, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// While a file is being written the engine keeps it under the final name with this
// suffix; that name must fit the limit too.
inline constexpr std::size_t kWritingSuffixBytes = sizeof(".download") - 1;
// What a name of ours may take so that the file being written still fits.
inline constexpr std::size_t kMaxSavedNameBytes = kMaxFileNameBytes - kWritingSuffixBytes;

// The suggested name reduced to a base name that is safe to create in a folder:
// - only what follows the last '/' or '\' is kept ("../../x.sh" gives "x.sh");
// - control characters (C0, DEL, C1) are dropped, and so are the invisible format and
//   direction controls (U+200B-U+200F, U+202A-U+202E, U+2060-U+206F, U+2028, U+2029,
//   U+FEFF) that would show one name and be another ("invoice\u202Efdp.sh"); bytes that
//   are not UTF-8 become '_';
// - leading dots and spaces, trailing spaces are dropped (no hidden file, no "..");
// - at most kMaxSavedNameBytes, cut on a character boundary, the extension kept when it
//   is short;
// - nothing left gives "download".
std::string SafeDownloadName(const std::string& suggested);

// `name` (already safe) numbered for its `n`th clash: "report (1).pdf", "notes (2)",
// still at most kMaxSavedNameBytes. n of 0 or less gives `name` unchanged.
std::string NumberedName(const std::string& name, int n);

// The safe name for `suggested` that `taken` says is free: the safe name itself, else
// "name (1).ext", "name (2).ext" and so on. After 9999 taken numbers it gives the empty
// name: the caller refuses the file rather than writing over one.
std::string FreeDownloadName(const std::string& suggested,
                             const std::function<bool(const std::string&)>& taken);

} // namespace kesmora
