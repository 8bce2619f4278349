// The console's persistent profile: the one store of cookies, local storage, IndexedDB
// and HTTP cache shared by the main window's web view and every window it opens.
#pragma once

#include <QString>

class QWebEngineProfile;

namespace kesmora {

class ConsoleProfile {
public:
    // The profile, made on the first call (a QApplication must exist) and owned by the
    // application object; the same object on every later call. Its folders are made
    // (0700) before the engine opens them; when a folder cannot be made the engine is
    // still handed its path and the session simply does not outlive the process.
    // Cookies keep their own expiry; the HTTP cache is on disk.
    static QWebEngineProfile* profile();

    // $XDG_DATA_HOME/kesmora/console (default ~/.local/share/kesmora/console): cookies,
    // local storage, IndexedDB, remembered decisions.
    static QString DataFolder();
    // $XDG_CACHE_HOME/kesmora/console (default ~/.cache/kesmora/console): the HTTP cache.
    static QString CacheFolder();

    // Makes `path` and any missing parents; the folders made here and `path` itself are
    // left readable by the owner only. True when `path` exists as a folder afterwards.
    static bool MakePrivateFolder(const QString& path);
};

} // namespace kesmora
