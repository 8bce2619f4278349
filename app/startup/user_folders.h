// Every folder of the user's that the program writes to, named in one place. All follow
// the XDG base directories as the toolkit reads them (an unset variable gives the usual
// folder under the home folder). The program's own folders are called "kesmora" whatever
// the executable is called, so test builds share the layout.
#pragma once

#include <QString>

namespace kesmora {

// $XDG_DATA_HOME/kesmora/console: cookies, local storage, IndexedDB.
QString ConsoleDataFolder();
// $XDG_CACHE_HOME/kesmora/console: the console's HTTP cache.
QString ConsoleCacheFolder();
// $XDG_CONFIG_HOME/kesmora/console.conf: the console's remembered settings (zoom).
QString ConsoleSettingsFile();
// A folder only the user may enter, for the program's sockets: $XDG_RUNTIME_DIR when it
// is the user's own and closed to others, else $XDG_CACHE_HOME/kesmora/runtime (made
// with mode 0700). Empty when neither can be had: never a folder others may enter.
QString UserRuntimeFolder();
// True when `path` is a folder (not a link to one) owned by this user that no one else
// may enter or list.
bool IsPrivateFolder(const QString& path);
// The desktop's download folder (XDG_DOWNLOAD_DIR of the user's folders), else
// ~/Downloads.
QString DownloadFolder();

// Makes `path` and any missing parents; the folders made here and `path` itself are
// left readable by the owner only. True when `path` exists as a folder afterwards.
bool MakePrivateFolder(const QString& path);

} // namespace kesmora
