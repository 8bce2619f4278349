// The console's persistent profile: the one store of cookies, local storage, IndexedDB
// and HTTP cache shared by the main window's web view and every window it opens.
#pragma once

class QWebEngineProfile;

namespace kesmora {

class ConsoleProfile {
public:
    // The profile, made on the first call (a QApplication must exist) in the console's
    // data and cache folders (app/startup/user_folders.h), and owned by the
    // application object; the same object on every later call. Its folders are made
    // (0700) before the engine opens them; when a folder cannot be made the engine is
    // still handed its path and the session simply does not outlive the process.
    // Cookies keep their own expiry; the HTTP cache is on disk.
    static QWebEngineProfile* profile();

    // Destroys the profile, which writes what it holds in memory (cookies, local
    // storage) to its folders. For the end of the program, once every page on it is
    // gone; the engine itself goes later, with the application object.
    static void Release();
};

} // namespace kesmora
